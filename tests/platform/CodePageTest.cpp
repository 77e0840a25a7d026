// Conversions between UTF-16 and Windows-1250 / UTF-8.
#include "platform/CodePage.h"

#include "support/RecordingInterface.h"

#include <gtest/gtest.h>

#include <string>

namespace kmjpk {
namespace {

using test::U8;

// Writes each byte as two uppercase hex digits separated by spaces, so a failure shows which byte
// differs; for example "\xC5\xBC" becomes "C5 BC".
std::string Hex(const std::string& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // Reading the bytes as unsigned char keeps bytes above 0x7F from turning negative before the
    // shift and mask.
    for (unsigned char c : bytes) {
        if (!out.empty())
            out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

const char16_t kPolish[] = u"ąćęłńóśźżĄĆĘŁŃÓŚŹŻ";
// The same letters in Windows-1250.
const char kPolish1250[] = "\xB9\xE6\xEA\xB3\xF1\xF3\x9C\x9F\xBF\xA5\xC6\xCA\xA3\xD1\xD3\x8C\x8F\xAF";

TEST(CodePageTest, PolishLettersRoundTripThroughWindows1250)
{
    // Both the ANSI code page constant and the explicit 1250 must give the same bytes, so the ANSI
    // page converts as Windows-1250 here.
    for (int cp : {kCodePageAnsi, kCodePage1250}) {
        std::string bytes;
        ASSERT_TRUE(ToCodePage(kPolish, cp, bytes));
        EXPECT_EQ(Hex(bytes), Hex(kPolish1250)) << cp;
        std::u16string back;
        ASSERT_TRUE(FromCodePage(bytes, cp, back));
        EXPECT_EQ(U8(back), U8(kPolish)) << cp;
    }
}

TEST(CodePageTest, EveryDefinedWindows1250ByteRoundTrips)
{
    int undefined = 0;
    // Every one of the 256 byte values is tried; a byte that decodes to U+FFFD is undefined and
    // skipped, and each other byte must encode back to itself.
    for (int b = 0; b < 256; ++b) {
        const char16_t u = Cp1250ToUnicode(static_cast<unsigned char>(b));
        if (u == 0xFFFD) {
            ++undefined;
            continue;
        }
        EXPECT_EQ(UnicodeToCp1250(u), b) << b;
    }
    EXPECT_EQ(undefined, 5); // 0x81 0x83 0x88 0x90 0x98
    EXPECT_EQ(Cp1250ToUnicode(0x80), u'€');
    EXPECT_EQ(Cp1250ToUnicode(0xA0), u'\u00A0');
}

TEST(CodePageTest, CharactersOutsideWindows1250BecomeQuestionMarks)
{
    std::string bytes;
    // Cyrillic, a CJK ideograph, a euro sign (inside), a surrogate pair
    // (one character), a lone surrogate and U+FFFD itself.
    ASSERT_TRUE(ToCodePage(u"Ж中€\U0001F600x\xD800y\uFFFD", kCodePage1250, bytes));
    // Each unmappable character gives exactly one '?': the surrogate pair counts as one character,
    // and the lone surrogate and U+FFFD each give one too, while the euro sign maps to a real
    // byte.
    EXPECT_EQ(bytes, "??\x80?x?y?");
}

TEST(CodePageTest, Utf8EncodesEveryPlaneAndSurrogatePairs)
{
    std::string bytes;
    ASSERT_TRUE(ToCodePage(u"Aż€\U0001F600", kCodePageUtf8, bytes));
    // One byte for A, two for ż, three for the euro sign and four for the surrogate pair: ten
    // bytes in all.
    EXPECT_EQ(Hex(bytes), "41 C5 BC E2 82 AC F0 9F 98 80");
    std::u16string back;
    ASSERT_TRUE(FromCodePage(bytes, kCodePageUtf8, back));
    EXPECT_TRUE(back == u"Aż€\U0001F600");
    EXPECT_EQ(Utf16ToUtf8(u"Aż€\U0001F600"), bytes);
    EXPECT_TRUE(Utf8ToUtf16(bytes) == back);
}

TEST(CodePageTest, LoneSurrogatesBecomeReplacementCharactersInUtf8)
{
    std::string bytes;
    ASSERT_TRUE(ToCodePage(u"a\xD800"
                           u"b\xDC00",
                           kCodePageUtf8, bytes));
    // A lone high surrogate and a lone low surrogate each become the three-byte encoding of
    // U+FFFD, and the letters around them are kept.
    EXPECT_EQ(Hex(bytes), "61 EF BF BD 62 EF BF BD");
    EXPECT_EQ(Utf16ToUtf8(u"\xDBFF"), "\xEF\xBF\xBD");
}

TEST(CodePageTest, InvalidUtf8BecomesReplacementCharacters)
{
    const struct
    {
        const char* name;
        std::string bytes;
        std::u16string expected;
    } cases[] = {
        {"StrayContinuation", "a\x80z", u"a\uFFFDz"},
        {"ImpossibleByte", "a\xFFz", u"a\uFFFDz"},
        {"CutAtTheEnd", "a\xC5", u"a\uFFFD"},
        {"CutBeforeAscii", "\xE2\x82z", u"\uFFFDz"},
        {"FourByteCutBeforeAscii",
         "\xF0"
         "AB",
         u"\uFFFDAB"},
        {"Overlong", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"EncodedSurrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"BeyondUnicode", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"ValidAfterInvalid", "\xC5\xC5\xBC", u"\uFFFDż"},
    };
    // A truncated sequence gives a single U+FFFD and the byte that cut it is decoded afresh;
    // overlong, surrogate and out-of-range sequences give one U+FFFD per byte.
    for (const auto& c : cases) {
        std::u16string out;
        ASSERT_TRUE(FromCodePage(c.bytes, kCodePageUtf8, out)) << c.name;
        // Comparing as UTF-8 makes a failure message print readable text.
        EXPECT_EQ(U8(out), U8(c.expected)) << c.name;
    }
}

TEST(CodePageTest, UnknownCodePagesAreRefused)
{
    std::string bytes = "keep";
    // On an unknown code page the output is cleared rather than left with its earlier content.
    EXPECT_FALSE(ToCodePage(u"x", 1252, bytes));
    EXPECT_TRUE(bytes.empty());
    std::u16string text = u"keep";
    EXPECT_FALSE(FromCodePage("x", 437, text));
    EXPECT_TRUE(text.empty());
}

} // namespace
} // namespace kmjpk
