// Connections on real embedded Firebird databases: the slot table, the
// parameter block, commit and rollback retaining, manual commit and the
// error texts of the client library.

#include "db/ConnectionTable.h"
#include "db/DbStatement.h"
#include "db/DbTestSupport.h"
#include "platform/CodePage.h"
#include "support/RecordingInterface.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>

namespace kmjpk {
namespace {

using test::RecordingInterface;
using test::U8;

// Each test gets a freshly created database file in its own temporary folder. SetUp stops the test
// early if the real client library cannot be loaded or the database cannot be created, and it
// prints the creation error when that happens.
class ConnectionTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(test::LoadRealClient());
        std::string error;
        ASSERT_TRUE(test::CreateDatabase(m_dir.File("c.fdb"), "NL_NVVVQ", "58LiraP24", &error)) << error;
        // m_dir.File gives a UTF-8 path. DbConnect takes UTF-16, so the path is kept converted.
        m_path = Utf8ToUtf16(m_dir.File("c.fdb"));
    }

    std::u16string m_path;
    test::TempDir m_dir;
};

// Reads the first column of the first row, whatever its name or alias. This lets both `COUNT(*)`
// and `COUNT(*) AS N` work. If the query or the read fails, the expectations record it and -1
// comes back.
int64_t CountRows(DbConnection& db, const char16_t* sql)
{
    WideBuffer rows, columns;
    EXPECT_TRUE(DbQuery(&rows, db, sql, &columns, true));
    int64_t value = -1;
    // Looks the column up by the name the descriptor itself reports, not by a fixed string.
    EXPECT_TRUE(DbColumnInteger(DbColumnAt(columns, 0)->name, columns, DbRowAt(rows, columns, 0), value));
    return value;
}

TEST_F(ConnectionTest, ConnectsQueriesAndDisconnects)
{
    RecordingInterface ui;
    DbConnection db = 0;
    ASSERT_TRUE(DbConnect(db, test::kTestUser, m_path.c_str(), test::kTestPassword));
    // Handles are slot numbers counted from 1. The first connection in a fresh process gets 1, and
    // 0 means "no connection".
    EXPECT_EQ(db, 1u);
    // The connection's character set is WIN1250, one byte a character, with selector 0.
    EXPECT_EQ(DbBytesPerCharacter(db), 1);
    EXPECT_EQ(DbCodePageSelector(db), 0);
    // A new connection starts with automatic commit.
    EXPECT_FALSE(DbManualCommit(db));
    ASSERT_TRUE(DbExecute(db, u"CREATE TABLE T (ID INTEGER NOT NULL, NAZWA VARCHAR(20))", true));
    ASSERT_TRUE(DbExecute(db, u"INSERT INTO T VALUES (1, 'Łódź')", true));

    WideBuffer rows, columns;
    ASSERT_TRUE(DbQuery(&rows, db, u"SELECT ID, NAZWA FROM T", &columns, true));
    ASSERT_EQ(DbRowCount(rows, columns), 1);
    std::u16string name;
    ASSERT_TRUE(DbColumnText(u"NAZWA", columns, DbRowAt(rows, columns, 0), name));
    EXPECT_EQ(U8(name), "Łódź");

    ASSERT_TRUE(DbDisconnect(db));
    // A successful disconnect zeroes the caller's handle through the reference.
    EXPECT_EQ(db, 0u);
    // The slot itself is freed as well, not only the caller's copy of the handle.
    EXPECT_EQ(FindConnection(1), nullptr);
    EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(ConnectionTest, EmptyPathConnectsNothingAndKeepsTheHandle)
{
    RecordingInterface ui;
    DbConnection db = 77;
    // An empty path is taken as "nothing to open". It counts as success but neither assigns nor
    // clears the handle, so 77 survives.
    EXPECT_TRUE(DbConnect(db, test::kTestUser, u"", test::kTestPassword));
    EXPECT_EQ(db, 77u);
    // Every refusal, even of missing arguments, leaves no stale handle behind.
    EXPECT_FALSE(DbConnect(db, test::kTestUser, nullptr, test::kTestPassword));
    EXPECT_EQ(db, 0u);
    db = 77;
    EXPECT_FALSE(DbConnect(db, nullptr, m_path.c_str(), test::kTestPassword));
    EXPECT_EQ(db, 0u);
    db = 77;
    EXPECT_FALSE(DbConnect(db, test::kTestUser, m_path.c_str(), nullptr));
    EXPECT_EQ(db, 0u);
    DbConnection none = 0;
    EXPECT_FALSE(DbDisconnect(none));
    // Disconnecting a handle one past the last slot fails rather than reading outside the table.
    DbConnection outside = 513;
    EXPECT_FALSE(DbDisconnect(outside));
    EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(ConnectionTest, The513thConnectionIsRefusedAndTheLowestFreeSlotReused)
{
    RecordingInterface ui;
    std::vector<DbConnection> open;
    // Slots are handed out lowest first, so the i-th connection gets handle i + 1.
    for (int i = 0; i < kConnectionSlots; ++i) {
        DbConnection db = 0;
        ASSERT_TRUE(DbConnect(db, test::kTestUser, m_path.c_str(), test::kTestPassword)) << i;
        ASSERT_EQ(db, static_cast<DbConnection>(i + 1));
        open.push_back(db);
    }
    // The handle starts non-zero to show that the refusal clears it.
    DbConnection refused = 5;
    EXPECT_FALSE(DbConnect(refused, test::kTestUser, m_path.c_str(), test::kTestPassword));
    EXPECT_EQ(refused, 0u);
    // Running out of slots shows exactly one message. It comes from the application, not the
    // client.
    ASSERT_EQ(ui.Events().size(), 1u);
    EXPECT_EQ(U8(ui.Events()[0].text), "Nie można utworzyć połączenia!\nZa dużo połączeń ...");
    EXPECT_EQ(U8(ui.Events()[0].caption), "KALMO-System JPK");

    // open[99] holds handle 100 and open[9] holds handle 10. Both are zeroed in the vector by the
    // disconnects. The next connect must pick 10, the lowest free slot, not 100, the most recently
    // freed one.
    ASSERT_TRUE(DbDisconnect(open[99]));
    ASSERT_TRUE(DbDisconnect(open[9]));
    DbConnection again = 0;
    ASSERT_TRUE(DbConnect(again, test::kTestUser, m_path.c_str(), test::kTestPassword));
    EXPECT_EQ(again, 10u);
    open[9] = again;
    // open[99] is still 0, so it is skipped. Every other slot, including the reused 10, is closed
    // so later tests start from an empty table.
    for (DbConnection& db : open) {
        if (db) {
            EXPECT_TRUE(DbDisconnect(db));
        }
    }
}

TEST_F(ConnectionTest, AMissingDatabaseIsReportedUnderTheAttachCall)
{
    RecordingInterface ui;
    // The handle starts non-zero to show that a failed attach clears it.
    DbConnection db = 3;
    const std::u16string missing = Utf8ToUtf16(m_dir.File("brak.fdb"));
    EXPECT_FALSE(DbConnect(db, test::kTestUser, missing.c_str(), test::kTestPassword));
    EXPECT_EQ(db, 0u);
    ASSERT_EQ(ui.Events().size(), 1u);
    // Client failures carry a caption made of "Firebird: " and the name of the client call that
    // failed.
    EXPECT_EQ(U8(ui.Events()[0].caption), "Firebird: isc_attach_database");
    EXPECT_NE(U8(ui.Events()[0].text).find("brak.fdb"), std::string::npos) << U8(ui.Events()[0].text);
    // The slot was given back.
    DbConnection next = 0;
    ASSERT_TRUE(DbConnect(next, test::kTestUser, m_path.c_str(), test::kTestPassword));
    // Only this fixture's connections exist here, so getting handle 1 proves the slot taken for
    // the failed attach was released.
    EXPECT_EQ(next, 1u);
    DbDisconnect(next);
}

// Worked sums against the 240 bytes: 120 + 120 = 240 just fits; 120 + 121 = 241 is one byte over;
// 256 + 1 and 1 + 256 are both over.
TEST_F(ConnectionTest, CredentialsTooLongForTheParameterBlockAreRefused)
{
    struct Case
    {
        size_t user, password;
        bool fits;
    };
    // The version byte, 4 tags with their lengths and "WIN1250" leave 240
    // bytes for both values.
    for (const Case& c :
         {Case{120, 120, true}, Case{120, 121, false}, Case{256, 1, false}, Case{1, 256, false}}) {
        // A new recorder is made for each case, so the single-event check counts only that case's
        // message.
        RecordingInterface ui;
        const std::u16string user(c.user, u'U');
        const std::u16string password(c.password, u'p');
        DbConnection db = 9;
        // Every case fails: the ones that do not fit are stopped before the client is called, and
        // the fitting one is rejected by the engine.
        const bool connected = DbConnect(db, user.c_str(), m_path.c_str(), password.c_str());
        EXPECT_FALSE(connected);
        EXPECT_EQ(db, 0u);
        ASSERT_EQ(ui.Events().size(), 1u);
        if (c.fits) {
            // The block went to the engine, which refuses so long a name.
            EXPECT_EQ(U8(ui.Events()[0].caption), "Firebird: isc_attach_database");
            continue;
        }
        // A block that is too long is refused by the application itself, under its own caption,
        // with a text saying the values are too long.
        EXPECT_EQ(U8(ui.Events()[0].caption), "KALMO-System JPK");
        EXPECT_NE(U8(ui.Events()[0].text).find("za długie"), std::string::npos);
    }
}

// Folders and files named with Polish letters: the path reaches the client
// in UTF-8, while names and text in SQL keep the connection's WIN1250.
TEST_F(ConnectionTest, APathWithPolishLettersOpensAndIsQuotedIntact)
{
    // The folder and the file name both contain non-ASCII letters. The new file is a copy of the
    // fixture's empty database.
    const std::string folder = m_dir.File("Księgowość");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    const std::string file = folder + "/Łódź.fdb";
    std::filesystem::copy_file(m_dir.File("c.fdb"), file);
    const std::u16string path = Utf8ToUtf16(file);

    RecordingInterface ui;
    DbConnection db = 0;
    // On failure, the last shown message is printed to explain why.
    ASSERT_TRUE(DbConnect(db, test::kTestUser, path.c_str(), test::kTestPassword))
        << (ui.Messages().empty() ? "" : U8(ui.Messages().back()));
    ASSERT_TRUE(DbExecute(db, u"CREATE TABLE MIASTA (NAZWA VARCHAR(20))", true));
    ASSERT_TRUE(DbExecute(db, u"INSERT INTO MIASTA VALUES ('Żółć gęślą')", true));
    WideBuffer rows, columns;
    ASSERT_TRUE(DbQuery(&rows, db, u"SELECT NAZWA, CHAR_LENGTH(NAZWA) AS N FROM MIASTA", &columns, true));
    std::u16string name;
    ASSERT_TRUE(DbColumnText(u"NAZWA", columns, DbRowAt(rows, columns, 0), name));
    EXPECT_EQ(U8(name), "Żółć gęślą");
    int64_t length = 0;
    ASSERT_TRUE(DbColumnInteger(u"N", columns, DbRowAt(rows, columns, 0), length));
    EXPECT_EQ(length, 10); // one byte a letter: stored through WIN1250
    ASSERT_TRUE(DbDisconnect(db));
    EXPECT_TRUE(ui.Messages().empty());

    // The client's message about a missing file shows its path as it is.
    const std::u16string missing = Utf8ToUtf16(folder + "/Brak_Łódź.fdb");
    db = 6;
    EXPECT_FALSE(DbConnect(db, test::kTestUser, missing.c_str(), test::kTestPassword));
    EXPECT_EQ(db, 0u);
    ASSERT_EQ(ui.Events().size(), 1u);
    EXPECT_EQ(U8(ui.Events()[0].caption), "Firebird: isc_attach_database");
    // The message quotes the full missing path in UTF-8, so the match includes the surrounding
    // quotation marks.
    EXPECT_NE(U8(ui.Events()[0].text).find("\"" + folder + "/Brak_Łódź.fdb\""), std::string::npos)
        << U8(ui.Events()[0].text);
}

// Runs a hook when a message box appears (to look at the database at that
// moment).
class HookedInterface : public RecordingInterface
{
  public:
    // This hook runs once, just before the next message is recorded, while the database is in the
    // state that produced the message.
    std::function<void()> onMessage;
    void ShowMessage(WindowHandle owner, const std::u16string& caption, const std::u16string& text,
                     MessageIcon icon) override
    {
        // The hook is moved out and cleared before it runs. A message raised inside the hook, for
        // example by a failing CountRows, then records normally instead of calling the hook again.
        // The explicit nullptr matters because a moved-from std::function is not guaranteed to be
        // empty.
        if (onMessage) {
            const std::function<void()> hook = std::move(onMessage);
            onMessage = nullptr;
            hook();
        }
        RecordingInterface::ShowMessage(owner, caption, text, icon);
    }
};

TEST_F(ConnectionTest, AFailedStatementIsRolledBackBeforeItsMessageAndEarlierWorkStays)
{
    DbConnection db = test::ConnectOrFail(m_path);
    ASSERT_TRUE(DbExecute(db, u"CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY)", true));
    ASSERT_TRUE(DbExecute(db, u"INSERT INTO T VALUES (1)", true)); // committed at once
    // Row 2 is written with manual commit on, so it stays uncommitted after the mode is switched
    // back.
    DbSetManualCommit(db, true);
    ASSERT_TRUE(DbExecute(db, u"INSERT INTO T VALUES (2)", true)); // not committed
    DbSetManualCommit(db, false);

    HookedInterface ui;
    int64_t rowsAtMessage = -1;
    // The hook counts rows through the same connection, so it sees what that connection sees when
    // the message box would appear.
    ui.onMessage = [&] { rowsAtMessage = CountRows(db, u"SELECT COUNT(*) FROM T"); };
    struct Statement
    {
        const char16_t* sql;
        bool query;
        const char* function;
    };
    // The duplicate key makes the immediate execute fail. Only row 1 is still visible at message
    // time, which shows the uncommitted row 2 was rolled back before the message was shown.
    EXPECT_FALSE(DbExecute(db, u"INSERT INTO T VALUES (1)", true));
    EXPECT_EQ(rowsAtMessage, 1); // row 2 rolled back before the box, row 1 kept
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(U8(ui.Events()[0].caption), "Firebird: isc_dsql_execute_immediate");
    EXPECT_NE(U8(ui.Events()[0].text).find("PRIMARY"), std::string::npos) << U8(ui.Events()[0].text);

    // The same through a prepared statement and through a bad prepare.
    for (const Statement& s :
         {Statement{u"INSERT INTO T SELECT 1 FROM RDB$DATABASE", true, "Firebird: isc_dsql_execute"},
          Statement{u"SELECT NIEMA FROM T", true, "Firebird: isc_dsql_prepare"}}) {
        ui.Clear();
        DbSetManualCommit(db, true);
        ASSERT_TRUE(DbExecute(db, u"INSERT INTO T VALUES (3)", true));
        DbSetManualCommit(db, false);
        rowsAtMessage = -1;
        // The hook is set again because it clears itself after its first run.
        ui.onMessage = [&] { rowsAtMessage = CountRows(db, u"SELECT COUNT(*) FROM T"); };
        WideBuffer rows, columns;
        EXPECT_FALSE(DbQuery(&rows, db, s.sql, &columns, true));
        EXPECT_EQ(rowsAtMessage, 1) << U8(s.sql);
        ASSERT_EQ(ui.Messages().size(), 1u);
        EXPECT_EQ(U8(ui.Events()[0].caption), s.function);
    }
    EXPECT_TRUE(DbDisconnect(db));
}

TEST_F(ConnectionTest, ManualCommitIsRolledBackAtDisconnect)
{
    RecordingInterface ui;
    DbConnection db = test::ConnectOrFail(m_path);
    ASSERT_TRUE(DbExecute(db, u"CREATE TABLE T (ID INTEGER)", true));
    DbSetManualCommit(db, true);
    // The manual-commit flag can be read back.
    EXPECT_TRUE(DbManualCommit(db));
    ASSERT_TRUE(DbExecute(db, u"INSERT INTO T VALUES (1)", true));
    // Disconnecting with manual commit on discards the uncommitted insert, so the reopened
    // database counts 0 rows.
    ASSERT_TRUE(DbDisconnect(db));

    db = test::ConnectOrFail(m_path);
    EXPECT_EQ(CountRows(db, u"SELECT COUNT(*) FROM T"), 0);
    // Without manual commit the work is kept by the commit at disconnect too.
    ASSERT_TRUE(DbExecute(db, u"INSERT INTO T VALUES (1)", true));
    ASSERT_TRUE(DbDisconnect(db));
    db = test::ConnectOrFail(m_path);
    EXPECT_EQ(CountRows(db, u"SELECT COUNT(*) FROM T"), 1);

    // Explicit commit and rollback retaining in manual mode.
    DbSetManualCommit(db, true);
    ASSERT_TRUE(DbExecute(db, u"INSERT INTO T VALUES (2)", true));
    // Row 2 is committed; the transaction stays open, so row 3 lands in it. The rollback then
    // removes only row 3. The count of 2 is rows 1 and 2.
    EXPECT_TRUE(DbCommitRetaining(db, true, true));
    ASSERT_TRUE(DbExecute(db, u"INSERT INTO T VALUES (3)", true));
    EXPECT_TRUE(DbRollbackRetaining(db));
    DbSetManualCommit(db, false);
    EXPECT_EQ(CountRows(db, u"SELECT COUNT(*) FROM T"), 2);
    ASSERT_TRUE(DbDisconnect(db));
    EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(ConnectionTest, AUserExceptionShowsOnlyItsOwnMessage)
{
    DbConnection db = test::ConnectOrFail(m_path);
    ASSERT_TRUE(DbExecute(db, u"CREATE TABLE T (ID INTEGER)", true));
    // The trigger raises the stored exception with its own replacement text. The check at 314
    // shows the message holds only that text, with no client error codes or context lines.
    ASSERT_TRUE(DbExecute(db, u"CREATE EXCEPTION E_BRAK 'Brak towaru na magazynie'", true));
    ASSERT_TRUE(DbExecute(db,
                          u"CREATE TRIGGER T_BI FOR T BEFORE INSERT AS BEGIN "
                          u"IF (NEW.ID < 0) THEN EXCEPTION E_BRAK 'Ujemna ilość: ' || NEW.ID; END",
                          true));
    RecordingInterface ui;
    EXPECT_FALSE(DbExecute(db, u"INSERT INTO T VALUES (-5)", true));
    ASSERT_EQ(ui.Events().size(), 1u);
    EXPECT_EQ(U8(ui.Events()[0].caption), "Firebird: isc_dsql_execute_immediate");
    EXPECT_EQ(U8(ui.Events()[0].text), "Ujemna ilość: -5");

    // The kept form: stored, nothing shown, then shown by DbShowError.
    ui.Clear();
    // The client is called directly, so the failure stays in the status vector and nothing is
    // shown. Length 0 passes the SQL as a null-terminated string, and 3 is the SQL dialect.
    ISC_STATUS_ARRAY status{};
    Client().isc_dsql_execute_immediate(status, DbDatabaseHandle(db), DbTransactionHandle(db), 0,
                                        "INSERT INTO T VALUES (-7)", 3, nullptr);
    // The buffer is filled with "old" first. The comparison that follows then shows that
    // DbCheckStatus replaces the contents rather than appending.
    WideBuffer text(2);
    AppendText(u"old", text);
    // Given a buffer, DbCheckStatus stores the message text instead of showing it, and returns
    // false for the failed status.
    EXPECT_FALSE(DbCheckStatus(u"isc_dsql_execute_immediate", status, 0, &text));
    EXPECT_EQ(U8(std::u16string(text.Text())), "Ujemna ilość: -7");
    EXPECT_TRUE(ui.Messages().empty());
    // The caption is built from "Firebird: " and the function name passed here, not the one given
    // to DbCheckStatus.
    DbShowError(text, u"f");
    ASSERT_EQ(ui.Events().size(), 1u);
    EXPECT_EQ(U8(ui.Events()[0].caption), "Firebird: f");
    // An all-zero status vector counts as success: it returns true and empties the buffer.
    ISC_STATUS_ARRAY success{};
    EXPECT_TRUE(DbCheckStatus(u"x", success, 0, &text));
    EXPECT_TRUE(text.Text().empty());
    // An empty stored text shows nothing, so the event count stays at 1.
    DbShowError(text, u"g");
    EXPECT_EQ(ui.Events().size(), 1u);
    DbRollbackRetaining(db);
    EXPECT_TRUE(DbDisconnect(db));
}

TEST(ClientText, ConvertsThroughWindows1250)
{
    WideBuffer narrow, wide;
    // Code page selector 0 converts to and from Windows-1250. The result points into the given
    // buffer.
    const char* bytes = ToClientText(u"Zażółć gęślą jaźń", narrow, 0);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(bytes), "Za\xbf\xf3\xb3\xe6 g\xea\x9cl\xb9 ja\x9f\xf1");
    const char16_t* back = FromClientText(bytes, wide, 0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(U8(back), "Zażółć gęślą jaźń");
    // A null input gives a null result. An empty input gives an empty string, not null.
    EXPECT_EQ(ToClientText(nullptr, narrow, 0), nullptr);
    EXPECT_EQ(FromClientText(nullptr, wide, 0), nullptr);
    ASSERT_NE(ToClientText(u"", narrow, 0), nullptr);
    EXPECT_EQ(std::string(ToClientText(u"", narrow, 0)), "");
    // An unknown code page selector yields null instead of text.
    EXPECT_EQ(ToClientText(u"x", narrow, 12345), nullptr); // no such code page
}

TEST(CharsetTable, FindsNamesCaseInsensitively)
{
    struct Case
    {
        const char* name;
        const char* row;
        int bytes;
    };
    // Names match regardless of case and hyphens. Empty, null and unknown names all fall back to
    // the ASCII row with one byte per character.
    for (const Case& c :
         {Case{"win1250", "WIN1250", 1}, Case{"UTF-8", "UTF8", 4}, Case{"utf8", "UTF8", 4},
          Case{"Unicode_Fss", "UNICODE_FSS", 3}, Case{"", "ASCII", 1}, Case{nullptr, "ASCII", 1},
          Case{"KLINGON", "ASCII", 1}, Case{"koi8u", "KOI8U", 1}}) {
        const CharsetInfo& row = CharsetRow(CharsetIndex(c.name));
        EXPECT_STREQ(row.name, c.row) << (c.name ? c.name : "(null)");
        EXPECT_EQ(row.bytesPerCharacter, c.bytes);
    }
    // The row index is fixed, so any reordering of the table shows up here.
    EXPECT_EQ(CharsetIndex("KOI8U"), 50);
}

} // namespace
} // namespace kmjpk
