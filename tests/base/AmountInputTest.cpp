// The amount rule of the carry-over field and --carry-over: what a person
// writes is taken, everything else refused.
#include "base/AmountInput.h"

#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <optional>

namespace kmjpk {
namespace {

// One row of the table: a name that becomes the test's name, the text given to ParseAmountInput,
// and the amount expected in hundredths, so "12,5" expects 1250.
struct AmountCase
{
    const char* name;
    const char16_t* text;
    std::optional<int64_t> hundredths; // nullopt: refused
};

class AmountInputTest : public ::testing::TestWithParam<AmountCase>
{
};

// Every row of both suites runs through this one check, and the input is printed as UTF-8 beside
// the two values when they differ.
TEST_P(AmountInputTest, AcceptsExactlyAnAmount)
{
    const AmountCase& c = GetParam();
    EXPECT_EQ(ParseAmountInput(c.text), c.hundredths) << Utf16ToUtf8(c.text);
}

// Accepted forms are a comma or a point with one or two decimals, a leading minus, and groups of
// three joined by a space, a no-break space or a narrow no-break space, with blanks around the
// whole. For example, "1 234,5" loses its grouping space and has its single decimal padded, which
// gives 123450 hundredths. The two thirteen-digit rows are the largest whole parts accepted here.
INSTANTIATE_TEST_SUITE_P(
    Accepted, AmountInputTest,
    ::testing::Values(AmountCase{"Whole", u"100", 10000}, AmountCase{"Zero", u"0", 0},
                      AmountCase{"NegativeZero", u"-0", 0}, AmountCase{"CommaTwoDigits", u"12,34", 1234},
                      AmountCase{"PointTwoDigits", u"12.34", 1234}, AmountCase{"OneDecimal", u"12,5", 1250},
                      AmountCase{"LeadingZeroFraction", u"0,05", 5}, AmountCase{"Negative", u"-12.5", -1250},
                      AmountCase{"Grouped", u"1 234,56", 123456},
                      AmountCase{"GroupedTwice", u"1 234 567", 123456700},
                      AmountCase{"NoBreakSpace", u"1\u00A0234,56", 123456},
                      AmountCase{"NarrowNoBreakSpace", u"12\u202F345", 1234500},
                      AmountCase{"NegativeGrouped", u"-999 999,99", -99999999},
                      AmountCase{"BlanksAround", u"  1 234,5\t", 123450},
                      AmountCase{"ThirteenDigits", u"9 999 999 999 999,99", 999999999999999},
                      AmountCase{"ThirteenDigitsUngrouped", u"1234567890123", 123456789012300}),
    [](const auto& info) { return std::string(info.param.name); });

// Most refused rows differ from an accepted one in a single detail. "5," has no decimals, "12 34"
// has a group of two, "1,999" has three decimals, and "+5" has a plus sign. Text that mixes a
// point and a comma is refused in either order. A fourteen-digit whole part is refused, although
// thirteen digits pass.
INSTANTIATE_TEST_SUITE_P(
    Refused, AmountInputTest,
    ::testing::Values(
        AmountCase{"Empty", u"", std::nullopt}, AmountCase{"Blanks", u"   ", std::nullopt},
        AmountCase{"Exponent", u"1e9", std::nullopt}, AmountCase{"Range", u"2-3", std::nullopt},
        AmountCase{"Hex", u"0x10", std::nullopt}, AmountCase{"ThreeDecimals", u"1,999", std::nullopt},
        AmountCase{"ThousandsPointThenComma", u"1.000,50", std::nullopt},
        AmountCase{"ThousandsCommaThenPoint", u"1,000.50", std::nullopt},
        AmountCase{"Letters", u"abc", std::nullopt}, AmountCase{"Currency", u"100 zł", std::nullopt},
        AmountCase{"TwentyDigits", u"12345678901234567890", std::nullopt},
        AmountCase{"FourteenDigits", u"12 345 678 901 234,99", std::nullopt},
        AmountCase{"PlusSign", u"+5", std::nullopt}, AmountCase{"DoubleMinus", u"--5", std::nullopt},
        AmountCase{"MinusAfter", u"5-", std::nullopt}, AmountCase{"SpaceAfterMinus", u"- 5", std::nullopt},
        AmountCase{"NoWholePart", u",50", std::nullopt}, AmountCase{"SeparatorOnly", u"5,", std::nullopt},
        AmountCase{"TwoSeparators", u"1.2.3", std::nullopt}, AmountCase{"GroupOfTwo", u"12 34", std::nullopt},
        AmountCase{"GroupOfFour", u"1 2345", std::nullopt},
        AmountCase{"FirstGroupOfFour", u"1234 567", std::nullopt},
        AmountCase{"DoubleSpace", u"1  234", std::nullopt},
        AmountCase{"SpaceBeforeSeparator", u"1 234 ,50", std::nullopt},
        AmountCase{"SpaceInFraction", u"1,5 0", std::nullopt}, AmountCase{"Tab", u"1\t234", std::nullopt},
        AmountCase{"FullWidthDigit", u"\uFF11", std::nullopt}, AmountCase{"Newline", u"1\n", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Text made only of blanks counts as nothing typed, and that includes a no-break space and a tab.
// A zero with blanks around it still counts as typed, so a typed 0 stays apart from an empty
// field.
TEST(AmountInputBlank, MeansNothingTyped)
{
    EXPECT_TRUE(IsBlankAmountInput(u""));
    EXPECT_TRUE(IsBlankAmountInput(u" \u00A0\t"));
    EXPECT_FALSE(IsBlankAmountInput(u" 0 "));
    EXPECT_FALSE(IsBlankAmountInput(u"x"));
}

} // namespace
} // namespace kmjpk
