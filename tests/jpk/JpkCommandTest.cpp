// The four JPK commands on a real company database (embedded Firebird, built
// from the project's SQL): every check and its message, the questions and
// the folder choice, the progress lines, the address warning, the carry-over
// table, write failures, and the four files of the fixture month compared
// byte for byte with the reference files in tests/data/jpk.
#include "db/ClientLibrary.h"
#include "db/ConnectionTable.h"
#include "db/DbStatement.h"
#include "jpk/FailingJpkFile.h"
#include "jpk/JpkCommands.h"
#include "jpk/JpkDocumentWriter.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "session/AppGlobals.h"
#include "support/RecordingInterface.h"
#include "support/TempDir.h"
#include "support/XmllintCheck.h"
#include "warehouse/FixtureMonth.h"
#include "warehouse/WarehouseBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace kmjpk::test {
namespace {

namespace wh = kmjpk::warehouse;
namespace fs = std::filesystem;

constexpr int kOwner = 1;
WindowHandle Owner()
{
    return const_cast<int*>(&kOwner);
}

std::string TemplateDatabase()
{
    static std::string path;
    static TempDir* dir = nullptr;
    if (path.empty()) {
        dir = new TempDir; // lives for the whole test program
        const std::string p = dir->File("template.fdb");
        wh::CompanyDbOptions options;
        options.ownTablesVersion = wh::kOwnTablesCurrent;
        options.jpkDane = wh::FixtureMonthJpkDane();
        const std::string error = wh::CreateCompanyDb(p, options);
        EXPECT_EQ(error, "");
        EXPECT_EQ(wh::FixtureMonthScript().Run(p), "");
        path = p;
    }
    return path;
}

std::vector<std::string> FilesIn(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class JpkCommandTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(ClientLibraryLoaded() || LoadClientLibrary(u""));
        const std::string tmpl = TemplateDatabase();
        ASSERT_FALSE(tmpl.empty());
        m_dbPath = m_dir.File("company.fdb");
        fs::copy_file(tmpl, m_dbPath);
        m_out = m_dir.File("out");
        fs::create_directory(m_out);
        SetClock(&m_clock);
        Globals().selectedCompanyName = u"Hurtownia Testowa";
        Globals().config.SetLastOutputFolder(u"");
        DbConnection db = 0;
        ASSERT_TRUE(DbConnect(db, u"NL_NVVVQ", Utf8ToUtf16(m_dbPath).c_str(), u"58LiraP24"));
        Globals().companyDb = static_cast<int>(db);
    }

    void TearDown() override
    {
        DbConnection db = static_cast<DbConnection>(Globals().companyDb);
        DbDisconnect(db);
        Globals().companyDb = 0;
        SetClock(nullptr);
        SetJpkDeviceFactory(nullptr);
    }

    void Sql(const char16_t* sql)
    {
        DbConnection db = static_cast<DbConnection>(Globals().companyDb);
        ASSERT_TRUE(DbExecute(db, sql, true));
    }

    std::vector<std::string> QueryLines(const char16_t* sql)
    {
        DbConnection db = static_cast<DbConnection>(Globals().companyDb);
        WideBuffer rows, columns;
        EXPECT_TRUE(DbQuery(&rows, db, sql, &columns, true));
        std::vector<std::string> out;
        for (int32_t i = 0; i < DbRowCount(rows, columns); ++i) {
            std::u16string text;
            EXPECT_TRUE(DbColumnText(DbColumnAt(columns, 0)->name, columns, DbRowAt(rows, columns, i), text));
            out.push_back(Utf16ToUtf8(text));
        }
        return out;
    }

    // Answers Yes to every question and chooses the output folder.
    void AnswerAll(int questions = 2)
    {
        m_ui.AnswerYes(questions);
        m_ui.ChooseFolderResult(Utf8ToUtf16(m_out));
    }

    static ReportPeriod March(const char16_t* carryOver = u"")
    {
        return ReportPeriod{2021, 3, false, carryOver};
    }

    FixedClock m_clock{LocalDateTime{2021, 4, 12, 10, 15, 30, 0}};
    RecordingInterface m_ui;
    TempDir m_dir;
    std::string m_dbPath;
    std::string m_out;
};

// ---- the fixture month against the reference files ----

struct GoldenCase
{
    const char* name;
    const char* file;
    XsdDocument schema;
    std::function<JpkCommandResult()> run;
    int questions;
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
    EXPECT_TRUE(XmllintValid(c.schema, path, &out)) << out;

    // JPK_VAT (2) and (3) write the same file name: the references are named
    // after the document.
    const std::string reference =
        SourceDir() + "/tests/data/jpk/Hurtownia_Testowa_03_2021_" + c.name + ".xml";
    const std::string bytes = ReadFileBytes(path);
    if (std::getenv("KMJPK_UPDATE_GOLDEN"))
        WriteFileBytes(reference, bytes);
    EXPECT_EQ(bytes, ReadFileBytes(reference)) << "compare " << path << " with " << reference;

    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(FilesIn(m_out), std::vector<std::string>{c.file});
    EXPECT_EQ(Utf16ToUtf8(Globals().config.LastOutputFolder()), m_out);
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

const std::vector<std::string> kRegisterProgress = {"Odczyt danych: Sprzedaże", "Odczyt danych: Zakupy"};

INSTANTIATE_TEST_SUITE_P(
    FixtureMonth, GoldenFile,
    ::testing::Values(
        GoldenCase{"V7m",
                   "JPK_V7M_Hurtownia_Testowa_03_2021.xml",
                   XsdDocument::V7m1,
                   [] {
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
                   {"Odczyt danych: Faktury sprzedaży", "Odczyt danych: Pozycje faktur sprzedaży"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the warnings of the register reads ----

TEST_F(JpkCommandTest, OneAddressWarningPerReadOwnedByTheProgressWindow)
{
    AnswerAll(1);
    ASSERT_TRUE(CreateJpkVat(Owner(), March(), 3).written);
    std::vector<RecordedEvent> warnings;
    for (const auto& e : m_ui.Events())
        if (e.kind == RecordedEvent::Message && e.icon == MessageIcon::Warning)
            warnings.push_back(e);
    ASSERT_EQ(warnings.size(), 2u);
    // Sales are ordered by type and number: FS 1, FS 2 (Jan Nowak, no address), FS 3, KS 1.
    EXPECT_EQ(U8(warnings[0].text), "Sprzedaże wiersz: 2\n\nBrak adresu klienta:\nNumer: 2\nNazwa: Jan");
    EXPECT_EQ(U8(warnings[1].text),
              "Zakupy wiersz: 1:\n\nBrak adresu klienta:\nNumer: 3\nNazwa: Dostawca Sp. z o.o.");
    for (const auto& w : warnings) {
        EXPECT_NE(w.owner, Owner());
        EXPECT_NE(w.owner, nullptr);
    }
    const std::string xml = ReadFileBytes(m_out + "/jpk_Hurtownia_Testowa_03_2021.xml");
    // Every row without address says "brak", not only the warned one.
    size_t brak = 0;
    for (size_t at = xml.find("Kontrahenta>brak<"); at != std::string::npos;
         at = xml.find("Kontrahenta>brak<", at + 1))
        ++brak;
    EXPECT_EQ(brak, 3u) << "two addresses (FS 2, FS 3) and one tax number (FS 2)";
    EXPECT_NE(xml.find("<AdresDostawcy>brak</AdresDostawcy>"), std::string::npos);
}

// ---- checks and their messages ----

struct CheckCase
{
    const char* name;
    const char16_t* prepare; // SQL run before the command, or nullptr
    ReportPeriod period;
    int command;               // 7 = V7M, 2/3 = VAT, 4 = FA
    std::vector<bool> answers; // answers to the questions, in order
    bool folder;               // choose the folder (else cancel)
    const char* message;       // the last message, "" for none
    int focus;
};

class Check : public JpkCommandTest, public ::testing::WithParamInterface<CheckCase>
{
};

JpkCommandResult RunCommand(int command, const ReportPeriod& period)
{
    switch (command) {
    case 7:
        return CreateJpkV7m(Owner(), period);
    case 4:
        return CreateJpkFa(Owner(), period);
    default:
        return CreateJpkVat(Owner(), period, command);
    }
}

TEST_P(Check, StopsBeforeAnythingIsWritten)
{
    const CheckCase& c = GetParam();
    if (c.prepare)
        Sql(c.prepare);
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
    EXPECT_EQ(m_ui.ProgressLines().empty(), !read);
    EXPECT_EQ(m_ui.UnansweredQuestions(), 0);
    const auto messages = m_ui.Messages();
    if (std::string(c.message).empty()) {
        EXPECT_TRUE(messages.empty()) << U8(messages.front());
    } else {
        ASSERT_EQ(messages.size(), read ? messages.size() : 1u);
        EXPECT_EQ(U8(messages.back()), c.message);
        EXPECT_EQ(m_ui.Events().back().icon, MessageIcon::Warning);
        EXPECT_EQ(m_ui.Events().back().owner, Owner());
    }
    EXPECT_TRUE(QueryLines(u"select cast(\"Id\" as varchar(10)) from JPK_V7M").empty());
}

const ReportPeriod kMarch{2021, 3, false, u"100"};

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
                  0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JpkCommandTest, TaxOfficeIsNotCheckedForVat3)
{
    Sql(u"update JPK_DANE set \"Kod_US\" = '147'");
    AnswerAll(1);
    EXPECT_TRUE(CreateJpkVat(Owner(), March(), 3).written);
}

TEST_F(JpkCommandTest, QuestionsCarryTheMonthName)
{
    m_ui.AnswerYes();
    m_ui.AnswerNo();
    CreateJpkV7m(Owner(), ReportPeriod{2021, 3, false, u""});
    const auto questions = m_ui.Questions();
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(U8(questions[0]), "Nie wypełniona: kwota przeniesienia ...\nJesteś pewien ?");
    EXPECT_EQ(U8(questions[1]), "Zostanie utworzony JPK_V7M (1) za miesiąc:\nMarzec 2021\n\nKontynuować ???");
    m_ui.Clear();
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
    const char16_t* select =
        u"select cast(P_39 as varchar(20)) || ';' || cast(P_62 as varchar(20)) from JPK_V7M "
        u"where \"Rok\" = 2021 and \"Miesiac\" = 3";
    AnswerAll(1);
    ASSERT_TRUE(CreateJpkV7m(Owner(), March(u"1 234,56")).written);
    // P_39 1235; P_38 33 (23 + 2 + 8 + 0 rounded per position), P_48 69 + 8 + 1235 = 1312.
    EXPECT_EQ(QueryLines(select), std::vector<std::string>{"1235.00;1279.00"});
    // The same month again without carry-over: the month's row is updated.
    AnswerAll(2);
    ASSERT_TRUE(CreateJpkV7m(Owner(), March(u"")).written);
    EXPECT_EQ(QueryLines(u"select cast(count(*) as varchar(5)) from JPK_V7M"), std::vector<std::string>{"1"});
    EXPECT_EQ(QueryLines(select), std::vector<std::string>{"0.00;44.00"});
}

// ---- write failures ----

TEST_F(JpkCommandTest, FailedWriteKeepsTheEarlierFileAndStoresNoCarryOver)
{
    const std::string target = m_out + "/JPK_V7M_Hurtownia_Testowa_03_2021.xml";
    ASSERT_TRUE(WriteFileBytes(target, "earlier"));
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
    EXPECT_EQ(FilesIn(m_out), std::vector<std::string>{"JPK_V7M_Hurtownia_Testowa_03_2021.xml"});
    EXPECT_TRUE(QueryLines(u"select cast(\"Id\" as varchar(10)) from JPK_V7M").empty());
}

TEST_F(JpkCommandTest, MissingFolderReportsTheOpenFailure)
{
    m_ui.AnswerYes();
    m_ui.ChooseFolderResult(Utf8ToUtf16(m_out + "/gone"));
    const JpkCommandResult result = CreateJpkFa(Owner(), March());
    EXPECT_FALSE(result.written);
    EXPECT_EQ(U8(m_ui.Messages().back()),
              "Błąd otwarcia pliku:\n" + m_out + "/gone/jpk_fa_Hurtownia_Testowa_03_2021.xml");
    EXPECT_TRUE(FilesIn(m_out).empty());
}

// ---- one statement per document or one for the month: the same bytes ----

TEST_F(JpkCommandTest, WholeMonthReadsGiveTheSameBytes)
{
    struct Run
    {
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
    Sql(u"insert into POZYCJE_DOKUMENTOW_MAGAZYNOWYCH (PM_DOKUMENT_MAGAZYNOWY, PM_TOWAR, PM_STAWKA_VAT, "
        u"PM_JEDNOSTKA, PM_ILOSC, PM_NETTO_R, PM_W_NETTO_R, PM_W_VAT_R, PM_W_BRUTTO_R, PM_INNE) values "
        u"(9000, 1, 1, "
        u"1, 1, 10, 10, 2.30, 12.30, 'GTU_03')");
    Sql(u"insert into PODSUMOWANIE_VAT (PV_DOKUMENT_MAGAZYNOWY, PV_STAWKA_VAT, PV_NETTO_R, PV_VAT_R) values "
        u"(9000, 1, 10, 2.30)");
    for (const Run& run : runs) {
        AnswerAll(1);
        ASSERT_TRUE(run.command(JpkReadStrategy::PerDocument).written);
        const std::string perDocument = ReadFileBytes(m_out + "/" + run.file);
        AnswerAll(1);
        ASSERT_TRUE(run.command(JpkReadStrategy::WholeMonth).written);
        EXPECT_EQ(ReadFileBytes(m_out + "/" + run.file), perDocument) << run.file;
        EXPECT_NE(
            perDocument.find(run.file[0] == 'J' ? "<tns:GTU_03>" : "<tns:P_2B>FS 10/03/2021</tns:P_2B>"),
            std::string::npos);
    }
}

} // namespace
} // namespace kmjpk::test
