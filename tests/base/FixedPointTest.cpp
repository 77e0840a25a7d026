// Fixed-point amounts: formatting, rescaling, parsing and whole-unit rounding.
#include "base/FixedPoint.h"

#include "support/RecordingInterface.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstdint>
#include <limits>

namespace kmjpk {
namespace {

using test::U8;

// A formatting row: scale is the number of decimal places in the stored integer, and digits is the
// number of places to write, where -1 trims trailing zeros. For example, scale 2, value 12345 and
// 2 digits give "123.45".
struct FormatCase
{
    const char* name;
    int scale;
    int64_t value;
    int digits;
    const char16_t* expected;
};

// Failure messages name the case.
void PrintTo(const FormatCase& c, std::ostream* os)
{
    *os << c.name;
}

class FormatFixedTest : public ::testing::TestWithParam<FormatCase>
{
};

// Both FormatFixed forms are checked against the same expected text: the one that returns a string
// and the one that writes into an array.
TEST_P(FormatFixedTest, WritesTheExpectedText)
{
    const FormatCase& c = GetParam();
    EXPECT_EQ(U8(FormatFixed(c.scale, c.value, c.digits)), U8(c.expected));
    // The array form writes the same text, terminated.
    char16_t out[48];
    // The array is prefilled with '#', so a missing terminator or unwritten text shows up as stray
    // '#' characters in the comparison.
    std::fill(std::begin(out), std::end(out), u'#');
    FormatFixed(c.scale, out, c.value, c.digits);
    EXPECT_EQ(U8(out), U8(c.expected));
}

// Writing fewer digits than the scale rounds half away from zero. At scale 2, 150 with 0 digits is
// 1.50, which gives "2", and -150 gives "-2". At scale 4, 123456 with 2 digits is 12.3456, which
// gives "12.35". A negative value that rounds to zero is written "0" with no sign. The two limit
// rows cover the whole int64 range at scale 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatFixedTest,
    ::testing::Values(
        FormatCase{"ZeroTwoDigits", 2, 0, 2, u"0.00"}, FormatCase{"ZeroWhole", 2, 0, 0, u"0"},
        FormatCase{"SmallNegativeTwoDigits", 2, -4, 2, u"-0.04"},
        FormatCase{"SmallNegativeWholeIsZero", 2, -4, 0, u"0"}, FormatCase{"HalfRoundsUp", 2, 150, 0, u"2"},
        FormatCase{"NegativeHalfRoundsAway", 2, -150, 0, u"-2"},
        FormatCase{"BelowHalfRoundsDown", 2, 149, 0, u"1"}, FormatCase{"TrimmedWhole", 2, 1000, -1, u"10"},
        FormatCase{"TrimmedOneDecimal", 2, 1250, -1, u"12.5"}, FormatCase{"TrimmedZero", 2, 0, -1, u"0"},
        FormatCase{"TrimmedNegativeFraction", 2, -50, -1, u"-0.5"},
        FormatCase{"ScaleZeroWithDecimals", 0, 7, 2, u"7.00"},
        FormatCase{"ScaleZeroNegative", 0, -7, 0, u"-7"}, FormatCase{"ScaleZeroTrimmed", 0, 120, -1, u"120"},
        FormatCase{"PointInserted", 2, 12345, 2, u"123.45"},
        FormatCase{"PointInsertedNegative", 2, -12345, 2, u"-123.45"},
        FormatCase{"ExactlyOneUnit", 2, 100, 2, u"1.00"}, FormatCase{"PaddedFraction", 2, 5, 2, u"0.05"},
        FormatCase{"PaddedNegativeFraction", 2, -5, 2, u"-0.05"},
        FormatCase{"MoreDigitsThanScale", 2, 12345, 4, u"123.4500"},
        FormatCase{"FewerDigitsRounds", 4, 123456, 2, u"12.35"},
        FormatCase{"FewerDigitsRoundsNegative", 4, -123450, 1, u"-12.3"},
        FormatCase{"NegativeScaleIsAbsolute", -2, 12345, 2, u"123.45"},
        FormatCase{"LargestValue", 2, std::numeric_limits<int64_t>::max(), 2, u"92233720368547758.07"},
        FormatCase{"SmallestValue", 2, std::numeric_limits<int64_t>::min(), -1, u"-92233720368547758.08"}),
    [](const auto& info) { return std::string(info.param.name); });

// With a null destination, the array form is called and must write nothing.
TEST(FormatFixedTest, NoDestinationDoesNothing)
{
    FormatFixed(2, static_cast<char16_t*>(nullptr), 100, 2); // must not crash
}

// A rescale row: value holds "from" decimal places and is converted to "to" places. For example,
// 123450 at scale 2 is 1234.50, and at scale 0 it becomes 1235.
struct RescaleCase
{
    const char* name;
    int to, from;
    int64_t value, expected;
};

// Failure messages name the case.
void PrintTo(const RescaleCase& c, std::ostream* os)
{
    *os << c.name;
}

class RescaleTest : public ::testing::TestWithParam<RescaleCase>
{
};

TEST_P(RescaleTest, ConvertsWithRoundingHalfAwayFromZero)
{
    const RescaleCase& c = GetParam();
    EXPECT_EQ(Rescale(c.to, c.from, c.value), c.expected);
}

// Going to fewer places rounds half away from zero, so -50 at scale 2 (-0.50) becomes -1 and -40
// becomes 0. Going to more places multiplies, so -125 from scale 2 to scale 4 is -12500. Negative
// scales count by their absolute value, so 250 from -2 to -0 is 2.50 rounded to 3.
INSTANTIATE_TEST_SUITE_P(Cases, RescaleTest,
                         ::testing::Values(RescaleCase{"HalfUp", 0, 2, 123450, 1235},
                                           RescaleCase{"BelowHalf", 0, 2, 123449, 1234},
                                           RescaleCase{"NegativeHalfAway", 0, 2, -50, -1},
                                           RescaleCase{"NegativeBelowHalf", 0, 2, -40, 0},
                                           RescaleCase{"NegativeAboveHalf", 0, 2, -151, -2},
                                           RescaleCase{"ThreeToTwoHalf", 2, 3, 12345, 1235},
                                           RescaleCase{"ThreeToTwoNegativeHalf", 2, 3, -12345, -1235},
                                           RescaleCase{"Up", 4, 2, -125, -12500},
                                           RescaleCase{"Same", 2, 2, -7, -7},
                                           RescaleCase{"NegativeScalesAreAbsolute", -0, -2, 250, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// A parse row: the text is parsed at the given scale, and ok says whether ParseFixed must succeed.
// On a failing row, expected -1 marks text that IsNumberText still accepts.
struct ParseCase
{
    const char* name;
    const char16_t* text;
    int scale;
    bool ok;
    int64_t expected; // value on success
};

// Failure messages name the case.
void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.name;
}

class ParseFixedTest : public ::testing::TestWithParam<ParseCase>
{
};

// out starts at 777, so a success row fails if ParseFixed leaves the output unwritten. "12.345" at
// scale 2 rounds to 1235, leading blanks and a plus sign are allowed, and empty text succeeds with
// 0. IsNumberText must agree with ParseFixed on every row except the -1 rows, where the text has a
// number's form but its value does not fit in 64 bits.
TEST_P(ParseFixedTest, ReadsTheValueOrRefuses)
{
    const ParseCase& c = GetParam();
    int64_t out = 777;
    EXPECT_EQ(ParseFixed(c.text, c.scale, &out), c.ok);
    if (c.ok) {
        EXPECT_EQ(out, c.expected);
    }
    EXPECT_EQ(IsNumberText(c.text), c.ok || c.expected == -1) << "IsNumberText";
}

// expected = -1 on a failing case marks text IsNumberText accepts although
// the value cannot be formed.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseFixedTest,
    ::testing::Values(ParseCase{"Whole", u"12", 2, true, 1200}, ParseCase{"Comma", u"12,5", 2, true, 1250},
                      ParseCase{"PointRoundsHalfUp", u"12.345", 2, true, 1235},
                      ParseCase{"CommaRoundsNegativeHalfAway", u"-12,345", 2, true, -1235},
                      ParseCase{"NegativeFraction", u"-0.5", 2, true, -50},
                      ParseCase{"TinyFractionRoundsToZero", u"0,004", 2, true, 0},
                      ParseCase{"CommaWinsOverPoint", u"1.000,25", 2, true,
                                1}, // "1.00025" is read up to the '.'
                      ParseCase{"FirstPointOfSeveral", u"1.2.3", 2, true, 1},
                      ParseCase{"BlankEndsTheNumber", u"1 234", 2, true, 100},
                      ParseCase{"LeadingBlanksAndPlus", u"  +7", 2, true, 700},
                      ParseCase{"SeparatorLast", u"12,", 0, true, 12},
                      ParseCase{"SeparatorLastScaled", u"12.", 2, true, 1200},
                      ParseCase{"NegativeScale", u"3,1", -2, true, 310}, ParseCase{"Empty", u"", 2, true, 0},
                      ParseCase{"EighteenDigitsAfterPoint", u"0.12345678901234567", 2, true, 12},
                      ParseCase{"EighteenDigitsWhole", u"123456789012345678", 0, true, 123456789012345678},
                      ParseCase{"NineteenDigits", u"1234567890123456789", 0, false, 0},
                      ParseCase{"NineteenDigitsWithComma", u"123456789,0123456789", 2, false, 0},
                      ParseCase{"Letter", u"12a", 2, false, 0}, ParseCase{"Currency", u"12 zł", 2, false, 0},
                      // Accepted as text, but 18 digits at scale 2 overflow 64 bits.
                      ParseCase{"EighteenDigitsTooLargeForScale", u"123456789012345678", 2, false, -1},
                      // Accepted as text, but the zeros the scale adds make 19 digits.
                      ParseCase{"PaddingMakesNineteenDigits", u"12345678901234567,5", 2, false, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// A null text or a null output makes ParseFixed fail, and with a null text the output keeps its
// earlier value.
TEST(ParseFixedTest, MissingTextOrOutputFails)
{
    int64_t out = 5;
    EXPECT_FALSE(ParseFixed(nullptr, 2, &out));
    EXPECT_EQ(out, 5);
    EXPECT_FALSE(ParseFixed(u"1", 2, nullptr));
    EXPECT_FALSE(IsNumberText(nullptr));
}

// Text that is not a number leaves the output as it was. The long-scale refusals below are
// different: they set the output to 0.
TEST(ParseFixedTest, RefusedTextLeavesTheOutputUntouched)
{
    int64_t out = 5;
    EXPECT_FALSE(ParseFixed(u"x", 2, &out));
    EXPECT_EQ(out, 5);
}

// Besides the ordinary blank, the no-break space is accepted inside number text, but the thin
// space U+2009 is not.
TEST(ParseFixedTest, NoBreakSpaceIsAcceptedAsText)
{
    EXPECT_TRUE(IsNumberText(u"1\u00A0234,50"));
    EXPECT_FALSE(IsNumberText(u"1\u2009234")); // a thin space is not
}

// Scales and decimal places beyond what 64 bits hold (10^18 is the largest
// power of ten they do): refused, never computed with a wrapped power of ten
// (which once divided by zero from 64 characters after the separator on).
struct LongScaleCase
{
    const char* name;
    size_t places; // characters after the separator; scale and digits of the format
    // True only for the 18-place row. Every row above 18 places must be refused by parsing, by
    // formatting and by Rescale alike.
    bool accepted;
};

void PrintTo(const LongScaleCase& c, std::ostream* os)
{
    *os << c.name;
}

class LongScaleTest : public ::testing::TestWithParam<LongScaleCase>
{
};

// Each row builds two texts. One is "1.5" followed by extra points, with as many characters after
// the first separator as the row's places. The other is a fraction of zeros ending in 7. Both must
// pass IsNumberText, and at scales 2 and 18 ParseFixed must succeed only up to 18 places, writing
// 0 when it refuses.
TEST_P(LongScaleTest, ParseRefusesWhatSixtyFourBitsCannotHold)
{
    const LongScaleCase& c = GetParam();
    // "1.5" followed by separators: few digits, many places after the point.
    const std::u16string dots = u"1.5" + std::u16string(c.places - 1, u'.');
    // A fraction of zeros ending in 7, at most 18 digits in all.
    const std::u16string zeros = u"." + std::u16string(c.places - 1, u'0') + u"7";
    for (const std::u16string& text : {dots, zeros}) {
        if (text == zeros && c.places > 18)
            continue; // more than 18 digits: refused as text already
        ASSERT_TRUE(IsNumberText(text.c_str())) << U8(text);
        for (int scale : {2, 18}) {
            int64_t out = 777;
            EXPECT_EQ(ParseFixed(text.c_str(), scale, &out), c.accepted) << U8(text) << " at scale " << scale;
            if (!c.accepted) {
                EXPECT_EQ(out, 0);
            }
        }
    }
    // The separator's places as the scale asked for.
    int64_t out = 777;
    // At 18 places, ",5" is 5 followed by seventeen zeros, and with trimming it formats back as
    // "0.5".
    EXPECT_EQ(ParseFixed(u",5", static_cast<int>(c.places), &out), c.accepted);
    if (c.accepted) {
        EXPECT_EQ(U8(FormatFixed(static_cast<int>(c.places), out, -1)), "0.5");
    }
}

// The row's places are tried three ways: as the scale, as the digits, and negated as the scale
// with trimmed output. Each must give empty text when refused. Rescale of 12345 from 18 places to
// scale 2 rounds to 0, since that is far below half a hundredth. From more than 18 places, Rescale
// returns the value unchanged.
TEST_P(LongScaleTest, FormatRefusesWhatSixtyFourBitsCannotHold)
{
    const LongScaleCase& c = GetParam();
    const int places = static_cast<int>(c.places);
    for (int64_t value : {int64_t(7), int64_t(-123456789), std::numeric_limits<int64_t>::min()}) {
        const std::u16string asScale = FormatFixed(places, value, 2);
        const std::u16string asDigits = FormatFixed(2, value, places);
        const std::u16string both = FormatFixed(-places, value, -1);
        EXPECT_EQ(asScale.empty(), !c.accepted) << U8(asScale);
        EXPECT_EQ(asDigits.empty(), !c.accepted) << U8(asDigits);
        EXPECT_EQ(both.empty(), !c.accepted) << U8(both);
        // The array form stays within its 48 units.
        char16_t out[48];
        std::fill(std::begin(out), std::end(out), u'#');
        // The array form gets places as its digit count and must hold the same text as the string
        // form, including empty text, within its 48 units.
        FormatFixed(2, out, value, places);
        EXPECT_EQ(U8(out), U8(asDigits));
    }
    EXPECT_EQ(Rescale(2, places, 12345), c.accepted ? 0 : 12345);
}

INSTANTIATE_TEST_SUITE_P(
    Places, LongScaleTest,
    ::testing::Values(LongScaleCase{"Eighteen", 18, true}, LongScaleCase{"Nineteen", 19, false},
                      LongScaleCase{"Twenty", 20, false}, LongScaleCase{"SixtyFour", 64, false},
                      LongScaleCase{"Seventy", 70, false}, LongScaleCase{"TwoHundred", 200, false}),
    [](const auto& info) { return std::string(info.param.name); });

// At the limit of 18 places, ".123456789012345678" read at scale 18 is that integer itself, and at
// scale 2 it rounds to 12. The int64 maximum at scale 18 is 9.22... when written with 2 digits.
// PowerOfTen(19) gives 0. Rescale of 1.5 × 10^18 from scale 18 to scale 0 rounds half away from
// zero to 2.
TEST(LongScaleTest, TheLargestScaleStillWorks)
{
    int64_t out = 0;
    ASSERT_TRUE(ParseFixed(u".123456789012345678", 18, &out));
    EXPECT_EQ(out, 123456789012345678);
    EXPECT_EQ(U8(FormatFixed(18, out, -1)), "0.123456789012345678");
    ASSERT_TRUE(ParseFixed(u".123456789012345678", 2, &out));
    EXPECT_EQ(out, 12);
    EXPECT_EQ(U8(FormatFixed(18, -1, 18)), "-0.000000000000000001");
    EXPECT_EQ(U8(FormatFixed(0, std::numeric_limits<int64_t>::min(), 18)),
              "-9223372036854775808.000000000000000000");
    EXPECT_EQ(U8(FormatFixed(18, std::numeric_limits<int64_t>::max(), 2)), "9.22");
    EXPECT_EQ(PowerOfTen(18), 1000000000000000000);
    EXPECT_EQ(PowerOfTen(19), 0);
    EXPECT_EQ(Rescale(0, 18, 1500000000000000000), 2);
}

// The values are hundredths. Positive halves round up but negative values round toward zero,
// unlike Rescale: 150 becomes 200, while -150 and -151 both become -100 and -99 becomes 0. Each
// row is checked through both the returning form and the pointer form.
TEST(RoundToWholeUnitsTest, HalfUpForPositiveTowardZeroForNegative)
{
    const struct
    {
        int64_t in, out;
    } cases[] = {{150, 200},   {149, 100}, {123450, 123500}, {123449, 123400}, {0, 0},
                 {-150, -100}, {-99, 0},   {-151, -100},     {-100, -100},     {50, 100}};
    for (const auto& c : cases) {
        EXPECT_EQ(RoundToWholeUnits(c.in), c.out) << c.in;
        int64_t v = c.in;
        RoundToWholeUnits(&v);
        EXPECT_EQ(v, c.out) << c.in;
    }
}

// The divisor is ten to the absolute scale, so scale -2 also divides by 100. 0.001 has no exact
// binary value, so that case is compared within a tolerance.
TEST(FixedToRealTest, DividesByThePowerOfTen)
{
    EXPECT_EQ(FixedToReal(12345, 0), 12345.0L);
    EXPECT_EQ(FixedToReal(-250, 2), -2.5L);
    EXPECT_EQ(FixedToReal(250, -2), 2.5L);
    EXPECT_NEAR(static_cast<double>(FixedToReal(1, 3)), 0.001, 1e-15);
}

// RemoveSubstring edits the text in place, removes only the first match and returns its text
// argument. Text with no match is left as it was, and the std::u16string overload behaves the same
// way.
TEST(RemoveSubstringTest, RemovesOnlyTheFirstOccurrence)
{
    char16_t text[] = u"1 234 567";
    EXPECT_EQ(RemoveSubstring(u" ", text), text);
    EXPECT_EQ(U8(text), "1234 567");
    RemoveSubstring(u"99", text);
    EXPECT_EQ(U8(text), "1234 567");
    RemoveSubstring(u"567", text);
    EXPECT_EQ(U8(text), "1234 ");

    std::u16string s = u"zł12zł";
    RemoveSubstring(u"zł", s);
    EXPECT_EQ(U8(s), "12zł");
}

} // namespace
} // namespace kmjpk
