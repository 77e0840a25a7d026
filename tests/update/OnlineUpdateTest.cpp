// The whole update against a server on 127.0.0.1: every message of the
// check, the download with its progress window and break, the signature,
// and the swap of the program files in the current folder.
#include "update/OnlineUpdate.h"
#include "LocalHttpServer.h"
#include "PackageBuilder.h"
#include "UpdateTestSupport.h"
#include "base/Text.h"
#include "platform/CodePage.h"
#include "update/HttpClient.h"
#include "update/PackageSignature.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>

namespace kmjpk {
namespace {

using test::CurrentFolder;
using test::LocalHttpServer;
using test::RecordedEvent;
using updatepkg::PackageEntry;

// The old contents let every test compare the folder with Untouched(), or find them again under
// oldver_ names after a swap.
const std::string kOldProgram = "old program";
const std::string kOldEngine = "old engine";
const std::u16string kRestart =
    u"Aby uruchomić nową wersję należy zrestartować program.\n\nZamknij program i uruchom ponownie.";
const std::u16string kSwapFailed = u"Błąd podczas podmiany nowej wersji ...";
const std::u16string kBadSignature = u"Podpis nowej wersji jest nieprawidłowy ...";
const std::u16string kDownloadFailed = u"Błąd lub przerwanie podczas pobierania nowej wersji ...";
const std::u16string kNoVersionFile = u"Nie można pobrać pliku wersji ...";
const std::u16string kBadVersionFile = u"Wadliwa zawartość pliku wersji ...";
const std::u16string kUpToDate = u"Brak nowszej wersji ...\nProgram jest aktualny.";
const std::u16string kDownloadQuestion =
    u"Istnieje nowsza wersja programu.\nZostanie ona pobrana i zainstalowana.\n\nKontynuować ?";
const std::u16string kBreakQuestion = u"Przerwać pobieranie nowej wersji ?";
const std::u16string kAlreadyDownloaded =
    u"Nowa wersja została już pobrana ...\nZamknij program i uruchom ponownie.";

// Gives the same bytes on every run for a given seed. The seed is mixed into the start value, so
// kNewProgram and kNewEngine, made with seeds 1 and 2, differ.
std::string Pattern(size_t size, unsigned seed)
{
    std::string s(size, '\0');
    uint32_t x = seed * 2654435761u + 7;
    for (auto& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

// The text expected when a request fails, carrying the curl error code or the HTTP status. For
// example, SendError(404) is for a file missing on the server.
std::u16string SendError(int code)
{
    return FormatText(u"HttpSendRequest: błąd %d !", code);
}

// A message as the tests compare it. PrintTo below makes gtest print the text and the icon number
// when a comparison fails.
struct Box
{
    std::u16string text;
    MessageIcon icon;
    WindowHandle owner;
    bool operator==(const Box&) const = default;
};

void PrintTo(const Box& box, std::ostream* os)
{
    *os << '"' << test::U8(box.text) << "\" icon " << static_cast<int>(box.icon);
}

class OnlineUpdateTest : public ::testing::Test
{
  protected:
    // An arbitrary non-null handle that is only compared, never used as a real window.
    static inline const WindowHandle kOwner = reinterpret_cast<WindowHandle>(0x3A1);

    void SetUp() override
    {
        SetUpdatePublicKeyForTests(test::TestPublicKey());
        // Every download window the update code makes is a scripted one sharing m_script. The
        // script records runs, closes, owner, title and lines, and can press break at a set
        // percent.
        SetDownloadWindowFactory([this] { return std::make_unique<test::ScriptedDownloadWindow>(m_script); });
        m_folder.SetUpdateServer("127.0.0.1:" + std::to_string(m_server.Port()));
        test::WriteFileBytes("kmjpk", kOldProgram);
        test::WriteFileBytes("libtabulo.so", kOldEngine);
    }

    void TearDown() override
    {
        SetDownloadWindowFactory({});
        SetUpdatePublicKeyForTests({});
        // The key, the window factory and the release date text are global, so each one is reset
        // for the next test.
        SetReleaseDateTextForTests({});
    }

    // Publishes a version file and a package signed with the test key
    // under `signedDate`, by default the date the version file announces.
    void Publish(const std::string& version, const std::string& package, const std::string& signedDate = "")
    {
        m_server.Serve("/vorere/version.txt", version);
        m_server.Serve("/vorere/kmjpk_new.bin", package);
        // The signed date is the version file's first line, cut at the first CR or LF. For
        // example, "29-12-2020\r\n" gives "29-12-2020". A non-empty signedDate replaces it, so a
        // package can be signed for another release.
        const std::string dateText =
            signedDate.empty() ? version.substr(0, version.find_first_of("\r\n")) : signedDate;
        ReleaseDate date{2020, 12, 29}; // for a version file without a date: never fetched
        ParseReleaseDate(Utf8ToUtf16(dateText), date);
        std::string signature;
        ASSERT_TRUE(
            updatepkg::SignPackage(ReleaseSignedText(date, package), test::TestPrivateKey(), signature));
        m_server.Serve("/vorere/kmjpk_new.bin.sig", signature);
    }

    // Boxes and Questions split the recorded events by kind and keep text, icon and owner in the
    // order they were shown.
    std::vector<Box> Boxes() const
    {
        std::vector<Box> boxes;
        for (const auto& e : m_ui.Events())
            if (e.kind == RecordedEvent::Message)
                boxes.push_back({e.text, e.icon, e.owner});
        return boxes;
    }
    std::vector<Box> Questions() const
    {
        std::vector<Box> boxes;
        for (const auto& e : m_ui.Events())
            if (e.kind == RecordedEvent::Question)
                boxes.push_back({e.text, e.icon, e.owner});
        return boxes;
    }

    // The folder as SetUp left it: what every test expects when the update changed nothing.
    std::map<std::string, std::string> Untouched() const
    {
        return {{"kmjpk", kOldProgram}, {"libtabulo.so", kOldEngine}};
    }

    test::RecordingInterface m_ui;
    CurrentFolder m_folder;
    LocalHttpServer m_server;
    test::DownloadScript m_script;
};

// ---- the check, up to the download question ----------------------------

struct CheckCase
{
    const char* name;
    std::optional<std::string> versionFile; // nullopt: not on the server
    const char16_t* builtInDate = nullptr;  // nullptr: the program's own
    std::string server = "";                // "" the local server, "closed" a port without one
    std::vector<Box> boxes;
    // The download question must be asked. It is answered No in every row, so the test stops at
    // the check.
    bool asksToDownload = false;
};

class CheckForUpdateMessagesTest : public OnlineUpdateTest, public ::testing::WithParamInterface<CheckCase>
{
};

TEST_P(CheckForUpdateMessagesTest, ShowsItsMessageAndChangesNothing)
{
    const CheckCase& c = GetParam();
    if (c.versionFile)
        m_server.Serve("/vorere/version.txt", *c.versionFile);
    // Publish always needs a text to sign for. Without a version file it signs for "", and the
    // version file it served is then removed, so only the package and its signature stay on the
    // server.
    Publish(c.versionFile.value_or(""), updatepkg::BuildUpdatePackage({{u"kmjpk", "new"}}));
    if (!c.versionFile)
        m_server.Remove("/vorere/version.txt");
    if (c.builtInDate)
        SetReleaseDateTextForTests(c.builtInDate);
    if (c.server == "closed")
        m_folder.SetUpdateServer("127.0.0.1:" + std::to_string(LocalHttpServer::UnusedPort()));
    else if (!c.server.empty())
        m_folder.SetUpdateServer(c.server);
    m_ui.AnswerNo();

    CheckForUpdate(kOwner);

    std::vector<Box> expected = c.boxes;
    // Every box of the check is owned by the window passed to CheckForUpdate. The rows leave the
    // owner null, and it is filled in here.
    for (auto& box : expected)
        box.owner = kOwner;
    EXPECT_EQ(Boxes(), expected);
    if (c.asksToDownload) {
        EXPECT_EQ(Questions(), (std::vector<Box>{{kDownloadQuestion, MessageIcon::Question, kOwner}}));
    } else {
        EXPECT_TRUE(Questions().empty());
    }
    // Never further than the version file.
    for (const auto& path : m_server.Requests())
        EXPECT_EQ(path, "/vorere/version.txt");
    // No row may change the folder, whether the check fails, finds nothing newer or is answered
    // No.
    EXPECT_EQ(m_folder.Files(), Untouched());
}

// Short names keep the table rows readable.
const auto W = MessageIcon::Warning;
const auto I = MessageIcon::Information;

// Rows follow the check's order of failure: connection, fetch, size, contents, then the dates. The
// file at the limit is 12 bytes of date and CRLF plus 65524 'x', exactly 65536, and passes; one
// byte more is refused. The SameDate rows show the program's own date is 28-12-2020, so 29-12-2020
// is one day later and leads to the question. Dates are read day-first or year-first, with dashes
// or dots.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckForUpdateMessagesTest,
    ::testing::Values(
        CheckCase{"NoServer",
                  "29-12-2020",
                  nullptr,
                  "closed",
                  {{SendError(CURLE_COULDNT_CONNECT), W, nullptr}, {kNoVersionFile, W, nullptr}},
                  {}},
        CheckCase{"MissingVersionFile",
                  std::nullopt,
                  nullptr,
                  "",
                  {{SendError(404), W, nullptr}, {kNoVersionFile, W, nullptr}},
                  {}},
        CheckCase{"EmptyVersionFile", "", nullptr, "", {{kNoVersionFile, W, nullptr}}, {}},
        // Read up to 64 KB and no further.
        CheckCase{
            "VersionFileAtItsLimit", "29-12-2020\r\n" + std::string(65536 - 12, 'x'), nullptr, "", {}, true},
        CheckCase{"VersionFileBeyondItsLimit",
                  "29-12-2020\r\n" + std::string(65536 - 11, 'x'),
                  nullptr,
                  "",
                  {{u"Plik internetowy /vorere/version.txt jest zbyt duży (ponad 64 KB) !", W, nullptr},
                   {kNoVersionFile, W, nullptr}},
                  {}},
        CheckCase{"GarbageVersionFile", "nowa wersja\r\n", nullptr, "", {{kBadVersionFile, W, nullptr}}, {}},
        CheckCase{"FirstLineEmpty", "\r\n29-12-2020\r\n", nullptr, "", {{kBadVersionFile, W, nullptr}}, {}},
        CheckCase{"ImpossibleDate", "31-02-2021", nullptr, "", {{kBadVersionFile, W, nullptr}}, {}},
        CheckCase{"SameDate", "28-12-2020\n", nullptr, "", {{kUpToDate, I, nullptr}}, {}},
        CheckCase{"SameDateOtherOrder", "2020-12-28", nullptr, "", {{kUpToDate, I, nullptr}}, {}},
        CheckCase{"OlderDate", "27.12.2020", nullptr, "", {{kUpToDate, I, nullptr}}, {}},
        // Only the first line counts: 29 December 2020, not the later lines.
        CheckCase{"FirstLineOnlySameDay",
                  "2020.12.29\r\n01.01.2031\r\n",
                  u"29-12-2020",
                  "",
                  {{kUpToDate, I, nullptr}},
                  {}},
        CheckCase{"FirstLineOnlyOneDayLater", "2020.12.29\r\n01.01.2031\r\n", nullptr, "", {}, true},
        CheckCase{"OneDayLaterAnsweredNo", "29-12-2020", nullptr, "", {}, true},
        CheckCase{"BadBuiltInDate",
                  "29-12-2020",
                  u"31-02-2020",
                  "",
                  {{u"Wadliwa data aplikacji ...\nSkontaktuj się z producentem programu.", W, nullptr}},
                  {}},
        CheckCase{"BadServerName",
                  "29-12-2020",
                  nullptr,
                  "bad host:80",
                  {{FormatText(u"Nie można otworzyć sesji HTTP ...\n\nInternetConnect: błąd %d !",
                               CURLE_URL_MALFORMAT),
                    W, nullptr}},
                  {}},
        CheckCase{"BadServerPort",
                  "29-12-2020",
                  nullptr,
                  "127.0.0.1:port",
                  {{FormatText(u"Nie można otworzyć sesji HTTP ...\n\nInternetConnect: błąd %d !",
                               CURLE_URL_MALFORMAT),
                    W, nullptr}},
                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- download, signature and swap ---------------------------------------

enum class Served { Signed, Tampered, Unsigned, OtherKey, EmptySignature, NoLength, CutShort };

struct SwapCase
{
    const char* name;
    std::vector<PackageEntry> files;
    Served served = Served::Signed;
    size_t cutPackageAt = 0; // > 0: the package is cut there (and signed so)
    // Files deleted from the folder before the update, so that setting them aside fails.
    std::vector<std::string> missingBefore;
    // Boxes with a null owner are given kOwner; rows that name another owner keep it.
    std::vector<Box> boxes;
    std::map<std::string, std::string> after; // empty: as before
};

class SwapTest : public OnlineUpdateTest, public ::testing::WithParamInterface<SwapCase>
{
};

TEST_P(SwapTest, EndsWithItsMessageAndItsFiles)
{
    const SwapCase& c = GetParam();
    std::string package = updatepkg::BuildUpdatePackage(c.files, 4096);
    if (c.cutPackageAt)
        package.resize(c.cutPackageAt);
    // Publish signs the package exactly as it stands here, so a cut package still has a valid
    // signature and fails only when it is unpacked.
    Publish("29-12-2020", package);
    LocalHttpServer::File file{package};
    switch (c.served) {
    case Served::Signed:
        break;
    case Served::Tampered:
        // Flipping one bit in the middle of the served body, after signing, must make the
        // signature check fail.
        file.body[file.body.size() / 2] ^= 0x01;
        break;
    case Served::Unsigned:
        m_server.Remove("/vorere/kmjpk_new.bin.sig");
        break;
    // A freshly generated key pair signs the same text, so the signature is well formed but does
    // not match the test key.
    case Served::OtherKey: {
        std::string priv, pub, signature;
        ASSERT_TRUE(updatepkg::GenerateSigningKey(priv, pub));
        ASSERT_TRUE(updatepkg::SignPackage(ReleaseSignedText({2020, 12, 29}, package), priv, signature));
        m_server.Serve("/vorere/kmjpk_new.bin.sig", signature);
        break;
    }
    case Served::EmptySignature:
        m_server.Serve("/vorere/kmjpk_new.bin.sig", "");
        break;
    case Served::NoLength:
        file.sendLength = false;
        break;
    case Served::CutShort:
        file.cutShort = 1000;
        break;
    }
    // The package is served again as a File, replacing Publish's plain copy, so that sendLength
    // and cutShort take effect.
    m_server.Serve("/vorere/kmjpk_new.bin", file);
    for (const auto& name : c.missingBefore)
        std::filesystem::remove(name);
    // The snapshot is taken after the deletions, so "as before" includes the missing files.
    auto before = m_folder.Files();
    m_ui.AnswerYes();

    CheckForUpdate(kOwner);

    std::vector<Box> expected = c.boxes;
    for (auto& box : expected)
        if (!box.owner)
            box.owner = kOwner;
    EXPECT_EQ(Boxes(), expected);
    EXPECT_EQ(m_folder.Files(), c.after.empty() ? before : c.after);
    // A name such as "../evil" in the package must never produce a file beside the test folder.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(m_folder.Path()).parent_path() / "evil"));
    // Every queued answer was used: the single Yes to the download question.
    EXPECT_EQ(m_ui.UnansweredQuestions(), 0);
}

const std::string kNewProgram = Pattern(20000, 1);
const std::string kNewEngine = Pattern(9000, 2);
const WindowHandle kDownloadWindow = reinterpret_cast<WindowHandle>(0xB4EA);

// A swap installs every packaged file. Only replaced program and engine files are kept under
// oldver_ names, and an engine missing from the package stays as it was. A cut, a path in a name,
// or a package without the program ends in the swap failure with the folder unchanged. Without
// Content-Length, the size message is owned by kDownloadWindow, then the failure box follows. A
// missing engine or program to set aside gives its own rename warning.
INSTANTIATE_TEST_SUITE_P(
    Cases, SwapTest,
    ::testing::Values(
        SwapCase{"ProgramAndEngine",
                 {{u"kmjpk", kNewProgram}, {u"libtabulo.so", kNewEngine}},
                 Served::Signed,
                 0,
                 {},
                 {{kRestart, I, nullptr}},
                 {{"kmjpk", kNewProgram},
                  {"libtabulo.so", kNewEngine},
                  {"oldver_kmjpk", kOldProgram},
                  {"oldver_libtabulo.so", kOldEngine}}},
        SwapCase{"ProgramOnlyEngineRestored",
                 {{u"kmjpk", kNewProgram}},
                 Served::Signed,
                 0,
                 {},
                 {{kRestart, I, nullptr}},
                 {{"kmjpk", kNewProgram}, {"libtabulo.so", kOldEngine}, {"oldver_kmjpk", kOldProgram}}},
        SwapCase{"ProgramAndAnotherFile",
                 {{u"kmjpk", kNewProgram}, {u"czytaj.txt", "nowości"}},
                 Served::Signed,
                 0,
                 {},
                 {{kRestart, I, nullptr}},
                 {{"kmjpk", kNewProgram},
                  {"czytaj.txt", "nowości"},
                  {"libtabulo.so", kOldEngine},
                  {"oldver_kmjpk", kOldProgram}}},
        // Cut inside the first chunk of the program file, signed as cut.
        SwapCase{"CutInAChunk",
                 {{u"kmjpk", kNewProgram}, {u"libtabulo.so", kNewEngine}},
                 Served::Signed,
                 4 + 512 + 4 + 8 + 3000,
                 {},
                 {{kSwapFailed, W, nullptr}},
                 {}},
        SwapCase{"PathInAName",
                 {{u"kmjpk", kNewProgram}, {u"../evil", "x"}},
                 Served::Signed,
                 0,
                 {},
                 {{kSwapFailed, W, nullptr}},
                 {}},
        SwapCase{"WithoutTheProgram",
                 {{u"libtabulo.so", kNewEngine}},
                 Served::Signed,
                 0,
                 {},
                 {{kSwapFailed, W, nullptr}},
                 {}},
        SwapCase{"Tampered",
                 {{u"kmjpk", kNewProgram}},
                 Served::Tampered,
                 0,
                 {},
                 {{kBadSignature, W, nullptr}},
                 {}},
        SwapCase{"Unsigned",
                 {{u"kmjpk", kNewProgram}},
                 Served::Unsigned,
                 0,
                 {},
                 {{SendError(404), W, nullptr}, {kBadSignature, W, nullptr}},
                 {}},
        SwapCase{"SignedByAnotherKey",
                 {{u"kmjpk", kNewProgram}},
                 Served::OtherKey,
                 0,
                 {},
                 {{kBadSignature, W, nullptr}},
                 {}},
        SwapCase{"EmptySignature",
                 {{u"kmjpk", kNewProgram}},
                 Served::EmptySignature,
                 0,
                 {},
                 {{kBadSignature, W, nullptr}},
                 {}},
        SwapCase{"SizeNotKnown",
                 {{u"kmjpk", kNewProgram}},
                 Served::NoLength,
                 0,
                 {},
                 {{u"Nie można odczytać rozmiaru pliku internetowego !", W, kDownloadWindow},
                  {kDownloadFailed, W, nullptr}},
                 {}},
        SwapCase{"DownloadCutShort",
                 {{u"kmjpk", kNewProgram}},
                 Served::CutShort,
                 0,
                 {},
                 {{kDownloadFailed, W, nullptr}},
                 {}},
        SwapCase{"NoEngineToSetAside",
                 {{u"kmjpk", kNewProgram}},
                 Served::Signed,
                 0,
                 {"libtabulo.so"},
                 {{u"Nie można zmienić nazwy pliku TABULO.DLL ...", W, nullptr}},
                 {}},
        SwapCase{"NoProgramToSetAside",
                 {{u"kmjpk", kNewProgram}},
                 Served::Signed,
                 0,
                 {"kmjpk"},
                 {{u"Nie można zmienić nazwy pliku programu ...", W, nullptr}},
                 {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The release date is signed with the package: an older signed package
// served under a newer date fails the signature; a package of the running
// program's own date is never fetched.
struct ReleaseCase
{
    const char* name;
    std::string served;    // the version file's date
    std::string signedFor; // the date the package was signed for
    std::vector<Box> boxes;
    // Whether the package itself is requested from the server.
    bool fetched;
};

class ReleaseDateSignedTest : public OnlineUpdateTest, public ::testing::WithParamInterface<ReleaseCase>
{
};

TEST_P(ReleaseDateSignedTest, OnlyThePackageOfTheAnnouncedDateIsTaken)
{
    const ReleaseCase& c = GetParam();
    // The version file announces the served date, while the package is signed for signedFor.
    Publish(c.served + "\r\n", updatepkg::BuildUpdatePackage({{u"kmjpk", "new program"}}), c.signedFor);
    m_ui.AnswerYes();
    CheckForUpdate(kOwner);
    std::vector<Box> expected = c.boxes;
    for (auto& box : expected)
        box.owner = kOwner;
    EXPECT_EQ(Boxes(), expected);
    const auto requests = m_server.Requests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "/vorere/kmjpk_new.bin"), c.fetched ? 1 : 0);
    // A restart message means the new program is in place; any other ending must leave the folder
    // unchanged.
    if (c.boxes.front().text == kRestart)
        EXPECT_EQ(m_folder.Files()["kmjpk"], "new program");
    else
        EXPECT_EQ(m_folder.Files(), Untouched());
}

// Only a package signed for the announced date is installed. When the announced date equals the
// program's own 28-12-2020, the check stops as up to date and never requests the package.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReleaseDateSignedTest,
    ::testing::Values(
        ReleaseCase{"TheAnnouncedRelease", "29-12-2020", "29-12-2020", {{kRestart, I, nullptr}}, true},
        ReleaseCase{"TheRunningReleaseUnderANewerDate",
                    "29-12-2020",
                    "28-12-2020",
                    {{kBadSignature, W, nullptr}},
                    true},
        ReleaseCase{
            "AnOlderReleaseUnderANewerDate", "01-01-2021", "15-06-2019", {{kBadSignature, W, nullptr}}, true},
        ReleaseCase{"TheRunningReleaseUnderItsOwnDate",
                    "28-12-2020",
                    "28-12-2020",
                    {{kUpToDate, I, nullptr}},
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

// Every installed file keeps the mode of the file it replaces; a new one
// is executable when it is a library. Of the files replaced, only the
// program and the libraries stay set aside until the next start.
TEST_F(OnlineUpdateTest, InstalledFilesKeepTheModeOfTheFilesTheyReplace)
{
    test::WriteFileBytes("czytaj.txt", "stare");
    // The modes are set before the update. The replaced files must keep them, while the new
    // library libnowa.so.2 must get 0755 and the new text file licencja.txt 0644.
    ASSERT_EQ(::chmod("kmjpk", 0751), 0);
    ASSERT_EQ(::chmod("libtabulo.so", 0755), 0);
    ASSERT_EQ(::chmod("czytaj.txt", 0600), 0);
    Publish("29-12-2020", updatepkg::BuildUpdatePackage({{u"kmjpk", "new program"},
                                                         {u"libtabulo.so", "new engine"},
                                                         {u"czytaj.txt", "nowe"},
                                                         {u"libnowa.so.2", "new library"},
                                                         {u"licencja.txt", "licencja"}}));
    m_ui.AnswerYes();
    CheckForUpdate(kOwner);
    ASSERT_EQ(Boxes(), (std::vector<Box>{{kRestart, I, kOwner}}));
    const std::map<std::string, mode_t> modes = {{"kmjpk", 0751},
                                                 {"libtabulo.so", 0755},
                                                 {"czytaj.txt", 0600},
                                                 {"libnowa.so.2", 0755},
                                                 {"licencja.txt", 0644}};
    for (const auto& [name, mode] : modes) {
        struct stat st
        {
        };
        ASSERT_EQ(::stat(name.c_str(), &st), 0) << name;
        // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
        // file type bits.
        EXPECT_EQ(st.st_mode & 07777, mode) << name;
    }
    // Only kmjpk and libtabulo.so leave oldver_ copies. The replaced czytaj.txt keeps none.
    std::map<std::string, std::string> expected = {
        {"kmjpk", "new program"},           {"libtabulo.so", "new engine"}, {"czytaj.txt", "nowe"},
        {"libnowa.so.2", "new library"},    {"licencja.txt", "licencja"},   {"oldver_kmjpk", kOldProgram},
        {"oldver_libtabulo.so", kOldEngine}};
    EXPECT_EQ(m_folder.Files(), expected);
}

TEST_F(OnlineUpdateTest, ABuildWithoutAKeyRefusesEveryPackage)
{
    // An empty test key leaves only a key built into the program. If one is built in, the refusal
    // cannot be shown, and the test is skipped.
    SetUpdatePublicKeyForTests({});
    if (!UpdatePublicKey().empty())
        GTEST_SKIP() << "built with KMJPK_UPDATE_PUBLIC_KEY";
    Publish("29-12-2020", updatepkg::BuildUpdatePackage({{u"kmjpk", "new"}}));
    m_ui.AnswerYes();
    CheckForUpdate(kOwner);
    EXPECT_EQ(Boxes(), (std::vector<Box>{{kBadSignature, W, kOwner}}));
    EXPECT_EQ(m_folder.Files(), Untouched());
}

// ---- progress window ------------------------------------------------------

TEST_F(OnlineUpdateTest, DownloadShowsItsProgressInTheBreakWindow)
{
    // Ten full reads of 32768 bytes plus 1234 more, 328914 bytes in all.
    const std::string body = Pattern(10 * 32768 + 1234, 5);
    m_server.Serve("/big", body);
    HttpSession session;
    HttpConnection connection;
    int error = 0;
    ASSERT_TRUE(session.Open(u"test", error));
    ASSERT_TRUE(connection.Connect(session, "127.0.0.1", m_server.Port(), error));

    // The buffer starts non-empty to show that the fetch replaces its contents.
    std::string buffer = "left over";
    // The true argument asks for the progress window.
    ASSERT_TRUE(HttpGetToBuffer(connection, u"/big", kOwner, buffer, true));
    EXPECT_EQ(buffer, body);
    EXPECT_EQ(m_script.runs, 1);
    EXPECT_EQ(m_script.closes, 1);
    EXPECT_EQ(m_script.owner, kOwner);
    EXPECT_EQ(m_script.title, u"Pobieranie nowej wersji");
    // A line before each read of 32768 bytes and one at the end.
    std::vector<std::u16string> expected;
    // Worked example: received takes 0, 32768, up to 327680, giving 11 lines. The second is
    // 3276800 / 328914 = 9 % and the last is 99 %, before the closing 100 %.
    for (size_t received = 0; received <= body.size(); received += 32768)
        expected.push_back(FormatText(u"Postęp:   %d %%", static_cast<int>(received * 100 / body.size())));
    expected.push_back(u"Postęp:   100 %");
    EXPECT_EQ(m_script.lines, expected);

    // Without a download window of its own the line goes to the ordinary
    // progress window.
    SetDownloadWindowFactory({});
    // The record is cleared, so only this fetch's events are checked.
    m_ui.Clear();
    ASSERT_TRUE(HttpGetToBuffer(connection, u"/big", kOwner, buffer, true));
    EXPECT_EQ(buffer, body);
    std::vector<std::u16string> progressLines;
    for (const auto& e : m_ui.Events()) {
        if (e.kind == RecordedEvent::ProgressOpen) {
            EXPECT_EQ(e.owner, kOwner);
            EXPECT_EQ(e.caption, u"Pobieranie nowej wersji");
        }
        if (e.kind == RecordedEvent::ProgressLine) {
            EXPECT_EQ(e.lineId, 100);
            progressLines.push_back(e.text);
        }
    }
    EXPECT_EQ(progressLines, expected);
    // Every progress window opened during the fetch was closed again.
    EXPECT_EQ(m_ui.OpenProgressWindows(), 0);

    // The same without the window: everything, and no window.
    ASSERT_TRUE(HttpGetToBuffer(connection, u"/big", kOwner, buffer, false));
    EXPECT_EQ(buffer, body);
    // runs stays 1 because the factory was removed and this fetch asks for no window.
    EXPECT_EQ(m_script.runs, 1);
    EXPECT_TRUE(Boxes().empty());
}

// Every fetch stops at its limit with a message: with the progress window
// the announced size is checked before anything is read.
TEST_F(OnlineUpdateTest, FetchesStopAtTheirLimit)
{
    const std::string body = Pattern(10 * 32768 + 1234, 6);
    m_server.Serve("/big", body);
    HttpSession session;
    HttpConnection connection;
    int error = 0;
    ASSERT_TRUE(session.Open(u"test", error));
    ASSERT_TRUE(connection.Connect(session, "127.0.0.1", m_server.Port(), error));
    // A limit of 100000 bytes is shown as 97 KB, the whole kibibytes below it.
    const std::u16string tooLarge = u"Plik internetowy /big jest zbyt duży (ponad 97 KB) !";

    std::string buffer = "left over";
    // With the window, the announced size is refused before anything is read: no lines, an empty
    // buffer, and the message owned by the download window, yet the call returns true.
    EXPECT_TRUE(HttpGetToBuffer(connection, u"/big", kOwner, buffer, true, 100000));
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(m_script.lines, std::vector<std::u16string>{});
    EXPECT_EQ(Boxes(), (std::vector<Box>{{tooLarge, W, m_script.handle}}));

    m_ui.Clear();
    buffer = "left over";
    // Without the window, the same fetch returns false, and the message is owned by kOwner.
    EXPECT_FALSE(HttpGetToBuffer(connection, u"/big", kOwner, buffer, false, 100000));
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(Boxes(), (std::vector<Box>{{tooLarge, W, kOwner}}));

    // Exactly the limit passes.
    m_ui.Clear();
    // A limit equal to the body's size passes both with and without the window.
    EXPECT_TRUE(HttpGetToBuffer(connection, u"/big", kOwner, buffer, false, body.size()));
    EXPECT_EQ(buffer, body);
    EXPECT_TRUE(HttpGetToBuffer(connection, u"/big", kOwner, buffer, true, body.size()));
    EXPECT_EQ(buffer, body);
    EXPECT_TRUE(Boxes().empty());
}

struct BreakCase
{
    const char* name;
    bool confirm;
};

class BreakTest : public OnlineUpdateTest, public ::testing::WithParamInterface<BreakCase>
{
};

TEST_P(BreakTest, BreakAtFortyPercent)
{
    const std::string program = Pattern(400000, 3);
    Publish("29-12-2020", updatepkg::BuildUpdatePackage({{u"kmjpk", program}}));
    // The script presses break once the line shows 40 %.
    m_script.breakAtPercent = 40;
    m_ui.AnswerYes(); // download the new version
    if (GetParam().confirm)
        m_ui.AnswerYes(); // break it off
    else
        m_ui.AnswerNo(); // go on

    CheckForUpdate(kOwner);

    EXPECT_EQ(m_script.breakPresses, 1);
    ASSERT_EQ(Questions().size(), 2u);
    EXPECT_EQ(Questions()[1], (Box{kBreakQuestion, MessageIcon::Question, m_script.handle}));
    // A confirmed break must stop before the line moves past the next 10 % step; a refused break
    // lets it reach 100 %.
    int last = test::PercentOfLine(m_script.lines.back());
    if (GetParam().confirm) {
        EXPECT_GE(last, 40);
        EXPECT_LT(last, 50);
        EXPECT_EQ(Boxes(), (std::vector<Box>{{kDownloadFailed, W, kOwner}}));
        EXPECT_EQ(m_folder.Files(), Untouched());
    } else {
        EXPECT_EQ(last, 100);
        EXPECT_EQ(Boxes(), (std::vector<Box>{{kRestart, I, kOwner}}));
        EXPECT_EQ(m_folder.Files()["kmjpk"], program);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, BreakTest,
                         ::testing::Values(BreakCase{"Confirmed", true}, BreakCase{"Refused", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the main window's commands -----------------------------------------

TEST_F(OnlineUpdateTest, AfterASwapTheCommandOnlySaysTheNewVersionIsWaiting)
{
    // 01-01-2021 is newer than the program's own date. RunVersionCommand checks without asking
    // first, and the single Yes answers the download question.
    Publish("01-01-2021", updatepkg::BuildUpdatePackage({{u"kmjpk", "new"}}));
    m_ui.AnswerYes();
    RunVersionCommand(kOwner);
    ASSERT_EQ(Boxes(), (std::vector<Box>{{kRestart, I, kOwner}}));
    // The request count and the folder are kept, to show that the later commands neither fetch nor
    // change anything.
    auto requests = m_server.Requests().size();
    auto files = m_folder.Files();

    m_ui.Clear();
    RunVersionCommand(kOwner);
    // After a swap the command only warns that the new version is waiting, and asks nothing.
    EXPECT_EQ(Boxes(), (std::vector<Box>{{kAlreadyDownloaded, W, kOwner}}));
    EXPECT_TRUE(Questions().empty());

    // F11: the question first, then the same.
    m_ui.Clear();
    m_ui.AnswerYes();
    AskAndRunVersionCommand(kOwner);
    EXPECT_EQ(Questions(),
              (std::vector<Box>{{u"Sprawdzić, czy istnieje nowsza wersja programu ?\n(wymagane jest "
                                 u"połączenie z Internetem)",
                                 MessageIcon::Question, kOwner}}));
    EXPECT_EQ(Boxes(), (std::vector<Box>{{kAlreadyDownloaded, W, kOwner}}));
    // The question was asked, but no request reached the server.
    EXPECT_EQ(m_server.Requests().size(), requests);
    EXPECT_EQ(m_folder.Files(), files);
}

TEST_F(OnlineUpdateTest, F11AnsweredNoDoesNothing)
{
    Publish("01-01-2021", updatepkg::BuildUpdatePackage({{u"kmjpk", "new"}}));
    m_ui.AnswerNo();
    AskAndRunVersionCommand(kOwner);
    EXPECT_EQ(Questions().size(), 1u);
    EXPECT_TRUE(Boxes().empty());
    // With No to the question, the server is never contacted.
    EXPECT_TRUE(m_server.Requests().empty());
}

TEST_F(OnlineUpdateTest, StartUpRemovesTheSetAsideFilesOnly)
{
    // Removed: oldver_ copies of the program and of the lib names, and every newver_ name ending
    // in .tmp. Kept: oldver_notatki.txt, kmjpk_old and the data file, which are not set-aside
    // copies.
    for (const char* name :
         {"oldver_kmjpk", "oldver_libtabulo.so", "oldver_libnowa.so.2", "oldver_notatki.txt",
          "newver_kmjpk.tmp", "newver_czytaj.txt.tmp", "kmjpk_old", "dane.fdb"})
        test::WriteFileBytes(name, name);
    RemoveOldVersions();
    std::map<std::string, std::string> expected = {{"kmjpk", kOldProgram},
                                                   {"libtabulo.so", kOldEngine},
                                                   {"oldver_notatki.txt", "oldver_notatki.txt"},
                                                   {"kmjpk_old", "kmjpk_old"},
                                                   {"dane.fdb", "dane.fdb"}};
    EXPECT_EQ(m_folder.Files(), expected);
}

struct ServerValueCase
{
    const char* value; // nullptr: no registry file
    std::string host;
    int port;
};

class UpdateServerValueTest : public ::testing::TestWithParam<ServerValueCase>
{
};

TEST_P(UpdateServerValueTest, ReadsHostAndPort)
{
    CurrentFolder folder;
    // A null value writes no setting at all.
    if (GetParam().value)
        folder.SetUpdateServer(GetParam().value);
    std::string host;
    int port = 0;
    UpdateServerAddress(host, port);
    EXPECT_EQ(host, GetParam().host);
    EXPECT_EQ(port, GetParam().port);
}

// A missing or empty setting gives the default host with port 80. Spaces around the value are
// trimmed, a port after the colon replaces 80, and a port that is not a number gives -1.
INSTANTIATE_TEST_SUITE_P(Values, UpdateServerValueTest,
                         ::testing::Values(ServerValueCase{nullptr, "www.kalmo-soft.pl", 80},
                                           ServerValueCase{"", "www.kalmo-soft.pl", 80},
                                           ServerValueCase{"update.example.org", "update.example.org", 80},
                                           ServerValueCase{" 127.0.0.1:8080 ", "127.0.0.1", 8080},
                                           ServerValueCase{"host:x", "host", -1}));

} // namespace
} // namespace kmjpk
