// The commit after a DDL statement on a client whose commit fails on demand
// (the stand-in client of the database tests, forwarding to the real one):
// five silent rounds a second apart, then one that reports and rolls back,
// then the statement error dialog.

#include "db/ClientLibrary.h"
#include "platform/CodePage.h"
#include "schema/SchemaTestSupport.h"
#include "schema/ScriptRunner.h"
#include "session/AppGlobals.h"
#include "support/RecordingInterface.h"
#include "support/TempDir.h"
#include "warehouse/WarehouseBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kmjpk {
namespace {

using test::RecordingInterface;

constexpr char16_t kScript[] = u"create table T1 (x int);\r\ncreate table T2 (x int);\r\n";

struct CommitCase
{
    const char* name;
    int failingCommits; // of the first statement before one succeeds
    int result;
    std::vector<std::u16string> captions;
    std::vector<std::u16string> statementErrors;
    bool t1Exists;
};

const CommitCase kCases[] = {
    {"FourFailuresThenSuccessAreSilent", 4, 1, {}, {}, true},
    {"SixFailuresReportAndShowTheStatement",
     99,
     0,
     {u"Firebird: isc_commit_retaining"},
     {u"create table T1 (x int)"},
     false},
};

class CommitRetryTest : public ::testing::TestWithParam<CommitCase>
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(ClientLibraryLoaded() || LoadClientLibrary(Utf8ToUtf16(KMJPK_FAKE_CLIENT)));
        ASSERT_NE(ClientLibraryPath().find(u"fakeclient"), std::u16string::npos);
        m_path = m_dir.File("firma.fdb");
        ASSERT_EQ(test::MakeCompanyDb(m_path, 10), "");
        ASSERT_TRUE(test::OpenCompany(m_path));
    }
    void TearDown() override
    {
        unsetenv("KMJPK_FAKE_FAIL");
        test::CloseCompany();
    }

    test::TempDir m_dir;
    std::string m_path;
};

TEST_P(CommitRetryTest, RetriesThenReports)
{
    const CommitCase& c = GetParam();
    RecordingInterface ui;
    test::RecordingScriptHost host;
    // Commits fail from the first statement on; each retry round pumps first.
    int pumps = -1;
    host.onLine = [&](int id, const std::u16string& text) {
        if (id == kScriptCountLine && text == u"Liczba wykonanych poleceń SQL:  0") {
            setenv("KMJPK_FAKE_FAIL", "commit_retaining", 1);
            pumps = 0;
        }
    };
    host.onPump = [&] {
        // Pump 1 is the statement's own; pump n + 1 precedes commit round n.
        if (pumps >= 0 && ++pumps == c.failingCommits + 2)
            unsetenv("KMJPK_FAKE_FAIL");
    };
    ScriptRun run;
    run.window = &host;
    run.connection = static_cast<DbConnection>(Globals().companyDb);
    run.fromVersion = 10;
    EXPECT_EQ(RunScript(run, kScript), c.result);
    unsetenv("KMJPK_FAKE_FAIL");
    std::vector<std::u16string> captions;
    for (const auto& e : ui.Events())
        captions.push_back(e.caption);
    EXPECT_EQ(captions, c.captions);
    EXPECT_EQ(host.statementErrors(), c.statementErrors);
    test::CloseCompany();
    std::vector<std::string> lines;
    EXPECT_EQ(warehouse::QueryLines(m_path, "select count(*) from T1", lines).empty(), c.t1Exists);
    EXPECT_EQ(warehouse::QueryLines(m_path, "select count(*) from T2", lines).empty(), c.result == 1);
    EXPECT_EQ(test::StoredVersion(m_path), "1.0|<null>");
}

INSTANTIATE_TEST_SUITE_P(Commits, CommitRetryTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CommitCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace kmjpk
