// The later versions of JPK_V7M and JPK_FA: which version a period gets, that
// a version differs from the one before only where it must (the header data
// and, from JPK_V7M (3) on, one KSeF marker per register row), the marker
// rules, the question about invoices without a KSeF number, and the fixture
// month moved to a period of each version, byte for byte against the
// references in tests/data/jpk and valid against the official schema.
#include "db/ClientLibrary.h"
#include "db/DbStatement.h"
#include "jpk/JpkCommands.h"
#include "jpk/JpkDocumentWriter.h"
#include "jpk/JpkFaDocument.h"
#include "jpk/JpkKsefMarks.h"
#include "jpk/JpkV7mDocument.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "session/AppGlobals.h"
#include "support/RecordingInterface.h"
#include "support/TempDir.h"
#include "support/XmllintCheck.h"
#include "warehouse/FixtureMonth.h"
#include "warehouse/WarehouseBuilder.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

namespace kmjpk::test {
namespace {

namespace wh = kmjpk::warehouse;
namespace fs = std::filesystem;

// Only the address of kOwner matters. Owner() hands it out as a window handle, and the tests
// compare recorded owners with it.
constexpr int kOwner = 1;
WindowHandle Owner()
{
    return const_cast<int*>(&kOwner);
}

// std::getline splits on '\n' only, so a "\r" stays at the end of each line. The expected marker
// lines include it.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Appends "\n" after every line. Joined(Lines(x)) gives x back when x ends with a newline.
std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& l : lines)
        text += l + "\n";
    return text;
}

// Every occurrence of `from` replaced by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    // The next search starts after the inserted `to`, so a `to` that contains `from` is not
    // replaced again. For example, "a" → "aa" stops after one replacement.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// ---- which version a period gets ----

struct PeriodCase
{
    int year, month, v7m, fa;
};

class VersionOfPeriod : public ::testing::TestWithParam<PeriodCase>
{
};

TEST_P(VersionOfPeriod, FollowsTheTaxOfficeCalendar)
{
    const PeriodCase& c = GetParam();
    // The cases below mark the boundaries. V7M is (1) up to 2021-12, (2) from 2022-01 and (3) from
    // 2026-02. FA is (3) up to 2022-03 and (4) from 2022-04.
    EXPECT_EQ(V7mVersionFor(c.year, c.month).number, c.v7m);
    EXPECT_EQ(FaVersionFor(c.year, c.month).number, c.fa);
}

INSTANTIATE_TEST_SUITE_P(Boundaries, VersionOfPeriod,
                         ::testing::Values(PeriodCase{2020, 1, 1, 3}, PeriodCase{2021, 12, 1, 3},
                                           PeriodCase{2022, 1, 2, 3}, PeriodCase{2022, 3, 2, 3},
                                           PeriodCase{2022, 4, 2, 4}, PeriodCase{2026, 1, 2, 4},
                                           PeriodCase{2026, 2, 3, 4}, PeriodCase{2030, 12, 3, 4}));

// ---- the marker rules ----

struct MarkerCase
{
    const char* name;
    bool sales;
    const char16_t* type;
    bool roKind;
    // The number or marker stored for the document, if there is one.
    std::optional<KsefStored> stored;
    KsefMarker::Kind expected;
};

class MarkerRule : public ::testing::TestWithParam<MarkerCase>
{
};

TEST_P(MarkerRule, FirstRuleThatFits)
{
    const MarkerCase& c = GetParam();
    // From the cases: a stored number wins, then a stored OFF, DI or BFK; an unknown stored marker
    // is ignored. Next, RS and SD receipts, RZ purchases and RO sales get DI. Any other invoice or
    // correction gets BFK.
    const KsefMarker m = ChooseKsefMarker(c.sales, c.type, c.roKind, c.stored);
    EXPECT_EQ(m.kind, c.expected);
    // Only a Number marker carries text, and it is the stored number. Every other kind has an
    // empty number.
    EXPECT_EQ(U8(m.number), c.expected == KsefMarker::Kind::Number ? U8(c.stored->number) : "");
}

const std::u16string kNumber = u"5252248481-20260305-0100001AF629-1D";

INSTANTIATE_TEST_SUITE_P(
    Rules, MarkerRule,
    ::testing::Values(
        MarkerCase{"NumberBeatsEverything", true, u"RS", true, KsefStored{kNumber, u""},
                   KsefMarker::Kind::Number},
        MarkerCase{"PurchaseNumber", false, u"FZ", false, KsefStored{kNumber, u""}, KsefMarker::Kind::Number},
        MarkerCase{"OffByHand", false, u"FZ", false, KsefStored{u"", u"OFF"}, KsefMarker::Kind::Off},
        MarkerCase{"DiByHandOnAnInvoice", true, u"FS", false, KsefStored{u"", u"DI"}, KsefMarker::Kind::Di},
        MarkerCase{"BfkByHandOnAReceipt", true, u"RS", false, KsefStored{u"", u"BFK"}, KsefMarker::Kind::Bfk},
        MarkerCase{"UnknownStoredMarkerIsNoRow", true, u"SD", false, KsefStored{u"", u"XYZ"},
                   KsefMarker::Kind::Di},
        MarkerCase{"ReceiptRS", true, u"RS", false, std::nullopt, KsefMarker::Kind::Di},
        MarkerCase{"ReceiptSD", true, u"SD", false, std::nullopt, KsefMarker::Kind::Di},
        MarkerCase{"PurchaseRZ", false, u"RZ", false, std::nullopt, KsefMarker::Kind::Di},
        MarkerCase{"InvoiceOfKindRO", true, u"FS", true, std::nullopt, KsefMarker::Kind::Di},
        MarkerCase{"SalesInvoice", true, u"FS", false, std::nullopt, KsefMarker::Kind::Bfk},
        MarkerCase{"SalesCorrection", true, u"KS", false, std::nullopt, KsefMarker::Kind::Bfk},
        MarkerCase{"PurchaseInvoice", false, u"FZ", false, std::nullopt, KsefMarker::Kind::Bfk},
        MarkerCase{"PurchaseCorrection", false, u"KZ", false, std::nullopt, KsefMarker::Kind::Bfk},
        // RO only makes a sales document no invoice.
        MarkerCase{"RoMeansNothingForPurchases", false, u"FZ", true, std::nullopt, KsefMarker::Kind::Bfk}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- one document writer, the versions as data ----

class VersionDocument : public ::testing::Test
{
  protected:
    // A fixed clock makes the creation time in the written header repeatable. TearDown removes it
    // again.
    void SetUp() override { SetClock(&m_clock); }
    void TearDown() override { SetClock(nullptr); }

    // Writes one document through JpkDocumentWriter into the test's temporary folder and returns
    // the committed file's bytes. The tests compare these bytes exactly.
    std::string Build(const std::string& name, JpkDocumentKind kind,
                      const std::function<void(JpkDocumentWriter&)>& body)
    {
        const std::string path = m_dir.File(name);
        JpkDocumentWriter w(kind, Utf8ToUtf16(path), nullptr);
        body(w);
        EXPECT_EQ(w.Commit(), JpkWriteStatus::Ok);
        return ReadFileBytes(path);
    }

    FixedClock m_clock{LocalDateTime{2026, 4, 12, 9, 30, 15, 0}};
    RecordingInterface m_ui;
    TempDir m_dir;
};

// The same month written as (1), (2) and (3): (2) is (1) with the header
// data of (2); (3) is (2) with the header data of (3) and one marker line
// right after the dates of every row.
TEST_F(VersionDocument, V7mVersionsDifferOnlyInTheirDataAndTheMarkers)
{
    CompanyHeaderData company;
    company.taxNumber = u"525-224-84-81";
    company.fullName = u"Hurtownia \"Żuraw\" & Syn";
    company.email = u"biuro@zuraw.pl";
    company.taxOffice = u"1471";
    company.naturalPerson = 0;

    // Three sales rows of 10000/2300 each. That is why the declaration below has K19 30000 and K20
    // 6900, and the control is 3 rows with 6900.
    std::vector<SalesRow> sales(3);
    for (size_t i = 0; i < sales.size(); ++i) {
        sales[i].documentId = static_cast<int32_t>(i + 1);
        sales[i].taxNumber = u"9876543210";
        sales[i].name = u"Klient";
        sales[i].number = u"FS " + Utf8ToUtf16(std::to_string(i + 1)) + u"/03/2026";
        sales[i].issueDate = u"2026-03-05";
        sales[i].K(19) = 10000;
        sales[i].K(20) = 2300;
    }
    sales[0].saleDate = u"2026-03-04"; // the marker follows DataSprzedazy
    sales[1].ro = true;                // ... or DataWystawienia
    // Two purchase rows of 5000/1150 each, which gives the purchase control of 2 rows with 2300.
    // Only the first has a receipt date, so its marker must follow DataWplywu and the second's
    // must follow DataZakupu.
    std::vector<PurchaseRow> purchases(2);
    for (PurchaseRow& p : purchases) {
        p.taxNumber = u"5213017228";
        p.name = u"Dostawca";
        p.number = u"FZ F/1/2026";
        p.issueDate = u"2026-03-02";
        p.K(45) = 5000;
        p.K(46) = 1150;
    }
    purchases[0].receiptDate = u"2026-03-03";
    // Row i of each register gets marker i. The expected marker lines below follow this order,
    // sales first.
    const std::vector<KsefMarker> salesMarks = {
        {KsefMarker::Kind::Number, kNumber}, {KsefMarker::Kind::Di, u""}, {KsefMarker::Kind::Bfk, u""}};
    const std::vector<KsefMarker> purchaseMarks = {{KsefMarker::Kind::Off, u""},
                                                   {KsefMarker::Kind::Bfk, u""}};

    // Each version gets the same rows and sums. Markers are passed only when version.ksefMarkers
    // is set. Otherwise the default KsefMarker{} writes no line, which the equality of (1) and (2)
    // after the header swap depends on.
    auto write = [&](const V7mVersion& version) {
        return Build("v7m" + std::to_string(version.number) + ".xml", version.kind,
                     [&](JpkDocumentWriter& w) {
                         V7mHead head;
                         head.version = &version;
                         head.creationTime = JpkCreationTime(2026, 3);
                         head.year = 2026;
                         head.month = 3;
                         head.company = company;
                         DeclarationSums sums;
                         // The sales array is indexed from K10, so K19 sits at index 9.
                         sums.sales[19 - 10] = 30000;
                         sums.sales[20 - 10] = 6900;
                         sums.purchaseNet = 10000;
                         sums.purchaseTax = 2300;
                         head.declaration = ComputeV7mDeclaration(sums, 0);
                         AppendV7mHead(w, head);
                         for (size_t i = 0; i < sales.size(); ++i)
                             AppendV7mSalesRow(w, static_cast<int>(i) + 1, sales[i], 1u << 12,
                                               version.ksefMarkers ? salesMarks[i] : KsefMarker{});
                         AppendV7mSalesCtrl(w, 3, 6900);
                         for (size_t i = 0; i < purchases.size(); ++i)
                             AppendV7mPurchaseRow(w, static_cast<int>(i) + 1, purchases[i],
                                                  version.ksefMarkers ? purchaseMarks[i] : KsefMarker{});
                         AppendV7mPurchaseCtrl(w, 2, 2300);
                         AppendV7mEnd(w);
                     });
    };
    const std::string v1 = write(kV7m1), v2 = write(kV7m2), v3 = write(kV7m3);
    std::string out;
    EXPECT_TRUE(XmllintValid(XsdDocument::V7m2, m_dir.File("v7m2.xml"), &out)) << out;
    EXPECT_TRUE(XmllintValid(XsdDocument::V7m3, m_dir.File("v7m3.xml"), &out)) << out;

    // Rewrites only the parts that depend on the version: the two namespaces, the JPK and VAT-7
    // system codes with the schema version, and both form variants. Any other byte that differed
    // would make the comparisons fail.
    auto header = [](std::string text, const V7mVersion& from, const V7mVersion& to) {
        text = Replaced(text, U8(from.ns), U8(to.ns));
        text = Replaced(text, U8(from.etdNamespace), U8(to.etdNamespace));
        text = Replaced(text,
                        "kodSystemowy=\"JPK_V7M (" + std::to_string(from.number) + ")\" wersjaSchemy=\"" +
                            U8(from.schemaVersion) + "\"",
                        "kodSystemowy=\"JPK_V7M (" + std::to_string(to.number) + ")\" wersjaSchemy=\"" +
                            U8(to.schemaVersion) + "\"");
        text = Replaced(text, "<tns:WariantFormularza>" + std::to_string(from.number) + "<",
                        "<tns:WariantFormularza>" + std::to_string(to.number) + "<");
        text = Replaced(text,
                        "kodSystemowy=\"VAT-7 (" + std::to_string(from.declarationVariant) +
                            ")\" kodPodatku=\"VAT\" rodzajZobowiazania=\"Z\" wersjaSchemy=\"" +
                            U8(from.schemaVersion) + "\"",
                        "kodSystemowy=\"VAT-7 (" + std::to_string(to.declarationVariant) +
                            ")\" kodPodatku=\"VAT\" rodzajZobowiazania=\"Z\" wersjaSchemy=\"" +
                            U8(to.schemaVersion) + "\"");
        return Replaced(text, "<tns:WariantFormularzaDekl>" + std::to_string(from.declarationVariant) + "<",
                        "<tns:WariantFormularzaDekl>" + std::to_string(to.declarationVariant) + "<");
    };
    // Checks that (1) and (2) really differ, so the equality after the header swap proves
    // something.
    ASSERT_NE(v1, v2);
    EXPECT_EQ(header(v1, kV7m1, kV7m2), v2);

    // The marker lines of (3), each right after the last date of its row.
    const std::vector<std::string> lines = Lines(v3);
    std::vector<std::string> markers, before, withoutMarkers;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        // rfind(x, 0) == 0 is a prefix test. A marker line starts with one space followed by the
        // tag.
        if (l.rfind(" <tns:NrKSeF>", 0) == 0 || l.rfind(" <tns:OFF>", 0) == 0 ||
            l.rfind(" <tns:BFK>", 0) == 0 || l.rfind(" <tns:DI>", 0) == 0) {
            markers.push_back(l);
            // Keeps only the opening tag of the line before the marker, such as "
            // <tns:DataSprzedazy>", so dates do not enter the comparison.
            before.push_back(lines[i - 1].substr(0, lines[i - 1].find('>') + 1));
        } else {
            withoutMarkers.push_back(l);
        }
    }
    EXPECT_EQ(markers, (std::vector<std::string>{" <tns:NrKSeF>" + U8(kNumber) + "</tns:NrKSeF>\r",
                                                 " <tns:DI>1</tns:DI>\r", " <tns:BFK>1</tns:BFK>\r",
                                                 " <tns:OFF>1</tns:OFF>\r", " <tns:BFK>1</tns:BFK>\r"}));
    EXPECT_EQ(before,
              (std::vector<std::string>{" <tns:DataSprzedazy>", " <tns:DataWystawienia>",
                                        " <tns:DataWystawienia>", " <tns:DataWplywu>", " <tns:DataZakupu>"}));
    // With the marker lines removed and the header mapped back, (3) must match (2) byte for byte.
    EXPECT_EQ(header(Joined(withoutMarkers), kV7m3, kV7m2), v2);
}

TEST_F(VersionDocument, Fa4PutsTheSubjectIdentifiersInItsOwnNamespace)
{
    VatHeaderData seller;
    seller.taxNumber = u"525-224-84-81";
    // Same seller data for both versions. The NIP is given with dashes, and (4) is expected to
    // write it as 5252248481.
    seller.fullName = u"Hurtownia „Żuraw” Sp. z o.o.";
    seller.taxOffice = u"1471";
    seller.country = u"PL";
    seller.province = u"łódzkie";
    seller.district = u"Łódź";
    seller.commune = u"Łódź";
    seller.street = u"Łąkowa";
    seller.house = u"12";
    seller.city = u"Łódź";
    seller.postalCode = u"90-001";
    seller.address = u"ul. Łąkowa 12/3";
    SalesInvoice invoice;
    invoice.number = u"FS 1/03/2026";
    invoice.issueDate = u"2026-03-05";
    invoice.buyerName = u"Klient";
    invoice.net23 = 10000;
    invoice.tax23 = 2300;
    invoice.gross = 12300;
    InvoiceLine line;
    line.goodsName = u"Towar A";
    line.quantity = 10000;
    line.unitNet = 10000;
    line.net = 10000;
    line.gross = 12300;
    line.rate = u"23";

    auto write = [&](const FaVersion& version) {
        return Build("fa" + std::to_string(version.number) + ".xml", version.kind, [&](JpkDocumentWriter& w) {
            FaHead head;
            head.version = &version;
            head.creationTime = JpkCreationTime(2026, 3);
            head.year = 2026;
            head.month = 3;
            head.seller = seller;
            AppendFaHead(w, head);
            AppendFaInvoice(w, invoice, seller);
            // Control values for one invoice with gross 12300. The line control uses the same
            // figures because the single line's gross is also 12300.
            AppendFaInvoiceCtrl(w, 1, 12300);
            AppendFaLine(w, invoice.number, line);
            AppendFaLineCtrl(w, 1, 12300);
            AppendFaEnd(w);
        });
    };
    const std::string fa3 = write(kFa3), fa4 = write(kFa4);
    std::string out;
    EXPECT_TRUE(XmllintValid(XsdDocument::Fa4, m_dir.File("fa4.xml"), &out)) << out;
    // In (4), NIP and PelnaNazwa are written in the tns namespace, indented two spaces and ended
    // with CRLF.
    EXPECT_NE(fa4.find("  <tns:NIP>5252248481</tns:NIP>\r\n  <tns:PelnaNazwa>"), std::string::npos) << fa4;
    EXPECT_EQ(fa4.find("REGON"), std::string::npos);

    // (4) is built from (3) by swapping the namespace, system code and form variant, and moving
    // the two subject elements from etd to tns. Nothing else may differ.
    std::string expected = Replaced(fa3, U8(kFa3.ns), U8(kFa4.ns));
    expected = Replaced(expected, "kodSystemowy=\"JPK_FA (3)\"", "kodSystemowy=\"JPK_FA (4)\"");
    expected = Replaced(expected, "<tns:WariantFormularza>3<", "<tns:WariantFormularza>4<");
    expected = Replaced(expected, "<etd:NIP>5252248481</etd:NIP>", "<tns:NIP>5252248481</tns:NIP>");
    expected = Replaced(expected, "<etd:PelnaNazwa>", "<tns:PelnaNazwa>");
    expected = Replaced(expected, "</etd:PelnaNazwa>", "</tns:PelnaNazwa>");
    EXPECT_EQ(expected, fa4);
}

// ---- the commands on the fixture month moved to a later year ----

// The own table of KSeF numbers, as the upgrade of the own tables creates
// it; created here only when the database does not have it yet.
constexpr char kJpkKsefDdl[] = R"SQL(create table "JPK_KSEF"
(
"DM_ID" int not null primary key,
"NumerKSeF" varchar(36),
"Znacznik" varchar(3),
"Zrodlo" varchar(255) not null,
"Zapisano" timestamp default current_timestamp not null,
constraint "CHK_JPK_KSEF_ZNACZNIK" check ("Znacznik" is null or "Znacznik" in ('OFF','BFK','DI')),
constraint "CHK_JPK_KSEF_JEDNO" check (("NumerKSeF" is null and "Znacznik" is not null) or ("NumerKSeF" is not null and "Znacznik" is null))
);
create unique index "IDX_JPK_KSEF_1" on "JPK_KSEF"("NumerKSeF");
commit;
)SQL";

// One template database per year, built once per test program.
std::string TemplateDatabase(int year)
{
    // Caches one template per year, so each year's database is built only once per test program.
    // Tests then copy it.
    static std::map<int, std::string> paths;
    static TempDir* dir = nullptr;
    if (!paths.count(year)) {
        if (!dir)
            dir = new TempDir; // lives for the whole test program
        const std::string p = dir->File("template" + std::to_string(year) + ".fdb");
        wh::CompanyDbOptions options;
        options.ownTablesVersion = wh::kOwnTablesCurrent;
        options.jpkDane = wh::FixtureMonthJpkDane();
        // EXPECT is used here because gtest's ASSERT macros only work in functions returning void.
        EXPECT_EQ(wh::CreateCompanyDb(p, options), "");
        wh::WarehouseScript script = wh::FixtureMonthScript(year);
        script.Set(wh::FixtureMonthAllRegisters());
        EXPECT_EQ(script.Run(p), "");
        std::vector<std::string> tables;
        EXPECT_EQ(wh::QueryLines(p, "select count(*) from rdb$relations where rdb$relation_name = 'JPK_KSEF'",
                                 tables),
                  "");
        // The count query returns the single line "0" when JPK_KSEF is missing. Only then is the
        // table created from kJpkKsefDdl.
        if (tables == std::vector<std::string>{"0"}) {
            EXPECT_EQ(wh::RunSql(p, kJpkKsefDdl), "");
        }
        // The KSeF rows for the year are inserted whether the table existed before or not.
        EXPECT_EQ(wh::RunSql(p, wh::FixtureMonthKsefRows(year)), "");
        paths[year] = p;
    }
    return paths[year];
}

std::vector<std::string> FilesIn(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // Sorted so the comparison does not depend on the order the directory yields.
    std::sort(names.begin(), names.end());
    return names;
}

class VersionCommand : public ::testing::Test
{
  protected:
    // Each test copies the year's template, so changes made with Sql stay in its own database. The
    // clock is set to 12 April of that year.
    void Open(int year)
    {
        ASSERT_TRUE(ClientLibraryLoaded() || LoadClientLibrary(u""));
        const std::string tmpl = TemplateDatabase(year);
        m_dbPath = m_dir.File("company.fdb");
        fs::copy_file(tmpl, m_dbPath);
        m_out = m_dir.File("out");
        fs::create_directory(m_out);
        m_clock = FixedClock{LocalDateTime{year, 4, 12, 10, 15, 30, 0}};
        SetClock(&m_clock);
        Globals().selectedCompanyName = u"Hurtownia Testowa";
        // Cleared so the output folder comes from the folder choice the test sets up.
        Globals().config.SetLastOutputFolder(u"");
        DbConnection db = 0;
        ASSERT_TRUE(DbConnect(db, u"NL_NVVVQ", Utf8ToUtf16(m_dbPath).c_str(), u"58LiraP24"));
        Globals().companyDb = static_cast<int>(db);
    }

    void TearDown() override
    {
        DbConnection db = static_cast<DbConnection>(Globals().companyDb);
        // Open may fail before it connects, so disconnect only if there is a connection.
        if (db)
            DbDisconnect(db);
        Globals().companyDb = 0;
        SetClock(nullptr);
    }

    void Sql(const char16_t* sql)
    {
        DbConnection db = static_cast<DbConnection>(Globals().companyDb);
        ASSERT_TRUE(DbExecute(db, sql, true));
    }

    // Counts the rows stored in JPK_V7M. The No test expects 0 there, which shows no carry-over
    // was stored.
    int CarryOverRows()
    {
        DbConnection db = static_cast<DbConnection>(Globals().companyDb);
        WideBuffer rows(0), columns(0);
        EXPECT_TRUE(DbQuery(&rows, db, u"select \"Id\" from JPK_V7M", &columns, true));
        return DbRowCount(rows, columns);
    }

    // Open replaces this clock with one for the test's year.
    FixedClock m_clock{LocalDateTime{2026, 4, 12, 10, 15, 30, 0}};
    RecordingInterface m_ui;
    TempDir m_dir;
    std::string m_dbPath;
    std::string m_out;
};

struct GoldenCase
{
    const char* name; // the reference is Hurtownia_Testowa_03_<year>_<name>.xml
    int year;
    bool v7m;
    XsdDocument schema;
    // The last question the command must ask, compared as UTF-8 text.
    const char* question;
};

class MovedGolden : public VersionCommand, public ::testing::WithParamInterface<GoldenCase>
{
};

TEST_P(MovedGolden, MatchesTheReferenceAndTheSchema)
{
    const GoldenCase& c = GetParam();
    Open(c.year);
    // The carry-over is given; (3) first asks about the invoices without a
    // KSeF number.
    m_ui.AnswerYes(c.schema == XsdDocument::V7m3 ? 2 : 1);
    const size_t questions = c.schema == XsdDocument::V7m3 ? 2 : 1;
    m_ui.ChooseFolderResult(Utf8ToUtf16(m_out));
    // Period March of the case's year. The existing comment says the carry-over is given; the test
    // never checks the meaning of the text "1 234,56".
    const ReportPeriod period{c.year, 3, false, u"1 234,56"};
    const JpkCommandResult result = c.v7m ? CreateJpkV7m(Owner(), period) : CreateJpkFa(Owner(), period);
    ASSERT_TRUE(result.written) << U8(m_ui.Messages().empty() ? u"" : m_ui.Messages().back());
    EXPECT_EQ(m_ui.UnansweredQuestions(), 0);
    EXPECT_EQ(m_ui.Questions().size(), questions);
    EXPECT_EQ(U8(m_ui.Questions().back()), c.question);

    const std::string file = (c.v7m ? "JPK_V7M_Hurtownia_Testowa_03_" : "jpk_fa_Hurtownia_Testowa_03_") +
                             std::to_string(c.year) + ".xml";
    const std::string path = m_out + "/" + file;
    EXPECT_EQ(Utf16ToUtf8(result.path), path);
    // The output folder must hold exactly the one file and nothing else.
    EXPECT_EQ(FilesIn(m_out), std::vector<std::string>{file});
    std::string out;
    EXPECT_TRUE(XmllintValid(c.schema, path, &out)) << out;
    const std::string reference = SourceDir() + "/tests/data/jpk/Hurtownia_Testowa_03_" +
                                  std::to_string(c.year) + "_" + c.name + ".xml";
    const std::string bytes = ReadFileBytes(path);
    // With KMJPK_UPDATE_GOLDEN set, the reference is overwritten with the new bytes first, so the
    // comparison that follows passes.
    if (std::getenv("KMJPK_UPDATE_GOLDEN"))
        WriteFileBytes(reference, bytes);
    EXPECT_EQ(bytes, ReadFileBytes(reference)) << "compare " << path << " with " << reference;
    EXPECT_EQ(U8(m_ui.Messages().back()), "Utworzono plik:\n" + path);
}

INSTANTIATE_TEST_SUITE_P(
    FixtureMonthMoved, MovedGolden,
    ::testing::Values(
        GoldenCase{"V7m2", 2025, true, XsdDocument::V7m2,
                   "Zostanie utworzony JPK_V7M (2) za miesiąc:\nMarzec 2025\n\nKontynuować ???"},
        GoldenCase{"V7m3", 2026, true, XsdDocument::V7m3,
                   "Zostanie utworzony JPK_V7M (3) za miesiąc:\nMarzec 2026\n\nKontynuować ???"},
        GoldenCase{"Fa4", 2026, false, XsdDocument::Fa4,
                   "Zostanie utworzony JPK_FA (4) za miesiąc:\nMarzec 2026\n\nKontynuować ???"}),
    [](const auto& info) { return std::string(info.param.name); });

// The invoices without a KSeF number are counted and listed before anything
// else is read for the file, before the confirmation; No leaves no file and
// stores no carry-over.
TEST_F(VersionCommand, InvoicesWithoutKsefNumberAskFirstAndNoWritesNothing)
{
    Open(2026);
    m_ui.AnswerNo(); // the BFK question
    m_ui.ChooseFolderResult(Utf8ToUtf16(m_out));
    // Answering No to the first question must end the command before progress, messages or a
    // folder start are recorded.
    const JpkCommandResult result = CreateJpkV7m(Owner(), ReportPeriod{2026, 3, false, u"100"});
    EXPECT_FALSE(result.written);
    EXPECT_TRUE(FilesIn(m_out).empty());
    EXPECT_EQ(CarryOverRows(), 0);
    EXPECT_TRUE(m_ui.ProgressLines().empty());
    EXPECT_TRUE(m_ui.Messages().empty());
    EXPECT_TRUE(m_ui.FolderStarts().empty());
    EXPECT_EQ(m_ui.Questions().size(), 1u);
    const RecordedEvent& q = m_ui.Events().back();
    ASSERT_EQ(q.kind, RecordedEvent::Question);
    // 3 = 2 sales + 1 purchase invoice. The newline of this question turns into a space in the
    // batch tool's listing.
    EXPECT_EQ(U8(q.text), "Faktury bez numeru KSeF: 3 (sprzedaż 2, zakupy 1).\nZostaną oznaczone jako BFK. "
                          "Kontynuować?");
    EXPECT_EQ(q.icon, MessageIcon::Question);
    EXPECT_EQ(q.owner, Owner());
    EXPECT_EQ(U8(q.caption), "KALMO-System JPK");
    // Type and number, sales first; FS 3 (RO), RS, SD, RZ and the stored
    // number and marker are not among them.
    std::vector<std::string> items;
    for (const auto& i : q.items)
        items.push_back(U8(i));
    EXPECT_EQ(items, (std::vector<std::string>{"FS 2/03/2026", "KS 1/2026", "KZ KZ/1/2026"}));
}

// Once every invoice has a number or a marker stored, nobody is asked; a
// stored BFK is a choice made by hand and needs no question either.
TEST_F(VersionCommand, NoQuestionWhenEveryInvoiceHasItsNumberOrMarker)
{
    Open(2026);
    // The DDL's constraints allow exactly one of a number and a marker, and the marker must be
    // OFF, BFK or DI. These three rows cover every invoice the question would list.
    Sql(u"insert into JPK_KSEF(\"DM_ID\", \"Znacznik\", \"Zrodlo\") values(2, 'BFK', 'ręcznie')");
    Sql(u"insert into JPK_KSEF(\"DM_ID\", \"NumerKSeF\", \"Zrodlo\") values(4, "
        u"'5252248481-20260320-010000AB12CD-45', 'ręcznie')");
    Sql(u"insert into JPK_KSEF(\"DM_ID\", \"Znacznik\", \"Zrodlo\") values(14, 'DI', 'ręcznie')");
    m_ui.AnswerYes();
    m_ui.ChooseFolderResult(Utf8ToUtf16(m_out));
    const JpkCommandResult result = CreateJpkV7m(Owner(), ReportPeriod{2026, 3, false, u"100"});
    ASSERT_TRUE(result.written) << U8(m_ui.Messages().back());
    // Only the confirmation is asked.
    EXPECT_EQ(m_ui.Questions().size(), 1u);
    EXPECT_EQ(m_ui.UnansweredQuestions(), 0);
    std::string out;
    EXPECT_TRUE(XmllintValid(XsdDocument::V7m3, Utf16ToUtf8(result.path), &out)) << out;
    const std::string xml = ReadFileBytes(Utf16ToUtf8(result.path));
    // A stored number appears in the file as the row's NrKSeF.
    EXPECT_NE(xml.find("<tns:NrKSeF>5252248481-20260320-010000AB12CD-45</tns:NrKSeF>"), std::string::npos);
}

// The versions before (3) know nothing of KSeF: the table is not read.
TEST_F(VersionCommand, EarlierVersionsDoNotReadTheKsefTable)
{
    Open(2025);
    // Dropped only in this test's copy. If version (2) read the table, the command would fail.
    Sql(u"drop table JPK_KSEF");
    m_ui.AnswerYes();
    m_ui.ChooseFolderResult(Utf8ToUtf16(m_out));
    EXPECT_TRUE(CreateJpkV7m(Owner(), ReportPeriod{2025, 3, false, u"100"}).written)
        << U8(m_ui.Messages().back());
}

// ---- the batch tool ----

struct CliRun
{
    // -1 remains when the process did not finish. Generate uses -2 for an abnormal exit.
    int exitCode = -1;
    std::string out;
    std::string err;
};

// kmjpk-cli on an installation of one company: the fixture month moved to
// March 2026, operator "jan".
class VersionCli : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Builds an installation folder: firmy.fdb lists the one company, and hurtownia.fdb is the
        // 2026 template with operator "jan" and password "tajne" added.
        const std::string dane = m_dir.File("dane");
        fs::create_directories(dane);
        ASSERT_EQ(
            wh::CreateFirmyDb(dane + "/firmy.fdb", {{"Hurtownia Testowa", "hurtownia.fdb", "", "T", {}}}),
            "");
        fs::copy_file(TemplateDatabase(2026), dane + "/hurtownia.fdb");
        ASSERT_EQ(wh::WarehouseScript().Add(wh::Operator{1, "jan", "tajne"}).Run(dane + "/hurtownia.fdb"),
                  "");
        // The settings file points ServerPath and ProgramPath at the temporary folder, where
        // "dane" was just built.
        ASSERT_TRUE(WriteFileBytes(m_dir.File("registry.ini"),
                                   "[Software\\KALMO-Soft\\KALMO-System MG]\nServerName=\nServerPath=" +
                                       m_dir.Path() + "\nProgramPath=" + m_dir.Path() + "\n"));
        m_out = m_dir.File("out");
        fs::create_directories(m_out);
    }

    CliRun Generate(bool yes)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Any KMJPK_REGISTRY inherited from the runner's environment is removed before the run.
        // The password is passed through KMJPK_PASSWORD, and stdin is the null device, so no
        // question can be answered interactively.
        env.remove("KMJPK_REGISTRY");
        env.insert("KMJPK_PASSWORD", "tajne");
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(QString::fromStdString(m_dir.Path()));
        p.setStandardInputFile(QProcess::nullDevice());
        QStringList args{"--registry",   QString::fromStdString(m_dir.File("registry.ini")),
                         "generate",     "v7m",
                         "--company",    "Hurtownia Testowa",
                         "--user",       "jan",
                         "--year",       "2026",
                         "--month",      "3",
                         "--carry-over", "100",
                         "--out",        QString::fromStdString(m_out)};
        if (yes)
            args << "--yes";
        // The tool is started from the build tree.
        p.start(QString::fromStdString(BinaryDir() + "/src/cli/kmjpk-cli"), args);
        CliRun r;
        // Waits up to 120000 ms, that is two minutes. On timeout, exitCode stays -1 and err says
        // why.
        if (!p.waitForFinished(120000)) {
            r.err = "kmjpk-cli did not run: " + p.errorString().toStdString();
            return r;
        }
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        r.out = p.readAllStandardOutput().toStdString();
        r.err = p.readAllStandardError().toStdString();
        return r;
    }

    TempDir m_dir;
    std::string m_out;
};

// This is the question the GUI shows, with its newline turned into a space, followed by one
// invoice per line.
const std::string kBfkListing =
    "Faktury bez numeru KSeF: 3 (sprzedaż 2, zakupy 1). Zostaną oznaczone jako BFK. "
    "Kontynuować?\nFS 2/03/2026\nKS 1/2026\nKZ KZ/1/2026\n";

TEST_F(VersionCli, WithoutYesListsTheInvoicesWithoutNumberAndStopsWithThree)
{
    const CliRun r = Generate(false);
    // Without --yes, the tool stops at the first question with exit code 3. It writes nothing to
    // stdout and no file.
    EXPECT_EQ(r.exitCode, 3) << r.err;
    // The batch tool says which option answers the question it stops at.
    EXPECT_EQ(r.err, kBfkListing + "kmjpk-cli: pytanie czeka na odpowiedź; --yes odpowiada Tak\n");
    EXPECT_TRUE(r.out.empty());
    EXPECT_TRUE(fs::is_empty(m_out));
}

TEST_F(VersionCli, WithYesWritesTheCurrentVersion)
{
    const CliRun r = Generate(true);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The prefix test checks that the listing comes first and the flattened confirmation follows.
    // Anything after it may vary.
    EXPECT_EQ(
        r.err.rfind(kBfkListing + "Zostanie utworzony JPK_V7M (3) za miesiąc: Marzec 2026 Kontynuować ???\n",
                    0),
        0u)
        << r.err;
    const std::string path = m_out + "/JPK_V7M_Hurtownia_Testowa_03_2026.xml";
    // On success, stdout holds only the written file's path.
    EXPECT_EQ(r.out, path + "\n");
    std::string lint;
    EXPECT_TRUE(XmllintValid(XsdDocument::V7m3, path, &lint)) << lint;
}

} // namespace
} // namespace kmjpk::test
