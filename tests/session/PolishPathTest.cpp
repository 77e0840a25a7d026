// An installation in a folder named with Polish letters whose company list
// points at a company file named with them too: the login the window program
// uses and the batch tool (a process that never sets a locale, run without
// LANG) both open it, and a missing file is reported with its path intact.
#include "db/ClientLibrary.h"
#include "platform/CodePage.h"
#include "session/AppGlobals.h"
#include "session/Login.h"
#include "support/RecordingInterface.h"
#include "support/TempDir.h"
#include "warehouse/WarehouseBuilder.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <gtest/gtest.h>

namespace kmjpk {
namespace {

namespace wh = warehouse;
using test::RecordingInterface;
using test::U8;

class PolishPathTest : public ::testing::Test
{
  protected:
    // One installation for the suite: the cases only read it.
    static void SetUpTestSuite()
    {
        s_dir = new test::TempDir();
        const std::string dane = Data("");
        std::filesystem::create_directories(dane);
        ASSERT_EQ(wh::CreateFirmyDb(dane + "firmy.fdb", {{"Łódź", "C:\\KALMO\\dane\\Łódź.fdb", "", "T", {}},
                                                         {"Żaba", "Żaba.fdb", "", "N", {}}}),
                  "");
        wh::CompanyDbOptions options;
        options.ownTablesVersion = wh::kOwnTablesCurrent;
        ASSERT_EQ(wh::CreateCompanyDb(dane + "Łódź.fdb", options), "");
        ASSERT_EQ(wh::WarehouseScript().Add(wh::Operator{1, "jan", "tajne"}).Run(dane + "Łódź.fdb"), "");
        ASSERT_TRUE(test::WriteFileBytes(s_dir->File("registry.ini"),
                                         "[Software\\KALMO-Soft\\KALMO-System MG]\nServerName=\nServerPath=" +
                                             Installation() + "\nProgramPath=" + Installation() + "\n"));
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }

    void SetUp() override
    {
        Globals() = AppGlobals{};
        Globals().databaseLocation = Utf8ToUtf16(Data("").substr(0, Data("").size() - 1));
    }
    void TearDown() override
    {
        CloseCompanyDatabase();
        Globals() = AppGlobals{};
    }

    static std::string Installation() { return s_dir->File("Księgowość"); }
    static std::string Data(const std::string& name) { return Installation() + "/dane/" + name; }

    struct CliRun
    {
        int exitCode = -1;
        std::string out;
        std::string err;
    };
    // The batch tool with no locale in its environment at all.
    static CliRun RunCli(const QStringList& args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"LANG", "LC_ALL", "LC_CTYPE", "LANGUAGE", "KMJPK_REGISTRY"})
            env.remove(QString::fromLatin1(name));
        env.insert("KMJPK_PASSWORD", "tajne");
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(QString::fromStdString(s_dir->Path()));
        p.setStandardInputFile(QProcess::nullDevice());
        QStringList all{"--registry", QString::fromStdString(s_dir->File("registry.ini"))};
        all += args;
        p.start(QString::fromStdString(test::BinaryDir() + "/src/cli/kmjpk-cli"), all);
        CliRun r;
        if (!p.waitForFinished(120000)) {
            r.err = "kmjpk-cli did not run: " + p.errorString().toStdString();
            return r;
        }
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        r.out = p.readAllStandardOutput().toStdString();
        r.err = p.readAllStandardError().toStdString();
        return r;
    }

    static test::TempDir* s_dir;
};

test::TempDir* PolishPathTest::s_dir = nullptr;

TEST_F(PolishPathTest, TheWindowsLoginOpensTheCompany)
{
    ASSERT_TRUE(LoadClientLibrary(u""));
    RecordingInterface ui;
    ASSERT_TRUE(ReadCompanies());
    ASSERT_EQ(Globals().companies.size(), 2u);
    EXPECT_EQ(U8(Globals().selectedCompanyName), "Łódź");
    EXPECT_EQ(U8(CompanyDatabasePath(0)), Data("Łódź.fdb"));
    ASSERT_TRUE(Login(0, u"jan", nullptr, u"tajne"));
    EXPECT_NE(Globals().companyDb, 0);
    EXPECT_EQ(U8(Globals().companyDbPath), Data("Łódź.fdb"));
    EXPECT_TRUE(ui.Messages().empty()) << U8(ui.Messages().front());

    // A missing company file: both messages quote its path as it is.
    EXPECT_FALSE(Login(1, u"jan", nullptr, u"tajne"));
    ASSERT_EQ(ui.Events().size(), 2u);
    EXPECT_EQ(U8(ui.Events()[0].caption), "Firebird: isc_attach_database");
    EXPECT_NE(U8(ui.Events()[0].text).find('"' + Data("Żaba.fdb") + '"'), std::string::npos)
        << U8(ui.Events()[0].text);
    EXPECT_EQ(U8(ui.Events()[1].text),
              "Nie można połączyć się z bazą danych firmy:\n" + Data("Żaba.fdb") + " ...");
}

TEST_F(PolishPathTest, TheBatchToolOpensTheCompany)
{
    CliRun r = RunCli({"companies"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Łódź\tC:\\KALMO\\dane\\Łódź.fdb\tdomyślna\nŻaba\tŻaba.fdb\n");

    // Logging in opens the company file; its own tables are current already.
    r = RunCli({"upgrade", "--company", "Łódź", "--user", "jan"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+\\n$").match(QString::fromStdString(r.out)).hasMatch())
        << r.out;

    r = RunCli({"upgrade", "--company", "Żaba", "--user", "jan"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find('"' + Data("Żaba.fdb") + '"'), std::string::npos) << r.err;
    // The login's own message, on one line as the tool prints it.
    EXPECT_NE(r.err.find(Data("Żaba.fdb") + " ..."), std::string::npos) << r.err;
}

} // namespace
} // namespace kmjpk
