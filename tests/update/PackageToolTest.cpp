// kmjpk-updatepkg as the person publishing a release runs it: a key pair,
// then the three files for the server, which the program accepts.
#include "PackageBuilder.h"
#include "UpdateTestSupport.h"
#include "platform/CodePage.h"
#include "update/PackageSignature.h"
#include "update/UpdatePackage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace kmjpk {
namespace {

// One run of the tool: its exit code and everything it printed on standard output. exitCode stays
// -1 when the pipe cannot be opened or the tool ends without exiting normally.
struct ToolRun
{
    int exitCode;
    std::string out;
};

// Pastes args into a shell command line as they stand, so every path passed in must need no
// quoting. Standard error is discarded, so `out` holds standard output only.
ToolRun Tool(const std::string& args)
{
    std::string command = std::string(KMJPK_UPDATEPKG_TOOL) + " " + args + " 2>/dev/null";
    ToolRun run{-1, ""};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buf[256];
    // Reads until fread returns 0, so all of the output is collected before pclose waits for the
    // tool to end.
    while (size_t n = fread(buf, 1, sizeof buf, pipe))
        run.out.append(buf, n);
    int status = pclose(pipe);
    // A tool killed by a signal reports -1, which matches none of the exit codes 0, 1 and 2
    // expected below.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(PackageToolTest, BuildsWhatTheProgramAccepts)
{
    test::TempDir dir;
    // Also into a key file that exists and is readable by everybody.
    const std::string key = dir.File("key.hex");
    // The file is left far longer than the new key. If keygen wrote over it without truncating,
    // the old tail would remain and the 65-byte size check would fail. The 0644 mode lets the
    // check below show that keygen narrows it.
    test::WriteFileBytes(key, "an older key, longer than the new one: " + std::string(200, 'k'));
    std::filesystem::permissions(key, std::filesystem::perms(0644));
    ToolRun keygen = Tool("keygen " + key);
    ASSERT_EQ(keygen.exitCode, 0);
    // Owner read and write only, that is 0600, even though the file was 0644 before.
    EXPECT_EQ(std::filesystem::status(key).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(test::ReadFileBytes(key).size(), 65u);
    ToolRun pubkey = Tool("pubkey " + key);
    ASSERT_EQ(pubkey.exitCode, 0);
    // pubkey reads the stored key and prints exactly what keygen printed, so keygen's output is
    // the public half of what it stored.
    EXPECT_EQ(pubkey.out, keygen.out);
    std::string publicKey;
    // The first 64 characters of that output must decode as hex; the decoded bytes are the key the
    // signatures are checked against.
    ASSERT_TRUE(DecodeHex(keygen.out.substr(0, 64), publicKey));

    std::filesystem::create_directory(dir.File("in"));
    std::filesystem::create_directory(dir.File("out"));
    // Every seventh byte is set from i * 31, so the content compared at the end is more than one
    // repeated byte.
    std::string program(300000, 'p');
    for (size_t i = 0; i < program.size(); i += 7)
        program[i] = static_cast<char>(i * 31);
    test::WriteFileBytes(dir.File("in/kmjpk"), program);
    test::WriteFileBytes(dir.File("in/libtabulo.so"), "engine");
    // The date is given as day-month-year. The files are listed in the order they take in the
    // package, and only their base names are stored.
    ToolRun build = Tool("build --key " + key + " --out " + dir.File("out") + " --date 29-12-2020 " +
                         dir.File("in/kmjpk") + " " + dir.File("in/libtabulo.so"));
    ASSERT_EQ(build.exitCode, 0);

    // The version file holds the date as it was typed, ended by CR LF.
    EXPECT_EQ(test::ReadFileBytes(dir.File("out/version.txt")), "29-12-2020\r\n");
    std::string package = test::ReadFileBytes(dir.File("out/kmjpk_new.bin"));
    std::string signature = test::ReadFileBytes(dir.File("out/kmjpk_new.bin.sig"));
    // Signed together with the release date, and only with it.
    EXPECT_TRUE(VerifyReleaseSignature({2020, 12, 29}, package, signature, publicKey));
    // The signature covers the date as well: one day later fails, and so does checking the package
    // without any date.
    EXPECT_FALSE(VerifyReleaseSignature({2020, 12, 30}, package, signature, publicKey));
    EXPECT_FALSE(VerifyPackageSignature(package, signature, publicKey));
    std::vector<PackageFile> files;
    // The stored names are "kmjpk" and "libtabulo.so", not the full paths that were given on the
    // command line.
    ASSERT_TRUE(ParseUpdatePackage(package, files));
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].name, u"kmjpk");
    EXPECT_EQ(files[0].content, program);
    EXPECT_EQ(files[1].name, u"libtabulo.so");
    EXPECT_EQ(files[1].content, "engine");
}

TEST(PackageToolTest, RefusesWhatTheProgramWouldRefuse)
{
    test::TempDir dir;
    const std::string key = dir.File("key.hex");
    ASSERT_EQ(Tool("keygen " + key).exitCode, 0);
    test::WriteFileBytes(dir.File("kmjpk"), "p");
    test::WriteFileBytes(dir.File("readme.txt"), "r");
    test::WriteFileBytes(dir.File("oldver_kmjpk"), "o");
    // Carries a space at each end so it can be spliced between the key and the input files.
    const std::string out = " --out " + dir.Path() + " --date 29-12-2020 ";
    EXPECT_EQ(Tool("build --key " + key + out + dir.File("readme.txt")).exitCode, 1); // no program
    // A file named like a set-aside copy is refused. The parser refuses the same name in the
    // package tests.
    EXPECT_EQ(Tool("build --key " + key + out + dir.File("kmjpk") + " " + dir.File("oldver_kmjpk")).exitCode,
              1);
    // 31 February does not exist, so the date is refused with 1, as refused input, not 2, as wrong
    // use.
    EXPECT_EQ(Tool("build --key " + key + " --out " + dir.Path() + " --date 31-02-2021 " + dir.File("kmjpk"))
                  .exitCode,
              1);
    EXPECT_EQ(Tool("build --key " + dir.File("readme.txt") + out + dir.File("kmjpk")).exitCode,
              1); // not a key
    // A missing --key is wrong use and gives 2, while a key file that does not hold a key gives 1.
    EXPECT_EQ(Tool("build" + out + dir.File("kmjpk")).exitCode, 2);
    // The date is signed with the package: there is no package without one.
    EXPECT_EQ(Tool("build --key " + key + " --out " + dir.Path() + " " + dir.File("kmjpk")).exitCode, 2);
    // None of the refused runs left a package behind in the output folder.
    EXPECT_FALSE(std::filesystem::exists(dir.File("kmjpk_new.bin")));
}

// The name field holds 255 characters and its terminator: a longer name is
// refused by the builder, not cut to one that names another file.
TEST(PackageToolTest, NamesBeyondTheFieldAreRefusedNotCut)
{
    // 255 units fill the 256-unit name field with room only for the terminator. A letter outside
    // ASCII makes both bytes of each unit matter.
    const std::u16string longest(255, u'ą');
    const std::string package = updatepkg::BuildUpdatePackage({{u"kmjpk", "p"}, {longest, "x"}});
    std::vector<PackageFile> files;
    ASSERT_TRUE(ParseUpdatePackage(package, files));
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[1].name, longest);
    // One unit more and the builder returns an empty string instead of a package.
    EXPECT_EQ(updatepkg::BuildUpdatePackage({{u"kmjpk", "p"}, {longest + u"b", "x"}}), "");
}

} // namespace
} // namespace kmjpk
