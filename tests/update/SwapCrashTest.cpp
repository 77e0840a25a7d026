// The swap of the online update killed (SIGKILL) after each of its steps,
// every new file written, every old one set aside, every rename, the final
// sync: the program's name always holds a program that runs, the old one
// or the new one, and the next start leaves nothing of the swap behind.

#include "UpdateTestSupport.h"
#include "update/OnlineUpdate.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QProcess>
#include <QString>

#include <set>

namespace kmjpk {
namespace {

const std::string kOld = "#!/bin/sh\necho old\n";

// Runs the child; true when it was killed by SIGKILL, with its exit code otherwise.
bool RunChild(const std::string& folder, int step, int& exitCode)
{
    QProcess child;
    child.setStandardOutputFile(QProcess::nullDevice());
    child.setStandardErrorFile(QProcess::nullDevice());
    child.start(QStringLiteral(KMJPK_SWAP_CHILD), {QString::fromStdString(folder), QString::number(step)});
    if (!child.waitForFinished(60000))
        return false;
    exitCode = child.exitCode();
    return child.exitStatus() == QProcess::CrashExit;
}

// What the program under its name prints when started; "" when it does not run.
std::string RunProgram(const std::string& folder)
{
    QProcess program;
    program.setWorkingDirectory(QString::fromStdString(folder));
    program.start(QString::fromStdString(folder + "/kmjpk"), {});
    if (!program.waitForFinished(60000) || program.exitStatus() != QProcess::NormalExit ||
        program.exitCode() != 0)
        return "";
    return program.readAllStandardOutput().toStdString();
}

TEST(SwapCrash, AKillAfterAnyStepLeavesARunnableProgram)
{
    std::set<std::string> seen;
    for (int step = 1;; ++step) {
        ASSERT_LT(step, 30) << "the swap never ran to its end";
        SCOPED_TRACE("killed after step " + std::to_string(step));
        test::CurrentFolder folder;
        test::WriteFileBytes("kmjpk", kOld);
        ASSERT_EQ(::chmod("kmjpk", 0755), 0);
        test::WriteFileBytes("libtabulo.so", "old engine");
        int exitCode = -1;
        if (!RunChild(folder.Path(), step, exitCode)) {
            // Past the last step: the swap is complete.
            EXPECT_EQ(exitCode, 0);
            EXPECT_EQ(RunProgram(folder.Path()), "new\n");
            EXPECT_GE(step, 9);
            break;
        }
        const std::string output = RunProgram(folder.Path());
        EXPECT_TRUE(output == "old\n" || output == "new\n") << "kmjpk printed \"" << output << "\"";
        seen.insert(output);
        struct stat st
        {
        };
        ASSERT_EQ(::stat("kmjpk", &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0755u);
        const std::string engine = test::ReadFileBytes(folder.Path() + "/libtabulo.so");
        EXPECT_TRUE(engine == "old engine" || engine == "new engine") << engine;

        // The next start.
        RemoveOldVersions();
        for (const auto& [name, content] : folder.Files()) {
            EXPECT_NE(name.rfind("newver_", 0), 0u) << name;
            EXPECT_NE(name.rfind("oldver_", 0), 0u) << name;
        }
        EXPECT_EQ(RunProgram(folder.Path()), output);
    }
    // The kills fell before and after the program was renamed in.
    EXPECT_EQ(seen, (std::set<std::string>{"old\n", "new\n"}));
}

} // namespace
} // namespace kmjpk
