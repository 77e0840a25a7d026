/*
 * Runs the online update from the main window. CheckForUpdate reads the built-in release date,
 * opens an HTTP session and a connection to the server that UpdateServerAddress picks, and fetches
 * the version file. On a newer date and the user's consent it fetches the package and its
 * signature through HttpGetToBuffer. Only when the signature verifies against the published date
 * and the package parses with the program in it does SwapProgramFiles write the files. A progress
 * fetch runs a ProgressTransfer inside a DownloadWindow, and RemoveOldVersions clears at the next
 * start what a swap left behind.
 */
#include "update/OnlineUpdate.h"

#include "base/Text.h"
#include "platform/CodePage.h"
#include "platform/RegistryFile.h"
#include "platform/SharedFile.h"
#include "update/DownloadWindow.h"
#include "update/HttpClient.h"
#include "update/PackageSignature.h"
#include "update/UpdatePackage.h"

#include <QDir>

#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace kmjpk {
namespace {

// The warehouse program's key, where the installation keeps its settings.
constexpr char16_t kInstallationKey[] = u"Software\\KALMO-Soft\\KALMO-System MG";
// Bytes asked for in one read. The progress loop takes a read shorter than this as the end of the
// body, since Read returns fewer only there.
constexpr uint32_t kReadBlock = 32768;

// Empty unless tests set it through SetReleaseDateTextForTests; while it is set, CheckForUpdate
// parses it in place of kReleaseDateText.
std::u16string& ReleaseDateOverride()
{
    static std::u16string text;
    return text;
}

// The installed factory, empty until SetDownloadWindowFactory is called; while it is empty,
// MakeDownloadWindow falls back to the plain window.
DownloadWindowFactory& Factory()
{
    static DownloadWindowFactory factory;
    return factory;
}

void Warn(WindowHandle owner, const std::u16string& text)
{
    Ui().ShowMessage(owner, kProgramCaption, text, MessageIcon::Warning);
}

void Inform(WindowHandle owner, const std::u16string& text)
{
    Ui().ShowMessage(owner, kProgramCaption, text, MessageIcon::Information);
}

constexpr char16_t kLongerThanDeclared[] = u"Plik internetowy %s jest dłuższy niż podany rozmiar !";

// The limit is shown in whole KB, rounded down: the package ceiling of 268435456 bytes reads as
// 262144 KB.
std::u16string TooLarge(const std::u16string& path, uint64_t maxBytes)
{
    return FormatText(u"Plik internetowy %s jest zbyt duży (ponad %d KB) !", path.c_str(),
                      static_cast<int>(maxBytes / 1024));
}

// Without a window of its own the transfer shows its line in the ordinary
// progress window and cannot be broken off.
class PlainDownloadWindow : public DownloadWindow
{
  public:
    // The whole transfer runs synchronously inside this call. Start closes the window on every
    // path, so Run returns with it closed.
    void Run(WindowHandle owner, const std::u16string& title, DownloadTransfer& transfer) override
    {
        m_handle = Ui().OpenProgress(owner, title);
        transfer.Start();
    }
    WindowHandle Handle() const override { return m_handle; }
    void SetLine(const std::u16string& text) override { Ui().SetProgressLine(m_handle, 100, text); }
    // Called between reads so the interface gets its turn while the transfer is busy.
    void PumpMessages() override { Ui().KeepAlive(); }
    void Close() override
    {
        // A second call finds the handle cleared and does nothing.
        if (m_handle)
            Ui().CloseProgress(m_handle);
        m_handle = nullptr;
    }

  private:
    WindowHandle m_handle = nullptr;
};

// The transfer inside the "BREAK_DLG" window.
class ProgressTransfer : public DownloadTransfer
{
  public:
    // Holds references only, so the request, buffer and window must outlive the transfer; in
    // HttpGetToBuffer all of them live on its stack.
    ProgressTransfer(HttpRequest& request, std::string& buffer, DownloadWindow& window,
                     const std::u16string& path, uint64_t maxBytes)
        : m_request(request), m_buffer(buffer), m_window(window), m_path(path), m_maxBytes(maxBytes)
    {
    }

    void Start() override
    {
        uint64_t length = 0;
        // Without a declared, nonzero length there is nothing to check the ceiling or measure
        // progress against, so the download is refused before any byte is read. This also keeps
        // ShowPercent from dividing by zero.
        if (!m_request.ContentLength(length) || length == 0) {
            Warn(m_window.Handle(), u"Nie można odczytać rozmiaru pliku internetowego !");
            m_window.Close();
            return;
        }
        // Taken at its word, and only up to the ceiling: memory is reserved
        // for no more than that, and a body that goes on is refused.
        if (length > m_maxBytes) {
            Warn(m_window.Handle(), TooLarge(m_path, m_maxBytes));
            m_window.Close();
            return;
        }
        std::vector<char> block(kReadBlock);
        uint64_t received = 0;
        bool failed = false;
        // Each round shows progress, lets the window handle pending input (where OnBreakPressed
        // may set m_cancelled), then reads one full block. Example with 70000 declared bytes: the
        // reads bring 32768, 32768 and 4464 bytes, and the short last read ends the loop; after
        // the first read the line shows 46 %.
        for (;;) {
            ShowPercent(received, length);
            m_window.PumpMessages();
            if (m_cancelled)
                break;
            uint32_t got = 0;
            if (!m_request.Read(block.data(), kReadBlock, got)) {
                failed = true;
                break;
            }
            // received never exceeds length, so the subtraction cannot wrap. A block that would
            // carry the total past the declared size is refused whole.
            if (got > length - received) {
                Warn(m_window.Handle(), FormatText(kLongerThanDeclared, m_path.c_str()));
                failed = true;
                break;
            }
            m_buffer.append(block.data(), got);
            received += got;
            // A short read, zero included, is the end of the body: a body of exactly 65536 bytes
            // ends with a third read of 0 bytes.
            if (got < kReadBlock)
                break;
        }
        ShowPercent(received, length);
        // HttpGetToBuffer returns true after a progress run, so an emptied buffer is how the
        // caller learns that the download was cancelled or failed.
        if (m_cancelled || failed)
            m_buffer.clear();
        m_window.Close();
    }

    // Runs from the window's message handling during PumpMessages. It only sets a flag, and the
    // loop stops at its next check, before the next read.
    void OnBreakPressed() override
    {
        if (Ui().AskYesNo(m_window.Handle(), kProgramCaption, u"Przerwać pobieranie nowej wersji ?",
                          MessageIcon::Question))
            m_cancelled = true;
    }

  private:
    void ShowPercent(uint64_t received, uint64_t length)
    {
        // Capped at 100. Example: 32768 received of 70000 gives 3276800 / 70000 = 46.
        int percent = static_cast<int>(std::min<uint64_t>(received * 100 / length, 100));
        m_window.SetLine(FormatText(u"Postęp:   %d %%", percent));
    }

    HttpRequest& m_request;
    std::string& m_buffer;
    DownloadWindow& m_window;
    std::u16string m_path;
    uint64_t m_maxBytes;
    bool m_cancelled = false;
};

constexpr char16_t kProgramNotSetAside[] = u"Nie można zmienić nazwy pliku programu ...";
constexpr char16_t kEngineNotSetAside[] = u"Nie można zmienić nazwy pliku TABULO.DLL ...";

// The program and the libraries: what a swap keeps set aside until the next
// start.
bool IsSetAsideAtStart(std::u16string_view name)
{
    // Example: "kmjpk" counts by name, "libtabulo.so" by its suffix and "libx.so.1" by the ".so."
    // inside it; a file such as "setup.ini" does not count.
    return name == kProgramFileName || (name.size() > 3 && name.substr(name.size() - 3) == u".so") ||
           name.find(u".so.") != std::u16string_view::npos;
}

bool IsPlainFile(const char* path)
{
    struct stat st
    {
    };
    // lstat does not follow links, so a symbolic link under the program's or engine's name counts
    // as not plain, and the swap is refused.
    return ::lstat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool HasProgramFile(const std::vector<PackageFile>& files)
{
    const std::u16string program = Utf8ToUtf16(kProgramFile);
    // Package file names are UTF-16, so the program name is converted before comparing.
    return std::any_of(files.begin(), files.end(), [&](const PackageFile& f) { return f.name == program; });
}

// The first line of the version file, as text.
std::u16string VersionLine(const std::string& body)
{
    std::string line = body;
    // The three-character string includes the NUL, so the line stops at CR, LF or an embedded NUL:
    // "a\r\nb" gives "a".
    size_t end = line.find_first_of(std::string("\r\n\0", 3));
    if (end != std::string::npos)
        line.resize(end);
    std::u16string text;
    FromCodePage(line, kCodePageAnsi, text);
    return text;
}

} // namespace

void SetDownloadWindowFactory(DownloadWindowFactory factory)
{
    Factory() = std::move(factory);
}

std::unique_ptr<DownloadWindow> MakeDownloadWindow()
{
    // An empty factory, or one that returns null, gives the plain window, so every caller gets a
    // window.
    if (Factory())
        if (auto window = Factory()())
            return window;
    return std::make_unique<PlainDownloadWindow>();
}

void SwapProgramFiles(WindowHandle owner, std::vector<PackageFile> files)
{
    // Only the program's own folder is updated: its program and engine are
    // there.
    if (!IsPlainFile(kProgramFile)) {
        Warn(owner, kProgramNotSetAside);
        return;
    }
    if (!IsPlainFile(kEngineFile)) {
        Warn(owner, kEngineNotSetAside);
        return;
    }
    // The program goes in last: whatever else is already new by then, the
    // name of the program holds a complete one throughout.
    std::stable_partition(files.begin(), files.end(),
                          [](const PackageFile& f) { return f.name != kProgramFileName; });
    // When WritePackageFiles fails, this is compared with the program and engine names to pick the
    // message below.
    std::u16string failedSetAside;
    // The true argument keeps the replaced files set aside as oldver_* names; on success the loop
    // below removes those that are not the program or a library.
    if (WritePackageFiles(files, true, &failedSetAside)) {
        // Only the program and libraries stay set aside (RemoveOldVersions
        // removes them at the next start); an old data file is not kept.
        for (const PackageFile& file : files)
            if (!IsSetAsideAtStart(file.name))
                RemoveFile(Utf16ToUtf8(u"oldver_" + file.name));
        Inform(
            owner,
            u"Aby uruchomić nową wersję należy zrestartować program.\n\nZamknij program i uruchom ponownie.");
        return;
    }
    // The engine name is compared in its UTF-16 form; any other name gets the general swap
    // message.
    if (failedSetAside == kProgramFileName)
        Warn(owner, kProgramNotSetAside);
    else if (failedSetAside == Utf8ToUtf16(kEngineFile))
        Warn(owner, kEngineNotSetAside);
    else
        Warn(owner, u"Błąd podczas podmiany nowej wersji ...");
}

void SetReleaseDateTextForTests(std::u16string text)
{
    ReleaseDateOverride() = std::move(text);
}

void UpdateServerAddress(std::string& host, int& port)
{
    // The defaults stand when the registry file cannot be loaded, has no such value, or the value
    // is blank.
    host = Utf16ToUtf8(kDefaultUpdateHost);
    port = kDefaultUpdatePort;
    RegistryFile registry;
    if (!registry.Load(RegistryFile::DefaultPath()))
        return;
    auto value = registry.Value(kInstallationKey, kUpdateServerValue);
    if (!value)
        return;
    std::string text = Utf16ToUtf8(*value);
    // Only spaces and tabs are trimmed, from both ends. Example: " srv:8080 " becomes "srv:8080",
    // which gives host "srv" and port 8080; "srv" keeps port 80; "srv:" or "srv:x" sets port -1.
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.back()))
        text.pop_back();
    size_t first = 0;
    while (first < text.size() && blank(text[first]))
        ++first;
    text.erase(0, first);
    if (text.empty())
        return;
    // The last colon splits host from port, so only the text after it is read as the port.
    size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
        host = text;
        return;
    }
    host = text.substr(0, colon);
    std::string digits = text.substr(colon + 1);
    // A port that is not a number leaves one that Connect refuses.
    port = -1;
    // At most five digits keeps the value at or below 99999, so stoi cannot go out of range; a
    // value above 65535 passes through unchanged.
    if (!digits.empty() && digits.size() <= 5 &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        port = std::stoi(digits);
}

bool HttpGetToBuffer(HttpConnection& connection, const std::u16string& path, WindowHandle owner,
                     std::string& buffer, bool withProgress, uint64_t maxBytes)
{
    // Cleared first, so every path that returns false leaves the buffer empty.
    buffer.clear();
    HttpRequest request;
    int error = 0;
    if (!request.Open(connection, Utf16ToUtf8(path), error)) {
        Warn(owner, FormatText(u"HttpOpenRequest: błąd %d !", error));
        return false;
    }
    if (!request.Send(error)) {
        Warn(owner, FormatText(u"HttpSendRequest: błąd %d !", error));
        request.Close();
        return false;
    }
    // The body is read in pieces as it arrives. QueryDataAvailable waits for data and reports 0 at
    // the end, and each read asks for no more than is available, at most one block.
    if (!withProgress) {
        std::vector<char> block;
        for (;;) {
            uint32_t available = 0;
            if (!request.QueryDataAvailable(available) || available == 0)
                break;
            block.resize(std::min<uint32_t>(available, kReadBlock));
            uint32_t got = 0;
            if (!request.Read(block.data(), static_cast<uint32_t>(block.size()), got)) {
                request.Close();
                buffer.clear();
                return false;
            }
            if (got == 0)
                break;
            // buffer.size() never exceeds maxBytes, so the difference cannot wrap. With the 4 KB
            // signature ceiling, a body that reaches 4097 bytes is refused and the partial buffer
            // dropped.
            if (got > maxBytes - buffer.size()) {
                request.Close();
                buffer.clear();
                Warn(owner, TooLarge(path, maxBytes));
                return false;
            }
            buffer.append(block.data(), got);
        }
        request.Close();
        return true;
    }
    // With progress the outcome is in the buffer, not in the return value: Run returns after
    // Start, which leaves the buffer empty on refusal, cancellation or failure.
    std::unique_ptr<DownloadWindow> window = MakeDownloadWindow();
    ProgressTransfer transfer(request, buffer, *window, path, maxBytes);
    window->Run(owner, u"Pobieranie nowej wersji", transfer);
    request.Close();
    return true;
}

void CheckForUpdate(WindowHandle owner)
{
    ReleaseDate builtIn;
    const std::u16string releaseText =
        ReleaseDateOverride().empty() ? kReleaseDateText : ReleaseDateOverride();
    if (!ParseReleaseDate(releaseText, builtIn)) {
        Warn(owner, u"Wadliwa data aplikacji ...\nSkontaktuj się z producentem programu.");
        return;
    }

    HttpSession session;
    int error = 0;
    // The wait cursor covers only the blocking Open and is reset before any message appears; the
    // same holds for Connect below.
    Ui().SetWaitCursor(true);
    bool opened = session.Open(kProgramCaption, error);
    Ui().SetWaitCursor(false);
    if (!opened) {
        Warn(owner, FormatText(u"Nie można połączyć się z Internetem ...\n\nInternetOpen: błąd %d !", error));
        return;
    }

    std::string host;
    int port = kDefaultUpdatePort;
    UpdateServerAddress(host, port);
    HttpConnection connection;
    Ui().SetWaitCursor(true);
    bool connected = connection.Connect(session, host, port, error);
    Ui().SetWaitCursor(false);
    if (!connected) {
        Warn(owner, FormatText(u"Nie można otworzyć sesji HTTP ...\n\nInternetConnect: błąd %d !", error));
        return;
    }

    std::string body;
    // The version file is read without a window and within its 64 KB ceiling; an empty body counts
    // as a failed fetch.
    if (!HttpGetToBuffer(connection, kVersionFilePath, owner, body, false, kMaxVersionFileBytes) ||
        body.empty()) {
        Warn(owner, u"Nie można pobrać pliku wersji ...");
        return;
    }
    ReleaseDate published;
    if (!ParseReleaseDate(VersionLine(body), published)) {
        Warn(owner, u"Wadliwa zawartość pliku wersji ...");
        return;
    }
    // Only a strictly later published date goes on; an equal or earlier one means the program is
    // current.
    if (CompareReleaseDates(published, builtIn) <= 0) {
        Inform(owner, u"Brak nowszej wersji ...\nProgram jest aktualny.");
        return;
    }
    if (!Ui().AskYesNo(
            owner, kProgramCaption,
            u"Istnieje nowsza wersja programu.\nZostanie ona pobrana i zainstalowana.\n\nKontynuować ?",
            MessageIcon::Question))
        return;

    std::string package;
    // An empty package covers cancellation and the refusals inside ProgressTransfer, since those
    // return true.
    bool fetched = HttpGetToBuffer(connection, kPackagePath, owner, package, true, kMaxPackageBytes);
    if (!fetched || package.empty()) {
        Warn(owner, u"Błąd lub przerwanie podczas pobierania nowej wersji ...");
        return;
    }
    // The package counts only with a valid signature by the maker's key over
    // the package together with the date the version file announced (later
    // than this program's, see above): an older signed package served under
    // a newer date does not verify.
    std::string signature;
    bool signatureFetched =
        HttpGetToBuffer(connection, kPackageSignaturePath, owner, signature, false, kMaxSignatureFileBytes);
    // Both downloads are done here, so the connection and session are closed; nothing after this
    // goes over the network.
    connection.Close();
    session.Close();
    if (!signatureFetched || !VerifyReleaseSignature(published, package, signature, UpdatePublicKey())) {
        Warn(owner, u"Podpis nowej wersji jest nieprawidłowy ...");
        return;
    }
    // Checked whole before anything is renamed: a damaged package, or one
    // without the program, leaves the installation as it is.
    std::vector<PackageFile> files;
    if (!ParseUpdatePackage(package, files) || !HasProgramFile(files)) {
        Warn(owner, u"Błąd podczas podmiany nowej wersji ...");
        return;
    }
    package.clear();
    // Moved in, because SwapProgramFiles reorders its own copy.
    SwapProgramFiles(owner, std::move(files));
}

void RunVersionCommand(WindowHandle owner)
{
    // Left by a successful swap until the next start's RemoveOldVersions, so a second download is
    // not started over a waiting release.
    if (PathExists(kOldProgramFile)) {
        Warn(owner, u"Nowa wersja została już pobrana ...\nZamknij program i uruchom ponownie.");
        return;
    }
    CheckForUpdate(owner);
}

void AskAndRunVersionCommand(WindowHandle owner)
{
    if (Ui().AskYesNo(
            owner, kProgramCaption,
            u"Sprawdzić, czy istnieje nowsza wersja programu ?\n(wymagane jest połączenie z Internetem)",
            MessageIcon::Question))
        RunVersionCommand(owner);
}

void RemoveOldVersions()
{
    // What a swap killed part way left: temporary files first, so that no
    // half-written file could ever be taken for the program.
    const QStringList temporaries =
        QDir::current().entryList({QStringLiteral("newver_*")}, QDir::Files | QDir::Hidden | QDir::System);
    // Every newver_* file goes, whatever it holds.
    for (const QString& name : temporaries)
        RemoveFile(name.toStdString());
    // Programs (set aside without an extension), then libraries.
    const QStringList names =
        QDir::current().entryList({QStringLiteral("oldver_*")}, QDir::Files | QDir::Hidden | QDir::System);
    // Set-aside names without a dot are taken as programs and removed before any library.
    for (const QString& name : names)
        if (!name.contains(u'.'))
            RemoveFile(name.toStdString());
    for (const QString& name : names)
        if (name.contains(u'.') && IsSetAsideAtStart(name.mid(7).toStdU16String()))
            RemoveFile(name.toStdString());
}

} // namespace kmjpk
