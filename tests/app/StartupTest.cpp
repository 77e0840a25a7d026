// Start-up and shutdown in a folder of their own, with a real registry file,
// company list and client library.
#include "app/Startup.h"
#include "reports/ReportEngine.h"

#include "db/ClientLibrary.h"
#include "jpk/JpkDocumentWriter.h"
#include "platform/CodePage.h"
#include "platform/SharedFile.h"
#include "session/AppGlobals.h"
#include "support/TempDir.h"
#include "ui/Dialogs.h"
#include "ui/QtUserInterface.h"
#include "warehouse/WarehouseBuilder.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

namespace kmjpk {
namespace {

namespace fs = std::filesystem;
namespace wh = warehouse;
using test::TempDir;

// The folder of the system's Firebird client library.
std::string ClientFolder()
{
    // Folders are tried in this order and the first that holds libfbclient.so.2 is returned, so a
    // multiarch install wins over lib64 and plain /usr/lib.
    for (const char* folder : {"/usr/lib/x86_64-linux-gnu", "/usr/lib64", "/usr/lib"}) {
        if (fs::exists(std::string(folder) + "/libfbclient.so.2"))
            return folder;
    }
    // With no client found anywhere, /usr/lib is still returned, so the registry file always gets
    // some ProgramPath.
    return "/usr/lib";
}

// One row of the program-name table: a path passed as programPath and whether ProgramNameAllowed
// must accept it.
struct NameCase
{
    const char* path;
    bool allowed;
};

TEST(ProgramName, OnlyKmjpkInAnyLetterCase)
{
    // By these rows, the last component after either '/' or '\' must be kmjpk in any letter case.
    // Extra or missing letters, an extension, a trailing separator, an empty path and kmjpk as a
    // folder name are all refused.
    const NameCase cases[] = {
        {"/usr/bin/kmjpk", true},
        {"kmjpk", true},
        {"/opt/KMJPK", true},
        {"C:\\Program\\Kmjpk", true},
        {"/usr/bin/kmjpk2", false},
        {"/usr/bin/kmjp", false},
        {"kmjpk.exe", false},
        {"/usr/bin/", false},
        {"", false},
        {"/kmjpk/other", false},
    };
    // The path is streamed into the failure message so a failing row names itself.
    for (const NameCase& c : cases)
        EXPECT_EQ(ProgramNameAllowed(c.path), c.allowed) << c.path;
}

// Each test runs with a fresh temporary folder as the working directory. That folder holds a
// registry file, a server folder and leftover files.
class StartupTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Saved so TearDown can restore the working directory before the temporary folder goes
        // away.
        m_previous = fs::current_path();
        // Relative names used by the program and the tests, such as kmjpk.cfg and m_enter.lck, now
        // resolve inside the temporary folder.
        fs::current_path(m_dir.Path());
        // A client library left loaded by an earlier test would make ClientLibraryLoaded true
        // before this one starts.
        UnloadClientLibrary();
        Globals() = AppGlobals{};
        // From here on, message boxes go through the hook, which records their texts and gives the
        // answers queued with SetNextAnswer.
        MessageBoxHook::Enable();
        MessageBoxHook::Clear();
        // TearDown clears this pointer before m_ui is destroyed.
        SetUserInterface(&m_ui);
        m_options.programPath = "/usr/bin/kmjpk";
        m_options.registryPath = m_dir.File("registry.ini");
        m_options.mutexPath = m_dir.File("KMJPKMutex");

        // CompanyList writes firmy.fdb into srv/dane, and ServerPath below points at srv.
        fs::create_directories(m_dir.File("srv/dane"));
        const std::string client = ClientFolder();
        // The registry section has an empty ServerName, ServerPath set to this folder's srv and
        // ProgramPath set to the system client folder.
        std::ofstream(m_options.registryPath)
            << "[Software\\KALMO-Soft\\KALMO-System MG]\nServerName=\nServerPath=" << m_dir.File("srv")
            << "\nProgramPath=" << client << "\n";
        // Files of earlier runs and of an earlier update.
        for (const char* name :
             {"raport.mwp", "tmp_rap1.sfm", "oldver_kmjpk", "oldver_libtabulo.so", "keep.sfm"})
            std::ofstream(m_dir.File(name)) << "x";
    }

    // Steps run roughly in the reverse order of SetUp, so the next test starts with no lock file
    // held, no interface set and empty globals.
    void TearDown() override
    {
        CloseLockFile();
        SetUserInterface(nullptr);
        MessageBoxHook::Clear();
        MessageBoxHook::Enable(false);
        fs::current_path(m_previous);
        Globals() = AppGlobals{};
    }

    void CompanyList(const std::vector<wh::CompanyEntry>& companies)
    {
        // An empty string means the database was created. A failing ASSERT returns only from this
        // helper, and the calling test goes on.
        ASSERT_EQ(wh::CreateFirmyDb(m_dir.File("srv/dane/firmy.fdb"), companies), "");
    }

    // Closes the main window once it is up: the exit question answered Yes.
    static void CloseMainWindowWhenUp(bool* seen)
    {
        // A timer, not a posted call: it comes after what the window posts
        // when it opens.
        QTimer::singleShot(1, [seen] {
            // The main window runs as a modal dialog, so a null here means nothing modal was up
            // when the timer fired.
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            *seen = dialog->objectName() == QStringLiteral("MAIN_DLG");
            // The version question (if any) was answered No; Yes to the exit.
            MessageBoxHook::SetNextAnswer(QMessageBox::Yes);
            // Closing asks the exit question; the queued Yes ends the main window, so RunProgram
            // can return.
            dialog->close();
        });
    }

    bool Exists(const char* name) const { return fs::exists(m_dir.File(name)); }

    TempDir m_dir;
    fs::path m_previous;
    QtUserInterface m_ui;
    StartupOptions m_options;
};

TEST_F(StartupTest, RunsTheMainWindowAndShutsDownInOrder)
{
    CompanyList({{"Alfa", "alfa.fdb", "", "T", {}}});
    // Settings of an earlier run: no version check, the last operator.
    AppConfig earlier;
    // With the version check off and a settings file present, the only question left is the exit
    // question.
    earlier.SetCheckVersionAtStart(false);
    earlier.SetLastOperator(u"demo");
    ASSERT_TRUE(earlier.Save(u"kmjpk.cfg"));
    bool mainWindowSeen = false;
    CloseMainWindowWhenUp(&mainWindowSeen);
    // RunProgram blocks in the main window's event loop, and the timer queued above fires inside
    // it.
    EXPECT_EQ(RunProgram(m_options), 0);
    EXPECT_TRUE(mainWindowSeen);
    // Only the exit question was asked.
    ASSERT_EQ(MessageBoxHook::Texts(), std::vector<QString>{QStringLiteral("Zakończyć pracę ?")});

    // The settings record, exactly 2048 bytes, nothing left beside it.
    ASSERT_TRUE(Exists("kmjpk.cfg"));
    // A regular end writes the settings as a fixed record of 2048 bytes.
    EXPECT_EQ(fs::file_size(m_dir.File("kmjpk.cfg")), 2048u);
    // A kmjpk.cfg.tmp left behind would mean the save did not finish.
    EXPECT_FALSE(Exists("kmjpk.cfg.tmp"));
    AppConfig saved;
    saved.Load(u"kmjpk.cfg");
    EXPECT_EQ(saved.LastOperator(), u"demo");
    EXPECT_FALSE(saved.CheckVersionAtStart());
    // Alone in the folder: temporary files and old versions are gone, others stay.
    EXPECT_FALSE(Exists("raport.mwp"));
    EXPECT_FALSE(Exists("tmp_rap1.sfm"));
    EXPECT_FALSE(Exists("oldver_kmjpk"));
    EXPECT_FALSE(Exists("oldver_libtabulo.so"));
    EXPECT_TRUE(Exists("keep.sfm"));
    // Everything is let go: the lock file and the mutex can be had alone.
    EXPECT_FALSE(LockFileOpen());
    EXPECT_FALSE(ClientLibraryLoaded());
    SharedFile lock;
    // A share value of 0 asks for sole access, so the open fails while anyone else still has the
    // file.
    EXPECT_TRUE(lock.Open("m_enter.lck", FileAccess::ReadWrite, FileCreation::OpenExisting, 0));
    InstanceMutex mutex;
    bool running = true;
    // running comes back false only when no other holder of the mutex exists.
    EXPECT_TRUE(mutex.Create(m_options.mutexPath, running));
    EXPECT_FALSE(running);
}

TEST_F(StartupTest, AnotherInstanceInTheFolderKeepsTheTemporaryFiles)
{
    CompanyList({{"Alfa", "alfa.fdb", "", "T", {}}});
    SharedFile other;
    // Share value 1 keeps a shared hold, which start-up reads as another instance in the folder,
    // so temporary files are kept.
    ASSERT_TRUE(other.Open("m_enter.lck", FileAccess::ReadWrite, FileCreation::OpenAlways, 1));
    bool mainWindowSeen = false;
    CloseMainWindowWhenUp(&mainWindowSeen);
    EXPECT_EQ(RunProgram(m_options), 0);
    EXPECT_TRUE(mainWindowSeen);
    EXPECT_TRUE(Exists("raport.mwp"));
    EXPECT_TRUE(Exists("tmp_rap1.sfm"));
    EXPECT_FALSE(Exists("oldver_kmjpk")); // old versions go at every start
}

TEST_F(StartupTest, EmptyCompanyListIsNoFailure)
{
    // An empty company list only produces a message; the main window still opens.
    CompanyList({});
    bool mainWindowSeen = false;
    CloseMainWindowWhenUp(&mainWindowSeen);
    EXPECT_EQ(RunProgram(m_options), 0);
    EXPECT_TRUE(mainWindowSeen);
    // Without settings the version question comes too; the exit question last.
    const std::vector<QString> texts = MessageBoxHook::Texts();
    // With no kmjpk.cfg the version question is asked; the hook answers No, and the exit question
    // comes last.
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], QStringLiteral("Brak firm w systemie KALMO ..."));
    EXPECT_EQ(texts[1], QStringLiteral("Sprawdzić, czy istnieje nowsza wersja programu ?\n"
                                       "(wymagane jest połączenie z Internetem)"));
    EXPECT_EQ(texts[2], QStringLiteral("Zakończyć pracę ?"));
    // Settings are still written on a regular end after an empty list.
    EXPECT_EQ(fs::file_size(m_dir.File("kmjpk.cfg")), 2048u);
}

TEST_F(StartupTest, ASecondInstanceAnsweredYesRunsAndDeletesNothingOfTheFirst)
{
    CompanyList({{"Alfa", "alfa.fdb", "", "T", {}}});
    // The first instance: its mutex and its shared hold on the lock file.
    InstanceMutex first;
    bool alone = false;
    // This holder plays the first instance, so RunProgram finds the mutex taken.
    ASSERT_TRUE(first.Create(m_options.mutexPath, alone));
    SharedFile firstLock;
    ASSERT_TRUE(firstLock.Open("m_enter.lck", FileAccess::ReadWrite, FileCreation::OpenAlways, 1));
    // This Yes is consumed by the question about starting another instance.
    MessageBoxHook::SetNextAnswer(QMessageBox::Yes);
    bool mainWindowSeen = false;
    CloseMainWindowWhenUp(&mainWindowSeen);
    EXPECT_EQ(RunProgram(m_options), 0);
    EXPECT_TRUE(mainWindowSeen);
    ASSERT_FALSE(MessageBoxHook::Texts().empty());
    EXPECT_EQ(MessageBoxHook::Texts()[0],
              QStringLiteral("Aplikacja jest już uruchomiona ...\nUruchomić kolejną ?"));
    EXPECT_TRUE(Exists("raport.mwp"));
    EXPECT_TRUE(Exists("tmp_rap1.sfm"));
    // The lock file stays because the first instance still holds it.
    EXPECT_TRUE(Exists("m_enter.lck"));
    // The first instance still holds both: a third start is not alone.
    InstanceMutex third;
    bool running = false;
    ASSERT_TRUE(third.Create(m_options.mutexPath, running));
    EXPECT_TRUE(running);
    SharedFile probe;
    EXPECT_FALSE(probe.Open("m_enter.lck", FileAccess::ReadWrite, FileCreation::OpenExisting, 0));
}

TEST_F(StartupTest, TwoStartsAtTheSameMomentNeverBothThinkTheyAreAlone)
{
    // 200 rounds make it likely that the two Create calls overlap at least once.
    for (int round = 0; round < 200; ++round) {
        InstanceMutex a;
        InstanceMutex b;
        // A spin barrier: neither thread calls Create until both have arrived.
        std::atomic<int> ready{0};
        // Both start as true, so a Create that never set the flag leaves both true and the check
        // fails.
        bool aRunning = true;
        bool bRunning = true;
        auto start = [&ready](InstanceMutex& mutex, const std::string& path, bool& running) {
            ++ready;
            while (ready.load() < 2) {
            }
            // A failing ASSERT here ends only this lambda; gtest still records the failure.
            ASSERT_TRUE(mutex.Create(path, running));
        };
        std::thread first(start, std::ref(a), m_options.mutexPath, std::ref(aRunning));
        std::thread second(start, std::ref(b), m_options.mutexPath, std::ref(bRunning));
        first.join();
        second.join();
        // Exactly one of the two must see the other as running.
        ASSERT_NE(aRunning, bRunning) << "round " << round;
    }
}

TEST_F(StartupTest, TerminationSignalEndsLikeClosingWithYes)
{
    CompanyList({{"Alfa", "alfa.fdb", "", "T", {}}});
    AppConfig earlier;
    earlier.SetCheckVersionAtStart(false);
    ASSERT_TRUE(earlier.Save(u"kmjpk.cfg"));
    // The extra byte makes the file 2049 bytes long, so 2048 afterwards proves a regular save ran
    // despite the signal.
    std::ofstream("kmjpk.cfg", std::ios::app) << "x"; // 2049 bytes: rewritten on a regular end
    bool checkInstalled = false;
    bool listWasUp = false;
    QTimer::singleShot(1, [&] {
        auto* window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(window, nullptr);
        // The pre-save check is read while the main window is up, to show start-up installed it.
        checkInstalled = static_cast<bool>(GetJpkPreSaveCheck());
        // The signal comes while the company list of "Firma" is up.
        QTimer::singleShot(0, [&] {
            auto* list = QApplication::activeModalWidget();
            listWasUp = list && list->objectName() == QStringLiteral("FIRMY_DLG");
            // raise delivers SIGTERM synchronously on this thread, while the list is still open.
            raise(SIGTERM);
        });
        // Control 200 of the main window is the button that opens the company list.
        qobject_cast<QPushButton*>(Control(window, 200))->click();
    });
    EXPECT_EQ(RunProgram(m_options), 0);
    EXPECT_TRUE(checkInstalled);
    EXPECT_TRUE(listWasUp);
    // No box at all is shown on the signal path, not even the exit question.
    EXPECT_TRUE(MessageBoxHook::Texts().empty());
    EXPECT_EQ(fs::file_size(m_dir.File("kmjpk.cfg")), 2048u);
    EXPECT_FALSE(LockFileOpen());
    EXPECT_FALSE(ClientLibraryLoaded());
    // The check installed at start-up is removed again at shutdown.
    EXPECT_FALSE(static_cast<bool>(GetJpkPreSaveCheck()));
    struct sigaction action = {};
    sigaction(SIGTERM, nullptr, &action);
    // The handler installed for the run is replaced by the default again.
    EXPECT_EQ(action.sa_handler, SIG_DFL);
}

struct FailureCase
{
    const char* name;
    // Changes the options or the temporary folder before RunProgram runs.
    std::function<void(StartupOptions&, const TempDir&)> arrange;
    std::vector<const char*> messages;
    bool lockFileTouched; // start-up got as far as the lock file
};

// Reuses StartupTest's SetUp and TearDown, with one FailureCase per instance.
class StartupFailure : public StartupTest, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(StartupFailure, EndsWithItsMessageAndLetsEverythingGo)
{
    const FailureCase& c = GetParam();
    CompanyList({{"Alfa", "alfa.fdb", "", "T", {}}});
    InstanceMutex held;
    bool unused = false;
    // This case needs a mutex that outlives arrange, so the fixture holds it and queues the No
    // answer itself.
    if (std::string(c.name) == "SecondInstanceAnsweredNo") {
        ASSERT_TRUE(held.Create(m_options.mutexPath, unused));
        MessageBoxHook::SetNextAnswer(QMessageBox::No);
    }
    c.arrange(m_options, m_dir);

    // RunProgram returns 0 on these failed starts as well.
    EXPECT_EQ(RunProgram(m_options), 0);
    // Clears the steps set by NoEngineLibrary before any ASSERT, so a failed check cannot leave
    // them for later tests.
    SetReportEngineSteps({});
    // The last messages shown are the step's own (a lower layer may have
    // spoken before them, with its own text).
    std::vector<std::string> texts;
    for (const QString& text : MessageBoxHook::Texts())
        texts.push_back(text.toStdString());
    ASSERT_GE(texts.size(), c.messages.size());
    if (c.messages.empty()) {
        EXPECT_TRUE(texts.empty());
    }
    for (size_t i = 0; i < c.messages.size(); ++i) {
        std::string expected = c.messages[i];
        // Only the first {dir} is replaced; 5 is its length. For example, "{dir}/missing.ini"
        // becomes the temporary path followed by /missing.ini.
        const size_t dir = expected.find("{dir}");
        if (dir != std::string::npos)
            expected.replace(dir, 5, m_dir.Path());
        // Only the tail is compared. With 3 texts and 2 expected, texts[1] and texts[2] are
        // checked.
        EXPECT_EQ(texts[texts.size() - c.messages.size() + i], expected);
    }
    // Every box shown had no owner and was application modal.
    for (const ShownMessageBox& box : MessageBoxHook::Shown()) {
        EXPECT_EQ(box.owner, nullptr);
        EXPECT_EQ(box.modality, Qt::ApplicationModal);
    }
    // The lock file exists exactly when start-up reached it, and old versions were removed at that
    // same point.
    EXPECT_EQ(Exists("m_enter.lck"), c.lockFileTouched);
    EXPECT_EQ(Exists("oldver_kmjpk"), !c.lockFileTouched);
    EXPECT_FALSE(Exists("kmjpk.cfg")); // nothing is saved on a failed start
    EXPECT_FALSE(LockFileOpen());
    EXPECT_FALSE(ClientLibraryLoaded());
    // The test's own mutex is released first, so running == false shows RunProgram kept nothing.
    held.Close();
    InstanceMutex mutex;
    bool running = true;
    EXPECT_TRUE(mutex.Create(m_options.mutexPath, running));
    EXPECT_FALSE(running);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, StartupFailure,
    ::testing::Values(
        FailureCase{"WrongProgramName",
                    [](StartupOptions& o, const TempDir&) { o.programPath = "/usr/bin/kmjpk2"; },
                    {"Nie wolno zmieniać nazwy pliku: KMJPK.EXE ..."},
                    false},
        FailureCase{"SecondInstanceAnsweredNo",
                    [](StartupOptions&, const TempDir&) {},
                    {"Aplikacja jest już uruchomiona ...\nUruchomić kolejną ?"},
                    false},
        FailureCase{"NoRegistryFile",
                    [](StartupOptions& o, const TempDir& d) { o.registryPath = d.File("missing.ini"); },
                    {"Nie można otworzyć klucza w rejestrze ...\nNie można odczytać pliku rejestru: "
                     "{dir}/missing.ini\nInny plik wskazuje zmienna KMJPK_REGISTRY.",
                     "Prawdopodobnie KALMO-System nie jest zainstalowany ..."},
                    true},
        FailureCase{"NoClientLibrary",
                    [](StartupOptions& o, const TempDir& d) {
                        // A library that is no Firebird client where the client should be.
                        fs::create_directories(d.File("prog"));
                        // libz loads as a library but lacks the client functions, so the symbol
                        // lookup fails rather than the load.
                        fs::copy_file(ClientFolder() + "/libz.so.1", d.File("prog/libfbclient.so.2"));
                        std::ofstream(o.registryPath)
                            << "[Software\\KALMO-Soft\\KALMO-System MG]\nServerName=\nServerPath="
                            << d.File("srv") << "\nProgramPath=" << d.File("prog") << "\n";
                    },
                    {"Nie można znaleźć funkcji Firebird client",
                     "Nie jest zainstalowany poprawny Firebird Client ..."},
                    true},
        FailureCase{"NoEngineLibrary",
                    [](StartupOptions&, const TempDir& d) {
                        // The folder nie-ma is never created, so loading from this path cannot
                        // succeed.
                        const std::string missing = d.File("nie-ma/libtabulo.so");
                        // The first step reports whether tabulo_load returned a handle for the
                        // missing path, and the last one unloads the engine.
                        SetReportEngineSteps({[missing] { return tabulo_load(missing) != nullptr; }, [] {},
                                              [] {}, [] { UnloadReportEngine(); }});
                    },
                    {"Cannot load TABULO.DLL ..."},
                    true},
        FailureCase{"NoCompanyList",
                    [](StartupOptions&, const TempDir& d) { fs::remove(d.File("srv/dane/firmy.fdb")); },
                    {"Nie można połączyć się z bazą danych firm:\n{dir}/srv/dane/firmy.fdb ..."},
                    true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kmjpk
