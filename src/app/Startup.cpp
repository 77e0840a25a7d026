/*
 * Carries out the start-up and shutdown steps that RunProgram calls in a fixed order. The engine
 * steps and the lock-file handle are function-local statics shared across calls.
 * SetReportEngineSteps must come before RunProgram. The handle that OpenLockFile opens stays open
 * until CloseLockFile. Each early return in RunProgram releases, in reverse order, only what was
 * already loaded or opened.
 */
#include "app/Startup.h"

#include "app/Desktop.h"
#include "app/MainWindow.h"
#include "base/Text.h"
#include "base/UserInterface.h"
#include "db/ClientLibrary.h"
#include "platform/CodePage.h"
#include "platform/RegistryFile.h"
#include "platform/SharedFile.h"
#include "schema/SchemaVersion.h"
#include "session/AppGlobals.h"
#include "session/Installation.h"
#include "session/Login.h"
#include "ui/Dialogs.h"
#include "ui/SqlScriptDialog.h"
#include "update/OnlineUpdate.h"

#include <QDir>
#include <QStandardPaths>
#include <QThread>

#include <memory>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace kmjpk {
namespace {

constexpr char kLockFileName[] = "m_enter.lck";

// A function-local static, so it exists before any SetReportEngineSteps call; its members start
// empty, and every caller tests a step before calling it.
ReportEngineSteps& EngineSteps()
{
    static ReportEngineSteps steps;
    return steps;
}

// The one handle that OpenLockFile, CloseLockFile and LockFileOpen share; it stays open between
// their calls.
SharedFile& LockFile()
{
    static SharedFile file;
    return file;
}

void Warn(const std::u16string& text)
{
    Ui().ShowMessage(nullptr, Globals().caption, text, MessageIcon::Warning);
}

// Matches in the current directory only, with hidden and system files included; each name is
// passed on as UTF-8 through toStdString.
void RemoveMatching(const QString& pattern)
{
    const QDir here(QStringLiteral("."));
    const QStringList names = here.entryList({pattern}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names)
        RemoveFile(name.toStdString());
}

void UnloadEngine()
{
    if (EngineSteps().unload)
        EngineSteps().unload();
}

} // namespace

// The descriptor behind the guard; -1 means no lock is held.
struct InstanceMutex::File
{
    int fd = -1;
};

InstanceMutex::InstanceMutex() : m_file(new File) {}

InstanceMutex::~InstanceMutex()
{
    Close();
    delete m_file;
}

bool InstanceMutex::Create(const std::string& path, bool& alreadyExists)
{
    alreadyExists = false;
    // Closing first makes a second Create on the same object drop its earlier lock instead of
    // keeping two descriptors.
    Close();
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // One lock, taken and kept: an instance that gets it exclusive is alone
    // and turns it into a shared one in the same step, so two starts at
    // the same moment can never both think they are alone. Locks of the
    // open file itself, so the test of a second holder works in one process
    // too.
    struct flock lock = {};
    // The zeroed l_start and l_len make the lock cover the whole file.
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        // EAGAIN or EACCES only mean that another holder has a conflicting lock; any other error
        // ends Create with false.
        if (errno != EAGAIN && errno != EACCES) {
            close(fd);
            return false;
        }
        // Create still goes on and returns true with a shared lock, leaving it to the caller
        // whether to run beside the other instance.
        alreadyExists = true;
    }
    // Shared from now on; another instance's exclusive moment is short.
    lock.l_type = F_RDLCK;
    if (fcntl(fd, alreadyExists ? F_OFD_SETLKW : F_OFD_SETLK, &lock) != 0) {
        close(fd);
        return false;
    }
    m_file->fd = fd;
    return true;
}

void InstanceMutex::Close()
{
    if (m_file->fd >= 0)
        close(m_file->fd);
    m_file->fd = -1;
}

bool InstanceMutex::IsOpen() const
{
    return m_file->fd >= 0;
}

StartupOptions DefaultStartupOptions(const std::string& programPath)
{
    StartupOptions options;
    options.programPath = programPath;
    options.registryPath = RegistryFile::DefaultPath();
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    // The user id is part of the name, so each user has their own guard; uid 1000 gives
    // "KMJPKMutex-1000".
    options.mutexPath = QDir(folder).filePath(QStringLiteral("KMJPKMutex-%1").arg(getuid())).toStdString();
    return options;
}

void SetReportEngineSteps(ReportEngineSteps steps)
{
    EngineSteps() = std::move(steps);
}

bool ProgramNameAllowed(const std::string& programPath)
{
    const size_t slash = programPath.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? programPath : programPath.substr(slash + 1);
    static const char kName[] = "KMJPK";
    // The length must be exactly five, so "kmjpk.exe" is refused because the extension counts.
    if (name.size() != sizeof(kName) - 1)
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        // Only ASCII a..z are raised, so "KmJpk" passes.
        const char c = name[i] >= 'a' && name[i] <= 'z' ? static_cast<char>(name[i] - 'a' + 'A') : name[i];
        if (c != kName[i])
            return false;
    }
    return true;
}

bool ProbeLockFile()
{
    SharedFile probe;
    if (!probe.Open(kLockFileName, FileAccess::ReadWrite, FileCreation::OpenAlways, 0) &&
        !probe.Open(kLockFileName, FileAccess::Read, FileCreation::OpenExisting, 0))
        return false;
    RemoveTemporaryFiles();
    probe.Close();
    return true;
}

bool OpenLockFile(bool exclusive)
{
    SharedFile& lock = LockFile();
    // An already open handle counts as success and is not reopened, so repeated calls keep one
    // handle.
    if (lock.IsOpen())
        return true;
    const int share = exclusive ? 0 : 1;
    if (lock.Open(kLockFileName, FileAccess::ReadWrite, FileCreation::OpenAlways, share))
        return true;
    if (lock.Open(kLockFileName, FileAccess::Read, FileCreation::OpenExisting, share))
        return true;
    // Only the shared open retries: 25 tries 200 ms apart, about five seconds, before the warning.
    // An exclusive open fails at once without a message.
    if (!exclusive && PathExists(kLockFileName)) {
        for (int attempt = 0; attempt < 25; ++attempt) {
            if (lock.Open(kLockFileName, FileAccess::Read, FileCreation::OpenExisting, 1))
                return true;
            QThread::msleep(200);
        }
        Ui().ShowMessage(nullptr, u"Uwaga", u"Nie można otworzyć pliku: m_enter.lck ...",
                         MessageIcon::Warning);
    }
    lock.Close();
    return false;
}

void CloseLockFile()
{
    LockFile().Close();
}

bool LockFileOpen()
{
    return LockFile().IsOpen();
}

void RemoveTemporaryFiles()
{
    RemoveMatching(QStringLiteral("*.mwp"));
    RemoveMatching(QStringLiteral("tmp_*.sfm"));
}

bool SaveConfig()
{
    const std::string name = Utf16ToUtf8(Globals().configFileName);
    const std::string temporary = name + ".tmp";
    const auto& bytes = Globals().config.Bytes();
    bool written = false;
    // Up to five tries to create the temporary file, 100 ms apart; once it is open, a short write
    // or a failed flush stops the retries at once.
    for (int attempt = 0; attempt < 5 && !written; ++attempt) {
        SharedFile file;
        if (file.Open(temporary, FileAccess::Write, FileCreation::CreateAlways, 0)) {
            written =
                file.Write(bytes.data(), bytes.size()) == static_cast<int64_t>(bytes.size()) && file.Flush();
            file.Close();
            if (!written)
                break;
        } else {
            QThread::msleep(100);
        }
    }
    // On a failed write or rename the temporary file is removed and the earlier "kmjpk.cfg" is
    // left as it was.
    if (!written || !RenameFile(temporary, name)) {
        RemoveFile(temporary);
        return false;
    }
    return true;
}

int RunProgram(const StartupOptions& options)
{
    AppGlobals& globals = Globals();
    globals.config.Load(globals.configFileName);

    if (!ProgramNameAllowed(options.programPath)) {
        Warn(u"Nie wolno zmieniać nazwy pliku: KMJPK.EXE ...");
        return 0;
    }

    InstanceMutex mutex;
    bool alreadyRunning = false;
    // Only alreadyRunning decides here; when Create fails it stays false and start-up goes on.
    mutex.Create(options.mutexPath, alreadyRunning);
    if (alreadyRunning &&
        !Ui().AskYesNo(nullptr, globals.caption, u"Aplikacja jest już uruchomiona ...\nUruchomić kolejną ?",
                       MessageIcon::Question))
        return 0;

    // The probe comes before this instance's own shared open, so the temporary files are cleared
    // only when no other instance holds the lock file.
    ProbeLockFile();
    OpenLockFile(false);
    RemoveOldVersions();

    if (EngineSteps().load && !EngineSteps().load()) {
        CloseLockFile();
        return 0;
    }
    if (!ReadInstallation(options.registryPath)) {
        Warn(u"Prawdopodobnie KALMO-System nie jest zainstalowany ...");
        UnloadEngine();
        CloseLockFile();
        return 0;
    }
    if (!LoadClientLibrary(globals.clientLibraryPath)) {
        Warn(u"Nie jest zainstalowany poprawny Firebird Client ...");
        UnloadEngine();
        CloseLockFile();
        return 0;
    }
    // No message is shown here; the client library is unloaded too, since it was loaded just
    // before.
    if (!ReadCompanies()) {
        UnloadClientLibrary();
        UnloadEngine();
        CloseLockFile();
        return 0;
    }
    if (EngineSteps().setUp)
        EngineSteps().setUp();

    // Upgrades of the program's own tables (after a login) run in their
    // window.
    static SqlScriptDialogHost scriptDialogs;
    SetScriptDialogHost(&scriptDialogs);
    InstallWindowSaveCheck();
    InstallTerminationHandler();
    {
        // The scope destroys the main window before the termination handler and the save check are
        // uninstalled.
        MainWindow mainWindow;
        mainWindow.Run(nullptr);
    }
    UninstallTerminationHandler();
    UninstallWindowSaveCheck();
    SetScriptDialogHost(nullptr);

    // The engine's exit step runs while the company database and the client library are still
    // there.
    if (EngineSteps().exit)
        EngineSteps().exit();
    CloseCompanyDatabase();
    SaveConfig();
    UnloadClientLibrary();
    UnloadEngine();
    CloseLockFile();
    // Probing again after dropping this instance's own handle clears the temporary files only if
    // it was the last instance.
    ProbeLockFile();
    PumpMessages();
    // The instance guard is released last, after everything else is closed.
    mutex.Close();
    return 0;
}

} // namespace kmjpk
