// Attached users and table rights on embedded databases; the stand-in client
// plays a client of another version and a server without monitoring tables.

#include "db/ServerInfo.h"
#include "db/ClientLibrary.h"
#include "db/DbStatement.h"
#include "db/DbTestSupport.h"
#include "platform/CodePage.h"
#include "support/RecordingInterface.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kmjpk {
namespace {

using test::RecordingInterface;
using test::U8;

// Returns the attached user names sorted, so the order in which the engine lists attachments does
// not matter. Each fixed-size name must end with a zero at its last unit.
std::vector<std::string> Names(const WideBuffer& users)
{
    std::vector<std::string> names;
    EXPECT_EQ(users.ElementSize(), sizeof(AttachedUser));
    for (int32_t i = 0; i < Count(users); ++i) {
        const AttachedUser* user = users.AtAs<AttachedUser>(i);
        EXPECT_EQ(user->name[63], 0);
        names.push_back(U8(user->name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

class ServerInfoTest : public ::testing::Test
{
  protected:
    // Unloads any library left by a previous test, then loads the system client and creates a
    // fresh database owned by the test user for this test alone.
    void SetUp() override
    {
        UnloadClientLibrary();
        ASSERT_TRUE(test::LoadRealClient());
        std::string error;
        ASSERT_TRUE(test::CreateDatabase(m_dir.File("u.fdb"), "NL_NVVVQ", "58LiraP24", &error)) << error;
        m_path = Utf8ToUtf16(m_dir.File("u.fdb"));
    }
    // Clears every variable that steers the library named by KMJPK_FAKE_CLIENT, so one test's
    // settings cannot reach the next.
    void TearDown() override
    {
        unsetenv("KMJPK_FAKE_WITHOUT_MONITORING");
        unsetenv("KMJPK_FAKE_CLIENT_VERSION");
        unsetenv("KMJPK_FAKE_FAIL");
        UnloadClientLibrary();
    }

    test::TempDir m_dir;
    std::u16string m_path;
};

TEST_F(ServerInfoTest, AttachmentsAreListedWithoutTheEnginesOwn)
{
    struct Case
    {
        const char16_t* library;
        const char* clientVersion; // reported by the stand-in; null: its own
        bool withoutMonitoring;
    };
    // The engine's own attachments ("Cache Writer", "Garbage Collector") are
    // never users, whichever client asks.
    const std::vector<std::string> expected = {"JAN_KOWALSKI", "NL_NVVVQ"};
    // Covers the system client and the library KMJPK_FAKE_CLIENT reporting different client
    // versions, including an empty one. The last case lists users without monitoring tables.
    const std::vector<Case> cases = {
        {u"", nullptr, false},
        {u"" KMJPK_FAKE_CLIENT, "LI-V6.3.4 Firebird 2.5", false},
        {u"" KMJPK_FAKE_CLIENT, "", false},
        // No monitoring tables: the database information call answers.
        {u"" KMJPK_FAKE_CLIENT, nullptr, true},
    };
    for (const Case& c : cases) {
        // Each case loads its library fresh, so a version set for one case is not kept by the
        // next.
        UnloadClientLibrary();
        if (c.clientVersion)
            setenv("KMJPK_FAKE_CLIENT_VERSION", c.clientVersion, 1);
        ASSERT_TRUE(LoadClientLibrary(c.library));
        if (c.withoutMonitoring)
            setenv("KMJPK_FAKE_WITHOUT_MONITORING", "1", 1);
        RecordingInterface ui;
        DbConnection first = test::ConnectOrFail(m_path);
        // A second user attaches as well, so the list must hold two names before it detaches and
        // one after.
        DbConnection second = test::ConnectOrFail(m_path, u"JAN_KOWALSKI", u"haslo");
        WideBuffer users;
        // Leaves unrelated text in the buffer first, which shows that the call replaces the
        // contents instead of appending to them.
        AppendText(u"stale", users, true);
        DbListAttachedUsers(first, &users);
        EXPECT_EQ(Names(users), expected) << U8(c.library) << c.withoutMonitoring;
        ASSERT_TRUE(DbDisconnect(second));
        DbListAttachedUsers(first, &users);
        EXPECT_EQ(Names(users), std::vector<std::string>{"NL_NVVVQ"});
        ASSERT_TRUE(DbDisconnect(first));
        DbConnection none = 0;
        // Without a connection the list comes back empty, a null output is accepted, and no
        // message is shown to the user.
        DbListAttachedUsers(none, &users);
        EXPECT_EQ(Count(users), 0);
        DbListAttachedUsers(none, nullptr);
        EXPECT_TRUE(ui.Messages().empty());
        unsetenv("KMJPK_FAKE_WITHOUT_MONITORING");
        unsetenv("KMJPK_FAKE_CLIENT_VERSION");
    }
}

// The monitoring tables are read in a transaction of their own; when its
// commit fails it is rolled back, else it would stay open and the
// connection could not be detached.
TEST_F(ServerInfoTest, TheSnapshotTransactionEndsWhenItsCommitFails)
{
    UnloadClientLibrary();
    ASSERT_TRUE(LoadClientLibrary(u"" KMJPK_FAKE_CLIENT));
    RecordingInterface ui;
    DbConnection db = test::ConnectOrFail(m_path);
    WideBuffer users;
    // Makes the commit fail. Calling the list twice checks that the first failure left no open
    // transaction behind, and the disconnect afterwards must still succeed and zero the handle.
    setenv("KMJPK_FAKE_FAIL", "commit_transaction", 1);
    DbListAttachedUsers(db, &users);
    DbListAttachedUsers(db, &users);
    unsetenv("KMJPK_FAKE_FAIL");
    EXPECT_EQ(Names(users), std::vector<std::string>{"NL_NVVVQ"});
    EXPECT_TRUE(DbDisconnect(db));
    EXPECT_EQ(db, 0u);
    EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(ServerInfoTest, RightsComeFromGrantsToTheUserAndToPublic)
{
    DbConnection db = test::ConnectOrFail(m_path);
    ASSERT_TRUE(DbExecute(db, u"CREATE TABLE TOWARY (ID INTEGER)", true));
    ASSERT_TRUE(DbExecute(db, u"CREATE TABLE PUSTA (ID INTEGER)", true));
    ASSERT_TRUE(DbExecute(db, u"GRANT SELECT ON TOWARY TO PUBLIC", true));
    ASSERT_TRUE(DbExecute(db, u"GRANT INSERT, UPDATE ON TOWARY TO JAN", true));
    ASSERT_TRUE(DbExecute(db, u"GRANT DELETE, REFERENCES ON TOWARY TO ADAM", true));

    struct Case
    {
        const char16_t* table;
        const char16_t* user;
        TablePrivileges expected;
    };
    // SYSDBA gets the first seven flags and not the last, whatever the case of the name and even
    // for a table that does not exist.
    const TablePrivileges all{1, 1, 1, 1, 1, 1, 1, 0};
    for (const Case& c : {Case{u"TOWARY", u"JAN", {1, 0, 1, 1, 0, 0, 0, 0}},
                          Case{u"TOWARY", u"ADAM", {1, 1, 0, 0, 1, 0, 0, 0}},
                          Case{u"TOWARY", u"EWA", {1, 0, 0, 0, 0, 0, 0, 0}}, // through PUBLIC only
                          Case{u"PUSTA", u"EWA", {0, 0, 0, 0, 0, 0, 0, 0}},  // no row at all
                          Case{u"PUSTA", u"sysdba", all}, Case{u"NIE_MA", u"SysDba", all}}) {
        RecordingInterface ui;
        // Every flag starts at 1, so each expected 0 proves that the call wrote that flag.
        TablePrivileges rights{1, 1, 1, 1, 1, 1, 1, 1};
        EXPECT_TRUE(DbTablePrivileges(c.table, db, c.user, &rights)) << U8(c.user);
        EXPECT_EQ(std::memcmp(&rights, &c.expected, sizeof rights), 0) << U8(c.table) << " " << U8(c.user);
        EXPECT_TRUE(ui.Messages().empty());
    }
    // Nothing to ask with.
    TablePrivileges rights{1, 1, 1, 1, 1, 1, 1, 1};
    DbConnection none = 0;
    // With no connection the call fails and clears the flags, and a null output also fails. SYSDBA
    // still succeeds, because its answer needs no query.
    EXPECT_FALSE(DbTablePrivileges(u"TOWARY", none, u"JAN", &rights));
    EXPECT_EQ(rights.select + rights.deleteRight + rights.insert + rights.update + rights.spare, 0);
    EXPECT_FALSE(DbTablePrivileges(u"TOWARY", db, u"JAN", nullptr));
    EXPECT_TRUE(DbTablePrivileges(u"TOWARY", none, u"SYSDBA", &rights)); // no query needed

    // A quote in a name is looked up as it is and cannot widen the query.
    RecordingInterface ui;
    // Both names are matched as literal text. Each gets only the SELECT that PUBLIC holds, never
    // the rights granted to another user.
    for (const char16_t* user : {u"O'BRIEN", u"X' OR RDB$USER = 'JAN"}) {
        rights = TablePrivileges{1, 1, 1, 1, 1, 1, 1, 0};
        EXPECT_TRUE(DbTablePrivileges(u"TOWARY", db, user, &rights));
        EXPECT_EQ(rights.select, 1); // PUBLIC's
        EXPECT_EQ(rights.insert + rights.update + rights.deleteRight, 0) << U8(user);
    }
    EXPECT_TRUE(ui.Messages().empty());

    // A failing query shows its error and leaves every flag 0.
    ASSERT_TRUE(DbDisconnect(db));
    UnloadClientLibrary();
    ASSERT_TRUE(LoadClientLibrary(u"" KMJPK_FAKE_CLIENT));
    // Without monitoring tables, the query on MON$ATTACHMENTS fails when it is prepared. Exactly
    // one error event carries the name of the failing call.
    setenv("KMJPK_FAKE_WITHOUT_MONITORING", "1", 1);
    db = test::ConnectOrFail(m_path);
    rights = TablePrivileges{1, 1, 1, 1, 1, 1, 1, 0};
    EXPECT_FALSE(DbTablePrivileges(u"MON$ATTACHMENTS", db, u"JAN", &rights));
    EXPECT_EQ(rights.select + rights.insert + rights.member, 0);
    ASSERT_EQ(ui.Events().size(), 1u);
    EXPECT_EQ(U8(ui.Events()[0].caption), "Firebird: isc_dsql_prepare");
    ASSERT_TRUE(DbDisconnect(db));
}

} // namespace
} // namespace kmjpk
