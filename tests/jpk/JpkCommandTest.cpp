// The four JPK commands on a real company database (embedded Firebird, built
// from the project's SQL): every check and its message, the questions and
// the folder choice, the progress lines, the address warning, the carry-over
// table, write failures, and the four files of the fixture month compared
// byte for byte with the reference files in tests/data/jpk.
#include "db/ClientLibrary.h"
#include "db/ConnectionTable.h"
#include "db/DbStatement.h"
#include "jpk/FailingJpkFile.h"
#include "jpk/JpkCommandFixture.h"
#include "jpk/JpkCommands.h"
#include "jpk/JpkDocumentWriter.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "session/AppGlobals.h"
#include "support/RecordingInterface.h"
#include "support/TempDir.h"
#include "support/XmllintCheck.h"
#include "xsdcheck/JpkSaveCheck.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <regex>

namespace kmjpk::test {
namespace {

namespace fs = std::filesystem;

// ---- the fixture month against the reference files ----

struct GoldenCase
{
    // The test name and the suffix of the reference file. It is kept apart from `file` because
    // both JPK_VAT cases write the same output name.
    const char* name;
    const char* file;
    XsdDocument schema;
    std::function<JpkCommandResult()> run;
    // Yes answers queued before the run. Each fixture case asks only its confirmation, because V7m
    // is given a carry-over amount and so skips the carry-over question.
    int questions;
    // The expected progress lines, in the order the reads happen.
    std::vector<std::string> progress;
};

class GoldenFile : public JpkCommandTest, public ::testing::WithParamInterface<GoldenCase>
{
};

TEST_P(GoldenFile, MatchesTheReferenceAndTheSchema)
{
    const GoldenCase& c = GetParam();
    AnswerAll(c.questions);
    const JpkCommandResult result = c.run();
    ASSERT_TRUE(result.written) << U8(m_ui.Messages().empty() ? u"" : m_ui.Messages().back());
    const std::string path = m_out + "/" + c.file;
    EXPECT_EQ(Utf16ToUtf8(result.path), path);
    std::string out;
    // The file must pass xmllint against its document's schema before its bytes are compared.
    EXPECT_TRUE(XmllintValid(c.schema, path, &out)) << out;

    // JPK_VAT (2) and (3) write the same file name: the references are named
    // after the document.
    const std::string reference =
        SourceDir() + "/tests/data/jpk/Hurtownia_Testowa_03_2021_" + c.name + ".xml";
    const std::string bytes = ReadFileBytes(path);
    // Setting KMJPK_UPDATE_GOLDEN rewrites the reference with this run's bytes before the
    // comparison, which then always passes.
    if (std::getenv("KMJPK_UPDATE_GOLDEN"))
        WriteFileBytes(reference, bytes);
    EXPECT_EQ(bytes, ReadFileBytes(reference)) << "compare " << path << " with " << reference;

    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(FilesIn(m_out), std::vector<std::string>{c.file});
    // A successful write stores its folder as the start of the next folder choice.
    EXPECT_EQ(Utf16ToUtf8(Globals().config.LastOutputFolder()), m_out);
    // Every progress window the reads opened must be closed again.
    EXPECT_EQ(m_ui.OpenProgressWindows(), 0);
    std::vector<std::string> lines;
    for (const auto& l : m_ui.ProgressLines())
        lines.push_back(U8(l));
    EXPECT_EQ(lines, c.progress);
    // The last message says the file is there, owned by the main window.
    const RecordedEvent& last = m_ui.Events().back();
    EXPECT_EQ(last.kind, RecordedEvent::Message);
    EXPECT_EQ(U8(last.text), "Utworzono plik:\n" + path);
    EXPECT_EQ(last.icon, MessageIcon::Information);
    EXPECT_EQ(last.owner, Owner());
    EXPECT_EQ(U8(last.caption), "KALMO-System JPK");
}

// Shared by both JPK_VAT cases, which read the same two registers.
const std::vector<std::string> kRegisterProgress = {"Odczyt danych: Sprzedaże", "Odczyt danych: Zakupy"};

const std::vector<GoldenCase> kFixtureCases = {
    GoldenCase{"V7m",
               "JPK_V7M_Hurtownia_Testowa_03_2021.xml",
               XsdDocument::V7m1,
               [] {
                   // The carry-over text uses a space between thousands and a comma before the
                   // decimals; CarryOverAmountsAreStoredAndUpdated shows the same text stored as
                   // 1235.
                   return CreateJpkV7m(Owner(), ReportPeriod{2021, 3, false, u"1 234,56"});
               },
               1,
               {"Odczyt danych: Deklaracja VAT", "Odczyt danych: Sprzedaże", "Odczyt danych: Zakupy"}},
    GoldenCase{"Vat2", "jpk_Hurtownia_Testowa_03_2021.xml", XsdDocument::Vat2,
               [] {
                   return CreateJpkVat(Owner(), ReportPeriod{2021, 3, true, u""}, 2);
               },
               1, kRegisterProgress},
    GoldenCase{"Vat3", "jpk_Hurtownia_Testowa_03_2021.xml", XsdDocument::Vat3,
               [] {
                   return CreateJpkVat(Owner(), ReportPeriod{2021, 3, false, u""}, 3);
               },
               1, kRegisterProgress},
    GoldenCase{"Fa",
               "jpk_fa_Hurtownia_Testowa_03_2021.xml",
               XsdDocument::Fa3,
               [] {
                   return CreateJpkFa(Owner(), ReportPeriod{2021, 3, true, u""});
               },
               1,
               {"Odczyt danych: Faktury sprzedaży", "Odczyt danych: Pozycje faktur sprzedaży"}}};

// Each case's name becomes its test name, so names must stay unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(FixtureMonth, GoldenFile, ::testing::ValuesIn(kFixtureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- control elements against the rows they sum ----

// The contents of every element `name` (any prefix, any attributes) in
// document order.
std::vector<std::string> Elements(const std::string& xml, const std::string& name)
{
    std::vector<std::string> found;
    // The opening tag must be followed by whitespace or '>', so "P_1" does not match <P_15> and
    // "Faktura" does not match <FakturaWiersz>. The lazy [\s\S]*? spans lines and stops at the
    // first closing tag of the same name. `name` goes into the pattern unescaped, so it must be a
    // plain word.
    const std::regex element("<(?:\\w+:)?" + name + "(?:\\s[^>]*)?>([\\s\\S]*?)</(?:\\w+:)?" + name + ">");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), element); it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1].str());
    return found;
}

// An amount of the document ("123.45", "-0.05", "1235") in hundredths; 0
// when the element is absent, as the schema counts a missing row element.
int64_t Hundredths(const std::string& block, const std::string& name)
{
    // A missing element counts as zero. More than one is a test failure, and the first is used.
    const auto values = Elements(block, name);
    if (values.empty())
        return 0;
    EXPECT_EQ(values.size(), 1u) << name;
    const std::string& text = values[0];
    // Traced for "-0.05": the sign is dropped, `whole` is "0" and `fraction` "05", giving 5 and
    // then −5. "1235" has no point, so its fraction is padded to "00" and it gives 123500. "12.3"
    // pads to "30" and gives 1230.
    const bool negative = !text.empty() && text[0] == '-';
    const size_t point = text.find('.');
    const std::string whole = text.substr(
        negative ? 1 : 0, point == std::string::npos ? std::string::npos : point - (negative ? 1 : 0));
    std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
    // A third decimal is a failure; shorter fractions are padded on the right with zeros.
    EXPECT_LE(fraction.size(), 2u) << text;
    fraction.resize(2, '0');
    const int64_t value = std::stoll(whole) * 100 + std::stoll(fraction);
    return negative ? -value : value;
}

// Sum over `rows` of the plus elements minus the minus elements.
int64_t SumOf(const std::vector<std::string>& rows, const std::vector<std::string>& plus,
              const std::vector<std::string>& minus = {})
{
    // Each row adds its plus elements and subtracts its minus elements, and an absent element adds
    // nothing.
    int64_t sum = 0;
    for (const auto& row : rows) {
        for (const auto& p : plus)
            sum += Hundredths(row, p);
        for (const auto& m : minus)
            sum -= Hundredths(row, m);
    }
    return sum;
}

int64_t Count(const std::string& xml, const std::string& name)
{
    const auto values = Elements(xml, name);
    EXPECT_EQ(values.size(), 1u) << name;
    // An absent element gives −1, which never equals a real row count.
    return values.empty() ? -1 : std::stoll(values[0]);
}

std::vector<std::string> Without(const std::vector<std::string>& rows, const std::string& marker)
{
    // Keeps the rows whose text, tags included, does not contain `marker` anywhere. The V7m check
    // passes ">FP<" to drop rows with an element whose whole content is FP.
    std::vector<std::string> kept;
    for (const auto& r : rows)
        if (r.find(marker) == std::string::npos)
            kept.push_back(r);
    return kept;
}

class ControlSums : public JpkCommandTest, public ::testing::WithParamInterface<GoldenCase>
{
};

// Every control element equals the count or the sum of the row elements its
// schema names for it (the declaration totals of JPK_V7M likewise).
TEST_P(ControlSums, EqualTheRowElementsTheSchemaNames)
{
    const GoldenCase& c = GetParam();
    AnswerAll(c.questions);
    // Runs the same fixture cases as GoldenFile, so the sums are checked on the very files the
    // references are compared with.
    ASSERT_TRUE(c.run().written);
    const std::string path = m_out + "/" + c.file;
    std::string out;
    EXPECT_TRUE(XmllintValid(c.schema, path, &out)) << out;
    const std::string xml = ReadFileBytes(path);
    const std::string name = c.name;
    // JPK_FA has invoices and invoice lines instead of two registers, so it is checked on its own
    // and returns early.
    if (name == "Fa") {
        const auto invoices = Elements(xml, "Faktura");
        const auto lines = Elements(xml, "FakturaWiersz");
        ASSERT_FALSE(invoices.empty());
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(Count(xml, "LiczbaFaktur"), static_cast<int64_t>(invoices.size()));
        EXPECT_EQ(Hundredths(xml, "WartoscFaktur"), SumOf(invoices, {"P_15"}));
        EXPECT_EQ(Count(xml, "LiczbaWierszyFaktur"), static_cast<int64_t>(lines.size()));
        EXPECT_EQ(Hundredths(xml, "WartoscWierszyFaktur"), SumOf(lines, {"P_11"}));
        return;
    }
    const auto sales = Elements(xml, "SprzedazWiersz");
    const auto purchases = Elements(xml, "ZakupWiersz");
    ASSERT_FALSE(sales.empty());
    ASSERT_FALSE(purchases.empty());
    // Both register documents must count their rows, whatever their tax elements.
    EXPECT_EQ(Count(xml, "LiczbaWierszySprzedazy"), static_cast<int64_t>(sales.size()));
    EXPECT_EQ(Count(xml, "LiczbaWierszyZakupow"), static_cast<int64_t>(purchases.size()));
    if (name == "V7m") {
        // Output tax without the rows marked FP.
        EXPECT_EQ(Hundredths(xml, "PodatekNalezny"),
                  SumOf(Without(sales, ">FP<"),
                        {"K_16", "K_18", "K_20", "K_24", "K_26", "K_28", "K_30", "K_32", "K_33", "K_34"},
                        {"K_35", "K_36"}));
        // Input tax sums every purchase row, with no exclusion.
        EXPECT_EQ(Hundredths(xml, "PodatekNaliczony"),
                  SumOf(purchases, {"K_41", "K_43", "K_44", "K_45", "K_46", "K_47"}));
        const std::vector<std::string> declaration = Elements(xml, "PozycjeSzczegolowe");
        ASSERT_EQ(declaration.size(), 1u);
        // p(n) reads P_n of the declaration block in hundredths, an absent position giving zero.
        // `sum` adds the first list and subtracts the second.
        const auto p = [&](int n) { return Hundredths(declaration[0], "P_" + std::to_string(n)); };
        const auto sum = [&](std::initializer_list<int> plus, std::initializer_list<int> minus = {}) {
            int64_t v = 0;
            for (int n : plus)
                v += p(n);
            for (int n : minus)
                v -= p(n);
            return v;
        };
        EXPECT_EQ(p(37), sum({10, 11, 13, 15, 17, 19, 21, 22, 23, 25, 27, 29, 31}));
        EXPECT_EQ(p(38), sum({16, 18, 20, 24, 26, 28, 30, 32, 33, 34}, {35, 36}));
        EXPECT_EQ(p(48), sum({39, 41, 43, 44, 45, 46, 47}));
        // P_51 keeps what P_38 exceeds P_48, P_49 and P_50 by, and P_53 keeps what P_48 exceeds
        // P_38 by; each is zero otherwise. The fixture month has P_38 33 and P_48 1312, so P_51 is
        // 0 and P_53 is 1279.
        EXPECT_EQ(p(51), std::max<int64_t>(0, p(38) - p(48) - p(49) - p(50)));
        EXPECT_EQ(p(53), std::max<int64_t>(0, p(48) - p(38)));
        EXPECT_EQ(p(62), p(53) - p(54) - p(55) - p(56) - p(60) - p(61)); // all but P_53 left out as 0
    } else {
        // The JPK_VAT documents number their tax columns differently from JPK_V7M and drop no FP
        // rows, so their sums name other K elements.
        EXPECT_EQ(Hundredths(xml, "PodatekNalezny"), SumOf(sales,
                                                           {"K_16", "K_18", "K_20", "K_24", "K_26", "K_28",
                                                            "K_30", "K_33", "K_35", "K_36", "K_37"},
                                                           {"K_38", "K_39"}));
        EXPECT_EQ(Hundredths(xml, "PodatekNaliczony"),
                  SumOf(purchases, {"K_44", "K_46", "K_47", "K_48", "K_49", "K_50"}));
    }
}

INSTANTIATE_TEST_SUITE_P(FixtureMonth, ControlSums, ::testing::ValuesIn(kFixtureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the warnings of the register reads ----

TEST_F(JpkCommandTest, OneAddressWarningPerReadOwnedByTheProgressWindow)
{
    // JPK_VAT (3) with no carry-over asks only its confirmation.
    AnswerAll(1);
    ASSERT_TRUE(CreateJpkVat(Owner(), March(), 3).written);
    std::vector<RecordedEvent> warnings;
    for (const auto& e : m_ui.Events())
        if (e.kind == RecordedEvent::Message && e.icon == MessageIcon::Warning)
            warnings.push_back(e);
    // Each register read gives one warning, although more sales rows than one lack an address.
    ASSERT_EQ(warnings.size(), 2u);
    // Sales are ordered by type and number: FS 1, FS 2 (Jan Nowak, no address), FS 3, KS 1.
    EXPECT_EQ(U8(warnings[0].text), "Sprzedaże wiersz: 2\n\nBrak adresu klienta:\nNumer: 2\nNazwa: Jan");
    EXPECT_EQ(U8(warnings[1].text),
              "Zakupy wiersz: 1:\n\nBrak adresu klienta:\nNumer: 3\nNazwa: Dostawca Sp. z o.o.");
    for (const auto& w : warnings) {
        // The warnings belong to the progress window of the read, not to the main window.
        EXPECT_NE(w.owner, Owner());
        EXPECT_NE(w.owner, nullptr);
    }
    const std::string xml = ReadFileBytes(m_out + "/jpk_Hurtownia_Testowa_03_2021.xml");
    // Every row without address says "brak", not only the warned one.
    size_t brak = 0;
    // Each search starts one byte past the last hit, so every occurrence is counted. The pattern
    // matches any element whose name ends in Kontrahenta.
    for (size_t at = xml.find("Kontrahenta>brak<"); at != std::string::npos;
         at = xml.find("Kontrahenta>brak<", at + 1))
        ++brak;
    EXPECT_EQ(brak, 3u) << "two addresses (FS 2, FS 3) and one tax number (FS 2)";
    // The purchase row without an address also carries brak as its supplier address.
    EXPECT_NE(xml.find("<AdresDostawcy>brak</AdresDostawcy>"), std::string::npos);
}

// ---- checks and their messages ----

struct CheckCase
{
    // The test name. Names starting with NoInvoice mark the cases whose check comes after a
    // register read.
    const char* name;
    const char16_t* prepare; // SQL run before the command, or nullptr
    ReportPeriod period;
    int command;               // 7 = V7M, 2/3 = VAT, 4 = FA
    std::vector<bool> answers; // answers to the questions, in order
    bool folder;               // choose the folder (else cancel)
    const char* message;       // the last message, "" for none
    // The control the result asks to focus: 101 in the year cases, 102 for the month, 104 for the
    // carry-over, and 0 in every other case.
    int focus;
};

class Check : public JpkCommandTest, public ::testing::WithParamInterface<CheckCase>
{
};

TEST_P(Check, StopsBeforeAnythingIsWritten)
{
    const CheckCase& c = GetParam();
    if (c.prepare)
        Sql(c.prepare);
    // Answers are queued in order. UnansweredQuestions below then proves the command asked every
    // one of them.
    for (bool yes : c.answers)
        yes ? m_ui.AnswerYes() : m_ui.AnswerNo();
    if (c.folder)
        m_ui.ChooseFolderResult(Utf8ToUtf16(m_out));
    else
        m_ui.CancelFolderChoice();
    const JpkCommandResult result = RunCommand(c.command, c.period);
    EXPECT_FALSE(result.written);
    EXPECT_EQ(result.focusControl, c.focus);
    EXPECT_TRUE(FilesIn(m_out).empty());
    // Only the invoice checks come after a read.
    const bool read = std::string(c.name).rfind("NoInvoice", 0) == 0;
    // Progress lines appear exactly when a register was read, so every other check must stop
    // before any read.
    EXPECT_EQ(m_ui.ProgressLines().empty(), !read);
    EXPECT_EQ(m_ui.UnansweredQuestions(), 0);
    const auto messages = m_ui.Messages();
    if (std::string(c.message).empty()) {
        EXPECT_TRUE(messages.empty()) << U8(messages.front());
    } else {
        // When nothing was read, exactly one message is expected. After a read, any number of
        // messages is accepted.
        ASSERT_EQ(messages.size(), read ? messages.size() : 1u);
        EXPECT_EQ(U8(messages.back()), c.message);
        EXPECT_EQ(m_ui.Events().back().icon, MessageIcon::Warning);
        EXPECT_EQ(m_ui.Events().back().owner, Owner());
    }
    // A stopped command stores no carry-over row.
    EXPECT_TRUE(QueryLines(u"select cast(\"Id\" as varchar(10)) from JPK_V7M").empty());
}

// A carry-over of 100 lets V7m skip the carry-over question, so {true} in the cases answers its
// confirmation.
const ReportPeriod kMarch{2021, 3, false, u"100"};

// Year 0 counts as not filled, while 1989 and 2201 are rejected as wrong. The prepare SQL of a
// case changes only this test's copy of the database.
INSTANTIATE_TEST_SUITE_P(
    Cases, Check,
    ::testing::Values(
        CheckCase{"EmptyYear", nullptr, {0, 3, false, u"100"}, 7, {}, false, "Nie wypełniony: Rok ...", 101},
        CheckCase{"Year1989", nullptr, {1989, 3, false, u""}, 2, {}, false, "Niepoprawny Rok ...", 101},
        CheckCase{"Year2201", nullptr, {2201, 3, false, u""}, 4, {}, false, "Niepoprawny Rok ...", 101},
        CheckCase{
            "NoMonth", nullptr, {2021, 0, false, u"100"}, 7, {}, false, "Nie wybrany: Miesiąc ...", 102},
        CheckCase{"NoCarryOverRefused", nullptr, {2021, 3, false, u"0,40"}, 7, {false}, false, "", 104},
        CheckCase{"CarryOverNotAnAmount",
                  nullptr,
                  {2021, 3, false, u"1e9"},
                  7,
                  {},
                  false,
                  "Niepoprawna kwota przeniesienia ...",
                  104},
        CheckCase{"NotConfirmed", nullptr, kMarch, 7, {false}, false, "", 0},
        CheckCase{"NotConfirmedFa", nullptr, kMarch, 4, {false}, false, "", 0},
        CheckCase{"FolderCancelled", nullptr, kMarch, 3, {true}, false, "", 0},
        CheckCase{"NoFirstName",
                  u"update JPK_DANE set \"Osoba_fiz\" = 1, \"Nazwisko\" = 'Kowalski', "
                  u"\"Data_urodzenia\" = '1970-01-01'",
                  kMarch,
                  7,
                  {true},
                  true,
                  "Osoba fizyczna: Brak pola \"Imię\" ...",
                  0},
        CheckCase{"NoSurname",
                  u"update JPK_DANE set \"Osoba_fiz\" = 1, \"Imie\" = 'Jan'",
                  kMarch,
                  7,
                  {true},
                  true,
                  "Osoba fizyczna: Brak pola \"Nazwisko\" ...",
                  0},
        CheckCase{"NoBirthDate",
                  u"update JPK_DANE set \"Osoba_fiz\" = 1, \"Imie\" = 'Jan', \"Nazwisko\" = 'K', "
                  u"\"Email\" = null",
                  kMarch,
                  7,
                  {true},
                  true,
                  "Osoba fizyczna: Brak pola \"Data urodzenia\" ...",
                  0},
        CheckCase{"NoTaxNumberV7m",
                  u"update KONFIGURACJA_FIRMY set KF_NIP = null",
                  kMarch,
                  7,
                  {true},
                  true,
                  "DO Zurozed: Brak NIP-u firmy ...",
                  0},
        CheckCase{"NoEmail",
                  u"update JPK_DANE set \"Email\" = ''",
                  kMarch,
                  7,
                  {true},
                  true,
                  "Brak adresu Email firmy ...",
                  0},
        CheckCase{"NoTaxOfficeV7m",
                  u"update JPK_DANE set \"Kod_US\" = null",
                  kMarch,
                  7,
                  {true},
                  true,
                  "Brak kodu urzędu skarbowego firmy ...",
                  0},
        CheckCase{"ShortTaxOfficeV7m",
                  u"update JPK_DANE set \"Kod_US\" = '147'",
                  kMarch,
                  7,
                  {true},
                  true,
                  "Wadliwy kodu urzędu skarbowego firmy ...",
                  0},
        CheckCase{"NoTaxNumberVat3",
                  u"update KONFIGURACJA_FIRMY set KF_NIP = ' - '",
                  kMarch,
                  3,
                  {true},
                  true,
                  "DO Zurozed: Brak NIP-u firmy ...",
                  0},
        CheckCase{"NoTaxOfficeVat2",
                  u"update JPK_DANE set \"Kod_US\" = null",
                  kMarch,
                  2,
                  {true},
                  true,
                  "DO Zurozed: Brak kodu urzędu skarbowego firmy ...",
                  0},
        CheckCase{"ShortTaxOfficeVat2",
                  u"update JPK_DANE set \"Kod_US\" = '147'",
                  kMarch,
                  2,
                  {true},
                  true,
                  "DO Zurozed: Wadliwy kodu urzędu skarbowego firmy ...",
                  0},
        CheckCase{"ShortTaxOfficeFa",
                  u"update JPK_DANE set \"Kod_US\" = '147'",
                  kMarch,
                  4,
                  {true},
                  true,
                  "DO Zurozed: Wadliwy kodu urzędu skarbowego firmy ...",
                  0},
        CheckCase{"NoHeaderRowVat",
                  u"update KONFIGURACJA_FIRMY set KF_AKTUALNY = 'N'",
                  kMarch,
                  2,
                  {true},
                  true,
                  "",
                  0},
        CheckCase{"NoInvoices",
                  nullptr,
                  {2021, 5, false, u""},
                  4,
                  {true},
                  true,
                  "Brak faktur sprzedaży w wybranym miesiącu ...",
                  0},
        CheckCase{"NoInvoiceLines",
                  u"delete from POZYCJE_DOKUMENTOW_MAGAZYNOWYCH",
                  kMarch,
                  4,
                  {true},
                  true,
                  "Brak pozycji faktur sprzedaży w wybranym miesiącu ...",
                  0},
        // Company values the schema of the document requires, named with the
        // captions of the company data dialog, before any register is read.
        CheckCase{"MissingCompanyDataV7m",
                  u"update JPK_DANE set \"Nazwa\" = null",
                  kMarch,
                  7,
                  {true},
                  true,
                  "Brak danych firmy potrzebnych do pliku JPK_V7M:\nNazwa\n\nUzupełnij je w oknie "
                  "„Uzupełnienie informacji”.",
                  0},
        CheckCase{"MissingCompanyDataVat2",
                  u"update JPK_DANE set \"Nazwa\" = '  ', \"Kod_kraj\" = null",
                  kMarch,
                  2,
                  {true},
                  true,
                  "Brak danych firmy potrzebnych do pliku JPK_VAT:\nNazwa, Kod kraju\n\nUzupełnij je w oknie "
                  "„Uzupełnienie informacji”.",
                  0},
        CheckCase{"MissingCompanyDataVat3",
                  u"update JPK_DANE set \"Nazwa\" = ''",
                  kMarch,
                  3,
                  {true},
                  true,
                  "Brak danych firmy potrzebnych do pliku JPK_VAT:\nNazwa\n\nUzupełnij je w oknie "
                  "„Uzupełnienie informacji”.",
                  0},
        CheckCase{
            "MissingCompanyDataFa",
            u"update JPK_DANE set \"Wojewodztwo\" = null, \"Powiat\" = '', \"Gmina\" = null",
            kMarch,
            4,
            {true},
            true,
            "Brak danych firmy potrzebnych do pliku JPK_FA:\nWojewództwo, Powiat, Gmina\n\nUzupełnij je w "
            "oknie „Uzupełnienie informacji”.",
            0},
        CheckCase{
            "MissingSellerAddressFa",
            u"update KONFIGURACJA_FIRMY set KF_ADRES = null, KF_MIEJSCOWOSC = ''",
            kMarch,
            4,
            {true},
            true,
            "Brak danych firmy potrzebnych do pliku JPK_FA:\nMiejscowość, Adres\n\nUzupełnij je w oknie "
            "„Uzupełnienie informacji”.",
            0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- sums out of the 64-bit range ----

struct RangeCase
{
    const char* name;
    int command;
    const char16_t* prepare;
    const char* message;
};

class SumOutOfRange : public JpkCommandTest, public ::testing::WithParamInterface<RangeCase>
{
};

TEST_P(SumOutOfRange, StopsTheCommandWithAMessage)
{
    const RangeCase& c = GetParam();
    // Each update makes a sum of NUMERIC(18,2) values pass what 64 bits hold in hundredths. 50 000
    // 000 000 000 000.00 is 5×10^18 hundredths, below the int64 maximum of about 9.22×10^18, while
    // two such values give 10^19.
    Sql(c.prepare);
    AnswerAll(1);
    const JpkCommandResult result = RunCommand(c.command, kMarch);
    EXPECT_FALSE(result.written);
    EXPECT_TRUE(FilesIn(m_out).empty());
    ASSERT_FALSE(m_ui.Messages().empty());
    // The message names the sum that went out of range and adds that no file was made.
    EXPECT_EQ(U8(m_ui.Messages().back()), std::string(c.message) +
                                              " przekracza zakres kwot, które można zapisać ...\nPlik nie "
                                              "został utworzony.");
    // Even the V7m case, which reads the declaration, stores no carry-over row.
    EXPECT_TRUE(QueryLines(u"select cast(\"Id\" as varchar(10)) from JPK_V7M").empty());
}

// 50 000 000 000 000 000.00 fits a NUMERIC(18,2); two of them do not fit 64 bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, SumOutOfRange,
    ::testing::Values(
        RangeCase{"V7mDeclaration", 7,
                  u"update PODSUMOWANIE_VAT set PV_NETTO_R = 50000000000000000 where "
                  u"PV_DOKUMENT_MAGAZYNOWY = 1",
                  "Suma pozycji deklaracji VAT-7"},
        RangeCase{"VatOutputTax", 3,
                  u"update PODSUMOWANIE_VAT set PV_VAT_R = 50000000000000000 where PV_STAWKA_VAT = 1",
                  "Suma PodatekNalezny"},
        RangeCase{"FaInvoices", 4,
                  u"update DOKUMENTY_MAGAZYNOWE set DM_BRUTTO_R = 50000000000000000 where DM_TYP = 'FS'",
                  "Suma WartoscFaktur"},
        RangeCase{"FaLines", 4,
                  u"update POZYCJE_DOKUMENTOW_MAGAZYNOWYCH set PM_W_NETTO_R = 50000000000000000",
                  "Suma WartoscWierszyFaktur"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JpkCommandTest, TaxOfficeIsNotCheckedForVat3)
{
    // The code '147' stops V7M, JPK_VAT (2) and JPK_FA as too short in the Check cases, but not
    // JPK_VAT (3).
    Sql(u"update JPK_DANE set \"Kod_US\" = '147'");
    AnswerAll(1);
    EXPECT_TRUE(CreateJpkVat(Owner(), March(), 3).written);
}

TEST_F(JpkCommandTest, QuestionsCarryTheMonthName)
{
    // Yes answers the carry-over question asked for the empty amount, and No declines the
    // confirmation, so the command stops after two questions.
    m_ui.AnswerYes();
    m_ui.AnswerNo();
    CreateJpkV7m(Owner(), ReportPeriod{2021, 3, false, u""});
    const auto questions = m_ui.Questions();
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(U8(questions[0]), "Nie wypełniona: kwota przeniesienia ...\nJesteś pewien ?");
    EXPECT_EQ(U8(questions[1]), "Zostanie utworzony JPK_V7M (1) za miesiąc:\nMarzec 2021\n\nKontynuować ???");
    m_ui.Clear();
    // One No for each run: JPK_VAT and JPK_FA ask no carry-over question, only the confirmation,
    // which names the month (March, and October for the JPK_FA run).
    m_ui.AnswerNo(3);
    CreateJpkVat(Owner(), March(), 2);
    CreateJpkVat(Owner(), March(), 3);
    CreateJpkFa(Owner(), ReportPeriod{2021, 10, false, u""});
    EXPECT_EQ(m_ui.Questions(),
              (std::vector<std::u16string>{
                  u"Zostanie utworzony JPK VAT (2) za miesiąc:\nMarzec 2021\n\nKontynuować ???",
                  u"Zostanie utworzony JPK VAT (3) za miesiąc:\nMarzec 2021\n\nKontynuować ???",
                  u"Zostanie utworzony JPK Faktura za miesiąc:\nPaździernik 2021\n\nKontynuować ???"}));
}

TEST_F(JpkCommandTest, FolderChoiceStartsAtTheLastFolder)
{
    // The first choice starts at the current directory because SetUp blanked the last folder. The
    // successful write then stores m_out, where the second choice starts, and cancelling it stops
    // the JPK_FA run.
    AnswerAll(1);
    ASSERT_TRUE(CreateJpkVat(Owner(), March(), 3).written);
    m_ui.AnswerYes();
    m_ui.CancelFolderChoice();
    CreateJpkFa(Owner(), March());
    const auto starts = m_ui.FolderStarts();
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(Utf16ToUtf8(starts[0]), fs::current_path().string());
    EXPECT_EQ(Utf16ToUtf8(starts[1]), m_out);
}

// While the chosen month is still running the creation time is the first
// day of the next month; afterwards it is the time of the run.
TEST_F(JpkCommandTest, CreationTimeOfARunningMonth)
{
    // On 10 March 2021, inside the chosen month, JPK_V7M gets midnight of 1 April. JPK_VAT (3),
    // run on 31 March at 23:59:58, gets that exact time.
    m_clock.Set(LocalDateTime{2021, 3, 10, 8, 0, 0, 0});
    AnswerAll(1);
    ASSERT_TRUE(CreateJpkV7m(Owner(), March(u"5")).written);
    const std::string v7m = ReadFileBytes(m_out + "/JPK_V7M_Hurtownia_Testowa_03_2021.xml");
    EXPECT_NE(v7m.find("<tns:DataWytworzeniaJPK>2021-04-01T00:00:00</tns:DataWytworzeniaJPK>"),
              std::string::npos);
    m_clock.Set(LocalDateTime{2021, 3, 31, 23, 59, 58, 0});
    AnswerAll(1);
    ASSERT_TRUE(CreateJpkVat(Owner(), March(), 3).written);
    const std::string vat = ReadFileBytes(m_out + "/jpk_Hurtownia_Testowa_03_2021.xml");
    EXPECT_NE(vat.find("<DataWytworzeniaJPK>2021-03-31T23:59:58</DataWytworzeniaJPK>"), std::string::npos);
}

// ---- the carry-over table ----

TEST_F(JpkCommandTest, CarryOverAmountsAreStoredAndUpdated)
{
    // P_39 and P_62 of the March row are cast to text and joined by a semicolon, so QueryLines can
    // read them as one column.
    const char16_t* select =
        u"select cast(P_39 as varchar(20)) || ';' || cast(P_62 as varchar(20)) from JPK_V7M "
        u"where \"Rok\" = 2021 and \"Miesiac\" = 3";
    AnswerAll(1);
    // P_62 equals P_53, which is 1312 − 33 = 1279, because the other positions it subtracts are
    // absent and count as zero.
    ASSERT_TRUE(CreateJpkV7m(Owner(), March(u"1 234,56")).written);
    // P_39 1235; P_38 33 (23 + 2 + 8 + 0 rounded per position), P_48 69 + 8 + 1235 = 1312.
    EXPECT_EQ(QueryLines(select), std::vector<std::string>{"1235.00;1279.00"});
    // The same month again without carry-over: the month's row is updated.
    AnswerAll(2);
    // The second run has an empty carry-over, so AnswerAll(2) answers the carry-over question and
    // the confirmation. P_48 drops to 69 + 8 = 77, and P_62 to 77 − 33 = 44.
    ASSERT_TRUE(CreateJpkV7m(Owner(), March(u"")).written);
    // Running the same month again updates its row, so the table still has one row.
    EXPECT_EQ(QueryLines(u"select cast(count(*) as varchar(5)) from JPK_V7M"), std::vector<std::string>{"1"});
    EXPECT_EQ(QueryLines(select), std::vector<std::string>{"0.00;44.00"});
}

// ---- write failures ----

TEST_F(JpkCommandTest, FailedWriteKeepsTheEarlierFileAndStoresNoCarryOver)
{
    const std::string target = m_out + "/JPK_V7M_Hurtownia_Testowa_03_2021.xml";
    // A file already at the target shows whether a failed write leaves it in place.
    ASSERT_TRUE(WriteFileBytes(target, "earlier"));
    // Every device the command opens accepts only 2000 bytes, so writing the document fails part
    // way.
    SetJpkDeviceFactory([] { return std::make_unique<FailingJpkFile>(2000); });
    AnswerAll(1);
    const JpkCommandResult result = CreateJpkV7m(Owner(), March(u"100"));
    EXPECT_FALSE(result.written);
    ASSERT_FALSE(m_ui.Messages().empty());
    EXPECT_EQ(U8(m_ui.Messages().back()), "Błąd zapisu pliku:\n" + target);
    EXPECT_EQ(m_ui.Events().back().icon, MessageIcon::Warning);
    for (const auto& m : m_ui.Messages())
        EXPECT_EQ(U8(m).find("Utworzono"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(target), "earlier");
    // No partial or extra file is left beside the earlier one.
    EXPECT_EQ(FilesIn(m_out), std::vector<std::string>{"JPK_V7M_Hurtownia_Testowa_03_2021.xml"});
    EXPECT_TRUE(QueryLines(u"select cast(\"Id\" as varchar(10)) from JPK_V7M").empty());
}

TEST_F(JpkCommandTest, MissingFolderReportsTheOpenFailure)
{
    m_ui.AnswerYes();
    // A folder that does not exist makes opening the output file fail before anything is written.
    m_ui.ChooseFolderResult(Utf8ToUtf16(m_out + "/gone"));
    const JpkCommandResult result = CreateJpkFa(Owner(), March());
    EXPECT_FALSE(result.written);
    EXPECT_EQ(U8(m_ui.Messages().back()),
              "Błąd otwarcia pliku:\n" + m_out + "/gone/jpk_fa_Hurtownia_Testowa_03_2021.xml");
    EXPECT_TRUE(FilesIn(m_out).empty());
}

// ---- a rate code the schema does not know reaches the check before saving ----

TEST_F(JpkCommandTest, UnknownRateCodeIsNamedByTheSchemaCheck)
{
    // Gives rate 1 a code the schema does not list, so the invoice lines using it carry an invalid
    // P_12.
    Sql(u"update STAWKI_VAT set SV_SKROT = '15' where SV_ID = 1");
    std::vector<SchemaProblem> seen;
    // The installed check records the problems and returns false, which stops the save. It is
    // removed right after the command, before any ASSERT can end the test early and leave it
    // installed.
    InstallJpkSchemaCheck([&](JpkSchemaKind, const std::vector<SchemaProblem>& problems, bool, WindowHandle) {
        seen = problems;
        return false;
    });
    AnswerAll(1);
    const JpkCommandResult result = CreateJpkFa(Owner(), March());
    UninstallJpkSchemaCheck();
    EXPECT_FALSE(result.written);
    EXPECT_TRUE(FilesIn(m_out).empty());
    ASSERT_FALSE(seen.empty());
    // One of the problems must name P_12 in the invoice line section.
    bool named = false;
    for (const SchemaProblem& p : seen)
        named = named || (p.element == u"P_12" && p.section == u"Pozycja faktury");
    EXPECT_TRUE(named) << U8(seen.front().element) << ": " << U8(seen.front().text);
}

// ---- one statement per document or one for the month: the same bytes ----

TEST_F(JpkCommandTest, WholeMonthReadsGiveTheSameBytes)
{
    struct Run
    {
        // Runs one command with the given read strategy. Both strategies write the same file name,
        // so the second run overwrites the first.
        std::function<JpkCommandResult(JpkReadStrategy)> command;
        const char* file;
    };
    const Run runs[] = {
        {[](JpkReadStrategy s) { return CreateJpkV7m(Owner(), March(u"10"), s); },
         "JPK_V7M_Hurtownia_Testowa_03_2021.xml"},
        {[](JpkReadStrategy s) { return CreateJpkFa(Owner(), March(), s); },
         "jpk_fa_Hurtownia_Testowa_03_2021.xml"},
    };
    // An invoice far from the others in id: the month's lines come in two
    // slices of document ids.
    Sql(u"insert into DOKUMENTY_MAGAZYNOWE (DM_ID, DM_TYP, DM_NUMER, DM_NUMER_CALY, DM_KLIENT, "
        u"DM_DATA_WYSTAWIENIA, DM_BRUTTO_R) values (9000, 'FS', 10, '10/03/2021', 1, '2021-03-25', 12.30)");
    // The line of invoice 9000 carries GTU_03 in PM_INNE, and the V7m file must show it as a
    // GTU_03 element.
    Sql(u"insert into POZYCJE_DOKUMENTOW_MAGAZYNOWYCH (PM_DOKUMENT_MAGAZYNOWY, PM_TOWAR, PM_STAWKA_VAT, "
        u"PM_JEDNOSTKA, PM_ILOSC, PM_NETTO_R, PM_W_NETTO_R, PM_W_VAT_R, PM_W_BRUTTO_R, PM_INNE) values "
        u"(9000, 1, 1, "
        u"1, 1, 10, 10, 2.30, 12.30, 'GTU_03')");
    Sql(u"insert into PODSUMOWANIE_VAT (PV_DOKUMENT_MAGAZYNOWY, PV_STAWKA_VAT, PV_NETTO_R, PV_VAT_R) values "
        u"(9000, 1, 10, 2.30)");
    // A second invoice of number 3 (another series), with an id far below.
    Sql(u"insert into DOKUMENTY_MAGAZYNOWE (DM_ID, DM_TYP, DM_NUMER, DM_NUMER_CALY, DM_KLIENT, "
        u"DM_DATA_WYSTAWIENIA, DM_BRUTTO_R) values (90, 'FS', 3, '3/B/2021', 1, '2021-03-26', 1.23)");
    // The invoice with id 90 gets one line and no VAT summary row.
    Sql(u"insert into POZYCJE_DOKUMENTOW_MAGAZYNOWYCH (PM_DOKUMENT_MAGAZYNOWY, PM_TOWAR, PM_STAWKA_VAT, "
        u"PM_JEDNOSTKA, PM_ILOSC, PM_NETTO_R, PM_W_NETTO_R, PM_W_VAT_R, PM_W_BRUTTO_R) values "
        u"(90, 1, 1, 1, 1, 1, 1, 0.23, 1.23)");
    for (const Run& run : runs) {
        AnswerAll(1);
        // The per-document read runs first, and the whole-month file must then equal it byte for
        // byte.
        ASSERT_TRUE(run.command(JpkReadStrategy::PerDocument).written);
        const std::string perDocument = ReadFileBytes(m_out + "/" + run.file);
        AnswerAll(1);
        ASSERT_TRUE(run.command(JpkReadStrategy::WholeMonth).written);
        EXPECT_EQ(ReadFileBytes(m_out + "/" + run.file), perDocument) << run.file;
        // run.file[0] tells the two documents apart, 'J' for the V7m file and 'j' for the JPK_FA
        // file. Each file must contain both added invoices.
        EXPECT_NE(
            perDocument.find(run.file[0] == 'J' ? "<tns:GTU_03>" : "<tns:P_2B>FS 10/03/2021</tns:P_2B>"),
            std::string::npos);
        EXPECT_NE(perDocument.find(run.file[0] == 'J' ? "FS 3/B/2021" : "<tns:P_2B>FS 3/B/2021</tns:P_2B>"),
                  std::string::npos);
        std::string out;
        // This overload is given no schema.
        EXPECT_TRUE(XmllintValid(m_out + "/" + run.file, &out)) << out;
    }
}

} // namespace
} // namespace kmjpk::test
