// Release dates as the program and the version file write them.
#include "update/ReleaseDate.h"
#include "support/RecordingInterface.h"

#include <gtest/gtest.h>

namespace kmjpk {
namespace {

// One text and what ParseReleaseDate must make of it. The date parts are read only when valid is
// true; the zeros in refused cases are never compared.
struct ParseCase
{
    const char16_t* text;
    bool valid;
    int year, month, day;
};

class ParseReleaseDateTest : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(ParseReleaseDateTest, ReadsDayMonthYear)
{
    const ParseCase& c = GetParam();
    ReleaseDate date;
    bool ok = ParseReleaseDate(c.text, date);
    // ASSERT ends the case on a mismatch, so the fields of a refused parse are never compared.
    ASSERT_EQ(ok, c.valid) << test::U8(c.text);
    if (c.valid) {
        EXPECT_EQ(date.year, c.year) << test::U8(c.text);
        EXPECT_EQ(date.month, c.month) << test::U8(c.text);
        EXPECT_EQ(date.day, c.day) << test::U8(c.text);
    }
}

// '-', '.' and '/' all separate the parts. When the first part is a year, as in 2020.12.29, the
// parts are read year, month, day. " +7. 3.  2021xyz" gives day 7, month 3, year 2021. A year of 0
// or below and month or day values out of range are refused.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseReleaseDateTest,
    ::testing::Values(ParseCase{u"28-12-2020", true, 2020, 12, 28},
                      ParseCase{u"2020.12.29", true, 2020, 12, 29},
                      ParseCase{u"2020-12-28", true, 2020, 12, 28}, ParseCase{u"1/2/2021", true, 2021, 2, 1},
                      ParseCase{u" +7. 3.  2021xyz", true, 2021, 3, 7}, // blanks, sign, trailing text
                      ParseCase{u"29.02.2020", true, 2020, 2, 29},      // leap year
                      ParseCase{u"29.02.2000", true, 2000, 2, 29},      // divisible by 400
                      ParseCase{u"29.02.1900", false, 0, 0, 0},         // divisible by 100 only
                      ParseCase{u"31-02-2021", false, 0, 0, 0}, ParseCase{u"31.04.2021", false, 0, 0, 0},
                      ParseCase{u"0.1.2021", false, 0, 0, 0}, ParseCase{u"1.13.2021", false, 0, 0, 0},
                      ParseCase{u"1.1.0", false, 0, 0, 0}, ParseCase{u"1.1.-5", false, 0, 0, 0},
                      ParseCase{u"1.1.65537", false, 0, 0, 0}, // would wrap to year 1 in 16 bits
                      ParseCase{u"1.1.99999999999999999999", false, 0, 0, 0},
                      ParseCase{u"28-12.2020", false, 0, 0, 0}, // '.' wins, only one of it
                      ParseCase{u"28122020", false, 0, 0, 0}, ParseCase{u"", false, 0, 0, 0},
                      ParseCase{u"a.b.c", false, 0, 0, 0}, ParseCase{u"12.31.5", false, 0, 0, 0},
                      ParseCase{u"2021.2.31", false, 0, 0, 0},      // swapped, then invalid
                      ParseCase{u"1.1.2021.7", true, 2021, 1, 1})); // the third part stops at '.'

// Two dates and the result CompareReleaseDates must return for (a, b): -1, 0 or 1 exactly.
struct CompareCase
{
    const char16_t* a;
    const char16_t* b;
    int expected;
};

class CompareReleaseDatesTest : public ::testing::TestWithParam<CompareCase>
{
};

TEST_P(CompareReleaseDatesTest, OrdersByDay)
{
    const CompareCase& c = GetParam();
    ReleaseDate a, b;
    ASSERT_TRUE(ParseReleaseDate(c.a, a));
    ASSERT_TRUE(ParseReleaseDate(c.b, b));
    // Checked in both orders: swapping the arguments must negate the result, and 0 must stay 0.
    EXPECT_EQ(CompareReleaseDates(a, b), c.expected) << test::U8(c.a) << " vs " << test::U8(c.b);
    EXPECT_EQ(CompareReleaseDates(b, a), -c.expected) << test::U8(c.b) << " vs " << test::U8(c.a);
}

// Equal days written in two forms compare as 0. 01-12-2020 against 30-11-2021 gives -1: the year
// decides before the month and the day.
INSTANTIATE_TEST_SUITE_P(Pairs, CompareReleaseDatesTest,
                         ::testing::Values(CompareCase{u"28-12-2020", u"2020-12-28", 0},
                                           CompareCase{u"29-12-2020", u"28-12-2020", 1},
                                           CompareCase{u"01-01-2021", u"31-12-2020", 1},
                                           CompareCase{u"01-03-2020", u"29-02-2020", 1},
                                           CompareCase{u"28-12-2019", u"27-12-2020", -1},
                                           CompareCase{u"01-12-2020", u"30-11-2021", -1}));

} // namespace
} // namespace kmjpk
