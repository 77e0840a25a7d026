// The demo installation: a registry file the program reads, the company
// list, and two companies whose year of documents exercises every path of
// the JPK files (document types, rates, GTU groups, FP and RO, exempt goods)
// with data the official schemas accept.

#include "platform/CodePage.h"
#include "platform/RegistryFile.h"
#include "support/TempDir.h"
#include "warehouse/FixtureMonth.h"
#include "warehouse/WarehouseBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace kmjpk::warehouse {
namespace {

using test::TempDir;

// Runs the select through QueryLines, which reports failure as a non-empty message. The check is
// EXPECT, not ASSERT, so a failed query is recorded with the statement text and the caller still
// gets whatever rows were collected, often none.
std::vector<std::string> Lines(const std::string& db, const std::string& select)
{
    std::vector<std::string> lines;
    EXPECT_EQ(QueryLines(db, select, lines), "") << select;
    return lines;
}

// Returns the one row a scalar select yields. A row count other than one fails the test. An empty
// result comes back as an empty string instead of indexing an empty vector, so the caller's
// comparison fails rather than crashing.
std::string Single(const std::string& db, const std::string& select)
{
    const std::vector<std::string> lines = Lines(db, select);
    EXPECT_EQ(lines.size(), 1u) << select;
    return lines.empty() ? std::string() : lines.front();
}

// Everything a JPK file is made of, in a fixed order, to compare two builds.
std::vector<std::string> Contents(const std::string& db)
{
    // Header rows come first, then line rows, each ordered by its key so two databases compare row
    // by row. Concatenating a null in SQL makes the whole row null, so coalesce turns nulls into 0
    // or empty text to keep the other fields visible.
    std::vector<std::string> all = Lines(
        db,
        "select DM_ID || '|' || DM_TYP || '|' || DM_NUMER || '|' || DM_NUMER_CALY || '|' || "
        "coalesce(DM_KLIENT, 0) || '|' || coalesce(DM_DATA_WYSTAWIENIA, '') || '|' || "
        "coalesce(DM_DATA_ZAKUPU_SPRZEDAZY, '') || '|' || coalesce(DM_DATA_WPLYWU, '') || '|' || DM_BRUTTO_R "
        "from DOKUMENTY_MAGAZYNOWE order by DM_ID");
    const std::vector<std::string> lines = Lines(
        db, "select PM_DOKUMENT_MAGAZYNOWY || '|' || PM_TOWAR || '|' || PM_ILOSC || '|' || PM_W_NETTO_R || "
            "'|' || PM_W_VAT_R || '|' || coalesce(PM_INNE, '') from POZYCJE_DOKUMENTOW_MAGAZYNOWYCH "
            "order by PM_ID");
    all.insert(all.end(), lines.begin(), lines.end());
    return all;
}

class DemoInstallationTest : public ::testing::Test
{
  protected:
    // Builds one demo installation in a temporary directory shared by every test of the suite,
    // which only read it. A non-empty result from CreateDemoInstallation is its error message, and
    // it stops the suite.
    static void SetUpTestSuite()
    {
        s_dir = new TempDir;
        ASSERT_EQ(CreateDemoInstallation(s_dir->Path()), "");
    }
    static void TearDownTestSuite()
    {
        // Resets the pointer after deleting the directory, so no test can reach a freed TempDir.
        delete s_dir;
        s_dir = nullptr;
    }
    // The company list and the company databases live under the installation's dane subdirectory.
    static std::string Data(const std::string& file) { return s_dir->Path() + "/dane/" + file; }

    // Static because SetUpTestSuite and TearDownTestSuite are static. Held by pointer so the
    // directory is made and removed at the suite's start and end, not per test.
    static TempDir* s_dir;
};

TempDir* DemoInstallationTest::s_dir = nullptr;

// An empty ServerName and a ServerPath equal to the installation directory describe a local
// installation. ProgramPath must name a directory that holds the Firebird client library.
TEST_F(DemoInstallationTest, RegistryFileNamesTheLocalInstallation)
{
    RegistryFile registry;
    ASSERT_TRUE(registry.Load(s_dir->File("registry.ini")));
    const std::u16string key = u"Software\\KALMO-Soft\\KALMO-System MG";
    EXPECT_EQ(registry.Value(key, u"ServerName"), std::u16string());
    // The test works with UTF-8 paths while registry values are UTF-16, hence the conversions both
    // ways.
    EXPECT_EQ(registry.Value(key, u"ServerPath"), Utf8ToUtf16(s_dir->Path()));
    const auto program = registry.Value(key, u"ProgramPath");
    ASSERT_TRUE(program);
    EXPECT_TRUE(std::filesystem::exists(Utf16ToUtf8(*program) + "/libfbclient.so.2"));
}

// Two companies in ID order: the default one (T) is stored with an absolute Windows path, the
// other (N) with a bare file name. Every file DemoCompanyFiles names must exist under dane.
TEST_F(DemoInstallationTest, CompanyListHasOneDefaultAndFilesThatExist)
{
    const std::vector<std::string> rows = Lines(
        Data("firmy.fdb"), "select FI_NAZWA_SKROCONA || '|' || FI_DOMYSLNY || '|' || FI_PLIK from FIRMY "
                           "order by FI_ID");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], "Jagódka|T|C:\\KALMO-System\\dane\\jagodka.fdb");
    EXPECT_EQ(rows[1], "Ślusarz|N|slusarz.fdb");
    for (const std::string& file : DemoCompanyFiles())
        EXPECT_TRUE(std::filesystem::exists(Data(file))) << file;
}

// Runs each test below once per company database, the parameter being its file name under dane.
class DemoCompanyTest : public DemoInstallationTest, public ::testing::WithParamInterface<std::string>
{
};

TEST_P(DemoCompanyTest, HoldsEveryKindOfDocumentAndLine)
{
    const std::string db = Data(GetParam());
    // The set of document types must match exactly, so a new type in the data fails this line as
    // well as a missing one.
    EXPECT_EQ(Lines(db, "select distinct DM_TYP from DOKUMENTY_MAGAZYNOWE order by 1"),
              (std::vector<std::string>{"FS", "FZ", "KS", "KZ", "RS", "RZ", "SD"}));
    // Sales in every month, so any month of the year makes all four files.
    EXPECT_EQ(
        Single(db, "select count(distinct extract(month from DM_DATA_WYSTAWIENIA)) from DOKUMENTY_MAGAZYNOWE "
                   "where DM_TYP = 'FS'"),
        "12");
    // The expected rates are in text order, which is why "0%" and "23" come before "5".
    EXPECT_EQ(Lines(db, "select distinct v.SV_SKROT from PODSUMOWANIE_VAT pv join DOKUMENTY_MAGAZYNOWE d on "
                        "d.DM_ID = pv.PV_DOKUMENT_MAGAZYNOWY join STAWKI_VAT v on v.SV_ID = pv.PV_STAWKA_VAT "
                        "where d.DM_TYP = 'FS' order by 1"),
              (std::vector<std::string>{"0%", "23", "5", "8", "ZW"}));
    // Each of GTU_01 to GTU_13 must begin the PM_INNE of at least one sales line. Numbers below 10
    // get a leading zero, so 5 gives GTU_05 and 12 gives GTU_12.
    for (int gtu = 1; gtu <= 13; ++gtu) {
        const std::string code = (gtu < 10 ? "GTU_0" : "GTU_") + std::to_string(gtu);
        EXPECT_NE(
            Single(db,
                   "select count(*) from POZYCJE_DOKUMENTOW_MAGAZYNOWYCH p join DOKUMENTY_MAGAZYNOWE d on "
                   "d.DM_ID = p.PM_DOKUMENT_MAGAZYNOWY where d.DM_TYP = 'FS' and p.PM_INNE starting with '" +
                       code + "'"),
            "0")
            << code;
    }
    // FP may stand anywhere in PM_INNE, as in "RO FP GTU_06", while RO must be the whole value.
    EXPECT_NE(Single(db, "select count(*) from POZYCJE_DOKUMENTOW_MAGAZYNOWYCH where PM_INNE like '%FP%'"),
              "0");
    EXPECT_NE(Single(db, "select count(*) from POZYCJE_DOKUMENTOW_MAGAZYNOWYCH where PM_INNE = 'RO'"), "0");
    // Exempt goods carry the legal basis the JPK_FA file quotes.
    EXPECT_EQ(Single(db, "select count(*) from POZYCJE_DOKUMENTOW_MAGAZYNOWYCH p join TOWARY t on t.TW_ID = "
                         "p.PM_TOWAR where p.PM_STAWKA_VAT = " +
                             std::to_string(kRateExempt) +
                             " and (t.TW_OPIS is null or char_length(t.TW_OPIS) < 10)"),
              "0");
    // Summaries and totals agree with the lines.
    EXPECT_EQ(
        Single(db,
               "select count(*) from DOKUMENTY_MAGAZYNOWE d where d.DM_BRUTTO_R <> (select sum(PV_NETTO_R + "
               "PV_VAT_R) from PODSUMOWANIE_VAT where PV_DOKUMENT_MAGAZYNOWY = d.DM_ID) or d.DM_NETTO_R <> "
               "(select sum(PM_W_NETTO_R) from POZYCJE_DOKUMENTOW_MAGAZYNOWYCH where "
               "PM_DOKUMENT_MAGAZYNOWY = d.DM_ID)"),
        "0");
}

// The first months of 2026 with some of their invoices matched to KSeF: a
// valid number for a sales invoice (the company's tax number) and a
// purchase invoice (the supplier's), and one purchase marked OFF by hand.
TEST_P(DemoCompanyTest, HoldsTheFirstKsefMonthsWithStoredNumbers)
{
    const std::string db = Data(GetParam());
    // Sales from 2026 on must fall in January to March only. Year and month are joined unpadded,
    // so January reads "2026-1".
    EXPECT_EQ(Lines(db, "select distinct extract(year from DM_DATA_WYSTAWIENIA) || '-' || "
                        "extract(month from DM_DATA_WYSTAWIENIA) from DOKUMENTY_MAGAZYNOWE where "
                        "DM_DATA_WYSTAWIENIA >= '2026-01-01' and DM_TYP = 'FS' order by 1"),
              (std::vector<std::string>{"2026-1", "2026-2", "2026-3"}));
    // For FZ the left join supplies the supplier's tax number. For any other type it finds no row,
    // and coalesce falls back to the tax number of the current company configuration.
    const std::vector<std::string> numbers =
        Lines(db, "select d.DM_TYP || '|' || k.\"NumerKSeF\" || '|' || coalesce(c.KI_NIP, f.KF_NIP) from "
                  "JPK_KSEF k join DOKUMENTY_MAGAZYNOWE d on d.DM_ID = k.DM_ID left join KLIENCI c on "
                  "(c.KI_ID = d.DM_KLIENT and d.DM_TYP = 'FZ') join KONFIGURACJA_FIRMY f on f.KF_AKTUALNY = "
                  "'T' where k.\"NumerKSeF\" is not null order by k.DM_ID");
    ASSERT_GT(numbers.size(), 5u);
    std::set<std::string> types;
    for (const std::string& row : numbers) {
        const std::string type = row.substr(0, 2);
        // Each row is type|number|seller: two characters of type, a separator and 35 of number, so
        // the seller starts at 2 + 1 + 35 + 1 = 39.
        const std::string number = row.substr(3, 35);
        const std::string seller = row.substr(39);
        types.insert(type);
        EXPECT_EQ(number.size(), 35u) << row;
        EXPECT_EQ(number.substr(0, 10), seller) << row;
        // Rebuilding the number from its tax number (10 characters), date (8, from position 11)
        // and technical part (12, from position 20) must give back the same two checksum digits at
        // its end.
        EXPECT_EQ(KsefNumber(number.substr(0, 10), number.substr(11, 8), number.substr(20, 12)), number)
            << row;
    }
    EXPECT_EQ(types, (std::set<std::string>{"FS", "FZ"}));
    EXPECT_EQ(
        Single(db, "select count(*) from JPK_KSEF where \"Znacznik\" = 'OFF' and \"Zrodlo\" = 'ręcznie'"),
        "1");
}

TEST_P(DemoCompanyTest, CompanyDataPassesTheJpkChecks)
{
    const std::string db = Data(GetParam());
    const std::vector<std::string> dane = Lines(
        db,
        "select \"Version\" || '|' || \"Kod_US\" || '|' || \"Email\" || '|' || coalesce(\"Exclusive\", '-') "
        "from JPK_DANE");
    ASSERT_EQ(dane.size(), 1u);
    // With a three-character version such as "1.5" the office code is characters 4 to 7. A null
    // Exclusive shows as the trailing "|-".
    const std::string taxOffice = dane[0].substr(4, 4);
    EXPECT_EQ(dane[0].substr(0, 4), "1.5|");
    EXPECT_NE(dane[0].find('@'), std::string::npos) << dane[0];
    EXPECT_EQ(dane[0].substr(dane[0].size() - 2), "|-");
    // A code the schemas of the JPK files list.
    const std::string codes = test::ReadFileBytes(
        test::SourceDir() + "/resources/xsd/common/DefinicjeTypy_2020-03-11/KodyUrzedowSkarbowych_v6-0E.xsd");
    ASSERT_FALSE(codes.empty());
    // The code must appear as an enumeration value in the schema's list of tax offices.
    EXPECT_NE(codes.find("value=\"" + taxOffice + "\""), std::string::npos) << taxOffice;

    EXPECT_TRUE(IsValidNip(Single(db, "select KF_NIP from KONFIGURACJA_FIRMY where KF_AKTUALNY = 'T'")));
    for (const std::string& nip : Lines(db, "select KI_NIP from KLIENCI where KI_NIP is not null"))
        EXPECT_TRUE(IsValidNip(nip)) << nip;
    EXPECT_EQ(Single(db, "select count(*) from KLIENCI where KI_ADRES is null"), "0");

    // The operator check of the login, as the program formats it.
    EXPECT_EQ(Single(db,
                     "select OP_ADMINISTRATOR from OPERATORZY where OP_IDENTYFIKATOR = 'demo' and OP_HASLO = "
                     "'demo' and upper(OP_AKTUALNY) = 'T' and upper(OP_USUNIETY) = 'N' and OP_WAZNOSC >= "
                     "current_date"),
              "T");
}

// One instance of each DemoCompanyTest per file DemoCompanyFiles returns.
INSTANTIATE_TEST_SUITE_P(Companies, DemoCompanyTest, ::testing::ValuesIn(DemoCompanyFiles()));

// A second build into a fresh directory must give the same documents and lines row for row. A
// further call on that same path must return an error message rather than overwrite it.
TEST_F(DemoInstallationTest, SameDataOnEveryBuildAndExistingInstallationKept)
{
    TempDir other;
    ASSERT_EQ(CreateDemoInstallation(other.Path()), "");
    for (const std::string& file : DemoCompanyFiles())
        EXPECT_EQ(Contents(other.Path() + "/dane/" + file), Contents(Data(file))) << file;
    EXPECT_NE(CreateDemoInstallation(other.Path()), "") << "an existing installation must not be overwritten";
}

} // namespace
} // namespace kmjpk::warehouse
