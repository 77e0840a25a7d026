// kmjpk-cli stopped from outside and writing onto a full disk: a signal in the
// middle of a large month, and a report PDF onto a file system with no room.
// Whatever happens, the earlier file of that name stays as it was and no
// temporary file is left beside it.
#include "support/TempDir.h"
#include "support/XmllintCheck.h"
#include "warehouse/WarehouseBuilder.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <termios.h>
#include <unistd.h>

namespace kmjpk {
namespace {

namespace fs = std::filesystem;
namespace wh = warehouse;
using test::TempDir;

// Documents on each side of the large month: enough that the document is
// still being written well after its temporary file appears.
constexpr int kLargeMonth = 20000;

// The large month is built once and shared by the cases, also when CTest runs
// them at the same time (a lock file orders the builders).
std::string LargeMonthDatabase()
{
    const std::string path = test::BinaryDir() + "/tests/cli/large_month_2021_03.fdb";
    const int lock = ::open((path + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0)
        return {};
    const std::string error = wh::CreateBenchCompanyDb(path, kLargeMonth, 2021, 3);
    ::flock(lock, LOCK_UN);
    ::close(lock);
    EXPECT_EQ(error, "");
    return error.empty() ? path : std::string();
}

std::vector<std::string> FilesIn(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool HasTemporaryFile(const std::string& dir)
{
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".part")
            return true;
    return false;
}

// An installation in a folder of its own: the registry file, firmy.fdb and
// the company database `database` (copied), with the operator jan.
class Installation
{
  public:
    explicit Installation(const std::string& database)
    {
        const std::string dane = m_dir.File("dane");
        fs::create_directories(dane);
        fs::create_directories(m_dir.File("out"));
        EXPECT_EQ(wh::CreateFirmyDb(dane + "/firmy.fdb", {{"Duża", "duza.fdb", "", "T", {}}}), "");
        fs::copy_file(database, dane + "/duza.fdb");
        wh::WarehouseScript s;
        s.Add(wh::Operator{900001, "jan", "tajne"});
        EXPECT_EQ(s.Run(dane + "/duza.fdb"), "");
        EXPECT_TRUE(test::WriteFileBytes(m_dir.File("registry.ini"),
                                         "[Software\\KALMO-Soft\\KALMO-System MG]\nServerName=\nServerPath=" +
                                             m_dir.Path() + "\nProgramPath=" + m_dir.Path() + "\n"));
    }

    std::string File(const std::string& name) const { return m_dir.File(name); }

    // Starts the tool in the installation folder with the password in its
    // environment.
    void Start(QProcess& p, const QStringList& args, const QProcessEnvironment& extra = {},
               const std::string& folder = {}, bool password = true) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(extra);
        if (password)
            env.insert("KMJPK_PASSWORD", "tajne");
        else
            env.remove("KMJPK_PASSWORD");
        env.remove("KMJPK_REGISTRY");
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(QString::fromStdString(folder.empty() ? m_dir.Path() : folder));
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(QString::fromStdString(test::BinaryDir() + "/src/cli/kmjpk-cli"),
                QStringList{"--registry", QString::fromStdString(m_dir.File("registry.ini"))} + args);
    }

  private:
    TempDir m_dir;
};

// A company without documents (its reports are still a page).
std::string EmptyCompanyDatabase(const TempDir& dir)
{
    const std::string path = dir.File("company.fdb");
    wh::CompanyDbOptions options;
    options.ownTablesVersion = wh::kOwnTablesCurrent;
    options.jpkDane = wh::JpkDane{};
    const std::string error = wh::CreateCompanyDb(path, options);
    EXPECT_EQ(error, "");
    return error.empty() ? path : std::string();
}

struct SignalCase
{
    const char* name;
    int signal;
    int exitCode;
};

class CliSignal : public ::testing::TestWithParam<SignalCase>
{
};

TEST_P(CliSignal, StopsRemovesItsTemporaryFileAndKeepsTheOldFile)
{
    const SignalCase& c = GetParam();
    const std::string database = LargeMonthDatabase();
    ASSERT_FALSE(database.empty());
    Installation installation(database);
    const std::string out = installation.File("out");
    const std::string target = out + "/JPK_V7M_Duża_03_2021.xml";
    const std::string old = "the file filed last week\n";
    ASSERT_TRUE(test::WriteFileBytes(target, old));

    QProcess p;
    installation.Start(p,
                       {"generate", "v7m", "--company", "Duża", "--user", "jan", "--year", "2021", "--month",
                        "3", "--out", QString::fromStdString(out), "--carry-over", "100", "--yes"});
    ASSERT_TRUE(p.waitForStarted(60000));
    // The signal comes while the document is being written: once its
    // temporary file is there.
    while (!HasTemporaryFile(out) && p.state() != QProcess::NotRunning)
        p.waitForFinished(5);
    ASSERT_NE(p.state(), QProcess::NotRunning)
        << "the run ended before its temporary file was seen: " << p.readAllStandardError().toStdString();
    ASSERT_EQ(::kill(static_cast<pid_t>(p.processId()), c.signal), 0);
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), c.exitCode) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
    EXPECT_EQ(FilesIn(out), std::vector<std::string>{"JPK_V7M_Duża_03_2021.xml"});
    EXPECT_EQ(test::ReadFileBytes(target), old);
}

INSTANTIATE_TEST_SUITE_P(Signals, CliSignal,
                         ::testing::Values(SignalCase{"Sigint", SIGINT, 130},
                                           SignalCase{"Sigterm", SIGTERM, 143},
                                           SignalCase{"Sighup", SIGHUP, 129}),
                         [](const auto& info) { return std::string(info.param.name); });

// A small file system of its own, mounted for one test (root only).
class SmallFileSystem
{
  public:
    // `options`: the tmpfs mount options ("size=512k", "nr_inodes=1" ...).
    SmallFileSystem(const std::string& path, const char* options) : m_path(path)
    {
        fs::create_directories(path);
        m_mounted = ::mount("tmpfs", path.c_str(), "tmpfs", 0, options) == 0;
    }
    ~SmallFileSystem()
    {
        if (m_mounted)
            ::umount(m_path.c_str());
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    bool Mounted() const { return m_mounted; }

    // Fills all but `leave` bytes with a file of its own.
    bool FillLeaving(uint64_t leave) const
    {
        struct statvfs s
        {
        };
        if (::statvfs(m_path.c_str(), &s) != 0)
            return false;
        const uint64_t free = static_cast<uint64_t>(s.f_bavail) * s.f_frsize;
        if (free <= leave)
            return true;
        return test::WriteFileBytes(m_path + "/filler", std::string(free - leave, 'x'));
    }

  private:
    std::string m_path;
    bool m_mounted = false;
};

// Two ways to a full disk: a small file system of its own filled up (where
// the test may mount one), and a stand-in preloaded into the tool that fails
// the writes of the temporary file after its first 4 KB.
enum class FullDisk { SmallTmpfs, FailingWrites };

class CliReportPdf : public ::testing::TestWithParam<FullDisk>
{
};

TEST_P(CliReportPdf, FullDiskKeepsTheOldPdfAndSaysSo)
{
    TempDir build;
    const std::string company = EmptyCompanyDatabase(build);
    ASSERT_FALSE(company.empty());
    Installation installation(company);
    const std::string folder = installation.File("full");
    std::unique_ptr<SmallFileSystem> disk;
    QProcessEnvironment extra;
    if (GetParam() == FullDisk::SmallTmpfs) {
        disk = std::make_unique<SmallFileSystem>(folder, "size=512k");
        if (!disk->Mounted())
            GTEST_SKIP() << "no tmpfs can be mounted here (needs root); the preloaded stand-in covers it";
    } else {
        fs::create_directories(folder);
        extra.insert("LD_PRELOAD", KMJPK_FULLDISK_SHIM);
    }
    const std::string pdf = folder + "/raport.pdf";
    const std::string old = "%PDF-1.4 the report printed last month\n";
    ASSERT_TRUE(test::WriteFileBytes(pdf, old));
    if (disk) {
        ASSERT_TRUE(disk->FillLeaving(4096));
    }

    QProcess p;
    installation.Start(p,
                       {"report", "1", "--company", "Duża", "--user", "jan", "--year", "2021", "--month", "3",
                        "--pdf", QString::fromStdString(pdf)},
                       extra);
    ASSERT_TRUE(p.waitForFinished(120000));
    const std::string err = p.readAllStandardError().toStdString();
    EXPECT_EQ(p.exitCode(), 1) << err;
    EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
    EXPECT_NE(err.find("Błąd zapisu pliku: " + pdf), std::string::npos) << err;
    EXPECT_EQ(test::ReadFileBytes(pdf), old);
    std::vector<std::string> expected{"raport.pdf"};
    if (disk)
        expected.insert(expected.begin(), "filler");
    EXPECT_EQ(FilesIn(folder), expected);
}

INSTANTIATE_TEST_SUITE_P(Disks, CliReportPdf,
                         ::testing::Values(FullDisk::SmallTmpfs, FullDisk::FailingWrites),
                         [](const auto& info) {
                             return std::string(info.param == FullDisk::SmallTmpfs ? "SmallTmpfs"
                                                                                   : "FailingWrites");
                         });

// The report cannot even create its temporary files: beside the PDF (no room
// for another file there), or its template in the current folder. Each says
// which file or folder.
TEST(CliReportTemporaryFiles, NoRoomIsNamed)
{
    TempDir build;
    const std::string company = EmptyCompanyDatabase(build);
    ASSERT_FALSE(company.empty());
    Installation installation(company);
    const QStringList report{"report", "1",    "--company", "Duża", "--user", "jan",
                             "--year", "2021", "--month",   "3",    "--pdf"};

    // Beside the PDF: room for the earlier PDF and nothing more.
    {
        SmallFileSystem disk(installation.File("pdf"), "size=512k,nr_inodes=2");
        if (!disk.Mounted())
            GTEST_SKIP() << "no tmpfs can be mounted here (needs root)";
        const std::string pdf = installation.File("pdf/raport.pdf");
        ASSERT_TRUE(test::WriteFileBytes(pdf, "%PDF-1.4 last month\n"));
        QProcess p;
        installation.Start(p, QStringList(report) << QString::fromStdString(pdf));
        ASSERT_TRUE(p.waitForFinished(120000));
        const std::string err = p.readAllStandardError().toStdString();
        EXPECT_EQ(p.exitCode(), 1) << err;
        EXPECT_EQ(err.rfind("Błąd otwarcia pliku: " + pdf + ".", 0), 0u) << err;
        EXPECT_NE(err.find(".part No space left on device\n"), std::string::npos) << err;
        EXPECT_EQ(test::ReadFileBytes(pdf), "%PDF-1.4 last month\n");
    }
    // The current folder: no room for the report's template.
    {
        const std::string folder = installation.File("cwd");
        SmallFileSystem disk(folder, "size=512k,nr_inodes=1");
        ASSERT_TRUE(disk.Mounted());
        const std::string pdf = installation.File("out/raport.pdf");
        QProcess p;
        installation.Start(p, QStringList(report) << QString::fromStdString(pdf), {}, folder);
        ASSERT_TRUE(p.waitForFinished(120000));
        const std::string err = p.readAllStandardError().toStdString();
        EXPECT_EQ(p.exitCode(), 1) << err;
        EXPECT_EQ(err,
                  "Nie można utworzyć pliku tymczasowego raportu: tmp_rap1.sfm ...\nPliki tymczasowe raportu "
                  "powstają w katalogu bieżącym: " +
                      folder + "\n");
        EXPECT_TRUE(FilesIn(installation.File("out")).empty());
    }
}

// Stopped at the password prompt, the tool gives the terminal its echo back:
// the operator's shell must not stay silent.
TEST(CliSignalAtPrompt, TerminalEchoComesBack)
{
    TempDir build;
    const std::string company = EmptyCompanyDatabase(build);
    ASSERT_FALSE(company.empty());
    Installation installation(company);
    int master = -1, terminal = -1;
    ASSERT_EQ(::openpty(&master, &terminal, nullptr, nullptr, nullptr), 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(terminal, &before), 0);
    ASSERT_TRUE(before.c_lflag & ECHO);

    QProcess p;
    // The pseudo-terminal is the tool's controlling terminal, its /dev/tty.
    p.setChildProcessModifier([terminal] {
        ::setsid();
        ::ioctl(terminal, TIOCSCTTY, 0);
    });
    installation.Start(p, {"upgrade", "--company", "Duża", "--user", "jan"}, {}, {}, false);
    ASSERT_TRUE(p.waitForStarted(60000));
    std::string shown;
    while (shown.find("Hasło: ") == std::string::npos) {
        pollfd ready{master, POLLIN, 0};
        if (::poll(&ready, 1, 100) > 0) {
            char buffer[256];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            ASSERT_GT(n, 0);
            shown.append(buffer, static_cast<size_t>(n));
        }
        ASSERT_NE(p.state(), QProcess::NotRunning) << p.readAllStandardError().toStdString();
    }
    termios asking{};
    ASSERT_EQ(::tcgetattr(terminal, &asking), 0);
    EXPECT_FALSE(asking.c_lflag & ECHO) << "the prompt hides what is typed";

    ASSERT_EQ(::kill(static_cast<pid_t>(p.processId()), SIGINT), 0);
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 130);
    termios after{};
    ASSERT_EQ(::tcgetattr(terminal, &after), 0);
    EXPECT_TRUE(after.c_lflag & ECHO);
    ::close(master);
    ::close(terminal);
}

} // namespace
} // namespace kmjpk
