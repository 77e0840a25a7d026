#include "companydata/CompanyDataRecord.h"

namespace kmjpk {

const char16_t kCompanyDataSelect[] =
    u"SELECT d.\"Id\", d.\"Kod_US\", d.\"Kod_kraj\", d.\"Wojewodztwo\", d.\"Powiat\", d.\"Gmina\", "
    u"d.\"Ulica\", d.\"Nr_domu\", d.\"Nr_lokalu\", d.\"Poczta\", d.\"Version\", k.KF_MIEJSCOWOSC, "
    u"k.KF_KOD_POCZTOWY, k.KF_NIP, k.KF_REGON, d.\"Nazwa\", d.FS, d.KFS, d.RS, d.SD, d.FZ, d.KFZ, d.RZ, "
    u"d.\"Email\", d.\"Osoba_fiz\", d.\"Imie\", d.\"Nazwisko\", d.\"Data_urodzenia\" from JPK_DANE d left "
    u"join KONFIGURACJA_FIRMY k on (k.KF_AKTUALNY = 'T') where d.\"Id\" = 1";

const char16_t kVoivodeshipList[] =
    u"Lib:<NULL>Dolnośląskie|Kujawsko-pomorskie|Lubelskie|Lubuskie|Łódzkie|Małopolskie|Mazowieckie|"
    u"Opolskie|Podkarpackie|Podlaskie|Pomorskie|Śląskie|Świętokrzyskie|Warmińsko-mazurskie|Wielkopolskie|"
    u"Zachodniopomorskie";

const char16_t kCompanyDataTable[] = u"JPK_DANE";

const std::vector<std::u16string>& CompanyDataKeys()
{
    static const std::vector<std::u16string> keys{u"Id"};
    return keys;
}

const std::vector<std::u16string>& CompanyDataExcluded()
{
    // The key, the version kept by the upgrade, and the two warehouse
    // columns the dialog shows (the other two belong to another table anyway).
    static const std::vector<std::u16string> excluded{u"Id", u"KF_MIEJSCOWOSC", u"KF_KOD_POCZTOWY",
                                                      u"Version"};
    return excluded;
}

} // namespace kmjpk
