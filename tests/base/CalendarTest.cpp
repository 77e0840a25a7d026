// Month names, month lengths and day numbers.
#include "base/Calendar.h"

#include "support/RecordingInterface.h"

#include <gtest/gtest.h>

namespace kmjpk {
namespace {

using test::U8;

// Months are numbered from 1, and 0, 13 and -1 all give an empty name.
TEST(CalendarTest, MonthNames)
{
    const char* names[] = {"Styczeń", "Luty",     "Marzec",   "Kwiecień",    "Maj",      "Czerwiec",
                           "Lipiec",  "Sierpień", "Wrzesień", "Październik", "Listopad", "Grudzień"};
    for (int m = 1; m <= 12; ++m)
        EXPECT_EQ(U8(MonthName(m)), names[m - 1]) << m;
    EXPECT_TRUE(MonthName(0).empty());
    EXPECT_TRUE(MonthName(13).empty());
    EXPECT_TRUE(MonthName(-1).empty());
}

// 2021 is a common year, so its table has a 28-day February. The leap-year rule is then checked at
// each of its steps: every fourth year is a leap year, a century year is not, and every fourth
// century year is. A month outside 1 to 12 gives 0.
TEST(CalendarTest, DaysInMonth)
{
    const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int m = 1; m <= 12; ++m)
        EXPECT_EQ(DaysInMonth(m, 2021), lengths[m - 1]) << m;
    EXPECT_EQ(DaysInMonth(2, 2020), 29);
    EXPECT_EQ(DaysInMonth(2, 2000), 29); // divisible by 400
    EXPECT_EQ(DaysInMonth(2, 1900), 28); // divisible by 100 only
    EXPECT_EQ(DaysInMonth(2, 2100), 28);
    EXPECT_EQ(DaysInMonth(0, 2020), 0);
    EXPECT_EQ(DaysInMonth(13, 2020), 0);
}

// The neighbouring-day checks cross a month end and a year end, and they cover February with and
// without a 29th. From 28 February to 1 March the step is 2 in 2020 and 2000 but 1 in 2019 and
// 1900.
TEST(CalendarTest, KnownDayNumbers)
{
    // Julian day numbers fixed by astronomy, not by this code.
    EXPECT_EQ(DayNumber(1, 2000, 1), 2451545u);
    EXPECT_EQ(DayNumber(10, 1582, 15), 2299161u); // first day of the Gregorian calendar
    EXPECT_EQ(DayNumber(1, 1970, 1), 2440588u);
    EXPECT_EQ(DayNumber(3, 2020, 31) + 1, DayNumber(4, 2020, 1));
    EXPECT_EQ(DayNumber(12, 2020, 31) + 1, DayNumber(1, 2021, 1));
    EXPECT_EQ(DayNumber(2, 2020, 28) + 2, DayNumber(3, 2020, 1));
    EXPECT_EQ(DayNumber(2, 2019, 28) + 1, DayNumber(3, 2019, 1));
    EXPECT_EQ(DayNumber(2, 1900, 28) + 1, DayNumber(3, 1900, 1));
    EXPECT_EQ(DayNumber(2, 2000, 28) + 2, DayNumber(3, 2000, 1));
}

// Any date that does not exist gives 0, so 0 serves as "no date". The two real leap days must stay
// nonzero.
TEST(CalendarTest, InvalidDatesGiveZero)
{
    const struct
    {
        uint32_t month, year, day;
    } invalid[] = {{2, 2019, 29}, {2, 1900, 29}, {2, 2100, 29}, {13, 2020, 1}, {0, 2020, 1},
                   {4, 2020, 31}, {1, 2020, 0},  {1, 2020, 32}, {2, 2020, 30}};
    for (const auto& d : invalid)
        EXPECT_EQ(DayNumber(d.month, d.year, d.day), 0u) << d.year << "-" << d.month << "-" << d.day;
    EXPECT_NE(DayNumber(2, 2020, 29), 0u);
    EXPECT_NE(DayNumber(2, 2000, 29), 0u);
}

// The walk starts from the day before 1 January 1900, so each later day number must be exactly one
// more than the one before. Each number must also split back into its own year, month and day, and
// the day after each month's last must give 0. ASSERT stops at the first break instead of
// repeating it for every later day.
TEST(CalendarTest, EveryDayRoundTripsAndFollowsTheDayBefore)
{
    uint32_t previous = DayNumber(12, 1899, 31);
    for (uint32_t year = 1900; year <= 2200; ++year) {
        for (uint32_t month = 1; month <= 12; ++month) {
            const uint32_t days =
                static_cast<uint32_t>(DaysInMonth(static_cast<int>(month), static_cast<int>(year)));
            for (uint32_t day = 1; day <= days; ++day) {
                const uint32_t n = DayNumber(month, year, day);
                ASSERT_EQ(n, previous + 1) << year << "-" << month << "-" << day;
                ASSERT_EQ(YearOfDayNumber(n), year) << n;
                ASSERT_EQ(MonthOfDayNumber(n), month) << n;
                ASSERT_EQ(DayOfDayNumber(n), day) << n;
                previous = n;
            }
            ASSERT_EQ(DayNumber(month, year, days + 1), 0u) << year << "-" << month;
        }
    }
}

// Adding 1 to a day number crosses a month end with no month table, and the three getters read 1
// April 2020 back from the result.
TEST(CalendarTest, MarchThirtyFirstPlusOneIsAprilFirst)
{
    const uint32_t n = DayNumber(3, 2020, 31) + 1;
    EXPECT_EQ(YearOfDayNumber(n), 2020u);
    EXPECT_EQ(MonthOfDayNumber(n), 4u);
    EXPECT_EQ(DayOfDayNumber(n), 1u);
}

} // namespace
} // namespace kmjpk
