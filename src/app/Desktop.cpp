/*
 * Adds the window program's behaviour around the shared JPK save hook and handles termination
 * signals. InstallWindowSaveCheck first installs the schema check and reads it back. It then
 * replaces it with a wrapper that runs it and afterwards asks before an existing target is
 * replaced, so the order of these calls matters. Signals go through a socket pair: the handler
 * only writes one byte, and a QSocketNotifier on the other end drains it in the event loop and
 * calls MainWindow::Terminate. LoadQtTranslations installs its translator at most once per
 * process.
 */
#include "app/Desktop.h"

#include "app/MainWindow.h"
#include "base/Text.h"
#include "base/UserInterface.h"
#include "jpk/JpkDocumentWriter.h"
#include "platform/CodePage.h"
#include "platform/SharedFile.h"
#include "session/AppGlobals.h"
#include "ui/WindowProperties.h"
#include "xsdcheck/JpkSaveCheck.h"

#include <QApplication>
#include <QDialog>
#include <QLibraryInfo>
#include <QLocale>
#include <QSocketNotifier>
#include <QTranslator>

#include <csignal>
#include <memory>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kmjpk {
namespace {

// Returns false when the schema check refuses; true when the temporary name maps to no target or
// the target does not exist; otherwise the user's Yes/No answer. An empty schemaCheck is skipped.
bool SaveAfterCheck(const JpkPreSaveCheck& schemaCheck, JpkDocumentKind kind, const std::u16string& tempPath,
                    WindowHandle owner)
{
    if (schemaCheck && !schemaCheck(kind, tempPath, owner))
        return false;
    // A correction made after the original must not silently replace the
    // filed original.
    const std::string target = TargetOfTemporaryFile(Utf16ToUtf8(tempPath));
    if (target.empty() || !PathExists(target))
        return true;
    const std::u16string name = Utf8ToUtf16(target);
    return Ui().AskYesNo(owner, Globals().caption,
                         FormatText(u"Plik %s już istnieje.\nZastąpić go?", name.c_str()),
                         MessageIcon::Question);
}

// The write end of the signal pipe; the notifier reads the other.
int g_signalPipe[2] = {-1, -1};
std::unique_ptr<QSocketNotifier> g_signalNotifier;
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// This runs in signal context, so it only writes one byte and restores errno; when the
// non-blocking pipe is full the byte is dropped, since one pending byte already wakes the
// notifier.
extern "C" void OnTerminationSignal(int signal)
{
    const char byte = static_cast<char>(signal);
    const int saved = errno;
    [[maybe_unused]] const ssize_t n = write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

void TerminateMainWindow()
{
    char bytes[16];
    // Every pending byte is drained, so signals arriving together lead to a single Terminate call.
    while (read(g_signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    auto* window = static_cast<QDialog*>(Globals().mainWindow);
    if (!window)
        return;
    if (auto* main = dynamic_cast<MainWindow*>(GetWindowObject<DialogProcedure>(window)))
        main->Terminate();
}

} // namespace

// Example: "/x/JPK.xml.1234.part" loses ".part" to give "/x/JPK.xml.1234"; the part after the last
// dot is all digits, so the result is "/x/JPK.xml". "a.part", "a.12x.part", "a..part" and ".part"
// all return empty.
std::string TargetOfTemporaryFile(const std::string& temporary)
{
    static const std::string kSuffix = ".part";
    if (temporary.size() <= kSuffix.size() ||
        temporary.compare(temporary.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
        return {};
    const std::string rest = temporary.substr(0, temporary.size() - kSuffix.size());
    const size_t dot = rest.find_last_of('.');
    if (dot == std::string::npos || dot + 1 == rest.size())
        return {};
    for (size_t i = dot + 1; i < rest.size(); ++i) {
        if (rest[i] < '0' || rest[i] > '9')
            return {};
    }
    return rest.substr(0, dot);
}

void InstallWindowSaveCheck()
{
    InstallJpkSchemaCheck();
    // The hook is read back after InstallJpkSchemaCheck, so the wrapper calls the schema check
    // first; installing in the other order would drop it.
    JpkPreSaveCheck schemaCheck = GetJpkPreSaveCheck();
    SetJpkPreSaveCheck(
        [schemaCheck](JpkDocumentKind kind, const std::u16string& tempPath, WindowHandle owner) {
            return SaveAfterCheck(schemaCheck, kind, tempPath, owner);
        });
}

void UninstallWindowSaveCheck()
{
    UninstallJpkSchemaCheck();
}

bool LoadQtTranslations()
{
    // Once loaded, the translator is kept for the life of the process; a failed load leaves it
    // null, so a later call tries again.
    static QTranslator* translator = nullptr;
    if (translator)
        return true;
    auto loaded = std::make_unique<QTranslator>();
    if (!loaded->load(QLocale(QLocale::Polish, QLocale::Poland), QStringLiteral("qt"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    translator = loaded.release();
    QCoreApplication::installTranslator(translator);
    return true;
}

void InstallTerminationHandler()
{
    if (g_signalNotifier)
        return;
    // If socketpair fails, nothing is installed and the signals keep their default actions.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    // Non-blocking ends keep the handler's write from blocking and let the drain loop stop when
    // the pipe is empty.
    fcntl(g_signalPipe[0], F_SETFL, O_NONBLOCK);
    fcntl(g_signalPipe[1], F_SETFL, O_NONBLOCK);
    g_signalNotifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(g_signalNotifier.get(), &QSocketNotifier::activated, [] { TerminateMainWindow(); });
    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls interrupted by these signals resume instead of failing.
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals)
        sigaction(signal, &action, nullptr);
}

void UninstallTerminationHandler()
{
    if (!g_signalNotifier)
        return;
    // Default actions are restored before the pipe is closed, so a late signal never writes to a
    // closed descriptor.
    for (int signal : kSignals)
        std::signal(signal, SIG_DFL);
    g_signalNotifier.reset();
    close(g_signalPipe[0]);
    close(g_signalPipe[1]);
    g_signalPipe[0] = g_signalPipe[1] = -1;
}

} // namespace kmjpk
