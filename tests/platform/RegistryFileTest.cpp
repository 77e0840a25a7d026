// The INI file that stands in for the registry.
#include "platform/RegistryFile.h"

#include "support/RecordingInterface.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kmjpk {
namespace {

using test::TempDir;
using test::U8;
using test::WriteFileBytes;

const char16_t kMgKey[] = u"Software\\KALMO-Soft\\KALMO-System MG";

TEST(RegistryFileTest, ReadsValuesBySectionPathWithoutRegardToCase)
{
    TempDir dir;
    const std::string path = dir.File("registry.ini");
    // The file mixes a byte order mark, a comment line, CRLF and bare LF endings, spaces around
    // '=', a quoted value, a line without '=' and a section with no values.
    ASSERT_TRUE(WriteFileBytes(path, "\xEF\xBB\xBF"
                                     "; installation of the warehouse system\r\n"
                                     "[Software\\KALMO-Soft\\KALMO-System MG]\r\n"
                                     "ServerName = localhost\r\n"
                                     "ServerPath=/srv/kalmo/dane\r\n"
                                     "ProgramPath=\"/opt/kalmo program\"\r\n"
                                     "Opis=Magazyn główny\r\n"
                                     "not a value line\r\n"
                                     "[Software\\KALMO-Soft\\Empty]\r\n"
                                     "[Software\\Other]\n"
                                     "ServerName=elsewhere\n"));
    RegistryFile reg;
    ASSERT_TRUE(reg.Load(path));
    EXPECT_EQ(reg.Path(), path);
    // value_or puts a visible marker in the failure message when a value is missing.
    EXPECT_EQ(U8(reg.Value(kMgKey, u"ServerName").value_or(u"<none>")), "localhost");
    // Both the section path and the value name are matched without regard to case.
    EXPECT_EQ(U8(reg.Value(u"SOFTWARE\\kalmo-soft\\kalmo-system mg", u"SERVERPATH").value_or(u"<none>")),
              "/srv/kalmo/dane");
    // The surrounding quotes are stripped from a quoted value and the space inside it is kept.
    EXPECT_EQ(U8(reg.Value(kMgKey, u"programpath").value_or(u"<none>")), "/opt/kalmo program");
    EXPECT_EQ(U8(reg.Value(kMgKey, u"Opis").value_or(u"<none>")), "Magazyn główny");
    EXPECT_EQ(U8(reg.Value(u"Software\\Other", u"ServerName").value_or(u"<none>")), "elsewhere");
    EXPECT_FALSE(reg.Value(kMgKey, u"Missing").has_value());
    // A section path is matched only as a whole: a shorter prefix of it neither yields its values
    // nor counts as a key.
    EXPECT_FALSE(reg.Value(u"Software\\KALMO-Soft", u"ServerName").has_value()); // no parent lookup
    // A section header with no values under it still counts as a key.
    EXPECT_TRUE(reg.HasKey(u"software\\kalmo-soft\\empty"));
    EXPECT_TRUE(reg.HasKey(kMgKey));
    EXPECT_FALSE(reg.HasKey(u"Software\\KALMO-Soft"));
}

TEST(RegistryFileTest, MissingFileFailsAndForgetsEarlierValues)
{
    TempDir dir;
    const std::string path = dir.File("registry.ini");
    ASSERT_TRUE(WriteFileBytes(path, "[K]\nA=1\n"));
    RegistryFile reg;
    ASSERT_TRUE(reg.Load(path));
    ASSERT_TRUE(reg.Value(u"K", u"A").has_value());
    // A failed Load drops what the earlier Load read, so no value outlives its file.
    EXPECT_FALSE(reg.Load(dir.File("missing.ini")));
    EXPECT_FALSE(reg.Value(u"K", u"A").has_value());
    EXPECT_FALSE(reg.HasKey(u"K"));
}

TEST(RegistryFileTest, DefaultPathComesFromTheEnvironment)
{
    // The variable is saved and restored at the end, or left unset if it was unset, so the rest of
    // the process sees it unchanged.
    const char* old = std::getenv("KMJPK_REGISTRY");
    const std::string saved = old ? old : "";
    setenv("KMJPK_REGISTRY", "/tmp/elsewhere.ini", 1);
    EXPECT_EQ(RegistryFile::DefaultPath(), "/tmp/elsewhere.ini");
    unsetenv("KMJPK_REGISTRY");
    // Without the variable the path falls back to a fixed one.
    EXPECT_EQ(RegistryFile::DefaultPath(), "/etc/kalmo-soft/registry.ini");
    if (old)
        setenv("KMJPK_REGISTRY", saved.c_str(), 1);
}

} // namespace
} // namespace kmjpk
