// FormatText and the text comparisons.
#include "base/Text.h"

#include "support/RecordingInterface.h"

#include <gtest/gtest.h>

#include <climits>

namespace kmjpk {
namespace {

using test::U8;

// Each row pairs FormatText output with its expected UTF-8 text. Zero padding counts the sign
// toward the width, so "%04d" of -5 gives "-005", and a value wider than the width is not cut. %s
// takes char16_t strings and %c a char16_t code. A null string prints "(null)". An unknown
// conversion, or a lone % at the end, is copied unchanged.
TEST(FormatTextTest, ConversionsTheProgramUses)
{
    const struct
    {
        std::u16string got;
        const char* expected;
    } cases[] = {
        {FormatText(u"%d|%d|%d", 0, -17, INT_MAX), "0|-17|2147483647"},
        {FormatText(u"%02d.%02d.%04d", 3, 12, 2020), "03.12.2020"},
        {FormatText(u"%02d|%04d|%02d", 123, -5, -5), "123|-005|-5"},
        {FormatText(u"JPK_V7M_%s_%02d_%04d.xml", u"1234567890", 1, 2021), "JPK_V7M_1234567890_01_2021.xml"},
        {FormatText(u"%I64d|%lld", 9223372036854775807LL, static_cast<long long>(LLONG_MIN)),
         "9223372036854775807|-9223372036854775808"},
        {FormatText(u"100%% %s", u"zażółć"), "100% zażółć"},
        {FormatText(u"[%5d][%-5d][%5s][%-5s][%.2s]", 42, 42, u"ab", u"ab", u"xyz"),
         "[   42][42   ][   ab][ab   ][xy]"},
        {FormatText(u"[%.3d][%+d][% d][%*d]", 7, 7, 7, 4, 7), "[007][+7][ 7][   7]"},
        {FormatText(u"%u|%x|%X|%#x|%c", 4000000000u, 255u, 255u, 255u, static_cast<int>(u'ł')),
         "4000000000|ff|FF|0xff|ł"},
        {FormatText(u"%s", static_cast<const char16_t*>(nullptr)), "(null)"},
        {FormatText(u"unknown %q stays, end %"), "unknown %q stays, end %"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(U8(c.got), c.expected);
}

// The exact length is 7 for "select ", 5000 for each text, 6 for " from " and 8 for " where 1", so
// the output is not cut to any fixed buffer.
TEST(FormatTextTest, HasNoLengthLimit)
{
    const std::u16string longText(5000, u'x');
    const std::u16string s = FormatText(u"select %s from %s where %d", longText.c_str(), longText.c_str(), 1);
    ASSERT_EQ(s.size(), 7 + 5000 + 6 + 5000 + 8u);
    EXPECT_TRUE(s == u"select " + longText + u" from " + longText + u" where 1");
}

// The result is 0 for equal text and 1 for any difference in case, length or letter.
TEST(SameTextTest, ComparesUnitByUnit)
{
    EXPECT_EQ(SameText(u"Firma", u"Firma"), 0);
    EXPECT_EQ(SameText(u"Firma", u"FIRMA"), 1);
    EXPECT_EQ(SameText(u"Firma", u"Firm"), 1);
    EXPECT_EQ(SameText(u"", u""), 0);
    EXPECT_EQ(SameText(u"ą", u"a"), 1);
}

// Polish capitals fold to their small letters, but diacritics are not removed, so "łódź" and
// "LODZ" differ. A trailing blank makes a difference, and a null first argument gives 1. UpperCase
// maps Polish letters and leaves digits and blanks as they are.
TEST(SameTextTest, NoCaseFoldsPolishLetters)
{
    EXPECT_EQ(SameTextNoCase(u"Firma", u"FIRMA"), 0);
    EXPECT_EQ(SameTextNoCase(u"zażółć gęślą jaźń", u"ZAŻÓŁĆ GĘŚLĄ JAŹŃ"), 0);
    EXPECT_EQ(SameTextNoCase(u"ąćęłńóśźż", u"ĄĆĘŁŃÓŚŹŻ"), 0);
    EXPECT_EQ(SameTextNoCase(u"łódź", u"LODZ"), 1);
    EXPECT_EQ(SameTextNoCase(u"Firma", u"Firma "), 1);
    EXPECT_EQ(SameTextNoCase(nullptr, u"x"), 1);
    EXPECT_EQ(U8(UpperCase(u"żółw 12 ź")), "ŻÓŁW 12 Ź");
}

// Only the first argument is upper-cased through the code page, and the second is compared as
// given.
TEST(SameTextTest, NameNoCaseWorksOnWindows1250Bytes)
{
    // "łódź" and "ŁÓDŹ" in Windows-1250.
    EXPECT_EQ(SameNameNoCase("\xB3\xF3\x64\x9F", "\xA3\xD3\x44\x8F"), 0);
    EXPECT_EQ(SameNameNoCase("kmjpk.exe", "KMJPK.EXE"), 0);
    EXPECT_EQ(SameNameNoCase("kmjpk.exe", "kmjpk.exe"), 1); // the name must be upper case already
    EXPECT_EQ(SameNameNoCase("kmjpk.ex", "KMJPK.EXE"), 1);
    // A letter without a capital in the code page stays itself.
    EXPECT_EQ(SameNameNoCase("\xDF\xB5", "\xDF\xB5"), 0);
    EXPECT_EQ(SameNameNoCase(nullptr, "X"), 1);
}

// The result is a pointer to the first match. Searching for the terminator gives the end of the
// text, and a missing character or a null text gives null.
TEST(FindCharTest, FindsTheFirstOccurrenceOrTheTerminator)
{
    const char16_t* text = u"a\\b\\c";
    EXPECT_EQ(FindChar(u'\\', text), text + 1);
    EXPECT_EQ(FindChar(u'a', text), text);
    EXPECT_EQ(FindChar(u'\0', text), text + 5);
    EXPECT_EQ(FindChar(u'x', text), nullptr);
    EXPECT_EQ(FindChar(u'x', nullptr), nullptr);
}

// Only the text is upper-cased, and the prefix is compared as given. The result is 1 on a match
// and 0 otherwise, which includes an empty prefix, empty text and a null text.
TEST(StartsWithNoCaseTest, UpperCasesTheTextOnly)
{
    EXPECT_EQ(StartsWithNoCase(u"update JPK", u"UPDATE"), 1);
    EXPECT_EQ(StartsWithNoCase(u"Źródło", u"ŹRÓD"), 1);
    EXPECT_EQ(StartsWithNoCase(u"update JPK", u"update"), 0); // prefix not upper case
    EXPECT_EQ(StartsWithNoCase(u"upd", u"UPDATE"), 0);
    EXPECT_EQ(StartsWithNoCase(u"", u"X"), 0);
    EXPECT_EQ(StartsWithNoCase(u"x", u""), 0);
    EXPECT_EQ(StartsWithNoCase(nullptr, u"X"), 0);
}

} // namespace
} // namespace kmjpk
