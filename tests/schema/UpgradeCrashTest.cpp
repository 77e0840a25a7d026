// Crash safety of the upgrade: a child process runs it and is killed
// (SIGKILL) after k committed statements, for every k of every script. A
// second run must then finish at the current version with the metadata of an uninterrupted
// run, without any statement taking effect twice (a DDL statement run twice
// would fail and be reported).

#include "schema/SchemaTestSupport.h"
#include "schema/SchemaVersion.h"
#include "session/AppGlobals.h"
#include "support/RecordingInterface.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>

#include <filesystem>

namespace kmjpk {
namespace {

using test::RecordingInterface;
using test::U8;

struct Script
{
    int version;
    int statements;
};
constexpr Script kScripts[] = {{11, 3}, {12, 2}, {13, 5}, {14, 5}, {15, 3}};

// Runs the child; true when it was killed by SIGKILL, with its exit code otherwise.
bool RunChild(const std::string& database, int version, int count, int& exitCode)
{
    QProcess child;
    child.setStandardOutputFile(QProcess::nullDevice());
    child.setStandardErrorFile(QProcess::nullDevice());
    child.start(QStringLiteral(KMJPK_UPGRADE_CHILD),
                {QString::fromStdString(database), QString::number(version), QString::number(count)});
    if (!child.waitForFinished(120000))
        return false;
    exitCode = child.exitCode();
    return child.exitStatus() == QProcess::CrashExit;
}

TEST(UpgradeCrash, EveryInterruptionResumesToTheSameSchema)
{
    ASSERT_TRUE(test::LoadClient());
    test::TempDir dir;
    const std::string start = dir.File("start.fdb");
    ASSERT_EQ(test::MakeCompanyDb(start, 10), "");

    // The uninterrupted run, in a child too.
    const std::string whole = dir.File("whole.fdb");
    std::filesystem::copy_file(start, whole);
    int exitCode = -1;
    ASSERT_FALSE(RunChild(whole, 11, 0, exitCode));
    ASSERT_EQ(exitCode, 0);
    const std::vector<std::string> expected = test::OwnMetadata(whole);
    ASSERT_EQ(test::StoredVersion(whole), "1.5|<null>");

    for (const Script& script : kScripts) {
        for (int k = 1; k <= script.statements; ++k) {
            SCOPED_TRACE("killed in UPDATE_VER_" + std::to_string(script.version) + " after " +
                         std::to_string(k));
            const std::string db =
                dir.File("k" + std::to_string(script.version) + "_" + std::to_string(k) + ".fdb");
            std::filesystem::copy_file(start, db);
            ASSERT_TRUE(RunChild(db, script.version, k, exitCode)) << "not killed, exit " << exitCode;
            // What survived: the old version with the count, or the new one
            // without a marker once the version statement is in.
            const int reached = k == script.statements ? script.version : script.version - 1;
            const std::string marker = k == script.statements ? "<null>" : std::to_string(k);
            EXPECT_EQ(test::StoredVersion(db),
                      std::to_string(reached / 10) + "." + std::to_string(reached % 10) + "|" + marker);

            RecordingInterface ui;
            ui.AnswerYes(2);
            test::RecordingScriptHost host;
            ASSERT_TRUE(test::OpenCompany(db));
            EXPECT_TRUE(CheckSchemaVersion(nullptr));
            test::CloseCompany();
            std::vector<std::u16string> expectedMessages;
            if (reached < 15)
                expectedMessages.push_back(u"Zmiana wersji bazy danych zakończona sukcesem ...");
            EXPECT_EQ(ui.Messages(), expectedMessages);
            EXPECT_EQ(test::OwnMetadata(db), expected);
            EXPECT_EQ(test::StoredVersion(db), "1.5|<null>");
            std::filesystem::remove(db);
        }
    }
}

} // namespace
} // namespace kmjpk
