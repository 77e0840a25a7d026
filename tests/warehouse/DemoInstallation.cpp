// The demo installation: what the warehouse system would leave on a small
// office's machine after a year of work, so the program and kmjpk-cli can be
// tried without a real company. Everything is derived from fixed seeds, so
// two runs give identical databases (and identical JPK files).

#include "warehouse/FixtureMonth.h"
#include "warehouse/WarehouseBuilder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace kmjpk::warehouse {

namespace {

// splitmix64: small, fast and the same everywhere (unlike the standard
// library's distributions).
class Random
{
  public:
    // The seed is the whole state, so equal seeds give equal sequences.
    explicit Random(uint64_t seed) : m_state(seed) {}
    uint64_t Next()
    {
        // The state moves by a fixed increment on each call and the result is a mix of the new
        // state, so each value depends only on the seed and the number of earlier calls.
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Uniform in [low, high].
    int Between(int low, int high)
    {
        // Each call uses exactly one `Next`, so adding or removing any draw shifts every later
        // value for that seed and changes the generated books. `high` must not be below `low`;
        // Between(1, 100) gives 1 + Next() % 100.
        return low + static_cast<int>(Next() % static_cast<uint64_t>(high - low + 1));
    }
    // Chance(6) is true when the 1..100 draw is 6 or less.
    bool Chance(int percent) { return Between(1, 100) <= percent; }

  private:
    uint64_t m_state;
};

// Hundredths of value × percent / 100, half away from zero (as the
// warehouse program rounds tax).
long long PercentOf(long long value, int percent)
{
    // PercentOf(1000, 23): 23000 → (23000 + 50) / 100 = 230. PercentOf(-1050, 23): -24150 →
    // -((24150 + 50) / 100) = -242, so a half is rounded away from zero on both signs.
    const long long scaled = value * percent;
    return scaled >= 0 ? (scaled + 50) / 100 : -((-scaled + 50) / 100);
}

// value (hundredths) × quantity (ten-thousandths), rounded to hundredths.
long long TimesQuantity(long long value, long long quantity)
{
    // Quantity carries four decimals: TimesQuantity(3490, 25000) = 87250000 → (87250000 + 5000) /
    // 10000 = 8725, which is 34.90 × 2.5 = 87.25.
    const long long scaled = value * quantity;
    return scaled >= 0 ? (scaled + 5000) / 10000 : -((-scaled + 5000) / 10000);
}

// Zero-rated, exempt and any other rate all give 0, so their lines carry no VAT.
int RatePercent(int rate)
{
    switch (rate) {
    case kRate23:
        return 23;
    case kRate8:
        return 8;
    case kRate5:
        return 5;
    default:
        return 0;
    }
}

// A catalogue entry; its index + 1 becomes the goods id in the database and in document lines.
struct DemoGoods
{
    const char* name1;
    const char* name2; // nullptr: none
    int rate;
    int unit;
    long long price;       // net unit price, hundredths
    const char* gtu;       // PM_INNE of its sales lines, nullptr: none
    const char* exemption; // TW_OPIS for exempt goods
};

// Both companies sell from one catalogue; together the goods cover every
// rate and every GTU group.
const DemoGoods kGoods[] = {
    {"Młotek ślusarski", "500 g", kRate23, kUnitPiece, 3490, nullptr, nullptr},
    {"Wiertarka udarowa", "750 W", kRate23, kUnitPiece, 28900, nullptr, nullptr},
    {"Klucz nasadowy", "13 mm", kRate23, kUnitPiece, 1850, nullptr, nullptr},
    {"Farba emulsyjna biała", "10 l", kRate23, kUnitPiece, 11990, nullptr, nullptr},
    {"Wódka Żubrówka", "0,5 l", kRate23, kUnitPiece, 2150, "GTU_01", nullptr},
    {"Olej napędowy", nullptr, kRate23, kUnitLitre, 462, "GTU_02", nullptr},
    {"Olej silnikowy 5W-30", "4 l", kRate23, kUnitPiece, 15400, "GTU_03", nullptr},
    {"Papierosy", "karton", kRate23, kUnitPiece, 14500, "GTU_04", nullptr},
    {"Złom stalowy", nullptr, kRate23, kUnitKg, 95, "GTU_05", nullptr},
    {"Telefon komórkowy", "ekran 6,1\"", kRate23, kUnitPiece, 189900, "GTU_06", nullptr},
    {"Opona zimowa", "205/55 R16", kRate23, kUnitPiece, 32900, "GTU_07", nullptr},
    {"Łańcuszek srebrny", "próba 925", kRate23, kUnitPiece, 24900, "GTU_08", nullptr},
    {"Wyrób medyczny – opatrunek", nullptr, kRate8, kUnitPiece, 1290, "GTU_09", nullptr},
    {"Garaż blaszany", "3 x 5 m", kRate23, kUnitPiece, 459000, "GTU_10", nullptr},
    {"Uprawnienia do emisji CO2", nullptr, kRate23, kUnitPiece, 32500, "GTU_11", nullptr},
    {"Usługa doradcza", "wdrożenie systemu", kRate23, kUnitService, 45000, "GTU_12", nullptr},
    {"Usługa transportowa", "przewóz towarów", kRate23, kUnitService, 68000, "GTU_13", nullptr},
    {"Usługa gastronomiczna", "catering", kRate8, kUnitService, 3500, nullptr, nullptr},
    {"Pizza mrożona", "400 g", kRate8, kUnitPiece, 1190, nullptr, nullptr},
    {"Chleb żytni", "500 g", kRate5, kUnitPiece, 549, nullptr, nullptr},
    {"Mleko 3,2%", "1 l", kRate5, kUnitLitre, 329, nullptr, nullptr},
    {"Książka „Pan Tadeusz”", nullptr, kRate5, kUnitPiece, 2990, nullptr, nullptr},
    {"Wiertarka udarowa – eksport", "WDT", kRate0, kUnitPiece, 27500, nullptr, nullptr},
    {"Stal zbrojeniowa – eksport", "dostawa poza UE", kRate0, kUnitKg, 410, nullptr, nullptr},
    {"Szkolenie BHP", "1 dzień", kRateExempt, kUnitService, 25000, nullptr,
     "art. 43 ust. 1 pkt 29 lit. c ustawy o VAT"},
    {"Konsultacja lekarska", nullptr, kRateExempt, kUnitService, 18000, nullptr,
     "art. 43 ust. 1 pkt 19 ustawy o VAT"},
    {"Najem lokalu mieszkalnego", "miesiąc", kRateExempt, kUnitService, 210000, nullptr,
     "art. 43 ust. 1 pkt 36 ustawy o VAT"},
};
// The index ranges drawn in `AddYear` (17..21, 0..3, 19..20) depend on this order of `kGoods`.
constexpr int kGoodsCount = static_cast<int>(std::size(kGoods));

struct DemoParty
{
    const char* name1;
    const char* name2;
    const char* name3;
    const char* address;
};

// Customer ids follow this order from 1, so the retail entry has to stay in eleventh place to
// match `kRetailCustomer`.
const DemoParty kCustomers[] = {
    {"Przedsiębiorstwo Budowlane „Dąb”", "Sp. z o.o.", nullptr, "ul. Piotrkowska 120, 90-006 Łódź"},
    {"Sklep Spożywczy „Pod Gruszą”", "Grażyna Wiśniewska", nullptr, "ul. Kościuszki 5, 95-200 Pabianice"},
    {"Auto-Serwis Żabiński", "Sp. j.", nullptr, "ul. Łąkowa 44, 91-001 Łódź"},
    {"Zakład Usług Leśnych „Bór”", "Łukasz Żółkiewski", nullptr, "Stare Bielice 12, 99-400 Łowicz"},
    {"Gminny Ośrodek Kultury", "w Zgierzu", nullptr, "pl. Jana Pawła II 16, 95-100 Zgierz"},
    {"Hurtownia Elektryczna „Iskra”", "S.A.", nullptr, "ul. Źródłowa 7, 91-735 Łódź"},
    {"Piekarnia Ślązak", "Zbigniew Ślązak", "i Wspólnicy Spółka Jawna",
     "ul. Ogrodowa 3, 97-300 Piotrków Trybunalski"},
    {"Transport Międzynarodowy „Orzeł”", "Sp. z o.o. Sp. k.", nullptr, "ul. Graniczna 88, 34-100 Wadowice"},
    {"Gabinet Stomatologiczny", "lek. dent. Małgorzata Kęsik", nullptr,
     "ul. Mickiewicza 2/14, 34-100 Wadowice"},
    {"Restauracja „Pod Złotą Kaczką”", "Sp. z o.o.", nullptr, "Rynek 9, 34-120 Andrychów"},
    {"Sprzedaż detaliczna", nullptr, nullptr, "ul. Zgierska 125/4, 91-303 Łódź"},
};

// Supplier ids follow this order from `kSupplierBase` + 1, that is 101..106.
const DemoParty kSuppliers[] = {
    {"Fabryka Narzędzi „Śrubex”", "S.A.", nullptr, "ul. Fabryczna 1, 42-200 Częstochowa"},
    {"Rafineria Płocka – dystrybucja", "Sp. z o.o.", nullptr, "ul. Chemików 7, 09-411 Płock"},
    {"Hurtownia Farmaceutyczna „Zdrowie”", "Sp. z o.o.", nullptr, "ul. Lekarska 22, 30-001 Kraków"},
    {"Młyn Zbożowy Józef Gąsior", nullptr, nullptr, "Młynarze 4, 96-100 Skierniewice"},
    {"Elektromarket Polska", "Sp. z o.o.", nullptr, "al. Jerozolimskie 200, 02-486 Warszawa"},
    {"Biuro Rachunkowe „Bilans”", "Anna Żak", nullptr, "ul. Wólczańska 15, 90-001 Łódź"},
};

constexpr int kRetailCustomer = 11; // "Sprzedaż detaliczna": receipts, no tax number
constexpr int kSupplierBase = 100;  // supplier ids are 101 ...

// One demo company: the entry in the company list, the data of its own database, and the seed and
// monthly counts that drive its documents.
struct DemoCompany
{
    const char* shortName;
    const char* file; // FI_PLIK as the warehouse system writes it
    bool isDefault;
    CompanyConfig config;
    JpkDane dane;
    uint64_t seed;
    int salesPerMonth;
    int purchasesPerMonth;
};

// The values are fixed, so each call gives the same two companies. The first `file` is a full
// Windows-style path and the second a bare name; `FileNamePart` reduces both to the name used in
// the data folder.
std::vector<DemoCompany> Companies()
{
    std::vector<DemoCompany> companies(2);
    DemoCompany& a = companies[0];
    a.shortName = "Jagódka";
    a.file = "C:\\KALMO-System\\dane\\jagodka.fdb";
    a.isDefault = true;
    a.config.shortName = "Jagódka";
    a.config.fullName = "Hurtownia Wielobranżowa „Jagódka” Sp. z o.o.";
    a.config.nip = MakeNip(472001);
    a.config.regon = "472001583";
    a.config.address = "ul. Zgierska 125/4";
    a.config.city = "Łódź";
    a.config.postcode = "91-303";
    a.config.phone = "42 640 55 10";
    a.dane.taxOfficeCode = "1008";
    a.dane.province = "łódzkie";
    a.dane.county = "Łódź";
    a.dane.commune = "Łódź";
    a.dane.street = "Zgierska";
    a.dane.houseNumber = "125";
    a.dane.flatNumber = "4";
    a.dane.postOffice = "Łódź";
    a.dane.email = "ksiegowosc@jagodka.com.pl";
    a.dane.naturalPerson = 0;
    a.dane.rs = 1;
    a.dane.sd = 1;
    a.dane.rz = 1;
    a.seed = 20210001;
    a.salesPerMonth = 18;
    a.purchasesPerMonth = 8;

    DemoCompany& b = companies[1];
    b.shortName = "Ślusarz";
    b.file = "slusarz.fdb";
    b.isDefault = false;
    b.config.shortName = "Ślusarz";
    b.config.fullName = "Zakład Ślusarski Jan Kowalski";
    b.config.nip = MakeNip(551002);
    b.config.regon = "072115790";
    b.config.address = "ul. Lwowska 17";
    b.config.city = "Wadowice";
    b.config.postcode = "34-100";
    b.config.phone = "33 823 11 02";
    b.dane.taxOfficeCode = "1225";
    b.dane.province = "małopolskie";
    b.dane.county = "wadowicki";
    b.dane.commune = "Wadowice";
    b.dane.street = "Lwowska";
    b.dane.houseNumber = "17";
    b.dane.postOffice = "Wadowice";
    b.dane.email = "jan.kowalski@slusarz-wadowice.pl";
    // With naturalPerson set to 1, the first name, surname and birth date are filled for this
    // company only.
    b.dane.naturalPerson = 1;
    b.dane.firstName = "Jan";
    b.dane.surname = "Kowalski";
    b.dane.birthDate = "1968-05-17";
    b.seed = 20210002;
    b.salesPerMonth = 9;
    b.purchasesPerMonth = 5;
    return companies;
}

std::string Date(int year, int month, int day)
{
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return text;
}

int DaysIn(int year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian leap rule: 2024 and 2000 give 29, while 1900 and 2021 give 28. `month` has to be
    // 1..12 to index the table.
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0))
        return 29;
    return days[month - 1];
}

// A date `shift` days after year-month-day (shift 0..10).
std::string DateAfter(int year, int month, int day, int shift)
{
    // DateAfter(2021, 12, 30, 6): day 36 exceeds 31, so it becomes 5 and the month wraps into
    // January → "2022-01-05".
    day += shift;
    while (day > DaysIn(year, month)) {
        day -= DaysIn(year, month);
        if (++month > 12) {
            month = 1;
            ++year;
        }
    }
    return Date(year, month, day);
}

// `sign` -1 makes a correction line: quantity, net and VAT come out negative, rounded away from
// zero.
DocumentLine MakeLine(Random& random, int goodsIndex, bool sales, int sign)
{
    const DemoGoods& g = kGoods[goodsIndex];
    DocumentLine line;
    line.goods = goodsIndex + 1;
    line.rate = g.rate;
    line.unit = g.unit;
    // Whole pieces and services; weighed and measured goods with decimals.
    if (g.unit == kUnitKg || g.unit == kUnitLitre)
        line.quantity = sign * random.Between(5, 400) * 2500;
    else
        line.quantity = sign * random.Between(1, g.price > 100000 ? 2 : 24) * 10000;
    // Purchases come in cheaper; sales prices move a little over the year.
    line.unitNet = sales ? g.price + PercentOf(g.price, random.Between(-5, 10)) : PercentOf(g.price, 72);
    line.net = TimesQuantity(line.unitNet, line.quantity);
    line.vat = PercentOf(line.net, RatePercent(g.rate));
    // GTU codes go on sales lines only, because the purchase side gets none here.
    if (sales && g.gtu)
        line.other = g.gtu;
    return line;
}

// An invoice of the books that KSeF may know: sales by the company's own
// tax number, purchases by the supplier's.
struct InvoiceOfTheBooks
{
    // The document id, used as DM_ID when the KSeF rows are written.
    int id;
    bool sales;
    // The issue month, parsed from `issued`.
    int month;
    std::string issued; // YYYY-MM-DD
    int party;          // the customer or supplier id
};

// `months` months of `year` from January, document ids from `nextId` on;
// the invoices (FS, FZ) are listed in `invoices` when it is given.
void AddYear(WarehouseScript& script, const DemoCompany& company, int year, int months, uint64_t seed,
             int& nextId, std::vector<InvoiceOfTheBooks>* invoices = nullptr)
{
    // A fresh generator for each call, so the same company and seed always give the same documents
    // in the same order.
    Random random(seed);
    const int customers = static_cast<int>(std::size(kCustomers));
    const int suppliers = static_cast<int>(std::size(kSuppliers));
    // Running numbers per type, indexed by the enum below; they restart at 1 with each call, while
    // ids continue through `nextId`.
    int number[7] = {0, 0, 0, 0, 0, 0, 0};
    enum { FS, KS, RS, SD, FZ, KZ, RZ };
    static const char* const kTypes[] = {"FS", "KS", "RS", "SD", "FZ", "KZ", "RZ"};
    std::vector<int> soldGoods; // of this month's FS, for the corrections

    // Takes the next id and the next number of its type. The full number is "number/year" unless a
    // supplier's own number is given.
    auto addDocument = [&](int type, int customer, const std::string& issued,
                           const std::optional<std::string>& sold, const std::optional<std::string>& received,
                           std::vector<DocumentLine> lines,
                           const std::optional<std::string>& supplierNumber) {
        Document d;
        d.id = nextId++;
        d.type = kTypes[type];
        d.number = ++number[type];
        d.fullNumber =
            supplierNumber ? *supplierNumber : std::to_string(d.number) + "/" + std::to_string(year);
        d.customer = customer;
        d.issued = issued;
        d.sold = sold;
        d.received = received;
        d.lines = std::move(lines);
        // Only FS and FZ are listed. Characters 5..6 of "2026-03-14" give month 3.
        if (invoices && (type == FS || type == FZ))
            invoices->push_back(InvoiceOfTheBooks{d.id, type == FS, std::atoi(issued.substr(5, 2).c_str()),
                                                  issued, customer});
        script.Add(d);
    };

    for (int month = 1; month <= months; ++month) {
        const int days = DaysIn(year, month);
        soldGoods.clear();

        // Invoices: one to three lines; every GTU group turns up during the
        // year, exempt services on some.
        for (int i = 0; i < company.salesPerMonth; ++i) {
            const int day = random.Between(1, days);
            // The draw stops one short of the last customer, so invoices never go to the retail
            // customer.
            const int customer = random.Between(1, customers - 1);
            std::vector<DocumentLine> lines;
            const int count = random.Between(1, 4);
            for (int k = 0; k < count; ++k) {
                const int goods = random.Between(0, kGoodsCount - 1);
                soldGoods.push_back(goods);
                lines.push_back(MakeLine(random, goods, true, 1));
            }
            // An invoice for goods already on a till receipt (FP) now and then.
            if (random.Chance(6))
                for (DocumentLine& line : lines)
                    line.other = line.other ? *line.other + " FP" : std::string("FP");
            const std::string issued = Date(year, month, day);
            // The sale date is 0..2 days before issue, clamped to the 1st of the month.
            addDocument(FS, customer, issued, Date(year, month, std::max(1, day - random.Between(0, 2))),
                        std::nullopt, std::move(lines), std::nullopt);
        }
        // A correction of some of the month's goods.
        if (random.Chance(70) && !soldGoods.empty()) {
            const int goods =
                soldGoods[static_cast<size_t>(random.Between(0, static_cast<int>(soldGoods.size()) - 1))];
            // An empty `sold` is passed for the correction, and its single line takes goods from
            // this month's invoices with sign -1.
            addDocument(KS, random.Between(1, customers - 1), Date(year, month, random.Between(10, days)), {},
                        std::nullopt, {MakeLine(random, goods, true, -1)}, std::nullopt);
        }
        // Till receipts summed up twice a month (RO), and one other sale
        // documented without an invoice (SD).
        for (int half = 0; half < 2; ++half) {
            std::vector<DocumentLine> lines;
            for (int k = 0; k < 3; ++k) {
                // Indices 17..21 are the catalogue's 8 % and 5 % goods.
                DocumentLine line = MakeLine(random, random.Between(17, 21), true, 1);
                line.other = "RO";
                lines.push_back(line);
            }
            // The first summary is dated the 15th and the second the month's last day.
            const std::string date = Date(year, month, half == 0 ? 15 : days);
            addDocument(RS, kRetailCustomer, date, date, std::nullopt, std::move(lines), std::nullopt);
        }
        {
            const std::string date = Date(year, month, random.Between(1, days));
            // Indices 0..3 are the first four catalogue goods, all 23 % without a GTU code.
            addDocument(SD, kRetailCustomer, date, date, std::nullopt,
                        {MakeLine(random, random.Between(0, 3), true, 1)}, std::nullopt);
        }

        // Purchases: received a few days after issue, sometimes in the
        // next month.
        for (int i = 0; i < company.purchasesPerMonth; ++i) {
            // Gives supplier ids 101..106 after `kSupplierBase` is added.
            const int supplier = random.Between(1, suppliers);
            const int day = random.Between(1, days);
            std::vector<DocumentLine> lines;
            const int count = random.Between(1, 3);
            for (int k = 0; k < count; ++k)
                lines.push_back(MakeLine(random, random.Between(0, kGoodsCount - 1), false, 1));
            char supplierNumber[40];
            std::snprintf(supplierNumber, sizeof supplierNumber, "FV/%04d/%02d/%04d", year, month,
                          random.Between(1, 9999));
            // The receipt date falls 0..6 days after issue and may land in the next month or year
            // through `DateAfter`.
            addDocument(FZ, kSupplierBase + supplier, Date(year, month, day), Date(year, month, day),
                        DateAfter(year, month, day, random.Between(0, 6)), std::move(lines),
                        std::string(supplierNumber));
        }
        if (random.Chance(40)) {
            const int day = random.Between(1, days);
            char supplierNumber[40];
            std::snprintf(supplierNumber, sizeof supplierNumber, "KOR/%04d/%02d/%03d", year, month,
                          random.Between(1, 999));
            // No receipt date kept: the issue date counts.
            addDocument(KZ, kSupplierBase + random.Between(1, suppliers), Date(year, month, day), {},
                        std::nullopt, {MakeLine(random, random.Between(0, kGoodsCount - 1), false, -1)},
                        std::string(supplierNumber));
        }
        {
            const int day = random.Between(1, days);
            char supplierNumber[40];
            std::snprintf(supplierNumber, sizeof supplierNumber, "R/%02d/%04d", month,
                          random.Between(1, 999));
            // Always supplier 104, with goods 19..20 (the 5 % bread and milk) at purchase price.
            addDocument(RZ, kSupplierBase + 4, Date(year, month, day), Date(year, month, day),
                        Date(year, month, day), {MakeLine(random, random.Between(19, 20), false, 1)},
                        std::string(supplierNumber));
        }
    }
}

// The KSeF numbers the office has already matched to the books of the KSeF
// year: every third sales invoice and every second purchase invoice of the
// first months, and one purchase issued while KSeF was down, marked by hand.
std::string KsefRows(const DemoCompany& company, const std::vector<InvoiceOfTheBooks>& invoices)
{
    // `sales` and `purchases` count invoices of each side in list order; `technical` numbers only
    // the matched ones.
    std::string sql;
    int sales = 0, purchases = 0, technical = 0;
    bool offline = false;
    for (const InvoiceOfTheBooks& i : invoices) {
        // Sales match on counts 1, 4, 7, … and purchases on 1, 3, 5, ….
        const bool matched = i.sales ? ++sales % 3 == 1 : ++purchases % 2 == 1;
        std::string values;
        if (matched) {
            const std::string nip =
                i.sales ? *company.config.nip : MakeNip(static_cast<unsigned>(700000 + i.party * 41));
            char part[16];
            // Two fixed characters, six hex digits of the counter and four of the id's low 16
            // bits; twelve characters fit the 16-byte buffer.
            std::snprintf(part, sizeof part, "01%06X%04X", 0x1A0000 + ++technical, i.id & 0xFFFF);
            // "2026-02-05" becomes "20260205".
            const std::string date = i.issued.substr(0, 4) + i.issued.substr(5, 2) + i.issued.substr(8, 2);
            // The source names one file per issue month, for example "ksef_2026-02.json".
            values = "'" + KsefNumber(nip, date, part) + "', null, 'ksef_" + i.issued.substr(0, 7) + ".json'";
        } else if (!i.sales && !offline) {
            offline = true;
            values = "null, 'OFF', 'ręcznie'";
        } else {
            continue;
        }
        // The mixed-case column names are quoted so that Firebird keeps their case.
        sql += "insert into JPK_KSEF(\"DM_ID\", \"NumerKSeF\", \"Znacznik\", \"Zrodlo\") values(" +
               std::to_string(i.id) + ", " + values + ");\n";
    }
    return sql;
}

// The year whose first months every demo company also holds.
constexpr int kKsefYear = 2026;
// January to March of `kKsefYear` are added to each company.
constexpr int kKsefMonths = 3;

// Creates the empty database first, then builds one script with operators, parties, goods,
// generator values and documents, and runs it in a single pass before turning forced writes on.
std::string BuildCompany(const std::string& path, const DemoCompany& company, int year)
{
    CompanyDbOptions options;
    options.config = company.config;
    options.ownTablesVersion = kOwnTablesCurrent;
    options.jpkDane = company.dane;
    if (std::string error = CreateCompanyDb(path, options); !error.empty())
        return error;

    WarehouseScript script;
    script
        .Add(Operator{.id = 1,
                      .identifier = "demo",
                      .password = "demo",
                      .administrator = "T",
                      .firstName = "Anna",
                      .surname = "Demonstracyjna"})
        .Add(Operator{.id = 2,
                      .identifier = "kasia",
                      .password = "Kasia-2021",
                      .firstName = "Katarzyna",
                      .surname = "Wójcik"})
        .Add(Operator{.id = 3,
                      .identifier = "stażysta",
                      .password = "lato",
                      .validUntil = "2021-09-30",
                      .firstName = "Michał",
                      .surname = "Łęcki"})
        .Add(Operator{.id = 4, .identifier = "zwolniony", .password = "x", .active = "N", .deleted = "T"})
        .Raw("SET GENERATOR GEN_OPERATORZY TO 4;");
    // Customers take ids 1..11; the retail customer is left without a tax number.
    int id = 0;
    for (const DemoParty& p : kCustomers) {
        Customer c;
        c.id = ++id;
        c.name1 = p.name1;
        if (p.name2)
            c.name2 = p.name2;
        if (p.name3)
            c.name3 = p.name3;
        c.address = p.address;
        if (id != kRetailCustomer)
            c.nip = MakeNip(static_cast<unsigned>(600000 + id * 37));
        script.Add(c);
    }
    // Suppliers continue from `kSupplierBase`, so `id` ends at 106 and the client generator is set
    // to it.
    id = kSupplierBase;
    for (const DemoParty& p : kSuppliers) {
        Customer c;
        c.id = ++id;
        c.name1 = p.name1;
        if (p.name2)
            c.name2 = p.name2;
        c.address = p.address;
        c.nip = MakeNip(static_cast<unsigned>(700000 + id * 41));
        script.Add(c);
    }
    script.Raw("SET GENERATOR GEN_KLIENCI TO " + std::to_string(id) + ";");
    id = 0;
    for (const DemoGoods& g : kGoods) {
        Goods goods;
        goods.id = ++id;
        goods.name1 = g.name1;
        if (g.name2)
            goods.name2 = g.name2;
        goods.rate = g.rate;
        goods.unit = g.unit;
        if (g.exemption)
            goods.description = g.exemption;
        char index[16];
        // Goods indexes look like "T0001".
        std::snprintf(index, sizeof index, "T%04d", id);
        goods.index = index;
        script.Add(goods);
    }
    script.Raw("SET GENERATOR GEN_TOWARY TO " + std::to_string(id) + ";");
    // Ids are shared by both calls to `AddYear`, so documents of the KSeF months follow the main
    // year's without a gap.
    int nextId = 1;
    AddYear(script, company, year, 12, company.seed, nextId);
    // The first months of the KSeF year, with the KSeF numbers already
    // matched to the books, so the files of a current month can be tried.
    if (year < kKsefYear) {
        std::vector<InvoiceOfTheBooks> invoices;
        AddYear(script, company, kKsefYear, kKsefMonths, company.seed + 5, nextId, &invoices);
        // The KSeF rows are added only when `kOwnTablesCurrent` is at least 15.
        if (kOwnTablesCurrent >= 15)
            script.Raw(KsefRows(company, invoices));
    }
    // The generator is set to `nextId`, which is one past the last document id used.
    script.Raw("SET GENERATOR GEN_DOKUMENTY_MAGAZYNOWE TO " + std::to_string(nextId) + ";");
    if (std::string error = script.Run(path); !error.empty())
        return error;
    // A real installation keeps forced writes on.
    return SetForcedWrites(path, true);
}

std::string FileNamePart(const std::string& file)
{
    // Both separators count: "C:\\KALMO-System\\dane\\jagodka.fdb" gives "jagodka.fdb", and a bare
    // name comes back unchanged.
    const size_t slash = file.find_last_of("\\/");
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

std::string ClientLibraryFolder()
{
    // The first folder that holds libfbclient.so.2 wins; with none, an empty string is returned
    // and ProgramPath is written empty.
    for (const char* folder :
         {"/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib64", "/usr/lib"})
        if (std::filesystem::exists(std::string(folder) + "/libfbclient.so.2"))
            return folder;
    return {};
}

} // namespace

std::string CreateDemoInstallation(const std::string& folder, int year)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // Made absolute so that ServerPath in the registry file works from any working directory.
    const fs::path root = fs::absolute(folder, ec);
    if (ec)
        return "bad folder " + folder;
    const fs::path data = root / "dane";
    fs::create_directories(data, ec);
    if (ec)
        return "cannot create " + data.string() + ": " + ec.message();

    const std::vector<DemoCompany> companies = Companies();
    std::vector<CompanyEntry> entries;
    for (const DemoCompany& c : companies) {
        CompanyEntry e;
        e.shortName = c.shortName;
        e.fullName = *c.config.fullName;
        e.file = c.file;
        e.isDefault = c.isDefault ? "T" : "N";
        entries.push_back(e);
    }
    // The company list keeps each `file` as given, while the databases themselves are created in
    // `dane` under the bare file name.
    if (std::string error = CreateFirmyDb((data / "firmy.fdb").string(), entries); !error.empty())
        return error;
    // The first failure returns at once; databases already built stay on disk.
    for (const DemoCompany& c : companies)
        if (std::string error = BuildCompany((data / FileNamePart(c.file)).string(), c, year); !error.empty())
            return error;

    std::ofstream registry(root / "registry.ini", std::ios::binary | std::ios::trunc);
    registry << "; KALMO-System installation settings (registry stand-in) of the demo installation.\n"
                "; Use it with KMJPK_REGISTRY="
             << (root / "registry.ini").string() << "\n"
             << "[Software\\KALMO-Soft\\KALMO-System MG]\n"
             << "ServerName=\n"
             << "ServerPath=" << root.string() << "\n"
             << "ProgramPath=" << ClientLibraryFolder() << "\n";
    // Closing first flushes the stream, so a write error is caught by the check below.
    registry.close();
    if (!registry)
        return "cannot write " + (root / "registry.ini").string();
    return {};
}

// The bare file names under which `CreateDemoInstallation` puts the company databases in `dane`.
std::vector<std::string> DemoCompanyFiles()
{
    std::vector<std::string> files;
    for (const DemoCompany& c : Companies())
        files.push_back(FileNamePart(c.file));
    return files;
}

} // namespace kmjpk::warehouse
