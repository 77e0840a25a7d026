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

#include <algorithm>
#include <vector>

namespace kmjpk {
namespace {

// The warehouse program's key, where the installation keeps its settings.
constexpr char16_t kInstallationKey[] = u"Software\\KALMO-Soft\\KALMO-System MG";
constexpr uint32_t kReadBlock = 32768;

std::u16string& ReleaseDateOverride()
{
    static std::u16string text;
    return text;
}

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

// Without a window of its own the transfer shows its line in the ordinary
// progress window and cannot be broken off.
class PlainDownloadWindow : public DownloadWindow
{
  public:
    void Run(WindowHandle owner, const std::u16string& title, DownloadTransfer& transfer) override
    {
        m_handle = Ui().OpenProgress(owner, title);
        transfer.Start();
    }
    WindowHandle Handle() const override { return m_handle; }
    void SetLine(const std::u16string& text) override { Ui().SetProgressLine(m_handle, 100, text); }
    void PumpMessages() override { Ui().KeepAlive(); }
    void Close() override
    {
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
    ProgressTransfer(HttpRequest& request, std::string& buffer, DownloadWindow& window)
        : m_request(request), m_buffer(buffer), m_window(window)
    {
    }

    void Start() override
    {
        uint64_t length = 0;
        if (!m_request.ContentLength(length) || length == 0) {
            Warn(m_window.Handle(), u"Nie można odczytać rozmiaru pliku internetowego !");
            m_window.Close();
            return;
        }
        std::vector<char> block(kReadBlock);
        uint64_t received = 0;
        bool failed = false;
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
            m_buffer.append(block.data(), got);
            received += got;
            if (got < kReadBlock)
                break;
        }
        ShowPercent(received, length);
        if (m_cancelled || failed)
            m_buffer.clear();
        m_window.Close();
    }

    void OnBreakPressed() override
    {
        if (Ui().AskYesNo(m_window.Handle(), kProgramCaption, u"Przerwać pobieranie nowej wersji ?",
                          MessageIcon::Question))
            m_cancelled = true;
    }

  private:
    void ShowPercent(uint64_t received, uint64_t length)
    {
        int percent = static_cast<int>(std::min<uint64_t>(received * 100 / length, 100));
        m_window.SetLine(FormatText(u"Postęp:   %d %%", percent));
    }

    HttpRequest& m_request;
    std::string& m_buffer;
    DownloadWindow& m_window;
    bool m_cancelled = false;
};

bool HasProgramFile(const std::vector<PackageFile>& files)
{
    const std::u16string program = Utf8ToUtf16(kProgramFile);
    return std::any_of(files.begin(), files.end(), [&](const PackageFile& f) { return f.name == program; });
}

// The first line of the version file, as text.
std::u16string VersionLine(const std::string& body)
{
    std::string line = body;
    size_t end = line.find_first_of(std::string("\r\n\0", 3));
    if (end != std::string::npos)
        line.resize(end);
    std::u16string text;
    FromCodePage(line, kCodePageAnsi, text);
    return text;
}

// Program and engine set aside, the new files written, the engine brought
// back when the package had none. Shows the outcome.
void SwapProgramFiles(WindowHandle owner, const std::vector<PackageFile>& files)
{
    RemoveFile(kOldProgramFile);
    if (!RenameFile(kProgramFile, kOldProgramFile)) {
        Warn(owner, u"Nie można zmienić nazwy pliku programu ...");
        return;
    }
    RemoveFile(kOldEngineFile);
    if (!RenameFile(kEngineFile, kOldEngineFile)) {
        RenameFile(kOldProgramFile, kProgramFile);
        Warn(owner, u"Nie można zmienić nazwy pliku TABULO.DLL ...");
        return;
    }
    if (WritePackageFiles(files)) {
        if (!PathExists(kEngineFile))
            RenameFile(kOldEngineFile, kEngineFile);
        Inform(
            owner,
            u"Aby uruchomić nową wersję należy zrestartować program.\n\nZamknij program i uruchom ponownie.");
        return;
    }
    RenameFile(kOldProgramFile, kProgramFile);
    RenameFile(kOldEngineFile, kEngineFile);
    Warn(owner, u"Błąd podczas podmiany nowej wersji ...");
}

} // namespace

void SetDownloadWindowFactory(DownloadWindowFactory factory)
{
    Factory() = std::move(factory);
}

std::unique_ptr<DownloadWindow> MakeDownloadWindow()
{
    if (Factory())
        if (auto window = Factory()())
            return window;
    return std::make_unique<PlainDownloadWindow>();
}

void SetReleaseDateTextForTests(std::u16string text)
{
    ReleaseDateOverride() = std::move(text);
}

void UpdateServerAddress(std::string& host, int& port)
{
    host = Utf16ToUtf8(kDefaultUpdateHost);
    port = kDefaultUpdatePort;
    RegistryFile registry;
    if (!registry.Load(RegistryFile::DefaultPath()))
        return;
    auto value = registry.Value(kInstallationKey, kUpdateServerValue);
    if (!value)
        return;
    std::string text = Utf16ToUtf8(*value);
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.back()))
        text.pop_back();
    size_t first = 0;
    while (first < text.size() && blank(text[first]))
        ++first;
    text.erase(0, first);
    if (text.empty())
        return;
    size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
        host = text;
        return;
    }
    host = text.substr(0, colon);
    std::string digits = text.substr(colon + 1);
    // A port that is not a number leaves one that Connect refuses.
    port = -1;
    if (!digits.empty() && digits.size() <= 5 &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        port = std::stoi(digits);
}

bool HttpGetToBuffer(HttpConnection& connection, const std::u16string& path, WindowHandle owner,
                     std::string& buffer, bool withProgress)
{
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
    if (!withProgress) {
        std::vector<char> block;
        for (;;) {
            uint32_t available = 0;
            if (!request.QueryDataAvailable(available) || available == 0)
                break;
            block.resize(available);
            uint32_t got = 0;
            if (!request.Read(block.data(), available, got)) {
                request.Close();
                buffer.clear();
                return false;
            }
            if (got == 0)
                break;
            buffer.append(block.data(), got);
        }
        request.Close();
        return true;
    }
    std::unique_ptr<DownloadWindow> window = MakeDownloadWindow();
    ProgressTransfer transfer(request, buffer, *window);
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
    if (!HttpGetToBuffer(connection, kVersionFilePath, owner, body, false) || body.empty()) {
        Warn(owner, u"Nie można pobrać pliku wersji ...");
        return;
    }
    ReleaseDate published;
    if (!ParseReleaseDate(VersionLine(body), published)) {
        Warn(owner, u"Wadliwa zawartość pliku wersji ...");
        return;
    }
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
    bool fetched = HttpGetToBuffer(connection, kPackagePath, owner, package, true);
    if (!fetched || package.empty()) {
        Warn(owner, u"Błąd lub przerwanie podczas pobierania nowej wersji ...");
        return;
    }
    // The package counts only with a valid signature by the maker's key.
    std::string signature;
    bool signatureFetched = HttpGetToBuffer(connection, kPackageSignaturePath, owner, signature, false);
    connection.Close();
    session.Close();
    if (!signatureFetched || !VerifyPackageSignature(package, signature, UpdatePublicKey())) {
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
    SwapProgramFiles(owner, files);
}

void RunVersionCommand(WindowHandle owner)
{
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
    // Programs first (set aside without an extension), then libraries.
    const QStringList names =
        QDir::current().entryList({QStringLiteral("oldver_*")}, QDir::Files | QDir::Hidden);
    for (const QString& name : names)
        if (!name.contains(u'.'))
            RemoveFile(name.toStdString());
    for (const QString& name : names)
        if (name.endsWith(QStringLiteral(".so")))
            RemoveFile(name.toStdString());
}

} // namespace kmjpk
