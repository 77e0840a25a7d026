// The update package: parsed and inflated whole before anything is
// written, plain names only, written under temporary names and renamed.
#include "update/UpdatePackage.h"
#include "PackageBuilder.h"
#include "UpdateTestSupport.h"
#include "platform/CodePage.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cctype>
#include <climits>
#include <filesystem>

namespace kmjpk {
namespace {

using test::CurrentFolder;
using updatepkg::BuildUpdatePackage;
using updatepkg::PackageEntry;

// Deterministic bytes from the seed, each taken from the top byte of a running state. They repeat
// little, so the compressed data keeps a real size and long inputs span several chunks.
std::string Pattern(size_t size, unsigned seed)
{
    std::string s(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (auto& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

// Little-endian: 0x01020304 is appended as 04 03 02 01.
void PutU32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// One file entry written by hand, so that names and sizes can lie.
std::string RawEntry(const std::u16string& name, const std::vector<std::pair<uint32_t, std::string>>& chunks,
                     size_t nameUnits = 0)
{
    // The name field is 512 zero bytes, that is 256 UTF-16 units, low byte first. A shorter name
    // is followed by a zero unit; units past 256 are dropped. After the field come the chunk
    // count, then for each chunk its stated inflated size, its byte length and its data.
    std::string out(512, '\0');
    for (size_t i = 0; i < name.size() && i < 256; ++i) {
        out[2 * i] = static_cast<char>(name[i] & 0xFF);
        out[2 * i + 1] = static_cast<char>(name[i] >> 8);
    }
    // Puts 'x' in every unit after the name, so no zero unit is left to end it. Values of
    // nameUnits other than 256 change nothing.
    if (nameUnits == 256) // fill the field without a terminator
        for (size_t i = name.size(); i < 256; ++i)
            out[2 * i] = 'x';
    PutU32(out, static_cast<uint32_t>(chunks.size()));
    for (const auto& [size, data] : chunks) {
        PutU32(out, size);
        PutU32(out, static_cast<uint32_t>(data.size()));
        out += data;
    }
    return out;
}

// One zlib stream of data. The buffer is sized by compressBound, then cut to the length compress
// reports.
std::string Deflate(const std::string& data)
{
    uLongf size = compressBound(data.size());
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
             data.size());
    out.resize(size);
    return out;
}

// The count is signed: -1 is stored as FF FF FF FF, and INT32_MIN as 00 00 00 80.
std::string WithCount(int32_t count, const std::string& entries)
{
    std::string out;
    PutU32(out, static_cast<uint32_t>(count));
    return out + entries;
}

TEST(UpdatePackageTest, ParsesEveryFileWithItsChunksInOrder)
{
    std::vector<PackageEntry> entries = {
        {u"kmjpk", Pattern(700000, 1)},      // several chunks
        {u"libtabulo.so", Pattern(1000, 2)}, // one chunk
        {u"pusty.txt", ""},                  // none
        {u"zażółć.txt", "polskie litery"},
    };
    // With 65536-byte chunks, 700000 bytes make 11 chunks (10 full ones and 44640 bytes), 1000
    // bytes make one, and the empty file makes none.
    std::string package = BuildUpdatePackage(entries, 65536);
    std::vector<PackageFile> files;
    ASSERT_TRUE(ParseUpdatePackage(package, files));
    ASSERT_EQ(files.size(), entries.size());
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(files[i].name, entries[i].name);
        EXPECT_EQ(files[i].content, entries[i].content) << i;
    }
}

TEST(UpdatePackageTest, EveryCutOfAPackageIsRefusedAndWritesNothing)
{
    std::string package = BuildUpdatePackage({{u"kmjpk", Pattern(3000, 3)}, {u"b", Pattern(500, 4)}}, 1024);
    CurrentFolder folder;
    std::vector<PackageFile> files;
    // Every prefix, from no bytes to all but the last, must be refused. files is reused across
    // cuts, so each failed parse must leave it empty.
    for (size_t cut = 0; cut < package.size(); ++cut) {
        ASSERT_FALSE(ParseUpdatePackage(std::string_view(package).substr(0, cut), files)) << cut;
        EXPECT_TRUE(files.empty());
        // The install of each prefix writes nothing: the folder is still empty once the loop ends.
        ASSERT_FALSE(InstallPackage(std::string_view(package).substr(0, cut))) << cut;
    }
    EXPECT_TRUE(folder.Files().empty());
}

struct BadPackage
{
    const char* what;
    std::string bytes;
};

class RefusedPackageTest : public ::testing::TestWithParam<BadPackage>
{
};

TEST_P(RefusedPackageTest, IsRefusedWholeAndNothingIsWritten)
{
    CurrentFolder folder;
    // The "sub" folder lets a name like "sub/evil" land somewhere. The checks below see that it
    // stays empty and that no "evil" appears beside the test folder, where "../evil" would point.
    std::filesystem::create_directory("sub");
    std::vector<PackageFile> files;
    EXPECT_FALSE(ParseUpdatePackage(GetParam().bytes, files)) << GetParam().what;
    EXPECT_FALSE(InstallPackage(GetParam().bytes)) << GetParam().what;
    // Files reports a directory with the content "<dir>".
    std::map<std::string, std::string> expected = {{"sub", "<dir>"}};
    EXPECT_EQ(folder.Files(), expected) << GetParam().what;
    EXPECT_TRUE(std::filesystem::is_empty("sub")) << GetParam().what;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder.Path()).parent_path() / "evil"))
        << GetParam().what;
}

std::vector<BadPackage> BadPackages()
{
    // The valid entry comes first, so each refusal of the second entry must also keep the first
    // from being written.
    const std::string good = RawEntry(u"kmjpk", {{5, Deflate("hello")}});
    auto withName = [&](const std::u16string& name) {
        return WithCount(2, good + RawEntry(name, {{4, Deflate("evil")}}));
    };
    std::string corrupt = Deflate("hello");
    // Flipping bits in the middle of the compressed data breaks the stream while its length stays
    // the same.
    corrupt[corrupt.size() / 2] ^= 0x55;
    return {
        {"parent folder", withName(u"../evil")},
        {"path with slash", withName(u"sub/evil")},
        {"path with backslash", withName(u"sub\\evil")},
        {"absolute path", withName(u"/tmp/evil")},
        {"drive letter", withName(u"C:evil")},
        {"dot dot alone", withName(u"..")},
        {"dot alone", withName(u".")},
        {"empty name", withName(u"")},
        {"control character", withName(u"ev\nil")},
        {"set-aside name", withName(u"oldver_kmjpk")},
        {"temporary name", withName(u"newver_kmjpk.tmp")},
        {"name without terminator", WithCount(1, RawEntry(u"kmjpk", {{5, Deflate("hello")}}, 256))},
        {"same name twice", WithCount(2, good + good)},
        {"chunk larger than stated", WithCount(1, RawEntry(u"kmjpk", {{4, Deflate("hello")}}))},
        {"chunk smaller than stated", WithCount(1, RawEntry(u"kmjpk", {{6, Deflate("hello")}}))},
        {"corrupt chunk", WithCount(1, RawEntry(u"kmjpk", {{5, corrupt}}))},
        {"chunk not zlib", WithCount(1, RawEntry(u"kmjpk", {{5, "hello"}}))},
        {"bytes after the stream", WithCount(1, RawEntry(u"kmjpk", {{5, Deflate("hello") + "x"}}))},
        {"huge stated size", WithCount(1, RawEntry(u"kmjpk", {{0xFFFFFFFFu, Deflate("hello")}}))},
        {"more files than present", WithCount(3, good + RawEntry(u"b", {}))},
        {"bytes after the last file", WithCount(1, good + "junk")},
        {"shorter than a count", std::string("\x01\x00", 2)},
    };
}

// gtest allows only letters, digits and '_' in case names, so "parent folder" becomes
// "parent_folder".
INSTANTIATE_TEST_SUITE_P(Packages, RefusedPackageTest, ::testing::ValuesIn(BadPackages()),
                         [](const auto& info) {
                             std::string name;
                             for (const char* p = info.param.what; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST(UpdatePackageTest, EmptyPackagesSucceedWithoutWriting)
{
    CurrentFolder folder;
    // A count of 0 or below is an empty package that succeeds. The entry placed after it is
    // neither read nor written, whereas a positive count followed by extra bytes is refused.
    for (int32_t count : {0, -1, INT32_MIN}) {
        EXPECT_TRUE(InstallPackage(WithCount(count, ""))) << count;
        EXPECT_TRUE(InstallPackage(WithCount(count, RawEntry(u"kmjpk", {{5, Deflate("hello")}})))) << count;
    }
    EXPECT_TRUE(folder.Files().empty());
}

TEST(UpdatePackageTest, InstallReplacesFilesAndLeavesNoTemporaries)
{
    CurrentFolder folder;
    // The old program is longer than the new one, so any leftover tail would show if the file were
    // written in place.
    test::WriteFileBytes(folder.Path() + "/kmjpk", "old program, longer than the new one");
    test::WriteFileBytes(folder.Path() + "/keep.txt", "untouched");
    std::vector<PackageEntry> entries = {
        {u"kmjpk", "new"}, {u"extra.dat", Pattern(200000, 9)}, {u"empty", ""}};
    // With 50000-byte chunks, extra.dat is exactly 4 chunks, and "empty" has none.
    ASSERT_TRUE(InstallPackage(BuildUpdatePackage(entries, 50000)));
    std::map<std::string, std::string> expected = {
        {"kmjpk", "new"}, {"extra.dat", entries[1].content}, {"empty", ""}, {"keep.txt", "untouched"}};
    EXPECT_EQ(folder.Files(), expected);
}

TEST(UpdatePackageTest, AFileThatCannotBeWrittenLeavesEveryTargetAsItWas)
{
    CurrentFolder folder;
    test::WriteFileBytes(folder.Path() + "/kmjpk", "old program");
    test::WriteFileBytes(folder.Path() + "/b", "old b");
    // The temporary file of the second entry cannot be created.
    std::filesystem::create_directory(Utf16ToUtf8(TemporaryPackageFileName(u"b")));
    auto before = folder.Files();
    EXPECT_FALSE(InstallPackage(BuildUpdatePackage({{u"kmjpk", "new program"}, {u"b", "new b"}})));
    EXPECT_EQ(folder.Files(), before);
}

// A link planted under a temporary name is not followed: the file it
// points to stays as it was, the new file is a file of its own.
TEST(UpdatePackageTest, ALinkUnderATemporaryNameIsNotFollowed)
{
    test::TempDir outside;
    const std::string victim = outside.File("victim");
    test::WriteFileBytes(victim, "precious");
    CurrentFolder folder;
    test::WriteFileBytes(folder.Path() + "/kmjpk", "old program");
    // The link sits where the install would create kmjpk's temporary file and points to a file
    // outside the folder.
    std::filesystem::create_symlink(victim, Utf16ToUtf8(TemporaryPackageFileName(u"kmjpk")));
    ASSERT_TRUE(InstallPackage(BuildUpdatePackage({{u"kmjpk", "new program"}})));
    EXPECT_EQ(test::ReadFileBytes(victim), "precious");
    // After the rename, kmjpk is a regular file, not the planted link.
    EXPECT_FALSE(std::filesystem::is_symlink(folder.Path() + "/kmjpk"));
    EXPECT_EQ(folder.Files(), (std::map<std::string, std::string>{{"kmjpk", "new program"}}));
}

} // namespace
} // namespace kmjpk
