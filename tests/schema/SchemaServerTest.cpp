// The version check through the loopback Firebird server: a database whose
// JPK_DANE belongs to another user, without the select right for the
// warehouse account, is refused before anything is changed; a database of
// the warehouse account is upgraded through the server. The test run starts
// the server and passes it in KMJPK_FB_HOST, KMJPK_FB_PORT and
// KMJPK_FB_SYSDBA_PASSWORD; without them the tests are skipped.

#include "db/ConnectionTable.h"
#include "platform/CodePage.h"
#include "schema/SchemaTestSupport.h"
#include "schema/SchemaVersion.h"
#include "session/AppGlobals.h"
#include "support/RecordingInterface.h"
#include "support/TempDir.h"
#include "warehouse/WarehouseBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace kmjpk {
namespace {

using test::RecordingInterface;

class SchemaServerTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        const char* password = std::getenv("KMJPK_FB_SYSDBA_PASSWORD");
        m_remote = warehouse::ServerPath(m_dir.File("firma.fdb"));
        if (m_remote.empty() || !password || !*password)
            GTEST_SKIP()
                << "no loopback Firebird server: KMJPK_FB_HOST and KMJPK_FB_SYSDBA_PASSWORD are not set "
                   "(./test starts one with tools/fbserver.sh)";
        m_sysdba = {"SYSDBA", password};
        ASSERT_TRUE(test::LoadClient());
        // The server process opens the file: let it in.
        ASSERT_EQ(chmod(m_dir.Path().c_str(), 0777), 0);
    }
    void TearDown() override { test::CloseCompany(); }

    void MakeDatabase(int version)
    {
        ASSERT_EQ(test::MakeCompanyDb(m_dir.File("firma.fdb"), version), "");
        ASSERT_EQ(chmod(m_dir.File("firma.fdb").c_str(), 0666), 0);
    }

    std::string Stored()
    {
        std::vector<std::string> lines;
        const std::string error = warehouse::QueryLines(
            m_remote,
            "select \"Version\" || '|' || coalesce(\"Exclusive\", -1) from JPK_DANE where \"Id\" = 1", lines,
            m_sysdba);
        return error.empty() && lines.size() == 1 ? lines[0] : error;
    }

    test::TempDir m_dir;
    std::string m_remote;
    warehouse::Connection m_sysdba;
};

TEST_F(SchemaServerTest, UserWithoutTheSelectRightIsRefused)
{
    // JPK_DANE made by SYSDBA: the warehouse account has no right on it.
    MakeDatabase(0);
    std::string sql = warehouse::ReadSqlFile("jpk_dane_1_0.sql");
    for (const char* step : {"upgrade_1_1.sql", "upgrade_1_2.sql", "upgrade_1_3.sql"})
        sql += warehouse::ReadSqlFile(step);
    ASSERT_EQ(warehouse::RunSql(m_remote, sql, m_sysdba), "");
    ASSERT_EQ(Stored(), "1.3|-1");

    // The company database opened by SYSDBA, as another program's account could.
    AppGlobals& g = Globals();
    g.companyDbPath = Utf8ToUtf16(m_remote);
    DbConnection db = 0;
    ASSERT_TRUE(DbConnect(db, u"SYSDBA", g.companyDbPath.c_str(), Utf8ToUtf16(m_sysdba.password).c_str()));
    g.companyDb = static_cast<int>(db);

    RecordingInterface ui;
    ui.AnswerYes(2);
    test::RecordingScriptHost host;
    EXPECT_FALSE(CheckSchemaVersion(nullptr));
    EXPECT_EQ(g.companyDb, 0);
    EXPECT_EQ(ui.Questions().size(), 2u);
    EXPECT_EQ(ui.Messages(), std::vector<std::u16string>{u"Brak uprawnień do odczytu bazy danych ..."});
    EXPECT_EQ(host.runs, 0);
    EXPECT_EQ(Stored(), "1.3|-1");
}

TEST_F(SchemaServerTest, WarehouseAccountUpgradesThroughTheServer)
{
    MakeDatabase(12);
    AppGlobals& g = Globals();
    g.companyDbPath = Utf8ToUtf16(m_remote);
    DbConnection db = 0;
    ASSERT_TRUE(DbConnect(db, g.systemUser.c_str(), g.companyDbPath.c_str(), g.systemPassword.c_str()));
    g.companyDb = static_cast<int>(db);

    RecordingInterface ui;
    ui.AnswerYes(2);
    test::RecordingScriptHost host;
    EXPECT_TRUE(CheckSchemaVersion(nullptr));
    EXPECT_NE(g.companyDb, 0);
    EXPECT_EQ(ui.Messages(),
              std::vector<std::u16string>{u"Zmiana wersji bazy danych zakończona sukcesem ..."});
    test::CloseCompany();
    EXPECT_EQ(Stored(), "1.5|-1");
}

} // namespace
} // namespace kmjpk
