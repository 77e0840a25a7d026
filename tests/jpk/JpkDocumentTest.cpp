// The three document layouts built from rows in memory: every file is checked
// against the official schema, and the row rules are checked on the text.
#include "base/FixedPoint.h"
#include "jpk/GtuCodes.h"
#include "jpk/JpkFaDocument.h"
#include "jpk/JpkV7mDocument.h"
#include "jpk/JpkVatDocument.h"
#include "jpk/ReportPeriod.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "support/RecordingInterface.h"
#include "support/TempDir.h"
#include "support/XmllintCheck.h"

#include <gtest/gtest.h>

#include <functional>

namespace kmjpk::test {
namespace {

// Writes one document through the writer and returns its bytes.
std::string Build(const TempDir& dir, const std::string& name, JpkDocumentKind kind,
                  const std::function<void(JpkDocumentWriter&)>& body)
{
    // Each call names its own file inside the fixture's temporary directory, and the schema checks
    // later read it back from that same path.
    const std::string path = dir.File(name);
    // The path is handed over as UTF-16, converted from the UTF-8 name that the temporary
    // directory gives.
    JpkDocumentWriter w(kind, Utf8ToUtf16(path), nullptr);
    body(w);
    // EXPECT rather than ASSERT lets the bytes still be read and checked when Commit reports a
    // failure, so a broken document shows both messages.
    EXPECT_EQ(w.Commit(), JpkWriteStatus::Ok);
    // The read comes after Commit, so the test sees what Commit left on disk.
    return ReadFileBytes(path);
}

// Callers pass whole lines with their indentation and CRLF endings, so a match checks the layout
// as well as the values.
bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t n = 0;
    // The search resumes one byte past the last hit, so overlapping hits count: "aa" is found
    // twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

CompanyHeaderData Company()
{
    CompanyHeaderData c;
    c.taxNumber = u"123-456-32-18";
    c.fullName = u"Hurtownia \"Żuraw\" & Syn";
    c.email = u"biuro@zuraw.pl";
    c.taxOffice = u"1471";
    c.telephone = u"22 123 45 67";
    c.naturalPerson = 0;
    return c;
}

// Columns 19 and 20 hold the net and tax pair that the callers name net23 and tax23; amounts are
// in hundredths, so 100000 is written as 100.00 or rounded to 1000 in the declaration.
SalesRow Sale(int id, const char16_t* nip, const char16_t* name, int64_t net23, int64_t tax23)
{
    SalesRow r;
    r.documentId = id;
    r.taxNumber = nip;
    r.name = name;
    r.address = u"ul. Długa 1, 00-001 Warszawa";
    r.number = u"FS 1/03/2021";
    r.issueDate = u"2021-03-05";
    r.saleDate = u"2021-03-04";
    r.K(19) = net23;
    r.K(20) = tax23;
    return r;
}

// Columns 45 and 46 are the purchase net and tax pair; the fixed address keeps AdresDostawcy from
// falling back to "brak".
PurchaseRow Purchase(const char16_t* nip, const char16_t* name, int64_t net, int64_t tax)
{
    PurchaseRow r;
    r.taxNumber = nip;
    r.name = name;
    r.address = u"ul. Krótka 2, 30-001 Kraków";
    r.number = u"FZ 7/2021";
    r.issueDate = u"2021-03-02";
    r.receiptDate = u"2021-03-03";
    r.K(45) = net;
    r.K(46) = tax;
    return r;
}

class JpkDocumentTest : public ::testing::Test
{
  protected:
    // Every creation time in these tests comes from this fixed clock, so expected timestamps are
    // 2021-04-12T09:30:15 unless the period month is still running.
    void SetUp() override { SetClock(&m_clock); }
    // The clock is unset before the fixture, which owns m_clock, is destroyed.
    void TearDown() override { SetClock(nullptr); }
    FixedClock m_clock{LocalDateTime{2021, 4, 12, 9, 30, 15, 0}};
    RecordingInterface m_ui;
    TempDir m_dir;
};

TEST_F(JpkDocumentTest, V7mIsValidAndKeepsTheRegisterRules)
{
    // The angle brackets in the name must come out as &lt; and &gt;.
    SalesRow plain = Sale(1, u"987-654-32-10", u"Klient <A>", 100000, 23000);
    // A tax number made only of blanks and a dash, plus an empty name, must both be written as
    // "brak".
    SalesRow noData = Sale(2, u" - ", u"", 5000, 1150);
    noData.ro = true;
    noData.fp = true; // FP wins: one TypDokumentu
    SalesRow ro = Sale(3, u"brak", u"Detal", 1000, 230);
    ro.ro = true;
    // Parsed together, these texts give only GTU_05 and GTU_12: lower case is accepted, the
    // repeated GTU_12 is written once, and GTU_123 and GTU_14 give nothing.
    const std::vector<std::u16string> gtuTexts = {u"GTU_12 FP", u"gtu_05", u"GTU_12", u"GTU_123", u"GTU_14"};

    V7mHead head;
    head.creationTime = JpkCreationTime(2021, 3);
    head.year = 2021;
    head.month = 3;
    head.company = Company();
    DeclarationSums sums;
    sums.sales[19 - 10] = 101000;
    sums.sales[20 - 10] = 23230;
    // The declaration gets purchase sums although no purchase row is written; the purchase control
    // below still reports zero rows.
    sums.purchaseNet = 50050;
    sums.purchaseTax = 11550;
    head.declaration = ComputeV7mDeclaration(sums, 0);

    // Parts are appended in document order: head, sales rows, sales control, purchase control,
    // end.
    const std::string xml = Build(m_dir, "v7m.xml", JpkDocumentKind::V7m1, [&](JpkDocumentWriter& w) {
        AppendV7mHead(w, head);
        AppendV7mSalesRow(w, 1, plain, ParseGtuCodes(gtuTexts));
        AppendV7mSalesRow(w, 2, noData, 0);
        AppendV7mSalesRow(w, 3, ro, 0);
        AppendV7mSalesCtrl(w, 3, 24380);
        AppendV7mPurchaseCtrl(w, 0, 0); // a month without purchases
        AppendV7mEnd(w);
    });
    std::string out;
    EXPECT_TRUE(XmllintValid(XsdDocument::V7m1, m_dir.File("v7m.xml"), &out)) << out;

    // The file must start with the UTF-8 byte order mark.
    EXPECT_EQ(xml.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_TRUE(Contains(xml, "<tns:DataWytworzeniaJPK>2021-04-12T09:30:15</tns:DataWytworzeniaJPK>\r\n"));
    EXPECT_TRUE(
        Contains(xml, "  <tns:PelnaNazwa>Hurtownia &quot;Żuraw&quot; &amp; Syn</tns:PelnaNazwa>\r\n"));
    // The dashes of 987-654-32-10 are removed in the register.
    EXPECT_TRUE(Contains(xml, " <tns:NrKontrahenta>9876543210</tns:NrKontrahenta>\r\n"));
    EXPECT_TRUE(Contains(xml, " <tns:NazwaKontrahenta>Klient &lt;A&gt;</tns:NazwaKontrahenta>\r\n"));
    // GTU: GTU_05 and GTU_12 once each, ascending; GTU_123 and GTU_14 are no codes.
    EXPECT_TRUE(
        Contains(xml, " <tns:DataSprzedazy>2021-03-04</tns:DataSprzedazy>\r\n <tns:GTU_05>1</tns:GTU_05>\r\n"
                      " <tns:GTU_12>1</tns:GTU_12>\r\n <tns:K_10>0.00</tns:K_10>\r\n"));
    // Each GTU element has an opening and a closing tag, so 4 means exactly two codes in the whole
    // file.
    EXPECT_EQ(CountOf(xml, "GTU_"), 4u);
    // Empty tax number and name: "brak".
    EXPECT_TRUE(Contains(xml, " <tns:NrKontrahenta>brak</tns:NrKontrahenta>\r\n"
                              " <tns:NazwaKontrahenta>brak</tns:NazwaKontrahenta>\r\n"));
    EXPECT_EQ(CountOf(xml, "<tns:TypDokumentu>FP</tns:TypDokumentu>"), 1u);
    EXPECT_EQ(CountOf(xml, "<tns:TypDokumentu>RO</tns:TypDokumentu>"), 1u);
    EXPECT_TRUE(Contains(xml,
                         "<tns:ZakupCtrl>\r\n  <tns:LiczbaWierszyZakupow>0</tns:LiczbaWierszyZakupow>\r\n"
                         "  <tns:PodatekNaliczony>0.00</tns:PodatekNaliczony>\r\n</tns:ZakupCtrl>\r\n"));
    // The last 30 bytes are the two closing tags of 18 and 12 bytes, each ending with CRLF.
    EXPECT_EQ(xml.substr(xml.size() - 30), "</tns:Ewidencja>\r\n</tns:JPK>\r\n");
}

TEST_F(JpkDocumentTest, V7mNaturalPersonAndPurchases)
{
    V7mHead head;
    // February 2021 is over by the clock's April date, so the clock time is used.
    head.creationTime = JpkCreationTime(2021, 2);
    head.correction = true;
    head.year = 2021;
    head.month = 2;
    head.company = Company();
    // With naturalPerson set, the identity goes into OsobaFizyczna with first name, surname and
    // date of birth.
    head.company.naturalPerson = 1;
    head.company.firstName = u"Jan";
    head.company.surname = u"Kowalski";
    head.company.dateOfBirth = u"1970-01-31";
    // The telephone is cleared to show that the document still validates without it.
    head.company.telephone.reset();
    DeclarationSums sums;
    sums.purchaseNet = 100000;
    sums.purchaseTax = 23000;
    // A carry-over of 50000 hundredths (500.00) joins the input tax 230 in P_48.
    head.declaration = ComputeV7mDeclaration(sums, 50000);

    const std::string xml = Build(m_dir, "v7m-np.xml", JpkDocumentKind::V7m1, [&](JpkDocumentWriter& w) {
        AppendV7mHead(w, head);
        // Sales control with zero rows comes before the purchase rows, matching the document
        // order.
        AppendV7mSalesCtrl(w, 0, 0);
        // Empty supplier tax number and name are written as "brak", as for contractors.
        AppendV7mPurchaseRow(w, 1, Purchase(u"", u"", 100000, 23000));
        AppendV7mPurchaseCtrl(w, 1, 23000);
        AppendV7mEnd(w);
    });
    std::string out;
    EXPECT_TRUE(XmllintValid(XsdDocument::V7m1, m_dir.File("v7m-np.xml"), &out)) << out;
    EXPECT_TRUE(Contains(xml, "<tns:OsobaFizyczna>\r\n  <etd:NIP>1234563218</etd:NIP>\r\n"
                              "  <etd:ImiePierwsze>Jan</etd:ImiePierwsze>\r\n"));
    EXPECT_TRUE(Contains(xml, "<tns:CelZlozenia poz=\"P_7\">2</tns:CelZlozenia>"));
    EXPECT_TRUE(Contains(
        xml, " <tns:NrDostawcy>brak</tns:NrDostawcy>\r\n <tns:NazwaDostawcy>brak</tns:NazwaDostawcy>\r\n"));
    // P_48 = 230 + 500 carried over; 730 excess of input tax, carried as P_62.
    EXPECT_TRUE(Contains(xml, "    <tns:P_48>730</tns:P_48>\r\n"));
    // Input exceeds output, so P_51 is 0 and the whole 730 remains in P_53 and P_62.
    EXPECT_TRUE(Contains(xml, "    <tns:P_51>0</tns:P_51>\r\n    <tns:P_53>730</tns:P_53>\r\n"
                              "    <tns:P_62>730</tns:P_62>\r\n  </tns:PozycjeSzczegolowe>\r\n"));
    // Only opening tags begin with "    <tns:P_", so each position of PozycjeSzczegolowe counts
    // once: 42 from P_10 to P_51, plus P_53 and P_62.
    EXPECT_EQ(CountOf(xml, "    <tns:P_"), 44u); // P_10 .. P_51, P_53, P_62
}

// Declaration positions: each rounded once, totals from the rounded parts.
struct DeclarationCase
{
    const char* name;
    // Inputs are in hundredths: the sales columns 19, 20 and 16, purchase net and tax, and the
    // carry-over.
    int64_t k19, k20, k16, k45, k46, carryOver;
    // Expected positions are also in hundredths; a value of 23100 stands for 231 whole units.
    int64_t p20, p38, p39, p48, p51, p62;
};

class DeclarationRounding : public ::testing::TestWithParam<DeclarationCase>
{
};

TEST_P(DeclarationRounding, WrittenTotalsAreSumsOfWrittenParts)
{
    const DeclarationCase& c = GetParam();
    DeclarationSums sums;
    // Column 19 maps to index 9, 20 to 10, 16 to 6.
    sums.sales[19 - 10] = c.k19;
    sums.sales[20 - 10] = c.k20;
    sums.sales[16 - 10] = c.k16;
    sums.purchaseNet = c.k45;
    sums.purchaseTax = c.k46;
    const V7mDeclaration d = ComputeV7mDeclaration(sums, c.carryOver);
    EXPECT_EQ(d.p20, c.p20);
    EXPECT_EQ(d.p38, c.p38);
    EXPECT_EQ(d.p39, c.p39);
    EXPECT_EQ(d.p48, c.p48);
    EXPECT_EQ(d.p51, c.p51);
    EXPECT_EQ(d.p62, c.p62);
    EXPECT_EQ(d.p38, d.p16 + d.p18 + d.p20);
    EXPECT_EQ(d.p37, d.p10 + d.p13 + d.p15 + d.p17 + d.p19);
    // The balance holds in either direction: with output 100000 and input 150000, P_51 0 minus
    // P_62 50000 equals 100000 minus 150000.
    EXPECT_EQ(d.p51 - d.p62, d.p38 - d.p48);
    // These positions must be whole units, so every value is a multiple of 100 hundredths.
    for (int64_t v : {d.p10, d.p13, d.p15, d.p16, d.p17, d.p18, d.p19, d.p20, d.p42, d.p43, d.p51, d.p62})
        EXPECT_EQ(v % 100, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeclarationRounding,
    ::testing::Values(
        // 0.50 + 0.50 written as 1 + 1: the total is 2, not round(1.00) = 1.
        DeclarationCase{"HalvesAddUp", 0, 50, 50, 0, 0, 0, 100, 200, 0, 0, 200, 0},
        DeclarationCase{"HalfAwayFromZeroNegative", 0, -150, 0, 0, 0, 0, -200, -200, 0, 0, 0, 200},
        DeclarationCase{"OutputAboveInput", 0, 150000, 0, 0, 100000, 0, 150000, 150000, 0, 100000, 50000, 0},
        DeclarationCase{"InputAboveOutput", 0, 100000, 0, 0, 150000, 0, 100000, 100000, 0, 150000, 0, 50000},
        // Carry-over 1 234,56 -> 1235; 0,40 -> 0 (RoundToWholeUnits).
        DeclarationCase{"CarryOverRoundsUp", 0, 0, 0, 0, 0, 123456, 0, 0, 123500, 123500, 0, 123500},
        DeclarationCase{"CarryOverBelowHalf", 0, 0, 0, 0, 0, 40, 0, 0, 0, 0, 0, 0},
        DeclarationCase{"InputTaxRounded", 0, 23049, 0, 0, 23050, 0, 23000, 23000, 0, 23100, 0, 100}),
    [](const auto& info) { return std::string(info.param.name); });

struct GtuCase
{
    const char* name;
    const char16_t* text;
    // The set expected from the text, built with Bit.
    GtuSet codes;
};

class GtuParsing : public ::testing::TestWithParam<GtuCase>
{
};

TEST_P(GtuParsing, OnlyWellFormedCodes)
{
    // This overload takes a single text; the V7M test passes a vector of texts.
    EXPECT_EQ(ParseGtuCodes(GetParam().text), GetParam().codes);
}

constexpr GtuSet Bit(int code)
{
    // Bit n stands for code n: GTU_12 is 1u << 12, which is 4096; the shift is done in unsigned
    // before the cast.
    return static_cast<GtuSet>(1u << code);
}

// Across these cases the code must be preceded by "GTU_" in any letter case, with exactly two
// digits from 01 to 13; text around it, such as "x" and "y" or " FP", is ignored, and several
// codes in one text are combined.
INSTANTIATE_TEST_SUITE_P(
    Cases, GtuParsing,
    ::testing::Values(GtuCase{"Plain", u"GTU_01", Bit(1)}, GtuCase{"LowerCase", u"gtu_05", Bit(5)},
                      GtuCase{"WithFp", u"GTU_12 FP", Bit(12)}, GtuCase{"Embedded", u"xGTU_13y", Bit(13)},
                      GtuCase{"Two", u"GTU_02,GTU_11", static_cast<GtuSet>(Bit(2) | Bit(11))},
                      GtuCase{"ThirdDigit", u"GTU_123", 0}, GtuCase{"Zero", u"GTU_00", 0},
                      GtuCase{"Fourteen", u"GTU_14", 0}, GtuCase{"OneDigit", u"GTU_1", 0},
                      GtuCase{"NoUnderscore", u"GTU05", 0}, GtuCase{"Empty", u"", 0},
                      GtuCase{"MixedCase", u"Gtu_07", Bit(7)}),
    [](const auto& info) { return std::string(info.param.name); });

// P_12 as read, the plain spellings of the schema's codes normalised.
struct RateCase
{
    const char* name;
    const char16_t* read;
    const char16_t* written;
};

class FaRate : public ::testing::TestWithParam<RateCase>
{
};

TEST_P(FaRate, WrittenAsReadOrAsTheCodeItPlainlyMeans)
{
    // Known codes lose their blanks and percent sign and are lowered in case; anything else,
    // including "15%" and "zw.", is returned exactly as read.
    EXPECT_EQ(FaRateCode(GetParam().read), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FaRate,
    ::testing::Values(RateCase{"Code", u"23", u"23"}, RateCase{"Percent", u"23%", u"23"},
                      RateCase{"Blanks", u" 23 ", u"23"}, RateCase{"BlankPercent", u"8 %", u"8"},
                      RateCase{"ZeroPercent", u"0%", u"0"}, RateCase{"UpperZw", u"ZW", u"zw"},
                      RateCase{"UpperNp", u"NP", u"np"}, RateCase{"MixedOo", u"Oo", u"oo"},
                      RateCase{"UnknownNumber", u"15", u"15"}, RateCase{"UnknownText", u"zw.", u"zw."},
                      RateCase{"UnknownPercent", u"15%", u"15%"}, RateCase{"Empty", u"", u""}),
    [](const auto& info) { return std::string(info.param.name); });

struct VatCase
{
    // The variant number chooses the writer kind, the row layout and the file name; the schema
    // must match it.
    int variant;
    XsdDocument schema;
};

// Deriving from the fixture gives each variant the fixed clock and temporary directory.
class VatDocument : public JpkDocumentTest, public ::testing::WithParamInterface<VatCase>
{
};

TEST_P(VatDocument, IsValidWithBrakAndPairs)
{
    const int variant = GetParam().variant;
    VatHead head;
    head.variant = variant;
    // May 2019 ended long before the clock date, so the current time is written.
    head.creationTime = JpkCreationTime(2019, 5);
    head.correction = true;
    head.year = 2019;
    head.month = 5;
    head.company.taxNumber = u"123-456-32-18";
    head.company.fullName = u"Moja Firma";
    head.company.email = u"biuro@firma.pl";
    head.company.regon = u"123456785";
    head.company.taxOffice = u"1471";
    head.company.country = u"PL";
    head.company.province = u"mazowieckie";
    head.company.city = u"Warszawa";
    head.company.postalCode = u"00-001";
    head.company.postOffice = u"Warszawa";

    // Empty tax number and name, and a cleared address, must each become "brak".
    SalesRow a = Sale(1, u"", u"", 100000, 23000);
    a.address.clear();
    // With net and tax at zero, this row writes no K_19 or K_20 pair, only K_13.
    SalesRow b = Sale(2, u"9876543210", u"B", 0, 0);
    b.address.clear();
    b.K(13) = 25000;
    // The sale date is cleared to show the row still validates without it.
    b.saleDate.clear();
    PurchaseRow p = Purchase(u"9876543210", u"Dostawca", 40000, 0); // no tax: the pair is written whole

    const std::string name = variant == 2 ? "vat2.xml" : "vat3.xml";
    const std::string xml = Build(m_dir, name, variant == 2 ? JpkDocumentKind::Vat2 : JpkDocumentKind::Vat3,
                                  [&](JpkDocumentWriter& w) {
                                      AppendVatHead(w, head);
                                      AppendVatSalesRow(w, variant, 1, a);
                                      AppendVatSalesRow(w, variant, 2, b);
                                      // Two sales rows, with row a's tax of 23000 as the control
                                      // total.
                                      AppendVatSalesCtrl(w, 2, 23000);
                                      AppendVatPurchaseRow(w, variant, 1, p);
                                      AppendVatPurchaseCtrl(w, 1, 0);
                                      AppendVatEnd(w);
                                  });
    std::string out;
    EXPECT_TRUE(XmllintValid(GetParam().schema, m_dir.File(name), &out)) << out;
    // May 2019 is over on 12 April 2021: the current time stands.
    EXPECT_TRUE(Contains(xml, "  <DataWytworzeniaJPK>2021-04-12T09:30:15</DataWytworzeniaJPK>\r\n"
                              "  <DataOd>2019-05-01</DataOd>\r\n  <DataDo>2019-05-31</DataDo>\r\n"));
    // Both sales rows had their address cleared; the purchase row keeps its address.
    EXPECT_EQ(CountOf(xml, "<AdresKontrahenta>brak</AdresKontrahenta>"), 2u);
    EXPECT_TRUE(Contains(
        xml, " <NrKontrahenta>brak</NrKontrahenta>\r\n <NazwaKontrahenta>brak</NazwaKontrahenta>\r\n"));
    EXPECT_TRUE(Contains(xml, " <K_45>400.00</K_45>\r\n <K_46>0.00</K_46>\r\n"));
    // K_13 is the last element of row b, so no K_14 follows it.
    EXPECT_TRUE(Contains(xml, " <K_13>250.00</K_13>\r\n</SprzedazWiersz>"));
    // Unlike the V7M row, the VAT rows write no K_10 when it is not set.
    EXPECT_FALSE(Contains(xml, "<K_10>"));
    if (variant == 2) {
        // Variant 2 writes the correction as 2, while variant 3 writes 1 even though correction is
        // set.
        EXPECT_TRUE(Contains(xml, "<CelZlozenia>2</CelZlozenia>"));
        EXPECT_TRUE(Contains(xml, "<SprzedazWiersz typ=\"G\">\r\n"));
        EXPECT_TRUE(Contains(
            xml, "  <etd:NIP>1234563218</etd:NIP>\r\n  <etd:PelnaNazwa>Moja Firma</etd:PelnaNazwa>\r\n"
                 "  <etd:REGON>123456785</etd:REGON>\r\n"));
    } else {
        EXPECT_TRUE(Contains(xml, "<CelZlozenia>1</CelZlozenia>"));
        EXPECT_TRUE(Contains(xml, "<SprzedazWiersz>\r\n"));
        // Variant 3 writes the identity with plain element names and the e-mail, and no REGON.
        EXPECT_TRUE(Contains(xml, "  <NIP>1234563218</NIP>\r\n  <PelnaNazwa>Moja Firma</PelnaNazwa>\r\n"
                                  "  <Email>biuro@firma.pl</Email>\r\n</Podmiot1>\r\n"));
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, VatDocument,
                         ::testing::Values(VatCase{2, XsdDocument::Vat2}, VatCase{3, XsdDocument::Vat3}),
                         [](const auto& info) { return "Variant" + std::to_string(info.param.variant); });

TEST_F(JpkDocumentTest, FaIsValidWithExemptionAndQuantities)
{
    FaHead head;
    head.creationTime = JpkCreationTime(2021, 3);
    head.year = 2021;
    head.month = 3;
    head.seller.taxNumber = u"1234563218";
    head.seller.fullName = u"Moja Firma";
    head.seller.taxOffice = u"1471";
    head.seller.country = u"PL";
    head.seller.province = u"mazowieckie";
    head.seller.district = u"Warszawa";
    head.seller.commune = u"Warszawa";
    head.seller.street = u"Długa";
    head.seller.house = u"1";
    head.seller.city = u"Warszawa";
    head.seller.postalCode = u"00-001";
    head.seller.address = u"ul. Długa 1, 00-001 Warszawa";

    SalesInvoice taxed;
    taxed.number = u"FS 1/2021";
    taxed.issueDate = u"2021-03-01";
    taxed.buyerName = u"Klient A";
    taxed.buyerAddress = u"ul. Polna 3";
    taxed.net23 = 10000;
    taxed.tax23 = 2300;
    // The 8 % net has no tax, yet P_13_2 and P_14_2 are both written.
    taxed.net8 = 1000; // 8 % net without tax: the pair is written whole
    taxed.gross = 13300;
    SalesInvoice exempt;
    exempt.number = u"FS 2/2021";
    exempt.issueDate = u"2021-03-02";
    exempt.exemptNet = 5000;
    exempt.gross = 5000;
    exempt.exemptionBasis = u"art. 43 ust. 1 pkt 1, art. 113";
    // The third field is the quantity in ten-thousandths: 25000 is written as 2.5, 30000 as 3,
    // 1250 as 0.125, with trailing zeros dropped.
    InvoiceLine l1{u"Towar A", u"szt", 25000, 4000, 10000, 12300, u"23"};
    InvoiceLine l2{u"Usługa", u"", 30000, 1000, 1000, 1000, u"8"};
    InvoiceLine l3{u"Książka", u"kg", 1250, 5000, 5000, 5000, u"zw"};

    const std::string xml = Build(m_dir, "fa.xml", JpkDocumentKind::Fa3, [&](JpkDocumentWriter& w) {
        AppendFaHead(w, head);
        AppendFaInvoice(w, taxed, head.seller);
        AppendFaInvoice(w, exempt, head.seller);
        // Two invoices whose gross amounts give 13300 + 5000 = 18300.
        AppendFaInvoiceCtrl(w, 2, 18300);
        // Lines come after all invoices and refer to them by invoice number.
        AppendFaLine(w, taxed.number, l1);
        AppendFaLine(w, taxed.number, l2);
        AppendFaLine(w, exempt.number, l3);
        AppendFaLineCtrl(w, 3, 18300);
        AppendFaEnd(w);
    });
    std::string out;
    EXPECT_TRUE(XmllintValid(XsdDocument::Fa3, m_dir.File("fa.xml"), &out)) << out;
    // P_13_3 and P_14_3 do not appear between the 8 % pair and P_13_4.
    EXPECT_TRUE(Contains(xml, " <tns:P_13_1>100.00</tns:P_13_1>\r\n <tns:P_14_1>23.00</tns:P_14_1>\r\n"
                              " <tns:P_13_2>10.00</tns:P_13_2>\r\n <tns:P_14_2>0.00</tns:P_14_2>\r\n"
                              " <tns:P_13_4>0.00</tns:P_13_4>\r\n"));
    // The exempt invoice writes P_19 true followed by its legal basis in P_19A.
    EXPECT_TRUE(Contains(
        xml, " <tns:P_19>true</tns:P_19>\r\n <tns:P_19A>art. 43 ust. 1 pkt 1, art. 113</tns:P_19A>\r\n"));
    // Only the taxed invoice writes P_19 false.
    EXPECT_EQ(CountOf(xml, "<tns:P_19>false</tns:P_19>"), 1u);
    EXPECT_TRUE(Contains(xml, "<tns:P_8B>2.5</tns:P_8B>"));
    EXPECT_TRUE(Contains(xml, "<tns:P_8B>3</tns:P_8B>"));
    EXPECT_TRUE(Contains(xml, "<tns:P_8B>0.125</tns:P_8B>"));
    EXPECT_EQ(CountOf(xml, "<tns:P_8A>"), 2u);
    EXPECT_TRUE(
        Contains(xml, "<tns:FakturaWierszCtrl>\r\n<tns:LiczbaWierszyFaktur>3</tns:LiczbaWierszyFaktur>\r\n"));
}

// Contractor values the registers require: "brak" when nothing is left.
struct BrakCase
{
    const char* name;
    const char16_t* taxNumber;
    const char* written;
};

class ContractorTaxNumber : public ::testing::TestWithParam<BrakCase>
{
};

TEST_P(ContractorTaxNumber, WrittenWithoutSeparatorsOrAsBrak)
{
    // Dashes and blanks are removed while letters such as the PL prefix stay; when nothing is
    // left, or the text is already "brak", "brak" is written.
    EXPECT_EQ(Utf16ToUtf8(RegisterTaxNumber(GetParam().taxNumber)), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(Cases, ContractorTaxNumber,
                         ::testing::Values(BrakCase{"Plain", u"1234563218", "1234563218"},
                                           BrakCase{"Separators", u"123-456-32 18", "1234563218"},
                                           BrakCase{"Prefixed", u"PL 123-456-32-18", "PL1234563218"},
                                           BrakCase{"Empty", u"", "brak"},
                                           BrakCase{"OnlySeparators", u" - - ", "brak"},
                                           BrakCase{"AlreadyBrak", u"brak", "brak"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The net and tax amounts of one rate are written as a pair or not at all.
struct PairCase
{
    const char* name;
    int column;
    int64_t first, second;
    // Expected lines are exact, with their leading blank and CRLF.
    const char* written; // the K_ lines of the row, "" for none
};

class AmountPairs : public JpkDocumentTest, public ::testing::WithParamInterface<PairCase>
{
};

TEST_P(AmountPairs, BothOrNeither)
{
    const PairCase& c = GetParam();
    std::string xml;
    // Columns from 43 on are purchase columns, so the pair is set on a purchase row; others go on
    // a sales row.
    if (c.column >= 43) {
        PurchaseRow row = Purchase(u"1234563218", u"D", 0, 0);
        // The base row's own pair is zero, so only the case's two columns can produce K_ lines.
        row.K(c.column) = c.first;
        row.K(c.column + 1) = c.second;
        // Only one row is written, with no head or end, and Commit is still expected to succeed;
        // the schema is not checked here.
        xml = Build(m_dir, "pair.xml", JpkDocumentKind::Vat3,
                    [&](JpkDocumentWriter& w) { AppendVatPurchaseRow(w, 3, 1, row); });
    } else {
        SalesRow row = Sale(1, u"1234563218", u"K", 0, 0);
        row.K(c.column) = c.first;
        row.K(c.column + 1) = c.second;
        xml = Build(m_dir, "pair.xml", JpkDocumentKind::Vat3,
                    [&](JpkDocumentWriter& w) { AppendVatSalesRow(w, 3, 1, row); });
    }
    std::string lines;
    // Each hit is cut from its leading blank through the next newline, so the CRLF stays with the
    // line.
    for (size_t at = xml.find(" <K_"); at != std::string::npos; at = xml.find(" <K_", at + 1))
        lines += xml.substr(at, xml.find('\n', at) + 1 - at);
    EXPECT_EQ(lines, c.written);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AmountPairs,
    ::testing::Values(
        PairCase{"Neither", 19, 0, 0, ""},
        PairCase{"Both", 19, 10000, 2300, " <K_19>100.00</K_19>\r\n <K_20>23.00</K_20>\r\n"},
        PairCase{"NetOnly", 17, 10000, 0, " <K_17>100.00</K_17>\r\n <K_18>0.00</K_18>\r\n"},
        PairCase{"TaxOnly", 15, 0, 5, " <K_15>0.00</K_15>\r\n <K_16>0.05</K_16>\r\n"},
        PairCase{"NegativeNet", 19, -10000, 0, " <K_19>-100.00</K_19>\r\n <K_20>0.00</K_20>\r\n"},
        PairCase{"PurchaseNetOnly", 45, 40000, 0, " <K_45>400.00</K_45>\r\n <K_46>0.00</K_46>\r\n"},
        PairCase{"PurchaseNeither", 45, 0, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The period fields as the commands take them.
TEST(ReportPeriodText, YearAndCarryOver)
{
    // Leading blanks are skipped, trailing text is ignored, a sign is kept, and text with no
    // digits gives 0.
    const std::pair<const char16_t*, int> years[] = {{u"2021", 2021}, {u"  2021x", 2021}, {u"", 0},
                                                     {u"abc", 0},     {u"-5", -5},        {u"+1990", 1990}};
    for (const auto& [text, year] : years)
        EXPECT_EQ(ParseYearText(text), year) << Utf16ToUtf8(text);
    // An empty field is "not filled" (0); text that is not an amount is no
    // amount at all (the whole rule is tested with base/AmountInput).
    const std::pair<const char16_t*, std::optional<int64_t>> amounts[] = {{u"1 234,56", 123456},
                                                                          {u"1\u00A0234,56", 123456},
                                                                          {u"0,40", 40},
                                                                          {u"", 0},
                                                                          {u"  ", 0},
                                                                          {u"-12.5", -1250},
                                                                          {u"100", 10000},
                                                                          {u"abc", std::nullopt},
                                                                          {u"1e9", std::nullopt},
                                                                          {u"1 234,56 zł", std::nullopt}};
    for (const auto& [text, amount] : amounts)
        EXPECT_EQ(ParseCarryOverAmount(text), amount) << Utf16ToUtf8(text);
}

struct CreationCase
{
    const char* name;
    LocalDateTime now;
    int year, month;
    const char* expected;
};

class CreationTime : public ::testing::TestWithParam<CreationCase>
{
};

TEST_P(CreationTime, RunningMonthGivesTheNextFirstDay)
{
    // A local clock overrides the fixture-free default for this case only.
    FixedClock clock(GetParam().now);
    SetClock(&clock);
    EXPECT_EQ(Utf16ToUtf8(JpkCreationTime(GetParam().year, GetParam().month)), GetParam().expected);
    // The clock is unset after the check; a failed EXPECT does not return early, so this always
    // runs.
    SetClock(nullptr);
}

// A running period month gives midnight of the next month's first day, rolling over the year after
// December; on the month's last day, or once the month is over, the current time is written; 28
// February 2024 still gives 1 March.
INSTANTIATE_TEST_SUITE_P(
    Cases, CreationTime,
    ::testing::Values(CreationCase{"MonthRunning", {2021, 3, 10, 8, 1, 2, 0}, 2021, 3, "2021-04-01T00:00:00"},
                      CreationCase{"MonthOver", {2021, 3, 10, 8, 1, 2, 0}, 2021, 2, "2021-03-10T08:01:02"},
                      CreationCase{"LastDay", {2019, 3, 31, 23, 59, 59, 0}, 2019, 3, "2019-03-31T23:59:59"},
                      CreationCase{"December", {2021, 12, 1, 0, 0, 0, 0}, 2021, 12, "2022-01-01T00:00:00"},
                      CreationCase{
                          "LeapFebruary", {2024, 2, 28, 12, 0, 0, 0}, 2024, 2, "2024-03-01T00:00:00"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kmjpk::test
