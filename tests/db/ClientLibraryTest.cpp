// Loading the client library: the candidates, the entry-point table, a
// client without fb_interpret and one missing required entry points (both
// stand-ins built beside this test).

#include "db/ClientLibrary.h"
#include "db/ConnectionTable.h"
#include "db/DbStatement.h"
#include "db/DbTestSupport.h"
#include "platform/CodePage.h"
#include "support/RecordingInterface.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace kmjpk {
namespace {

using test::RecordingInterface;
using test::U8;

// The loaded client is state shared by all tests, so each test starts and ends with none loaded.
class ClientLibraryTest : public ::testing::Test
{
  protected:
    void SetUp() override { UnloadClientLibrary(); }
    void TearDown() override { UnloadClientLibrary(); }
};

TEST_F(ClientLibraryTest, AMissingRequiredEntryPointIsReportedOnceAndTheLibraryNotKept)
{
    RecordingInterface ui;
    // Prefixing u"" joins onto the macro's narrow literal and makes the whole a char16_t literal.
    EXPECT_FALSE(LoadClientLibrary(u"" KMJPK_FAKE_CLIENT_INCOMPLETE));
    EXPECT_FALSE(ClientLibraryLoaded());
    EXPECT_TRUE(ClientLibraryPath().empty());
    // Resolving stops at the first missing entry point, so there is one message, and its caption
    // names that entry point.
    ASSERT_EQ(ui.Events().size(), 1u);
    // isc_dsql_prepare is missing before isc_vax_integer in resolving order.
    EXPECT_EQ(U8(ui.Events()[0].caption), "isc_dsql_prepare");
    EXPECT_EQ(U8(ui.Events()[0].text), "Nie można znaleźć funkcji Firebird client");
}

TEST_F(ClientLibraryTest, ThePreferredPathWinsAndASecondLoadDoesNothing)
{
    RecordingInterface ui;
    ASSERT_TRUE(LoadClientLibrary(u"" KMJPK_FAKE_CLIENT));
    EXPECT_EQ(U8(ClientLibraryPath()), KMJPK_FAKE_CLIENT);
    // The fake client has no fb_interpret, only isc_interprete, which is used for error text when
    // fb_interpret is missing.
    EXPECT_EQ(Client().fb_interpret, nullptr);
    EXPECT_NE(Client().isc_interprete, nullptr);
    // No version in the file name; the library's own version string tells.
    EXPECT_EQ(ClientMajorVersion(), 3);
    EXPECT_TRUE(ClientVersion3To5());
    // While a library is loaded, a second load with another preferred path keeps the first one and
    // still reports success.
    ASSERT_TRUE(LoadClientLibrary(u""));
    EXPECT_EQ(U8(ClientLibraryPath()), KMJPK_FAKE_CLIENT);
    UnloadClientLibrary();
    EXPECT_FALSE(ClientLibraryLoaded());
    UnloadClientLibrary(); // nothing loaded: nothing happens
    EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(ClientLibraryTest, WithoutAUsablePreferredFileTheSystemClientIsLoaded)
{
    test::TempDir dir;
    // A file with that name whose bytes are not a library cannot be loaded.
    ASSERT_TRUE(test::WriteFileBytes(dir.File("GDS32.DLL"), "not a library"));
    // An empty path, a missing file and an unloadable file all fall back to the system
    // libfbclient.so without any message.
    for (const std::string& preferred : {std::string(), dir.File("brak.so"), dir.File("GDS32.DLL")}) {
        RecordingInterface ui;
        ASSERT_TRUE(LoadClientLibrary(Utf8ToUtf16(preferred))) << preferred;
        EXPECT_NE(U8(ClientLibraryPath()).find("libfbclient.so"), std::string::npos)
            << U8(ClientLibraryPath());
        EXPECT_NE(Client().fb_interpret, nullptr);
        EXPECT_NE(Client().isc_get_client_major_version, nullptr);
        EXPECT_EQ(ClientMajorVersion(), 3);
        EXPECT_TRUE(ClientVersion3To5());
        EXPECT_TRUE(ui.Messages().empty());
        // Unloads so that the next pass really loads again.
        UnloadClientLibrary();
    }
}

// The version comes from the library, not from what its file is called: the
// system's client copied under other names (one that once read as version 2,
// one without any number) is still of version 3, and with it the engine's own
// attachments are not taken for users. Each copy runs in a process of its
// own (kmjpk_client_probe).
TEST_F(ClientLibraryTest, ACopiedOrRenamedClientKnowsItsVersion)
{
    ASSERT_TRUE(LoadClientLibrary(u""));
    // Resolved to the library file itself, so every copy below has the system client's content.
    const std::string system = std::filesystem::canonical(Utf16ToUtf8(ClientLibraryPath())).string();
    test::TempDir dir;
    std::string error;
    // The probe needs a database to attach to and list the users of.
    ASSERT_TRUE(test::CreateDatabase(dir.File("u.fdb"), "NL_NVVVQ", "58LiraP24", &error)) << error;
    for (const char* name : {"libfbclient.so.2", "libfbclient.so", "GDS32.DLL"}) {
        const std::string copy = dir.File(name);
        std::filesystem::copy_file(system, copy);
        // Quoted for the shell, since the paths are passed through popen.
        const std::string command = "'" KMJPK_CLIENT_PROBE "' '" + copy + "' '" + dir.File("u.fdb") + "'";
        FILE* probe = popen(command.c_str(), "r");
        ASSERT_NE(probe, nullptr);
        char line[256] = {};
        const bool read = std::fgets(line, sizeof line, probe) != nullptr;
        // pclose gives the probe's exit status, and only 0 means it got through every step.
        const int status = pclose(probe);
        EXPECT_EQ(status, 0) << name;
        EXPECT_TRUE(read) << name;
        // Version 3, flag 1 for versions 3 to 5, and only the connecting user in the list.
        EXPECT_STREQ(line, "3 1 NL_NVVVQ\n") << name;
    }
}

// What the version string says decides; a client without "Firebird" in it
// falls back on isc_get_client_major_version (the InterBase-compatible 6).
TEST_F(ClientLibraryTest, TheMajorVersionIsReadFromTheVersionString)
{
    struct Case
    {
        const char* reported;
        int major;
        bool version3To5;
    };
    // The number after "Firebird " is the major version: "Firebird 10.1" gives 10, outside 3 to 5
    // and so false. No number after "Firebird", or an empty string, falls back to 6.
    for (const Case& c :
         {Case{"LI-V6.3.11.33637 Firebird 3.0", 3, true}, Case{"LI-V6.3.4 Firebird 2.5", 2, false},
          Case{"WI-V6.3.1 Firebird 5.0", 5, true}, Case{"LI-V6.3.0 Firebird 10.1", 10, false},
          Case{"LI-V6.3.11 Firebird", 6, false}, Case{"", 6, false}}) {
        // The fake client reports this text as its version string, so it is set before each load.
        setenv("KMJPK_FAKE_CLIENT_VERSION", c.reported, 1);
        ASSERT_TRUE(LoadClientLibrary(u"" KMJPK_FAKE_CLIENT));
        EXPECT_EQ(ClientMajorVersion(), c.major) << c.reported;
        EXPECT_EQ(ClientVersion3To5(), c.version3To5) << c.reported;
        UnloadClientLibrary();
        // Nothing loaded gives 0.
        EXPECT_EQ(ClientMajorVersion(), 0);
    }
    // Cleared so that later tests see the fake client's own version string.
    unsetenv("KMJPK_FAKE_CLIENT_VERSION");
}

TEST_F(ClientLibraryTest, WithoutFbInterpretAUserExceptionIsShownFromTheLineAfterException)
{
    test::TempDir dir;
    const std::string file = dir.File("e.fdb");
    ASSERT_TRUE(LoadClientLibrary(u""));
    std::string error;
    ASSERT_TRUE(test::CreateDatabase(file, "NL_NVVVQ", "58LiraP24", &error)) << error;
    const std::u16string path = Utf8ToUtf16(file);
    // The same failure under both clients.
    struct Case
    {
        const char16_t* library;
        bool interpret;
    };
    // The system client, which has fb_interpret, runs first and creates the table, exception and
    // trigger; the fake client then reuses them in the same database.
    for (const Case& c : {Case{u"", true}, Case{u"" KMJPK_FAKE_CLIENT, false}}) {
        // Unloads first, since a second load would keep the previous client.
        UnloadClientLibrary();
        ASSERT_TRUE(LoadClientLibrary(c.library));
        ASSERT_EQ(Client().fb_interpret != nullptr, c.interpret);
        DbConnection db = test::ConnectOrFail(path);
        ASSERT_NE(db, 0u);
        if (c.interpret) {
            ASSERT_TRUE(DbExecute(db, u"CREATE TABLE T (ID INTEGER)", true));
            ASSERT_TRUE(DbExecute(db, u"CREATE EXCEPTION E_BRAK 'Brak towaru'", true));
            ASSERT_TRUE(DbExecute(db,
                                  u"CREATE TRIGGER T_BI FOR T BEFORE INSERT AS BEGIN "
                                  u"IF (NEW.ID < 0) THEN EXCEPTION E_BRAK 'Ujemna ilość: ' || NEW.ID; END",
                                  true));
        }
        RecordingInterface ui;
        // Fails through the trigger's E_BRAK exception, because the inserted ID is negative.
        EXPECT_FALSE(DbExecute(db, u"INSERT INTO T VALUES (-5)", true));
        // An ordinary error keeps all its lines under both clients.
        WideBuffer rows, columns;
        EXPECT_FALSE(DbQuery(&rows, db, u"SELECT NIE_MA FROM T", &columns, true));
        ASSERT_EQ(ui.Events().size(), 2u);
        EXPECT_EQ(U8(ui.Events()[0].caption), "Firebird: isc_dsql_execute_immediate");
        const std::string text = U8(ui.Events()[0].text);
        if (c.interpret) {
            // With fb_interpret, only the user message after the exception's name is shown.
            EXPECT_EQ(text, "Ujemna ilość: -5");
        } else {
            // The exception's name and the trigger line stay.
            EXPECT_EQ(text.rfind("E_BRAK\nUjemna ilość: -5\nAt trigger 'T_BI'", 0), 0u) << text;
        }
        const std::string prepare = U8(ui.Events()[1].text);
        EXPECT_EQ(U8(ui.Events()[1].caption), "Firebird: isc_dsql_prepare");
        // rfind with position 0 tests that the text starts with this prefix.
        EXPECT_EQ(prepare.rfind("Dynamic SQL Error\nSQL error code = -206\nColumn unknown\nNIE_MA", 0), 0u)
            << prepare;
        ASSERT_TRUE(DbDisconnect(db));
    }
}

// Failures the real client gives only in rare situations, made on demand by
// the stand-in (its errors are still the real client's own texts).
class ClientFailureTest : public ClientLibraryTest
{
  protected:
    // Fills T with 10 rows using the system client, then switches to the fake client, whose
    // failures are requested through KMJPK_FAKE_FAIL and KMJPK_FAKE_FETCH_ROWS.
    void SetUp() override
    {
        ClientLibraryTest::SetUp();
        ASSERT_TRUE(LoadClientLibrary(u""));
        std::string error;
        ASSERT_TRUE(test::CreateDatabase(m_dir.File("f.fdb"), "NL_NVVVQ", "58LiraP24", &error)) << error;
        m_path = Utf8ToUtf16(m_dir.File("f.fdb"));
        DbConnection db = test::ConnectOrFail(m_path);
        ASSERT_TRUE(DbExecute(db, u"CREATE TABLE T (ID INTEGER)", true));
        ASSERT_TRUE(DbExecute(db,
                              u"EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 10) DO BEGIN "
                              u"INSERT INTO T VALUES (:I); I = I + 1; END END",
                              true));
        ASSERT_TRUE(DbDisconnect(db));
        // A load while a client is loaded keeps that client, so it is unloaded first.
        UnloadClientLibrary();
        ASSERT_TRUE(LoadClientLibrary(u"" KMJPK_FAKE_CLIENT));
    }
    void TearDown() override
    {
        // Cleared so that a requested failure cannot carry over into later tests.
        unsetenv("KMJPK_FAKE_FAIL");
        unsetenv("KMJPK_FAKE_FETCH_ROWS");
        ClientLibraryTest::TearDown();
    }

    // Returns -1 when the count cannot be read.
    int64_t Rows(DbConnection& db)
    {
        WideBuffer rows, columns;
        EXPECT_TRUE(DbQuery(&rows, db, u"SELECT COUNT(*) AS N FROM T", &columns, true));
        int64_t n = -1;
        EXPECT_TRUE(DbColumnInteger(u"N", columns, DbRowAt(rows, columns, 0), n));
        return n;
    }

    test::TempDir m_dir;
    std::u16string m_path;
};

TEST_F(ClientFailureTest, AFailedProbeKeepsOneBytePerCharacterAndConnects)
{
    setenv("KMJPK_FAKE_FAIL", "probe", 1);
    RecordingInterface ui;
    DbConnection db = 0;
    ASSERT_TRUE(DbConnect(db, test::kTestUser, m_path.c_str(), test::kTestPassword));
    // When the probe fails, one byte per character is assumed, and the connection is made anyway
    // with a single prepare message.
    EXPECT_EQ(DbBytesPerCharacter(db), 1);
    ASSERT_EQ(ui.Events().size(), 1u);
    EXPECT_EQ(U8(ui.Events()[0].caption), "Firebird: isc_dsql_prepare");
    EXPECT_EQ(Rows(db), 10);
    EXPECT_TRUE(DbDisconnect(db));
}

TEST_F(ClientFailureTest, AFailedDetachKeepsTheConnectionForAnotherTry)
{
    DbConnection db = test::ConnectOrFail(m_path);
    const DbConnection number = db;
    setenv("KMJPK_FAKE_FAIL", "detach", 1);
    RecordingInterface ui;
    // After a failed detach, both the handle and its table entry stay, so a later DbDisconnect can
    // still succeed.
    EXPECT_FALSE(DbDisconnect(db));
    EXPECT_EQ(db, number);
    EXPECT_NE(FindConnection(db), nullptr);
    ASSERT_EQ(ui.Events().size(), 1u);
    EXPECT_EQ(U8(ui.Events()[0].caption), "Firebird: isc_detach_database");
    EXPECT_TRUE(DbDisconnect(db));
    // A successful detach zeroes the handle and drops the entry without adding a message.
    EXPECT_EQ(db, 0u);
    EXPECT_EQ(FindConnection(number), nullptr);
    EXPECT_EQ(ui.Events().size(), 1u);
}

TEST_F(ClientFailureTest, AFailedCommitRollsBackAndIsShownAsTheCallerAsks)
{
    DbConnection db = test::ConnectOrFail(m_path);
    {
        setenv("KMJPK_FAKE_FAIL", "commit_retaining", 1);
        RecordingInterface ui;
        // Automatic commit fails after the insert, so DbExecute reports false and the insert is
        // rolled back.
        EXPECT_FALSE(DbExecute(db, u"INSERT INTO T VALUES (100)", true));
        unsetenv("KMJPK_FAKE_FAIL");
        ASSERT_EQ(ui.Events().size(), 1u);
        EXPECT_EQ(U8(ui.Events()[0].caption), "Firebird: isc_commit_retaining");
        EXPECT_EQ(Rows(db), 10); // the insert was rolled back
    }
    struct Case
    {
        bool report, rollback;
        int messages;
        int64_t rowsAfter;
    };
    // report with rollback gives one message and 10 rows. rollback without report gives no
    // message. report without rollback also gives no message, and the insert stays pending, so
    // this same connection still counts 11 rows.
    for (const Case& c : {Case{true, true, 1, 10}, Case{false, true, 0, 10}, Case{true, false, 0, 11}}) {
        DbSetManualCommit(db, true);
        ASSERT_TRUE(DbExecute(db, u"INSERT INTO T VALUES (200)", true));
        setenv("KMJPK_FAKE_FAIL", "commit_retaining", 1);
        RecordingInterface ui;
        EXPECT_FALSE(DbCommitRetaining(db, c.report, c.rollback));
        unsetenv("KMJPK_FAKE_FAIL");
        EXPECT_EQ(static_cast<int>(ui.Events().size()), c.messages) << c.report << c.rollback;
        EXPECT_EQ(Rows(db), c.rowsAfter) << c.report << c.rollback;
        // Undoes the pending 200 row, so each case starts from 10 rows.
        ASSERT_TRUE(DbRollbackRetaining(db));
        DbSetManualCommit(db, false);
    }
    EXPECT_TRUE(DbDisconnect(db));
}

TEST_F(ClientFailureTest, AFetchErrorIsShownAndTheRowsBeforeItStay)
{
    DbConnection db = test::ConnectOrFail(m_path);
    // The fake client fails the fetch after 3 rows.
    setenv("KMJPK_FAKE_FETCH_ROWS", "3", 1);
    RecordingInterface ui;
    WideBuffer rows, columns;
    // DbQuery still succeeds and keeps the 3 rows fetched before the error.
    EXPECT_TRUE(DbQuery(&rows, db, u"SELECT ID FROM T ORDER BY ID", &columns, true));
    ASSERT_EQ(DbRowCount(rows, columns), 3);
    int64_t id = -1;
    ASSERT_TRUE(DbColumnInteger(u"ID", columns, DbRowAt(rows, columns, 2), id));
    EXPECT_EQ(id, 2);
    ASSERT_EQ(ui.Events().size(), 1u);
    EXPECT_EQ(U8(ui.Events()[0].caption), "Firebird: isc_dsql_fetch");
    // A reader that needs the whole result is told that it has not got it.
    EXPECT_FALSE(DbQueryWhole(&rows, db, u"SELECT ID FROM T ORDER BY ID", &columns));
    ASSERT_EQ(ui.Events().size(), 2u);
    EXPECT_EQ(U8(ui.Events()[1].caption), "Firebird: isc_dsql_fetch");
    unsetenv("KMJPK_FAKE_FETCH_ROWS");
    // With the failure gone, DbQueryWhole returns all 10 rows.
    EXPECT_TRUE(DbQueryWhole(&rows, db, u"SELECT ID FROM T ORDER BY ID", &columns));
    EXPECT_GT(DbRowCount(rows, columns), 3);
    EXPECT_TRUE(DbDisconnect(db));
}

} // namespace
} // namespace kmjpk
