// Where the warehouse system is installed, read from the registry file: the
// key tried first and second, the data folder and the client library built
// from the values, and the messages of every failure.
#include "session/Installation.h"

#include "platform/CodePage.h"
#include "session/AppGlobals.h"
#include "support/RecordingInterface.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace kmjpk::test {
namespace {

// The general message that closes every failed lookup, after any more specific one.
constexpr char kNotInstalled[] = "Prawdopodobnie KALMO-System nie jest zainstalowany ...";

// One table row: the registry text, whether an installation is found, and the location, local
// flag, client library path and messages expected when it is.
struct InstallationCase
{
    const char* name;
    const char* registry; // the file's text
    bool found;
    const char* location; // database location when found
    bool local;
    const char* clientLibrary;
    std::vector<std::string> messages;
};

class ReadInstallationTable : public ::testing::TestWithParam<InstallationCase>
{
  protected:
    // Globals are shared by the whole process, so sentinel values let a failed lookup be shown to
    // leave databaseLocation as it was.
    void SetUp() override
    {
        Globals().databaseLocation = u"(unchanged)";
        Globals().clientLibraryPath = u"(unchanged)";
    }
};

// The registry text is written to a file and looked up while a RecordingInterface is alive, so
// every message shown during the call is captured. Each message must carry the warning icon, no
// owner and the fixed caption.
TEST_P(ReadInstallationTable, FillsTheInstallationOrSaysWhy)
{
    const InstallationCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.File("registry.ini");
    ASSERT_TRUE(WriteFileBytes(path, c.registry));
    RecordingInterface ui;
    EXPECT_EQ(FindInstallation(path), c.found);
    std::vector<std::string> messages;
    for (const auto& m : ui.Messages())
        messages.push_back(U8(m));
    EXPECT_EQ(messages, c.messages);
    for (const RecordedEvent& e : ui.Events()) {
        EXPECT_EQ(e.icon, MessageIcon::Warning);
        EXPECT_EQ(e.owner, nullptr);
        EXPECT_EQ(U8(e.caption), "KALMO-System JPK");
    }
    if (c.found) {
        EXPECT_EQ(U8(Globals().databaseLocation), c.location);
        EXPECT_EQ(Globals().localInstallation, c.local);
        EXPECT_EQ(U8(Globals().clientLibraryPath), c.clientLibrary);
    } else {
        EXPECT_EQ(U8(Globals().databaseLocation), "(unchanged)");
    }
}

// The location is ServerPath plus "dane", with no doubled separator and a trailing backslash kept
// as it stands. A non-empty ServerName adds a "name:" prefix and makes the installation non-local.
// The library is ProgramPath plus "/libfbclient.so.2". The MG key is preferred wherever it
// appears, and a value missing from it never falls back to KPR. Only lines starting with ';' or
// '#', after any spaces, are comments. An empty ServerPath gives just the general message.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadInstallationTable,
    ::testing::Values(
        InstallationCase{"LocalWithoutTrailingSeparator",
                         "[Software\\KALMO-Soft\\KALMO-System MG]\nServerName=\nServerPath=/srv/kalmo\n"
                         "ProgramPath=/opt/kalmo\n",
                         true,
                         "/srv/kalmo/dane",
                         true,
                         "/opt/kalmo/libfbclient.so.2",
                         {}},
        InstallationCase{"LocalWithTrailingSeparator",
                         "[Software\\KALMO-Soft\\KALMO-System MG]\nServerName=\nServerPath=/srv/kalmo/\n"
                         "ProgramPath=/opt/kalmo/\n",
                         true,
                         "/srv/kalmo/dane",
                         true,
                         "/opt/kalmo/libfbclient.so.2",
                         {}},
        InstallationCase{"WindowsSeparatorKept",
                         "[Software\\KALMO-Soft\\KALMO-System MG]\nServerName=srv\nServerPath=C:\\KS\\\n"
                         "ProgramPath=\n",
                         true,
                         "srv:C:\\KS\\dane",
                         false,
                         "/libfbclient.so.2",
                         {}},
        InstallationCase{"ServerColonFolder",
                         "[Software\\KALMO-Soft\\KALMO-System MG]\nServerName=db1\nServerPath=/srv/kalmo\n"
                         "ProgramPath=/opt/kalmo\n",
                         true,
                         "db1:/srv/kalmo/dane",
                         false,
                         "/opt/kalmo/libfbclient.so.2",
                         {}},
        InstallationCase{"SecondKeyWhenTheFirstIsMissing",
                         "[Software\\KALMO-Soft\\KALMO-System KPR]\nServerName=\nServerPath=/srv/kpr\n"
                         "ProgramPath=/opt/kpr\n",
                         true,
                         "/srv/kpr/dane",
                         true,
                         "/opt/kpr/libfbclient.so.2",
                         {}},
        InstallationCase{"FirstKeyWinsOverTheSecond",
                         "[Software\\KALMO-Soft\\KALMO-System KPR]\nServerName=\nServerPath=/srv/kpr\n"
                         "ProgramPath=/opt/kpr\n[Software\\KALMO-Soft\\KALMO-System MG]\nServerName=\n"
                         "ServerPath=/srv/mg\nProgramPath=/opt/mg\n",
                         true,
                         "/srv/mg/dane",
                         true,
                         "/opt/mg/libfbclient.so.2",
                         {}},
        InstallationCase{
            "CommentLines",
            "; installation\n# written by hand\n[Software\\KALMO-Soft\\KALMO-System MG]\n"
            "  ; the server\nServerName=db1\n# the folder\nServerPath=/srv/kalmo ; not a comment\n"
            "ProgramPath=/opt/kalmo#1\n",
            true,
            "db1:/srv/kalmo ; not a comment/dane",
            false,
            "/opt/kalmo#1/libfbclient.so.2",
            {}},
        InstallationCase{
            "EmptyServerPath",
            "[Software\\KALMO-Soft\\KALMO-System MG]\nServerName=db1\nServerPath=\nProgramPath=/opt\n",
            false,
            "",
            false,
            "",
            {kNotInstalled}},
        InstallationCase{"MissingValue",
                         "[Software\\KALMO-Soft\\KALMO-System MG]\nServerName=\nServerPath=/srv/kalmo\n",
                         false,
                         "",
                         false,
                         "",
                         {"Nie można odczytać klucza w rejestrze ...", kNotInstalled}},
        InstallationCase{"MissingValueNotLookedUpInTheSecondKey",
                         "[Software\\KALMO-Soft\\KALMO-System MG]\nServerName=\n"
                         "[Software\\KALMO-Soft\\KALMO-System KPR]\nServerName=\nServerPath=/srv/kpr\n"
                         "ProgramPath=/opt/kpr\n",
                         false,
                         "",
                         false,
                         "",
                         {"Nie można odczytać klucza w rejestrze ...", kNotInstalled}},
        InstallationCase{"NeitherKey",
                         "[Software\\KALMO-Soft\\Other]\nServerPath=/srv\n",
                         false,
                         "",
                         false,
                         "",
                         {"Nie można otworzyć klucza w rejestrze ...", kNotInstalled}}),
    [](const auto& info) { return std::string(info.param.name); });

// The registry file that is not there, or is far too large for one, is named
// in the message together with the variable that points to another.
TEST(ReadInstallationFile, MissingOrOversizedFileIsNamed)
{
    // A missing file gives two messages. The first joins the key-open failure with the file's path
    // and the variable that can name another file.
    TempDir dir;
    RecordingInterface ui;
    const std::string missing = dir.File("nie-ma.ini");
    EXPECT_FALSE(FindInstallation(missing));
    ASSERT_EQ(ui.Messages().size(), 2u);
    EXPECT_EQ(U8(ui.Messages()[0]),
              "Nie można otworzyć klucza w rejestrze ...\nNie można odczytać pliku rejestru: " + missing +
                  "\nInny plik wskazuje zmienna KMJPK_REGISTRY.");
    EXPECT_EQ(U8(ui.Messages()[1]), kNotInstalled);

    ui.Clear();
    const std::string large = dir.File("large.ini");
    std::string text =
        "[Software\\KALMO-Soft\\KALMO-System MG]\nServerName=\nServerPath=/srv\nProgramPath=/opt\n";
    // Newlines pad the text to one byte over RegistryFile::kMaxBytes while the valid key stays at
    // the front, so the refusal comes from the size alone.
    text.resize(RegistryFile::kMaxBytes + 1, '\n');
    ASSERT_TRUE(WriteFileBytes(large, text));
    EXPECT_FALSE(FindInstallation(large));
    ASSERT_EQ(ui.Messages().size(), 2u);
    EXPECT_EQ(U8(ui.Messages()[0]),
              "Nie można otworzyć klucza w rejestrze ...\nPlik rejestru jest większy niż 1 MB: " + large);

    // Exactly at the limit it is still a registry file.
    ui.Clear();
    // Cut back to exactly kMaxBytes, the same text is accepted, so the limit is inclusive.
    text.resize(RegistryFile::kMaxBytes);
    ASSERT_TRUE(WriteFileBytes(large, text));
    EXPECT_TRUE(FindInstallation(large));
    EXPECT_TRUE(ui.Messages().empty());

    // A device that never ends is refused, not read into memory.
    ui.Clear();
    // /dev/zero never reaches end of file, so this call returning at all shows that reading stops
    // at the limit and reports the device as oversized.
    EXPECT_FALSE(FindInstallation("/dev/zero"));
    ASSERT_FALSE(ui.Messages().empty());
    EXPECT_NE(U8(ui.Messages()[0]).find("większy niż 1 MB: /dev/zero"), std::string::npos);
}

// The example the README gives for the registry file works when copied.
TEST(ReadInstallationFile, ReadmeExampleWorksWhenCopied)
{
    // Each run of lines indented by four spaces is collected as a block. When an unindented line
    // ends the run, the block is kept if one of its lines is the MG key header. The last such
    // block wins, and a block still open at end of file is never checked.
    std::ifstream readme(SourceDir() + "/README.md");
    ASSERT_TRUE(readme.good());
    std::vector<std::string> block, found;
    std::string line;
    while (std::getline(readme, line)) {
        // rfind with position 0 tests whether the line starts with four spaces.
        if (line.rfind("    ", 0) == 0) {
            block.push_back(line.substr(4));
            continue;
        }
        for (const std::string& b : block)
            if (b == "[Software\\KALMO-Soft\\KALMO-System MG]")
                found = block;
        block.clear();
    }
    ASSERT_FALSE(found.empty()) << "no registry example in README.md";
    std::string text;
    for (const std::string& b : found)
        text += b + "\n";
    TempDir dir;
    const std::string path = dir.File("registry.ini");
    ASSERT_TRUE(WriteFileBytes(path, text));
    RecordingInterface ui;
    ASSERT_TRUE(FindInstallation(path)) << text;
    EXPECT_TRUE(ui.Messages().empty());
    // The expected folder and library come from the README's own example, so a change there must
    // keep these two results.
    EXPECT_EQ(U8(Globals().databaseLocation), "/srv/kalmo/dane");
    EXPECT_EQ(U8(Globals().clientLibraryPath), "/usr/lib/x86_64-linux-gnu/libfbclient.so.2");
    RegistryFile registry;
    ASSERT_TRUE(registry.Load(path));
    EXPECT_EQ(U8(registry.Value(kRegistryKeyMg, u"UpdateServer").value_or(u"<none>")), "www.kalmo-soft.pl");
}

} // namespace
} // namespace kmjpk::test
