// The company data dialog on the loopback server, where the server checks
// rights: a user who may only read JPK_DANE gets the dialog with OK
// disabled, one who may update it saves. Skipped without a server
// (KMJPK_FB_HOST, KMJPK_FB_PORT, KMJPK_FB_SYSDBA_PASSWORD).
#include "companydata/CompanyDataDialog.h"

#include "db/ClientLibrary.h"
#include "db/ConnectionTable.h"
#include "db/DbStatement.h"
#include "db/DbTestSupport.h"
#include "platform/CodePage.h"
#include "session/AppGlobals.h"
#include "support/TempDir.h"
#include "ui/Dialogs.h"
#include "ui/QtUserInterface.h"
#include "warehouse/WarehouseBuilder.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace kmjpk {
namespace {

namespace wh = warehouse;

// Server users live in the server's security database, shared by every
// test of the run: each case creates its own user, so that cases running at
// the same time (ctest -j) never alter one user together.
struct RightsCase
{
    // Suffix of the instantiated test's name, returned unchanged by the name generator passed to
    // INSTANTIATE_TEST_SUITE_P.
    const char* name;
    // Server user that the test body creates and TearDown drops; each case has its own name.
    const char16_t* user;
    // Prefix of a GRANT statement, completed as "<grants> ON JPK_DANE TO <user>"; an empty string
    // adds no grant, because the body tests *c.grants.
    const char16_t* grants; // to the user, besides SELECT
    // Expected ReadOnly() of the dialog, and through it the expected state of OK, the result code
    // (5 or 1) and the name left in JPK_DANE.
    bool readOnly;
};

// Each case gets a fresh company database on the loopback server, a fresh Globals and a hooked
// message box, so the body can assert that nothing was shown.
class CompanyDataServerTest : public ::testing::TestWithParam<RightsCase>
{
  protected:
    // The skip comes first, so without a server no client library is loaded and no file is
    // created. TearDown still runs after a skip and checks Available() again for that reason.
    void SetUp() override
    {
        m_server = test::ServerFromEnvironment();
        if (!m_server.Available())
            GTEST_SKIP()
                << "no loopback Firebird server: KMJPK_FB_HOST and KMJPK_FB_SYSDBA_PASSWORD are not set";
        ASSERT_TRUE(test::LoadRealClient());
        Globals() = AppGlobals{};
        MessageBoxHook::Enable();
        MessageBoxHook::Clear();
        SetUserInterface(&m_ui);
        // The database file is opened by the server process, not by the test, so the directory
        // and, at 68, the file are opened up to every account.
        ASSERT_EQ(chmod(m_dir.Path().c_str(), 0777), 0);
        const std::string file = m_dir.File("firma.fdb");
        wh::CompanyDbOptions options;
        // JPK_DANE is seeded with tax office code "1471" and name "Hurtownia". The body checks
        // that control 102 shows 1471, and that the name stays "Hurtownia" when the user may only
        // read.
        options.ownTablesVersion = wh::kOwnTablesCurrent;
        wh::JpkDane dane;
        dane.taxOfficeCode = "1471";
        dane.name = "Hurtownia";
        options.jpkDane = dane;
        // CreateCompanyDb reports failure as a non-empty message; an empty string means the file
        // was created.
        ASSERT_EQ(wh::CreateCompanyDb(file, options), "");
        ASSERT_EQ(chmod(file.c_str(), 0666), 0);
        // Kept in UTF-16 because DbConnect takes char16_t strings; SetUp, the body and TearDown
        // all connect with it.
        m_path = Utf8ToUtf16(m_server.ConnectionString(file));
    }

    // The user's connection is closed before SYSDBA drops the user. The DROP's result is not
    // checked, so teardown does not fail when the body stopped before creating the user.
    void TearDown() override
    {
        DbConnection db = static_cast<DbConnection>(Globals().companyDb);
        if (db)
            DbDisconnect(db);
        // The case's user goes with it.
        if (m_server.Available()) {
            DbConnection admin = 0;
            const std::u16string sysdba = Utf8ToUtf16(m_server.sysdbaPassword);
            if (DbConnect(admin, u"SYSDBA", m_path.c_str(), sysdba.c_str())) {
                DbExecute(admin, (std::u16string(u"DROP USER ") + GetParam().user).c_str(), false);
                DbDisconnect(admin);
            }
        }
        // Reset so that no connection, user interface or hooked message carries over into the next
        // case.
        Globals() = AppGlobals{};
        SetUserInterface(nullptr);
        MessageBoxHook::Clear();
        MessageBoxHook::Enable(false);
    }

    test::ServerSettings m_server;
    test::TempDir m_dir;
    std::u16string m_path;
    QtUserInterface m_ui;
};

// Shared by CREATE OR ALTER USER and the later DbConnect as that user, so the two always agree.
constexpr char16_t kPassword[] = u"czyt3lnik";

// SYSDBA sets up the rights and disconnects, then the dialog runs on a connection of the
// restricted user. Afterwards the table is read back through that same connection.
TEST_P(CompanyDataServerTest, OkFollowsTheUpdateRightOfTheSystemUser)
{
    const RightsCase& c = GetParam();
    DbConnection admin = 0;
    const std::u16string sysdba = Utf8ToUtf16(m_server.sysdbaPassword);
    ASSERT_TRUE(DbConnect(admin, u"SYSDBA", m_path.c_str(), sysdba.c_str()));
    // CREATE OR ALTER also resets the password of a user that a previous run left behind, so the
    // connect at 119 still succeeds.
    const std::u16string createUser =
        std::u16string(u"CREATE OR ALTER USER ") + c.user + u" PASSWORD '" + kPassword + u"'";
    ASSERT_TRUE(DbExecute(admin, createUser.c_str(), true));
    // Both cases get SELECT on JPK_DANE and KONFIGURACJA_FIRMY; the cases differ only in the extra
    // grant at 112.
    ASSERT_TRUE(DbExecute(admin, (std::u16string(u"GRANT SELECT ON JPK_DANE TO ") + c.user).c_str(), true));
    ASSERT_TRUE(
        DbExecute(admin, (std::u16string(u"GRANT SELECT ON KONFIGURACJA_FIRMY TO ") + c.user).c_str(), true));
    // For WithUpdate this runs "GRANT UPDATE ON JPK_DANE TO KMJPK_DANE_EDYTOR"; SelectOnly skips
    // it.
    if (*c.grants) {
        ASSERT_TRUE(
            DbExecute(admin, (std::u16string(c.grants) + u" ON JPK_DANE TO " + c.user).c_str(), true));
    }
    ASSERT_TRUE(DbDisconnect(admin));

    DbConnection db = 0;
    ASSERT_TRUE(DbConnect(db, c.user, m_path.c_str(), kPassword));
    // The dialog takes no connection argument, so the connection and the user name go in through
    // Globals, where TearDown later finds the connection to close.
    Globals().companyDb = static_cast<int>(db);
    Globals().systemUser = c.user;

    CompanyDataDialog procedure;
    // A zero-delay single shot runs once Run's event loop has started, when the window exists. It
    // types a new name and sends command 1. A successful save ends the dialog with 1; if the
    // window is still visible, EndDialog(5) closes it, so the two outcomes give distinct results.
    QTimer::singleShot(0, [&] {
        QDialog* window = procedure.Window();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(procedure.ReadOnly(), c.readOnly);
        EXPECT_FALSE(procedure.NoRecord());
        EXPECT_EQ(Control(window, 1)->isEnabled(), !c.readOnly);
        EXPECT_EQ(ControlText(window, 102).toStdString(), "1471");
        SetControlText(window, 116, QStringLiteral("Nowa"));
        procedure.OnCommand(1); // the save itself refuses a read-only record too
        if (window->isVisible())
            procedure.EndDialog(5);
    });
    const int result = procedure.Run(nullptr);
    EXPECT_EQ(result, c.readOnly ? 5 : 1);
    // The message after << is evaluated only when the expectation fails, and it shows the first
    // message box that appeared.
    EXPECT_TRUE(MessageBoxHook::Shown().empty()) << MessageBoxHook::Shown()[0].text.toStdString();

    WideBuffer rows, columns;
    // The new name is read back through the restricted user's own connection, from the first row
    // of JPK_DANE.
    ASSERT_TRUE(DbQuery(&rows, db, u"SELECT \"Nazwa\" FROM JPK_DANE", &columns, true));
    std::u16string name;
    ASSERT_TRUE(DbColumnText(u"Nazwa", columns, DbRowAt(rows, columns, 0), name));
    EXPECT_EQ(Utf16ToUtf8(name), c.readOnly ? "Hurtownia" : "Nowa");
}

// With this generator, the cases report as Rights/.../SelectOnly and Rights/.../WithUpdate.
INSTANTIATE_TEST_SUITE_P(Rights, CompanyDataServerTest,
                         ::testing::Values(RightsCase{"SelectOnly", u"KMJPK_DANE_CZYTELNIK", u"", true},
                                           RightsCase{"WithUpdate", u"KMJPK_DANE_EDYTOR", u"GRANT UPDATE",
                                                      false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kmjpk
