// The text pieces that put database values into the XML documents.
#include "jpk/XmlText.h"

#include "support/RecordingInterface.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>

namespace kmjpk {
namespace {

using test::U8;

// Takes the buffer's whole text as UTF-8 so that tests can compare it with narrow literals.
std::string Content(const WideBuffer& b)
{
    return U8(std::u16string(b.Text()));
}

struct EscapeCase
{
    const char* name;
    std::u16string text;
    std::u16string expected;
};

// Failure messages name the case.
void PrintTo(const EscapeCase& c, std::ostream* os)
{
    *os << c.name;
}

class XmlEscapeTest : public ::testing::TestWithParam<EscapeCase>
{
};

TEST_P(XmlEscapeTest, AppendsTheEscapedText)
{
    const EscapeCase& c = GetParam();
    // Each case appends after "<x>", so the check also shows that the escaper appends to what is
    // already there instead of overwriting it.
    WideBuffer b(2);
    ASSERT_TRUE(AppendText(u"<x>", b, false));
    ASSERT_TRUE(AppendXmlEscaped(std::u16string_view(c.text), b));
    EXPECT_EQ(Content(b), "<x>" + U8(c.expected));
    // Count is in UTF-16 units and excludes any terminator: for FiveSpecialCharacters it is 3 plus
    // the 26 units of the expected text, so 29.
    EXPECT_EQ(b.Count(), static_cast<int32_t>(3 + c.expected.size())); // no terminator
}

// Literals are split where a hex escape is followed by a letter such as b, c or d, because a C++
// hex escape would otherwise swallow those letters. The explicit lengths 10 and 3 keep every unit,
// and for "a\0b" the length is needed because a literal alone would stop at the NUL. The expected
// outputs show which characters survive: tab, LF, CR, 0x7F, U+FFFD and well-formed pairs stay.
// Other C0 controls, U+FFFE, U+FFFF and unpaired surrogates are dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, XmlEscapeTest,
    ::testing::Values(EscapeCase{"FiveSpecialCharacters", u"a&<>'\"b", u"a&amp;&lt;&gt;&apos;&quot;b"},
                      EscapeCase{"PolishLettersUnchanged", u"Zakład \"Ćma\" & S-ka",
                                 u"Zakład &quot;Ćma&quot; &amp; S-ka"},
                      EscapeCase{"TabLineFeedCarriageReturnKept", u"a\tb\nc\rd", u"a\tb\nc\rd"},
                      EscapeCase{"OtherControlsDropped",
                                 std::u16string(u"a\x01"
                                                u"b\x08\x0B\x0C\x1F"
                                                u"c\x7F"
                                                u"d",
                                                10),
                                 u"abc\x7F"
                                 u"d"},
                      EscapeCase{"NulInsideDropped", std::u16string(u"a\0b", 3), u"ab"},
                      EscapeCase{"NonCharactersDropped", u"a\uFFFE\uFFFFb\uFFFD", u"ab\uFFFD"},
                      EscapeCase{"SurrogatePairKept", u"a\U0001F600b", u"a\U0001F600b"},
                      EscapeCase{"LoneSurrogatesDropped",
                                 u"a\xD800"
                                 u"b\xDC00"
                                 u"c\xDBFF",
                                 u"abc"},
                      EscapeCase{"ReversedPairDropped",
                                 u"\xDC00\xD800"
                                 u"x",
                                 u"x"},
                      EscapeCase{"OnlyControls", u"\x01\x02", u""}, EscapeCase{"Empty", u"", u""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(XmlTextTest, EscapedTextIsWellFormedXml)
{
    // Every unit value from 0 to 0xFFFF through the escaper: what comes out
    // holds only characters XML 1.0 allows and no markup characters.
    std::u16string all;
    // A 32-bit counter is needed, because a 16-bit one could never exceed 0xFFFF and the loop
    // would not end. The input runs through 0xDBFF and then 0xDC00, which makes one well-formed
    // pair, so the output may contain a pair that the loop below accepts.
    for (uint32_t u = 1; u <= 0xFFFF; ++u)
        all.push_back(static_cast<char16_t>(u));
    WideBuffer b(2);
    ASSERT_TRUE(AppendXmlEscaped(std::u16string_view(all), b));
    const std::u16string_view out = b.Text();
    for (size_t i = 0; i < out.size(); ++i) {
        const char16_t c = out[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < out.size() && out[i + 1] >= 0xDC00 &&
            out[i + 1] <= 0xDFFF) {
            ++i; // a whole pair: a character beyond U+FFFF
            continue;
        }
        // Every unit outside a pair must be one that XML 1.0 allows, and the hex value is printed
        // on failure.
        ASSERT_TRUE(c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c < 0xD800) ||
                    (c >= 0xE000 && c <= 0xFFFD))
            << std::hex << static_cast<int>(c);
        // '&' is not checked, because the escaped text legitimately contains it at the start of
        // each entity.
        ASSERT_TRUE(c != u'<' && c != u'>' && c != u'"' && c != u'\'');
    }
}

// A null pointer is refused by both appenders. An empty string succeeds but writes nothing, so the
// buffer's storage stays unallocated and Data() remains null.
TEST(XmlTextTest, MissingTextFails)
{
    WideBuffer b(2);
    EXPECT_FALSE(AppendXmlEscaped(static_cast<const char16_t*>(nullptr), b));
    EXPECT_FALSE(AppendTaxNumber(static_cast<const char16_t*>(nullptr), b));
    EXPECT_TRUE(AppendXmlEscaped(u"", b));
    EXPECT_EQ(b.Data(), nullptr);
}

// Only '-' and ' ' are removed. Tabs, '/' and '.' pass through, and text made only of dashes and
// blanks becomes empty. The appending and the returning forms must give the same text.
TEST(XmlTextTest, TaxNumberLosesDashesAndBlanksOnly)
{
    const struct
    {
        const char16_t* text;
        const char* expected;
    } cases[] = {{u"123-456 78 90", "1234567890"},
                 {u"PL 123-456-78-90", "PL1234567890"},
                 {u"\t12/34.5", "\t12/34.5"}, // nothing else is touched
                 {u" - - ", ""},
                 {u"", ""}};
    for (const auto& c : cases) {
        WideBuffer b(2);
        ASSERT_TRUE(AppendText(u"[", b, false));
        ASSERT_TRUE(AppendTaxNumber(c.text, b));
        EXPECT_EQ(Content(b), std::string("[") + c.expected);
        EXPECT_EQ(U8(CleanTaxNumber(c.text)), c.expected);
    }
}

TEST(XmlTextTest, WideToCodePageConvertsExactlyTheCount)
{
    WideBuffer bytes(1);
    const char16_t text[] = u"Łódź€\U0001F600 tail";
    // Count 7 covers "Łódź€" (5 units) plus the two units of the emoji's surrogate pair, so "
    // tail" is not converted. With 65001 the bytes come out as UTF-8 in the same buffer, which now
    // has one-byte elements.
    const char* utf8 = WideToCodePage(bytes, text, 7, 65001);
    ASSERT_NE(utf8, nullptr);
    EXPECT_EQ(utf8, reinterpret_cast<const char*>(bytes.Data()));
    EXPECT_EQ(bytes.ElementSize(), 1);
    EXPECT_EQ(std::string(utf8, bytes.Size()), "Łódź€\xF0\x9F\x98\x80");

    // With code page 0 the same five characters "Łódź€" give exactly five bytes.
    const char* ansi = WideToCodePage(bytes, text, 5, 0);
    ASSERT_NE(ansi, nullptr);
    EXPECT_EQ(std::string(ansi, bytes.Size()), "\xA3\xF3\x64\x9F\x80");
    EXPECT_EQ(bytes.Count(), 5);
}

TEST(XmlTextTest, WideToCodePageRefusalsLeaveTheBufferEmpty)
{
    WideBuffer bytes(1);
    // Each refusal starts from a buffer holding 3 bytes, "old", so Count() == 0 afterwards proves
    // that a refusal empties the buffer rather than leaving the old content.
    const auto refill = [&] {
        bytes.Release();
        bytes.SetElementSize(1);
        ASSERT_TRUE(bytes.Append("old", 3));
    };
    refill();
    EXPECT_EQ(WideToCodePage(bytes, nullptr, 3, 65001), nullptr);
    EXPECT_EQ(bytes.Count(), 0);
    refill();
    EXPECT_EQ(WideToCodePage(bytes, u"", 1, 65001), nullptr);
    EXPECT_EQ(bytes.Count(), 0);
    refill();
    EXPECT_EQ(WideToCodePage(bytes, u"abc", 0, 65001), nullptr);
    EXPECT_EQ(bytes.Count(), 0);
    refill();
    EXPECT_EQ(WideToCodePage(bytes, u"abc", -2, 0), nullptr);
    EXPECT_EQ(bytes.Count(), 0);
    refill();
    EXPECT_EQ(WideToCodePage(bytes, u"abc", 3, 866), nullptr); // no such code page here
    EXPECT_EQ(bytes.Count(), 0);
}

} // namespace
} // namespace kmjpk
