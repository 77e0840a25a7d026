// One script on a real embedded database: what runs, what is skipped on
// resume, how far a failing script got, and what the person is told.

#include "schema/ScriptRunner.h"
#include "db/ConnectionTable.h"
#include "db/DbStatement.h"
#include "schema/SchemaTestSupport.h"
#include "session/AppGlobals.h"
#include "support/RecordingInterface.h"
#include "support/TempDir.h"
#include "warehouse/WarehouseBuilder.h"

#include <gtest/gtest.h>

namespace kmjpk {
namespace {

using test::RecordingInterface;
using test::U8;

// `resumeCount` is the number of statements already counted before the run, and `result` is
// RunScript's return. `marker` is the part after "1.0|" in the stored version. `lastCountLine` is
// the last text sent to the count line, or empty when none was sent.
struct RunCase
{
    const char* name;
    const char16_t* script; // nullptr: no script
    int resumeCount;
    int result;
    std::vector<std::string> present; // tables that exist afterwards
    std::vector<std::string> absent;
    const char* marker;                   // "Exclusive" afterwards
    std::vector<std::u16string> captions; // of the messages shown
    std::u16string lastCountLine;
};

// Traces: in the DML row the failed insert still counts, so the create brings the count to 2. On
// resume, a count of 2 skips T1 and T2 (commit and set term are not counted), so only T3 is made
// and the count reaches 3. In the DDL row the second create T1 fails, T3 never runs and the marker
// reads "1". In the unclosed row T1 is made before the reader reports the comment, and T2 is not.
const RunCase kRuns[] = {
    {"NullScriptFails", nullptr, 0, 0, {}, {}, "<null>", {}, u""},
    {"EmptyScriptSucceeds", u"", 0, 1, {}, {}, "<null>", {}, u""},
    {"FailingDmlIsSilentAndTheScriptGoesOn",
     u"insert into NO_SUCH_TABLE values(1);\r\ncreate table T1 (x int);\r\n",
     0,
     1,
     {"T1"},
     {},
     "<null>",
     {},
     u"Liczba wykonanych poleceń SQL:  2"},
    {"ResumeSkipsTheCountedStatements",
     u"create table T1 (x int);\r\ncommit;\r\nset term ^;\r\ncreate table T2 (x int)^\r\nset term "
     u";^\r\ncreate table T3 (x int);",
     2,
     1,
     {"T3"},
     {"T1", "T2"},
     "<null>",
     {},
     u"Liczba wykonanych poleceń SQL:  3"},
    {"FailingDdlStopsAfterTheCommittedOnes",
     u"create table T1 (x int);\r\ncreate table T1 (y int);\r\ncreate table T3 (x int);",
     0,
     0,
     {"T1"},
     {"T3"},
     "1",
     {u"Firebird: isc_dsql_execute_immediate"},
     u"Liczba wykonanych poleceń SQL:  1"},
    {"UnclosedCommentFails",
     u"create table T1 (x int);\r\n/* not closed ;\r\ncreate table T2 (x int);",
     0,
     0,
     {"T1"},
     {"T2"},
     "1",
     {u"KALMO-System JPK"},
     u"Liczba wykonanych poleceń SQL:  1"},
};

class ScriptRunnerTest : public ::testing::TestWithParam<RunCase>
{
  protected:
    // Each case gets a fresh company database at version 10 in its own temporary directory, opened
    // as the global company connection. MakeCompanyDb returns an empty string on success.
    void SetUp() override
    {
        ASSERT_TRUE(test::LoadClient());
        m_path = m_dir.File("firma.fdb");
        ASSERT_EQ(test::MakeCompanyDb(m_path, 10), "");
        ASSERT_TRUE(test::OpenCompany(m_path));
    }
    // Also runs after the test body has already closed the company, and covers an ASSERT that left
    // it open.
    void TearDown() override { test::CloseCompany(); }

    test::TempDir m_dir;
    std::string m_path;
};

TEST_P(ScriptRunnerTest, RunsWhatTheTextRulesYield)
{
    const RunCase& c = GetParam();
    RecordingInterface ui;
    test::RecordingScriptHost host;
    // Only the start version and the resume count are set; toVersion keeps its default, since
    // RunScript runs a single script.
    ScriptRun run;
    run.window = &host;
    run.connection = static_cast<DbConnection>(Globals().companyDb);
    run.fromVersion = 10;
    run.resumeCount = c.resumeCount;
    EXPECT_EQ(RunScript(run, c.script), c.result);
    // Whatever the outcome, the connection has to be back out of manual commit mode.
    EXPECT_FALSE(DbManualCommit(run.connection));
    std::vector<std::u16string> captions;
    // Every message shown must be a warning; the unclosed-comment message must also be owned by
    // the script window.
    for (const auto& e : ui.Events()) {
        captions.push_back(e.caption);
        EXPECT_EQ(e.icon, MessageIcon::Warning);
        if (e.caption == u"KALMO-System JPK") {
            EXPECT_EQ(e.text, u"Brak końca komentarza ...");
            EXPECT_EQ(e.owner, static_cast<WindowHandle>(&host));
        }
    }
    EXPECT_EQ(captions, c.captions);
    // LinesOf gathers each text the host received for the count line; only the last one is
    // compared.
    const auto counts = host.LinesOf(kScriptCountLine);
    EXPECT_EQ(counts.empty() ? u"" : counts.back(), c.lastCountLine);
    // The company is closed before QueryLines opens the file itself. QueryLines returns an empty
    // string when the query succeeds, so a present table gives "" and an absent one gives error
    // text.
    test::CloseCompany();
    for (const std::string& table : c.present) {
        std::vector<std::string> lines;
        EXPECT_EQ(warehouse::QueryLines(m_path, "select count(*) from " + table, lines), "") << table;
    }
    for (const std::string& table : c.absent) {
        std::vector<std::string> lines;
        EXPECT_NE(warehouse::QueryLines(m_path, "select count(*) from " + table, lines), "") << table;
    }
    EXPECT_EQ(test::StoredVersion(m_path), std::string("1.0|") + c.marker);
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptRunnerTest, ::testing::ValuesIn(kRuns),
                         [](const ::testing::TestParamInfo<RunCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace kmjpk

namespace kmjpk {
namespace {

// The loop over the scripts: how far it gets and what it says when a script
// is missing or the database cannot be reopened between two scripts.
struct ScriptsCase
{
    // Name of the case, used as the test-name suffix.
    const char* name;
    // First script version passed to RunScripts as fromVersion.
    int from;
    // Last script version passed as toVersion.
    int to;
    // When true, the saved company path is pointed at a missing file before the run.
    bool reopenFails;
    // Expected run.reachedVersion after RunScripts.
    int reached;
    // Expected texts of the messages with the application caption, in order.
    std::vector<std::u16string> messages;
    // Expected StoredVersion of the file afterwards.
    const char* stored;
};

const ScriptsCase kLoops[] = {
    {"AllScriptsRun", 11, 15, false, 16, {}, "1.5|<null>"},
    {"MissingScriptStopsAtThePreviousOne",
     14,
     16,
     false,
     15,
     {u"Nie można odczytać zasobu: UPDATE_VER_16 ..."},
     "1.5|<null>"},
    {"ReopeningFailsAfterTheFirstScript",
     11,
     14,
     true,
     12,
     {u"Nie można ponownie otworzyć bazy danych ..."},
     "1.2|<null>"},
    {"NothingToRun", 15, 15, false, 16, {}, "1.1|<null>"},
};

class ScriptsLoopTest : public ::testing::TestWithParam<ScriptsCase>
{
};

TEST_P(ScriptsLoopTest, ReachesTheVersion)
{
    const ScriptsCase& c = GetParam();
    ASSERT_TRUE(test::LoadClient());
    test::TempDir dir;
    const std::string path = dir.File("firma.fdb");
    // The NothingToRun row starts from 15 against a database made at 11.
    ASSERT_EQ(test::MakeCompanyDb(path, c.from == 15 ? 11 : c.from), "");
    ASSERT_TRUE(test::OpenCompany(path));
    // The open connection still serves the first script; only the reopen between scripts uses this
    // path, and it fails.
    if (c.reopenFails)
        Globals().companyDbPath = u"/nie/ma/takiej/bazy.fdb";
    RecordingInterface ui;
    test::RecordingScriptHost host;
    ScriptRun run;
    run.window = &host;
    run.connection = static_cast<DbConnection>(Globals().companyDb);
    run.fromVersion = c.from;
    run.toVersion = c.to;
    RunScripts(run);
    EXPECT_EQ(run.reachedVersion, c.reached);
    std::vector<std::u16string> texts;
    for (const auto& e : ui.Events()) {
        if (e.caption != u"KALMO-System JPK")
            continue; // the database layer's own report of the failed attach
        texts.push_back(e.text);
        EXPECT_EQ(e.owner, static_cast<WindowHandle>(&host));
        EXPECT_EQ(e.icon, MessageIcon::Warning);
    }
    EXPECT_EQ(texts, c.messages);
    // RunScripts may hand back a different connection after reopening, so the global is set from
    // run.connection before CloseCompany uses it.
    Globals().companyDb = static_cast<int>(run.connection);
    test::CloseCompany();
    EXPECT_EQ(test::StoredVersion(path), c.stored);
}

INSTANTIATE_TEST_SUITE_P(Loops, ScriptsLoopTest, ::testing::ValuesIn(kLoops),
                         [](const ::testing::TestParamInfo<ScriptsCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace kmjpk
