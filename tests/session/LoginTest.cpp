// Company list and operator login on real embedded databases.
#include "session/Login.h"
#include "db/ClientLibrary.h"
#include "platform/CodePage.h"
#include "session/AppGlobals.h"
#include "support/RecordingInterface.h"
#include "support/TempDir.h"
#include "warehouse/WarehouseBuilder.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace kmjpk {
namespace {

using test::RecordingInterface;
using test::TempDir;
using test::U8;
namespace wh = warehouse;

// Loads the client library with an empty path and makes TempDir/dane the data folder. Globals are
// reset both before and after, so no test sees another's company list or open database.
class SessionTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(LoadClientLibrary(u""));
        std::filesystem::create_directories(m_dir.File("dane"));
        Globals() = AppGlobals{};
        Globals().databaseLocation = Utf8ToUtf16(m_dir.File("dane"));
    }
    void TearDown() override
    {
        // The company database is closed before Globals are reset, so its handle is released
        // rather than dropped with the globals.
        CloseCompanyDatabase();
        Globals() = AppGlobals{};
    }
    std::string Data(const std::string& name) const { return m_dir.File("dane/" + name); }

    TempDir m_dir;
};

struct SelectionCase
{
    const char* name;
    std::vector<wh::CompanyEntry> companies;
    const char16_t* startupCompany;
    int expectedIndex;
    const char16_t* expectedName;
};

// A null flag stands for a NULL FI_DOMYSLNY.
std::vector<wh::CompanyEntry> ThreeCompanies(const char* d1, const char* d2, const char* d3)
{
    // A null flag becomes std::nullopt, which CreateFirmyDb stores as a NULL column.
    auto flag = [](const char* d) { return d ? std::optional<std::string>(d) : std::nullopt; };
    return {{"Alfa", "alfa.fdb", "", flag(d1), {}},
            {"Beta", "beta.fdb", "", flag(d2), {}},
            {"Gamma", "gamma.fdb", "", flag(d3), {}}};
}

class CompanySelection : public SessionTest, public ::testing::WithParamInterface<SelectionCase>
{
};

TEST_P(CompanySelection, PicksTheExpectedCompany)
{
    const SelectionCase& c = GetParam();
    ASSERT_EQ(wh::CreateFirmyDb(Data("firmy.fdb"), c.companies), "");
    Globals().config.SetStartupCompany(c.startupCompany);
    RecordingInterface ui;
    ASSERT_TRUE(ReadCompanies());
    EXPECT_TRUE(ui.Messages().empty());
    ASSERT_EQ(Globals().companies.size(), c.companies.size());
    EXPECT_EQ(Globals().selectedCompany, c.expectedIndex);
    EXPECT_EQ(U8(Globals().selectedCompanyName), U8(c.expectedName));
}

// These rows show the selection rules. A stored startup name that matches case-insensitively wins
// over the default flags. Without one, the last company flagged default ('T' or 't') is picked. A
// NULL flag is not a default. With neither, index 0 is picked.
INSTANTIATE_TEST_SUITE_P(
    Rules, CompanySelection,
    ::testing::Values(
        SelectionCase{"LaterOfTwoDefaults", ThreeCompanies("T", "N", "t"), u"", 2, u"Gamma"},
        SelectionCase{"StoredNameInOtherCaseWins", ThreeCompanies("T", "N", "T"), u"bETA", 1, u"Beta"},
        SelectionCase{"NoMatchNoDefaultTakesFirst", ThreeCompanies("N", "N", "N"), u"Delta", 0, u"Alfa"},
        SelectionCase{"NullDefaultFlagIsNotDefault", ThreeCompanies(nullptr, "t", nullptr), u"", 1, u"Beta"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionTest, CompanyRecordsKeepTheirFields)
{
    // The first record has a Windows path, a server and a default flag. The second leaves its
    // name, server and flag NULL.
    ASSERT_EQ(wh::CreateFirmyDb(Data("firmy.fdb"),
                                {{"Żółta Łódź", "C:\\KALMO\\dane\\zolta.fdb", "serwer", "T", {}},
                                 {std::nullopt, "/srv/x/inna.fdb", std::nullopt, std::nullopt, {}}}),
              "");
    RecordingInterface ui;
    ASSERT_TRUE(ReadCompanies());
    const auto& list = Globals().companies;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(U8(list[0].shortName), "Żółta Łódź");
    EXPECT_EQ(U8(list[0].server), "serwer");
    EXPECT_TRUE(list[0].isDefault);
    // A NULL short name reads back as an empty string, and a NULL flag as not default.
    EXPECT_EQ(U8(list[1].shortName), "");
    EXPECT_FALSE(list[1].isDefault);
    // The company file is looked for in our own data folder under its bare name.
    EXPECT_EQ(U8(CompanyDatabasePath(0)), Data("zolta.fdb"));
    EXPECT_EQ(U8(CompanyDatabasePath(1)), Data("inna.fdb"));
    // An index past the end of the list gives an empty path.
    EXPECT_EQ(U8(CompanyDatabasePath(2)), "");
}

// An empty list still succeeds. No company is selected (-1), and one ownerless message says there
// are none.
TEST_F(SessionTest, EmptyCompanyListIsNoFailure)
{
    ASSERT_EQ(wh::CreateFirmyDb(Data("firmy.fdb"), {}), "");
    RecordingInterface ui;
    ASSERT_TRUE(ReadCompanies());
    EXPECT_TRUE(Globals().companies.empty());
    EXPECT_EQ(Globals().selectedCompany, -1);
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(U8(ui.Messages()[0]), "Brak firm w systemie KALMO ...");
    EXPECT_EQ(ui.Events()[0].owner, nullptr);
}

TEST_F(SessionTest, UnopenableCompanyListNamesThePath)
{
    const std::string path = Data("firmy.fdb");
    // Both installation kinds get the same short message for a missing file. Only the error for a
    // file that exists differs.
    for (bool local : {false, true}) {
        SCOPED_TRACE(local);
        Globals().localInstallation = local;
        RecordingInterface ui;
        // Missing file: the short form, whatever the installation.
        std::filesystem::remove(path);
        EXPECT_FALSE(ReadCompanies());
        std::vector<std::u16string> messages = ui.Messages();
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(U8(messages.back()), "Nie można połączyć się z bazą danych firm:\n" + path + " ...");
        // A file that exists but cannot be opened: the long form only for a
        // local installation.
        ASSERT_TRUE(test::WriteFileBytes(path, "not a database"));
        EXPECT_FALSE(ReadCompanies());
        messages = ui.Messages();
        const std::string last = U8(messages.back());
        EXPECT_EQ(last.find("Prawdopodobnie jednostanowiskowa wersja KALMO-System") != std::string::npos,
                  local)
            << last;
        // Starts-with test: the message begins with the short form, and the local-installation
        // hint, when present, follows it.
        EXPECT_EQ(last.rfind("Nie można połączyć się z bazą danych firm:\n" + path + " ...", 0), 0u) << last;
    }
}

class LoginTest : public SessionTest
{
  protected:
    // The company list holds one company stored under a Windows path, which resolves to
    // dane/firma.fdb. The operator rows are id, identifier and password, then flags and a date
    // that the case names read as active, deleted and expiry.
    void SetUp() override
    {
        SessionTest::SetUp();
        ASSERT_EQ(wh::CreateFirmyDb(Data("firmy.fdb"), {{"Firma", "c:\\kalmo\\firma.fdb", "", "T", {}}}), "");
        ASSERT_EQ(wh::CreateCompanyDb(Data("firma.fdb")), "");
        wh::WarehouseScript s;
        s.Add(wh::Operator{1, "jan", "tajne"})
            .Add(wh::Operator{2, "ola", "haslo", "t", "n"})
            .Add(wh::Operator{3, "nieaktywny", "haslo", "N"})
            .Add(wh::Operator{4, "usuniety", "haslo", "T", "T"})
            .Add(wh::Operator{5, "wygasly", "haslo", "T", "N", "2000-01-01"})
            .Add(wh::Operator{6, "o'brien", "pass'word"});
        ASSERT_EQ(s.Run(Data("firma.fdb")), "");
        // A RecordingInterface is needed while companies are read, and this one absorbs anything
        // shown during setup.
        RecordingInterface quiet;
        ASSERT_TRUE(ReadCompanies());
    }
};

struct LoginCase
{
    const char* name;
    const char16_t* identifier;
    const char16_t* password;
    bool succeeds;
};

class LoginRules : public LoginTest, public ::testing::WithParamInterface<LoginCase>
{
};

TEST_P(LoginRules, ChecksTheOperator)
{
    const LoginCase& c = GetParam();
    RecordingInterface ui;
    // Login takes the company index, the identifier, the owner for its messages, and the password.
    // It succeeds only when the company database is left open.
    EXPECT_EQ(Login(0, c.identifier, nullptr, c.password), c.succeeds);
    EXPECT_EQ(Globals().companyDb != 0, c.succeeds);
    if (c.succeeds) {
        EXPECT_EQ(U8(Globals().operatorId), U8(c.identifier));
        EXPECT_EQ(U8(Globals().companyDbPath), Data("firma.fdb"));
        // The active operators: jan, ola and o'brien.
        EXPECT_EQ(Globals().activeOperators.Count(), 3);
    } else {
        EXPECT_TRUE(Globals().companyDbPath.empty());
    }
    // Refusals are reported by the dialog, not by the login itself.
    EXPECT_TRUE(ui.Messages().empty());
}

// Quotes in the identifier or password must match literally. The injection-shaped inputs must not
// log in, and an empty identifier or password is refused.
INSTANTIATE_TEST_SUITE_P(
    Operators, LoginRules,
    ::testing::Values(
        LoginCase{"Valid", u"jan", u"tajne", true}, LoginCase{"WrongPassword", u"jan", u"zle", false},
        LoginCase{"LowerCaseFlagsAccepted", u"ola", u"haslo", true},
        LoginCase{"Inactive", u"nieaktywny", u"haslo", false},
        LoginCase{"Deleted", u"usuniety", u"haslo", false}, LoginCase{"Expired", u"wygasly", u"haslo", false},
        LoginCase{"QuotesInIdentifierAndPassword", u"o'brien", u"pass'word", true},
        LoginCase{"InjectionInPassword", u"jan", u"' or '1'='1", false},
        LoginCase{"InjectionInIdentifier", u"' or '1'='1' --", u"x", false},
        LoginCase{"EmptyPassword", u"jan", u"", false}, LoginCase{"EmptyIdentifier", u"", u"tajne", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A failed login after a successful one leaves no database open and clears the path. A company
// index past the end also fails.
TEST_F(LoginTest, FailedLoginClosesTheEarlierDatabase)
{
    RecordingInterface ui;
    ASSERT_TRUE(Login(0, u"jan", nullptr, u"tajne"));
    ASSERT_NE(Globals().companyDb, 0);
    EXPECT_FALSE(Login(0, u"jan", nullptr, u"zle"));
    EXPECT_EQ(Globals().companyDb, 0);
    EXPECT_TRUE(Globals().companyDbPath.empty());
    EXPECT_FALSE(Login(7, u"jan", nullptr, u"tajne"));
}

// With the company file removed, the last message goes to the owner pointer that was passed in and
// names the expected path. FindCompany compares short names case-insensitively and returns -1 when
// there is no match.
TEST_F(LoginTest, MissingCompanyDatabaseIsReportedToTheOwner)
{
    std::filesystem::remove(Data("firma.fdb"));
    RecordingInterface ui;
    int owner = 0;
    EXPECT_FALSE(Login(0, u"jan", &owner, u"tajne"));
    ASSERT_FALSE(ui.Events().empty());
    const auto& last = ui.Events().back();
    EXPECT_EQ(last.owner, &owner);
    EXPECT_EQ(U8(last.text), "Nie można połączyć się z bazą danych firmy:\n" + Data("firma.fdb") + " ...");
    EXPECT_EQ(FindCompany(u"FIRMA"), 0);
    EXPECT_EQ(FindCompany(u"Brak"), -1);
}

} // namespace
} // namespace kmjpk
