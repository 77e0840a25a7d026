// The database layer against the real Firebird server on loopback: server
// connection strings, passwords checked by the server, attachments of
// several users and the rights of a user who is not SYSDBA. The test run
// starts the server and passes it in KMJPK_FB_HOST, KMJPK_FB_PORT and
// KMJPK_FB_SYSDBA_PASSWORD; without them every test here is skipped.

#include "db/ClientLibrary.h"
#include "db/DbStatement.h"
#include "db/DbTestSupport.h"
#include "db/ServerInfo.h"
#include "platform/CodePage.h"
#include "support/RecordingInterface.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

namespace kmjpk {
namespace {

using test::RecordingInterface;
using test::U8;

// Each test gets a new database created through the server as SYSDBA. m_path is the server
// connection string, and the test skips when the environment names no server.
class ServerTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_server = test::ServerFromEnvironment();
        if (!m_server.Available())
            GTEST_SKIP()
                << "no loopback Firebird server: KMJPK_FB_HOST and KMJPK_FB_SYSDBA_PASSWORD are not set "
                   "(./test starts one with tools/fbserver.sh)";
        ASSERT_TRUE(test::LoadRealClient());
        // The server process creates the file: let it write in the folder.
        ASSERT_EQ(chmod(m_dir.Path().c_str(), 0777), 0);
        const std::string file = m_dir.File("serwer.fdb");
        std::string error;
        ASSERT_TRUE(
            test::CreateDatabase(m_server.ConnectionString(file), "SYSDBA", m_server.sysdbaPassword, &error))
            << error;
        // Every later connection uses host and port in the path, so it goes through the server
        // instead of opening the file directly.
        m_path = Utf8ToUtf16(m_server.ConnectionString(file));
        m_sysdba = Utf8ToUtf16(m_server.sysdbaPassword);
    }

    test::ServerSettings m_server;
    test::TempDir m_dir;
    std::u16string m_path;
    std::u16string m_sysdba;
};

TEST_F(ServerTest, ConnectsThroughTheServerConnectionString)
{
    RecordingInterface ui;
    struct Login
    {
        const char16_t* user;
        std::u16string password;
    };
    for (const Login& login : {Login{u"SYSDBA", m_sysdba}, Login{test::kTestUser, test::kTestPassword}}) {
        DbConnection db = 0;
        ASSERT_TRUE(DbConnect(db, login.user, m_path.c_str(), login.password.c_str()))
            << U8(login.user) << ": " << (ui.Messages().empty() ? "" : U8(ui.Messages().back()));
        WideBuffer rows, columns;
        // Reads the protocol and user of the caller's own attachment. TCPv4 shows that the
        // connection went over the network.
        ASSERT_TRUE(
            DbQuery(&rows, db,
                    u"SELECT MON$REMOTE_PROTOCOL AS PROTOKOL, CURRENT_USER AS KTO FROM MON$ATTACHMENTS "
                    u"WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION",
                    &columns, true));
        ASSERT_EQ(DbRowCount(rows, columns), 1);
        std::u16string protocol, user;
        ASSERT_TRUE(DbColumnText(u"PROTOKOL", columns, DbRowAt(rows, columns, 0), protocol));
        ASSERT_TRUE(DbColumnText(u"KTO", columns, DbRowAt(rows, columns, 0), user));
        EXPECT_EQ(U8(protocol), "TCPv4");
        EXPECT_EQ(user, login.user);
        ASSERT_TRUE(DbDisconnect(db));
    }
    EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(ServerTest, AWrongPasswordIsRefusedWithTheServersText)
{
    struct Login
    {
        const char16_t* user;
        const char16_t* password;
    };
    for (const Login& login : {Login{test::kTestUser, u"zle_haslo"}, Login{u"NIKT", u"58LiraP24"}}) {
        RecordingInterface ui;
        // Starts from a nonzero handle to check that a refused connect resets it to 0.
        DbConnection db = 4;
        EXPECT_FALSE(DbConnect(db, login.user, m_path.c_str(), login.password));
        EXPECT_EQ(db, 0u);
        ASSERT_EQ(ui.Events().size(), 1u);
        EXPECT_EQ(U8(ui.Events()[0].caption), "Firebird: isc_attach_database");
        // rfind with position 0 checks that the server's message starts with this text.
        EXPECT_EQ(U8(ui.Events()[0].text).rfind("Your user name and password are not defined", 0), 0u)
            << U8(ui.Events()[0].text);
    }
    // The refused attempts gave their slots back.
    DbConnection db = 0;
    ASSERT_TRUE(DbConnect(db, test::kTestUser, m_path.c_str(), test::kTestPassword));
    // Handles are numbered from 1, so getting 1 here means neither refused attempt kept a slot.
    EXPECT_EQ(db, 1u);
    DbDisconnect(db);
}

TEST_F(ServerTest, AttachmentsOfTwoUsersAreListed)
{
    RecordingInterface ui;
    DbConnection admin = 0, user = 0;
    ASSERT_TRUE(DbConnect(admin, u"SYSDBA", m_path.c_str(), m_sysdba.c_str()));
    ASSERT_TRUE(DbConnect(user, test::kTestUser, m_path.c_str(), test::kTestPassword));
    WideBuffer users;
    DbListAttachedUsers(admin, &users);
    std::vector<std::string> names;
    for (int32_t i = 0; i < Count(users); ++i)
        names.push_back(U8(users.AtAs<AttachedUser>(i)->name));
    std::sort(names.begin(), names.end());
    // Only the two users appear: the engine's own attachments are not listed.
    EXPECT_EQ(names, (std::vector<std::string>{"NL_NVVVQ", "SYSDBA"}));
    ASSERT_TRUE(DbDisconnect(user));
    DbListAttachedUsers(admin, &users);
    ASSERT_EQ(Count(users), 1);
    EXPECT_EQ(U8(users.AtAs<AttachedUser>(0)->name), "SYSDBA");
    ASSERT_TRUE(DbDisconnect(admin));
    EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(ServerTest, RightsOfAUserWhoIsNotSysdba)
{
    RecordingInterface ui;
    DbConnection admin = 0;
    ASSERT_TRUE(DbConnect(admin, u"SYSDBA", m_path.c_str(), m_sysdba.c_str()));
    ASSERT_TRUE(DbExecute(admin, u"CREATE TABLE DOKUMENTY (ID INTEGER)", true));
    ASSERT_TRUE(DbExecute(admin, u"CREATE TABLE TAJNE (ID INTEGER)", true));
    ASSERT_TRUE(DbExecute(admin, u"GRANT SELECT ON DOKUMENTY TO PUBLIC", true));
    // The test user gets INSERT directly and SELECT only through PUBLIC; TAJNE is granted to no
    // one.
    ASSERT_TRUE(DbExecute(admin, u"GRANT INSERT ON DOKUMENTY TO NL_NVVVQ", true));
    ASSERT_TRUE(DbDisconnect(admin));

    DbConnection db = 0;
    ASSERT_TRUE(DbConnect(db, test::kTestUser, m_path.c_str(), test::kTestPassword));
    TablePrivileges rights;
    ASSERT_TRUE(DbTablePrivileges(u"DOKUMENTY", db, test::kTestUser, &rights));
    EXPECT_EQ(rights.select, 1);
    EXPECT_EQ(rights.insert, 1);
    // None of the rights that were not granted may be set.
    EXPECT_EQ(rights.update + rights.deleteRight + rights.references + rights.execute + rights.member, 0);
    ASSERT_TRUE(DbTablePrivileges(u"TAJNE", db, test::kTestUser, &rights));
    EXPECT_EQ(rights.select + rights.insert + rights.update + rights.deleteRight, 0);
    EXPECT_TRUE(ui.Messages().empty());

    // The server agrees: the insert runs, the update is refused.
    EXPECT_TRUE(DbExecute(db, u"INSERT INTO DOKUMENTY VALUES (1)", true));
    EXPECT_FALSE(DbExecute(db, u"UPDATE DOKUMENTY SET ID = 2", true));
    // Only the refused UPDATE records an event, and it carries the server's permission error.
    ASSERT_EQ(ui.Events().size(), 1u);
    EXPECT_NE(U8(ui.Events()[0].text).find("no permission for UPDATE access to TABLE DOKUMENTY"),
              std::string::npos)
        << U8(ui.Events()[0].text);
    ASSERT_TRUE(DbDisconnect(db));
}

} // namespace
} // namespace kmjpk
