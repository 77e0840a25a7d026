// The upgrade scripts as the program carries them: packed at build time from
// resources/sql, they unpack to exactly the repository text with CR LF line
// ends and a final NUL; broken resources are refused.

#include "schema/ScriptResource.h"
#include "base/ResourceData.h"
#include "schema/ScriptReader.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

namespace kmjpk {
namespace {

// Puts '\r' before every '\n', so "a\nb\n" becomes "a\r\nb\r\n". A source that already had "\r\n"
// would come out as "\r\r\n" and not match.
std::string WithCrLf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

WideBuffer Bytes(const std::string& bytes)
{
    WideBuffer b(1);
    if (!bytes.empty())
        b.Append(bytes.data(), static_cast<int32_t>(bytes.size()));
    return b;
}

// Builds the resource layout by hand: a 4-byte little-endian length, then a zlib stream. The
// length is taken apart from the text so rows can state a wrong one. For example, Packed(5,
// "abc\r\n") starts 05 00 00 00.
std::string Packed(uint32_t storedLength, const std::string& text)
{
    // Sizes the buffer to zlib's worst case; compress writes the real compressed size back into
    // `size`, and the string is trimmed to it.
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    std::string out(4 + size, '\0');
    out[0] = static_cast<char>(storedLength);
    out[1] = static_cast<char>(storedLength >> 8);
    out[2] = static_cast<char>(storedLength >> 16);
    out[3] = static_cast<char>(storedLength >> 24);
    compress(reinterpret_cast<Bytef*>(&out[4]), &size, reinterpret_cast<const Bytef*>(text.data()),
             static_cast<uLong>(text.size()));
    out.resize(4 + size);
    return out;
}

TEST(ScriptResource, EveryScriptUnpacksToTheRepositoryText)
{
    InitUpgradeScriptResources();
    // Expected statement counts for versions 11 to 15, indexed by version - 11.
    const int statements[] = {3, 2, 5, 5, 3};
    for (int version = 11; version <= 15; ++version) {
        SCOPED_TRACE(version);
        const std::string name = UpgradeScriptName(version);
        EXPECT_EQ(name, "UPDATE_VER_" + std::to_string(version));
        WideBuffer resource;
        ASSERT_TRUE(LoadResourceData(resource, name));
        const std::string source = test::ReadFileBytes(test::SourceDir() + "/resources/sql/" + name + ".sql");
        ASSERT_FALSE(source.empty());
        // The unpacked text is the file with CR LF line ends plus one NUL, and the 4-byte header
        // counts that NUL too.
        const std::string expected = WithCrLf(source) + std::string(1, '\0');
        ASSERT_GT(resource.Size(), 4u);
        const uint8_t* b = resource.Data();
        EXPECT_EQ(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24,
                  expected.size());
        WideBuffer text;
        ASSERT_TRUE(UncompressResourceScript(resource, text));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.Data()), text.Size()), expected);
        // Building from a char pointer stops at the final NUL. Widening byte by byte to char16_t
        // gives the right text only for ASCII bytes.
        const std::string ascii(reinterpret_cast<const char*>(text.Data()));
        EXPECT_EQ(CountScriptStatements(std::u16string(ascii.begin(), ascii.end())),
                  statements[version - 11]);
    }
    WideBuffer missing;
    EXPECT_FALSE(LoadResourceData(missing, UpgradeScriptName(16)));
}

TEST(ScriptResource, BrokenResourcesAreRefused)
{
    const std::string text("abc\r\n", 5);
    const std::string good = Packed(5, text);
    struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"only the length", good.substr(0, 4)},
        {"length zero", Packed(0, text)},
        {"length too small", Packed(4, text)},
        {"length too large", Packed(6, text)},
        {"stream cut short", good.substr(0, good.size() - 3)},
        {"not a zlib stream", std::string("\x05\0\0\0garbage!", 12)},
    };
    WideBuffer out;
    ASSERT_TRUE(UncompressResourceScript(Bytes(good), out));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.Data()), out.Size()), text);
    for (const auto& c : cases) {
        EXPECT_FALSE(UncompressResourceScript(Bytes(c.bytes), out)) << c.name;
        // `out` still holds "abc\r\n" from the good call, so an empty size shows that every
        // refusal clears it.
        EXPECT_EQ(out.Size(), 0u) << c.name;
    }
}

} // namespace
} // namespace kmjpk
