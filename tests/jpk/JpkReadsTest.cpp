// The reads behind the JPK documents on a real company database: the type
// switches of JPK_DANE, the rate rules of the declaration sums, FP documents,
// purchase dates, the substitutes for missing contractor data, GTU lists,
// invoice names, exemption bases and rate codes, and the whole-month reads
// against the per-document ones.
#include "jpk/JpkReads.h"
#include "db/ClientLibrary.h"
#include "db/ConnectionTable.h"
#include "db/DbStatement.h"
#include "jpk/GtuCodes.h"
#include "jpk/JpkControlSums.h"
#include "platform/CodePage.h"
#include "session/AppGlobals.h"
#include "support/RecordingInterface.h"
#include "support/TempDir.h"
#include "warehouse/WarehouseBuilder.h"

#include <gtest/gtest.h>

namespace kmjpk::test {
namespace {

namespace wh = kmjpk::warehouse;
using L = wh::DocumentLine;

// Ids of the extra VAT rates the fixture adds. The sums test expects the 0 % "zW" rate in K10, the
// NULL abbreviation in neither K10 nor K13, "ZA" and "Z" in K13, and the 23 % "ZW" rate in K19 and
// K20. So the abbreviation is matched without regard to letter case, and only together with a 0 %
// rate.
constexpr int kRateZwMixed = 10; // 0 %, "zW"
constexpr int kRateNull = 11;    // 0 %, NULL abbreviation
constexpr int kRate23Zw = 12;    // 23 %, "ZW"
constexpr int kRateZa = 13;      // 0 %, "ZA"
constexpr int kRateOne = 14;     // 0 %, "Z"

class JpkReadsTest : public ::testing::Test
{
  protected:
    // Builds one company database for the whole suite. Each test connects in SetUp, and TearDown
    // rolls back whatever Sql changed, so every test reads the same March and April data.
    static void SetUpTestSuite()
    {
        // Loads the client library only if no earlier suite has loaded it.
        ASSERT_TRUE(ClientLibraryLoaded() || LoadClientLibrary(u""));
        s_dir = new TempDir;
        const std::string path = s_dir->File("reads.fdb");
        wh::CompanyDbOptions options;
        options.ownTablesVersion = wh::kOwnTablesCurrent;
        wh::JpkDane dane;
        dane.taxOfficeCode = "1471";
        dane.email = "a@b.pl";
        // These switches decide which rows appear. RS 1 is counted in K17/K18 and appears as row
        // 6; SD 1 appears in no sum and no row.
        dane.rs = 1; // RS on, SD off
        options.jpkDane = dane;
        ASSERT_EQ(wh::CreateCompanyDb(path, options), "");
        wh::WarehouseScript s;
        s.Add(wh::VatRate{.id = kRateZwMixed, .rate = "0", .abbreviation = "zW"});
        s.Add(wh::VatRate{.id = kRateNull, .rate = "0", .abbreviation = std::nullopt});
        s.Add(wh::VatRate{.id = kRate23Zw, .rate = "23", .abbreviation = "ZW"});
        s.Add(wh::VatRate{.id = kRateZa, .rate = "0", .abbreviation = "ZA"});
        s.Add(wh::VatRate{.id = kRateOne, .rate = "0", .abbreviation = "Z"});
        // Customer 1 has a tax number and an address. Customer 2 has neither: its rows get "brak",
        // and number 77 and name "Bez" appear in the warning. Customer 3 has no name2, so its
        // buyer name is "A C". Customer 4's 80-character name and 150-character address come back
        // cut to 63 and 127 characters.
        s.Add(wh::Customer{.id = 1, .nip = "111-111-11-11", .name1 = "Pierwszy", .address = "Adres 1"});
        s.Add(wh::Customer{.id = 2, .number = 77, .name1 = "Bez", .name2 = "NIP-u"});
        s.Add(wh::Customer{.id = 3, .name1 = "A", .name3 = "C", .address = "Adres 3"});
        s.Add(wh::Customer{.id = 4, .name1 = std::string(80, 'x'), .address = std::string(150, 'y')});
        // Goods 1 reads as "Towar drugi" and goods 3 as "Tylko drugi". The exempt goods 2 and 3
        // give the exemption bases. Goods 4 has an empty description, which is skipped.
        s.Add(wh::Goods{.id = 1, .name1 = "Towar", .name2 = "drugi"});
        s.Add(wh::Goods{
            .id = 2, .name1 = "Zwolniony", .description = "art. 43 ust. 1 pkt 1", .rate = wh::kRateExempt});
        s.Add(wh::Goods{.id = 3, .name2 = "Tylko drugi", .description = "art. 113", .rate = wh::kRateExempt});
        s.Add(wh::Goods{.id = 4, .name1 = "Bez opisu", .description = "", .rate = wh::kRateExempt});
        // 7 + 70 = 77 characters. The GTU test expects this whole text as one code, so codes are
        // not cut to 60 characters.
        const std::string gtu60 = "GTU_01 " + std::string(70, 'z');
        // FS 1 gives K19 10000 + 100 + 100 + 100 and K20 2300 + 23 + 23 + 23. Its GTU texts are
        // read as three distinct values because "GTU_12" appears twice.
        s.Add(wh::Document{.id = 1,
                           .type = "FS",
                           .number = 1,
                           .customer = 1,
                           .issued = "2021-03-01",
                           .lines = {L{.goods = 1, .net = 10000, .vat = 2300, .other = "GTU_12"},
                                     L{.goods = 1, .net = 100, .vat = 23, .other = "GTU_01"},
                                     L{.goods = 1, .net = 100, .vat = 23, .other = "GTU_12"},
                                     L{.goods = 1, .net = 100, .vat = 23, .other = gtu60}}});
        // FS 2 puts 5.00 into K10 through the "zW" rate. The NULL-abbreviation line counts in
        // neither K10 nor K13, and the 23 % "ZW" line adds 1000/230 to K19/K20.
        s.Add(wh::Document{.id = 2,
                           .type = "FS",
                           .number = 2,
                           .customer = 2,
                           .issued = "2021-03-02",
                           .lines = {L{.goods = 2, .rate = kRateZwMixed, .net = 500},
                                     L{.goods = 1, .rate = kRateNull, .net = 700},
                                     L{.goods = 1, .rate = kRate23Zw, .net = 1000, .vat = 230}}});
        // FP in any letter case: in the rows, not in the sums nor the total.
        s.Add(wh::Document{.id = 3,
                           .type = "FS",
                           .number = 3,
                           .customer = 3,
                           .issued = "2021-03-03",
                           .lines = {L{.goods = 1, .net = 5000, .vat = 1150, .other = "fp-2020"}}});
        // The only RS document. The test expects it in K17 = 1000 and K18 = 80 through the 8 %
        // rate, with the ro flag set from "ro".
        s.Add(wh::Document{
            .id = 4,
            .type = "RS",
            .number = 1,
            .customer = 4,
            .issued = "2021-03-04",
            .lines = {L{.goods = 1, .rate = wh::kRate8, .net = 1000, .vat = 80, .other = "ro"}}});
        // SD is switched off, so these 1000/230 appear in no sum and no row.
        s.Add(wh::Document{.id = 5,
                           .type = "SD",
                           .number = 1,
                           .customer = 1,
                           .issued = "2021-03-05",
                           .lines = {L{.goods = 1, .net = 1000, .vat = 230}}});
        // Invoices with exempt goods: two descriptions, one repeated goods item, one empty description.
        s.Add(wh::Document{.id = 6,
                           .type = "FS",
                           .number = 4,
                           .customer = 3,
                           .issued = "2021-03-06",
                           .lines = {L{.goods = 2, .rate = wh::kRateExempt, .net = 100},
                                     L{.goods = 3, .rate = wh::kRateExempt, .net = 200},
                                     L{.goods = 2, .rate = wh::kRateExempt, .net = 300},
                                     L{.goods = 1, .rate = kRateZa, .net = 1},
                                     L{.goods = 1, .rate = kRateOne, .net = 1}}});
        // A single exempt line whose goods has an empty description: exemptNet 100 with an empty
        // basis.
        s.Add(wh::Document{.id = 7,
                           .type = "FS",
                           .number = 5,
                           .customer = 1,
                           .issued = "2021-03-07",
                           .lines = {L{.goods = 4, .rate = wh::kRateExempt, .net = 100}}});
        // April: GTU markers past the 60th character of PM_INNE, one of them
        // a "GTU_123" whose first 60 characters end in "GTU_12".
        s.Add(wh::Document{
            .id = 8,
            .type = "FS",
            .number = 1,
            .customer = 1,
            .issued = "2021-04-01",
            .lines = {L{.goods = 1, .net = 100, .vat = 23, .other = std::string(54, 'x') + "GTU_123"},
                      L{.goods = 1, .net = 100, .vat = 23, .other = std::string(70, 'y') + " gtu_07"}}});
        // Purchases: by receipt date, or by issue date without one.
        s.Add(wh::Document{.id = 11,
                           .type = "FZ",
                           .number = 1,
                           .customer = 2,
                           .issued = "2021-03-10",
                           .received = "2021-04-01",
                           .lines = {L{.goods = 1, .net = 1000, .vat = 230}}});
        // It has no receipt date, so its issue date 2021-03-11 places it in March. FZ 1 above is
        // received on 2021-04-01 and falls in April even though it was issued in March.
        s.Add(wh::Document{.id = 12,
                           .type = "FZ",
                           .number = 2,
                           .customer = 2,
                           .issued = "2021-03-11",
                           .lines = {L{.goods = 1, .net = 2000, .vat = 460}}});
        // Issued in February but received on 2021-03-31, so it counts in March: purchaseNet 2000 +
        // 3000 and purchaseTax 460 + 690.
        s.Add(wh::Document{.id = 13,
                           .type = "KZ",
                           .number = 1,
                           .customer = 4,
                           .issued = "2021-02-11",
                           .received = "2021-03-31",
                           .lines = {L{.goods = 1, .net = 3000, .vat = 690}}});
        // Run and CreateCompanyDb return an empty string on success. s_path is only set once the
        // whole database is built.
        ASSERT_EQ(s.Run(path), "");
        s_path = path;
    }

    static void TearDownTestSuite()
    {
        // Deleting the TempDir removes the suite's database.
        delete s_dir;
        s_dir = nullptr;
    }

    // The reads under test find their database through Globals().companyDb, so each test connects
    // before it calls them.
    void SetUp() override
    {
        DbConnection db = 0;
        ASSERT_TRUE(DbConnect(db, u"NL_NVVVQ", Utf8ToUtf16(s_path).c_str(), u"58LiraP24"));
        Globals().companyDb = static_cast<int>(db);
        // This is the caption the recorded messages carry.
        Globals().caption = u"KALMO-System JPK";
    }

    void TearDown() override
    {
        // DbRollbackRetaining undoes the changes Sql made before the connection is closed. The
        // database is shared by every test, so this keeps them independent.
        DbConnection db = static_cast<DbConnection>(Globals().companyDb);
        DbRollbackRetaining(db);
        DbDisconnect(db);
        Globals().companyDb = 0;
    }

    // Runs a statement on the test's connection. If it fails, the last recorded UI message is
    // shown as the reason.
    void Sql(const char16_t* sql)
    {
        DbConnection db = static_cast<DbConnection>(Globals().companyDb);
        DbSetManualCommit(db, true); // undone in TearDown
        ASSERT_TRUE(DbExecute(db, sql, true)) << (m_ui.Messages().empty() ? "" : U8(m_ui.Messages().back()));
    }

    static inline TempDir* s_dir = nullptr;
    static inline std::string s_path;
    // The reads and queries raise their warnings here. The tests check them through Messages and
    // Events.
    RecordingInterface m_ui;
};

// Only its address is used, as an owner handle. The tests compare the recorded event's owner with
// &kOwnerTag.
int kOwnerTag = 0;

TEST_F(JpkReadsTest, DeclarationSumsFollowTheRateRules)
{
    DeclarationSums sums;
    ASSERT_TRUE(ReadDeclarationSums(2021, 3, sums));
    // K10: 0 % "zW" (5.00) and exempt of the invoices (1.00 + 2.00 + 3.00 + 1.00); NULL abbreviation in
    // neither.
    EXPECT_EQ(sums.Sales(10), 500 + 100 + 200 + 300 + 100);
    EXPECT_EQ(sums.Sales(13), 1 + 1); // "ZA" and "Z" are zero-rated, not exempt
    // 23 % "ZW" counts as 23 %; FS 3 (FP) is out; RS counts (switched on), SD not.
    EXPECT_EQ(sums.Sales(19), 10000 + 100 + 100 + 100 + 1000);
    EXPECT_EQ(sums.Sales(20), 2300 + 23 + 23 + 23 + 230);
    EXPECT_EQ(sums.Sales(17), 1000);
    EXPECT_EQ(sums.Sales(18), 80);
    // Purchases by receipt date, or issue date when there is none.
    EXPECT_EQ(sums.purchaseNet, 2000 + 3000);
    EXPECT_EQ(sums.purchaseTax, 460 + 690);
}

TEST_F(JpkReadsTest, SalesRowsCarryFlagsAndSubstitutes)
{
    std::vector<SalesRow> rows;
    ASSERT_TRUE(ReadSalesRows(2021, 3, &kOwnerTag, rows));
    // The order is FS 1..5 as rows 0..4, then RS 1 as row 5. Later indexes rely on it.
    ASSERT_EQ(rows.size(), 6u); // FS 1..5, RS 1 (SD off)
    EXPECT_EQ(rows[0].taxNumber, u"111-111-11-11");
    EXPECT_EQ(rows[1].taxNumber, u"brak"); // NULL tax number of a sale
    EXPECT_TRUE(rows[2].fp);
    EXPECT_FALSE(rows[2].ro);
    EXPECT_TRUE(rows[5].ro);
    EXPECT_EQ(rows[5].number, u"RS 1/2021");
    // Customer 4's 80-character name and 150-character address are cut to 63 and 127 characters.
    EXPECT_EQ(rows[5].name.size(), 63u);
    EXPECT_EQ(rows[5].address.size(), 127u);
    EXPECT_EQ(rows[0].issueDate, u"2021-03-01");
    // No sale date was given, so the row carries an empty one rather than the issue date.
    EXPECT_EQ(rows[0].saleDate, u"");
    // Output tax of JPK_V7M without the FP document; JPK_VAT knows no FP.
    EXPECT_EQ(V7mOutputTax(rows).Value(), 2300 + 23 + 23 + 23 + 230 + 80);
    EXPECT_EQ(VatOutputTax(rows).Value(), 2300 + 23 + 23 + 23 + 230 + 80 + 1150);
    // The first row without address (FS 2) gets "brak" and the one warning.
    EXPECT_EQ(rows[1].address, u"brak");
    ASSERT_EQ(m_ui.Messages().size(), 1u);
    // "wiersz: 2" is the 1-based row position of FS 2, not its document number.
    EXPECT_EQ(U8(m_ui.Messages()[0]), "Sprzedaże wiersz: 2\n\nBrak adresu klienta:\nNumer: 77\nNazwa: Bez");
    EXPECT_EQ(m_ui.Events()[0].owner, &kOwnerTag);
    EXPECT_EQ(m_ui.Events()[0].icon, MessageIcon::Warning);
}

TEST_F(JpkReadsTest, PurchaseRowsKeepAnEmptyTaxNumber)
{
    std::vector<PurchaseRow> rows;
    ASSERT_TRUE(ReadPurchaseRows(2021, 3, &kOwnerTag, rows));
    // Only FZ 2 and KZ 1 fall in March. FZ 1 is received in April.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].number, u"FZ 2/2021");
    // Unlike a sales row, a purchase row without a tax number keeps it empty instead of "brak".
    EXPECT_EQ(rows[0].taxNumber, u"");
    EXPECT_EQ(rows[0].receiptDate, u"");
    EXPECT_EQ(rows[1].receiptDate, u"2021-03-31");
    EXPECT_EQ(InputTax(rows).Value(), 460 + 690);
    ASSERT_EQ(m_ui.Messages().size(), 1u);
    // The purchase warning's text differs from the sales one: it has a colon after the row number.
    EXPECT_EQ(U8(m_ui.Messages()[0]), "Zakupy wiersz: 1:\n\nBrak adresu klienta:\nNumer: 77\nNazwa: Bez");
}

TEST_F(JpkReadsTest, SwitchedOffTypesReadNothing)
{
    // Clearing every type switch must leave all three reads successful and empty.
    Sql(u"update JPK_DANE set FS = 0, KFS = 0, RS = 0, SD = 0, FZ = 0, KFZ = 0, RZ = 0");
    std::vector<SalesRow> sales;
    std::vector<PurchaseRow> purchases;
    DeclarationSums sums;
    EXPECT_TRUE(ReadSalesRows(2021, 3, nullptr, sales));
    EXPECT_TRUE(ReadPurchaseRows(2021, 3, nullptr, purchases));
    EXPECT_TRUE(ReadDeclarationSums(2021, 3, sums));
    EXPECT_TRUE(sales.empty());
    EXPECT_TRUE(purchases.empty());
    // These three sums are non-negative when read as amounts, so a single sum of 0 shows all three
    // are 0.
    EXPECT_EQ(sums.Sales(19) + sums.purchaseNet + sums.purchaseTax, 0);
    // The reads look for the JPK_DANE record with "Id" = 1. When it is absent, nothing is read
    // even though the switches are on.
    Sql(u"update JPK_DANE set \"Id\" = 2, FS = 1, KFS = 1, RS = 1, SD = 1"); // no record with "Id" = 1
    EXPECT_TRUE(ReadSalesRows(2021, 3, nullptr, sales));
    EXPECT_TRUE(sales.empty());
}

TEST_F(JpkReadsTest, GtuCodesAreDistinctSortedAndWhole)
{
    std::vector<std::u16string> codes;
    // The argument is the document id: 1 is FS 1.
    ASSERT_TRUE(ReadGtuCodes(codes, 1));
    // "GTU_12" appears on two lines but is listed once. The order is "GTU_01", then the
    // 77-character text, then "GTU_12".
    ASSERT_EQ(codes.size(), 3u);
    EXPECT_EQ(codes[0], u"GTU_01");
    EXPECT_EQ(codes[1].size(), 77u); // never cut: a code may stand after the 60th character
    EXPECT_EQ(codes[2], u"GTU_12");
    MonthGtuCodes month;
    ASSERT_TRUE(ReadMonthGtuCodes(2021, 3, month));
    ASSERT_NE(month.Find(1), nullptr);
    EXPECT_EQ(*month.Find(1), codes);
    // FS 2 has no GTU text, so the month map has no entry for it, and ReadGtuCodes for id 2 gives
    // an empty list.
    EXPECT_EQ(month.Find(2), nullptr);
    ASSERT_TRUE(ReadGtuCodes(codes, 2));
    EXPECT_TRUE(codes.empty());
}

TEST_F(JpkReadsTest, GtuCodesAfterTheSixtiethCharacter)
{
    std::vector<std::u16string> codes;
    ASSERT_TRUE(ReadGtuCodes(codes, 8));
    // The first line's first 60 characters are 54 'x' followed by "GTU_12", but the full text
    // reads "GTU_123", which must not count. " gtu_07" after 70 characters is recognised despite
    // its case. That gives only bit 7.
    EXPECT_EQ(ParseGtuCodes(codes), GtuSet{1u << 7}); // GTU_07 only: GTU_123 is no GTU_12
    MonthGtuCodes month;
    ASSERT_TRUE(ReadMonthGtuCodes(2021, 4, month));
    ASSERT_NE(month.Find(8), nullptr);
    EXPECT_EQ(ParseGtuCodes(*month.Find(8)), GtuSet{1u << 7});
}

TEST_F(JpkReadsTest, InvoicesJoinNamesAndExemptionBases)
{
    std::vector<SalesInvoice> invoices;
    ASSERT_TRUE(QuerySalesInvoices(2021, 3, &kOwnerTag, invoices));
    // Only FS documents are invoices, so RS 1 and SD 1 are excluded. Index i is FS i+1.
    ASSERT_EQ(invoices.size(), 5u); // FS only
    // Buyer names join the non-empty name parts with one space: "Bez" + "NIP-u", and "A" + "C"
    // with no name2.
    EXPECT_EQ(invoices[1].buyerName, u"Bez NIP-u");
    EXPECT_EQ(invoices[2].buyerName, u"A C");
    EXPECT_EQ(invoices[1].buyerAddress, u"brak");
    // FS 4's exempt net is 100 + 200 + 300 = 600. The zero-rated "ZA" and "Z" lines are not
    // included.
    EXPECT_EQ(invoices[3].exemptNet, 600);
    EXPECT_EQ(invoices[3].serial, 4);
    // The goods item on two lines contributes its description once.
    EXPECT_EQ(invoices[3].exemptionBasis, u"art. 43 ust. 1 pkt 1, art. 113");
    EXPECT_EQ(invoices[4].exemptNet, 100);
    EXPECT_EQ(invoices[4].exemptionBasis, u""); // empty description skipped
    EXPECT_EQ(invoices[0].exemptionBasis, u"");
    // One statement for the month's bases gives the same texts.
    std::vector<SalesInvoice> again;
    // The last argument selects reading the month's exemption bases with one statement instead of
    // per invoice. The results must be identical text for text.
    ASSERT_TRUE(QuerySalesInvoices(2021, 3, &kOwnerTag, again, true));
    ASSERT_EQ(again.size(), invoices.size());
    for (size_t i = 0; i < again.size(); ++i)
        EXPECT_EQ(again[i].exemptionBasis, invoices[i].exemptionBasis) << i;
    int64_t sum = 0;
    for (const auto& f : invoices)
        sum += f.gross;
    EXPECT_EQ(InvoiceGrossTotal(invoices).Value(), sum);
    // FS 2's missing address is warned about once by each of the two queries.
    EXPECT_EQ(m_ui.Messages().size(), 2u); // one warning per run of the query
}

TEST_F(JpkReadsTest, InvoiceLinesNormaliseRatesAndMatchTheMonthRead)
{
    std::vector<InvoiceLine> lines;
    ASSERT_TRUE(QueryInvoiceLines(6, lines));
    // The five lines of FS 4, in fixture order.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].goodsName, u"Zwolniony");
    EXPECT_EQ(lines[1].goodsName, u"Tylko drugi");
    // Exempt lines come out as "zw". A longer abbreviation starting with 'Z' becomes "zw"; a
    // one-character "Z" stays as it is.
    EXPECT_EQ(lines[0].rate, u"zw");
    EXPECT_EQ(lines[3].rate, u"zw"); // "ZA": first character 'Z'
    EXPECT_EQ(lines[4].rate, u"Z");  // one character is never replaced
    // The fixture lines give no quantity, and the read still yields 10000.
    EXPECT_EQ(lines[0].quantity, 10000);
    std::vector<InvoiceLine> first;
    ASSERT_TRUE(QueryInvoiceLines(1, first));
    EXPECT_EQ(first[0].goodsName, u"Towar drugi");
    EXPECT_EQ(first[0].unit, u"szt.");

    // The invoices of a range of numbers (FS 1 and FS 4, 5 are ids 1 and 6, 7),
    // each with its own lines.
    MonthInvoiceLines month;
    // The numbers 4..5 select FS 4 and FS 5, which are document ids 6 and 7. FS 1 (id 1) is
    // outside the range.
    ASSERT_TRUE(QueryInvoiceLinesOfNumbers(2021, 3, 4, 5, month));
    EXPECT_EQ(month.byDocument.size(), 2u);
    EXPECT_EQ(month.Find(1), nullptr);
    ASSERT_TRUE(QueryInvoiceLinesOfNumbers(2021, 3, 1, 5, month));
    // The same month object is refilled. A result of 5 rather than 2 + 5 shows that each call
    // replaces the earlier contents.
    ASSERT_EQ(month.byDocument.size(), 5u); // FS 1 .. 5; RS and SD are no invoices
    EXPECT_EQ(month.byDocument[0].documentId, 1);
    EXPECT_EQ(month.byDocument[0].lines.size(), first.size());
    const auto* doc = month.Find(6);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->lines.size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(doc->lines[i].goodsName, lines[i].goodsName);
        EXPECT_EQ(doc->lines[i].rate, lines[i].rate);
        EXPECT_EQ(doc->lines[i].net, lines[i].net);
    }
}

TEST_F(JpkReadsTest, HeaderValues)
{
    CompanyHeaderData header;
    ASSERT_TRUE(ReadCompanyHeader(header));
    // The tax office comes from dane.taxOfficeCode, set when the suite's database was built.
    EXPECT_EQ(header.taxNumber.value_or(u""), u"5252248481");
    EXPECT_EQ(header.taxOffice.value_or(u""), u"1471");
    EXPECT_FALSE(header.dateOfBirth.has_value());
    VatHeaderData seller;
    ASSERT_TRUE(ReadSellerHeader(seller));
    // The seller header carries the address, while the VAT header leaves it empty and sets the
    // country to PL.
    EXPECT_EQ(seller.address, u"ul. Łąkowa 12/3");
    VatHeaderData vat;
    ASSERT_TRUE(ReadVatHeader(vat));
    EXPECT_EQ(vat.address, u"");
    EXPECT_EQ(vat.country, u"PL");
    // With no current company configuration, the company header still reads but has no tax number,
    // and the VAT header read fails.
    Sql(u"update KONFIGURACJA_FIRMY set KF_AKTUALNY = 'N'");
    EXPECT_TRUE(ReadCompanyHeader(header));
    EXPECT_FALSE(header.taxNumber.has_value());
    EXPECT_FALSE(ReadVatHeader(vat));
}

} // namespace
} // namespace kmjpk::test
