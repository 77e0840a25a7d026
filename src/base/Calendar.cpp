/*
 * Converts between Gregorian dates and Julian day numbers, and gives month names and lengths.
 * DayNumber checks a date and maps it to a number, and FromDayNumber reverses the mapping. Each of
 * the three accessors computes the whole date again and keeps one part of it.
 */
#include "base/Calendar.h"

namespace kmjpk {
namespace {

struct Ymd
{
    uint32_t year, month, day;
};

Ymd FromDayNumber(uint32_t jd)
{
    // Inverse of DayNumber: the classic Gregorian day-number algorithm with
    // the offset 1721119, years beginning in March.
    uint64_t j = jd - 1721119ULL;
    uint64_t y = (4 * j - 1) / 146097;
    j = 4 * j - 1 - 146097 * y;
    uint64_t d = j / 4;
    j = (4 * d + 3) / 1461;
    d = 4 * d + 3 - 1461 * j;
    d = (d + 4) / 4;
    uint64_t m = (5 * d - 3) / 153;
    d = 5 * d - 3 - 153 * m;
    d = (d + 5) / 5;
    y = 100 * y + j;
    // Here m counts months from March: 0..9 are March to December of year y, and 10 and 11 are
    // January and February of the following year.
    if (m < 10) {
        m += 3;
    } else {
        m -= 9;
        ++y;
    }
    return {static_cast<uint32_t>(y), static_cast<uint32_t>(m), static_cast<uint32_t>(d)};
}

} // namespace

std::u16string MonthName(int month)
{
    static const char16_t* const kNames[] = {u"Styczeń",  u"Luty",        u"Marzec",   u"Kwiecień",
                                             u"Maj",      u"Czerwiec",    u"Lipiec",   u"Sierpień",
                                             u"Wrzesień", u"Październik", u"Listopad", u"Grudzień"};
    if (month < 1 || month > 12)
        return {};
    return kNames[month - 1];
}

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int month, int year)
{
    switch (month) {
    case 1:
    case 3:
    case 5:
    case 7:
    case 8:
    case 10:
    case 12:
        return 31;
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    case 2:
        return IsLeapYear(year) ? 29 : 28;
    default:
        return 0;
    }
}

uint32_t DayNumber(uint32_t month, uint32_t year, uint32_t day)
{
    // Zero stands for an invalid date, including a day past the month's end such as 30 February.
    if (day == 0 || month < 1 || month > 12)
        return 0;
    if (day > static_cast<uint32_t>(DaysInMonth(static_cast<int>(month), static_cast<int>(year))))
        return 0;
    uint64_t m = month, y = year;
    // The year is taken to start in March, so February and its leap day come last, and the month
    // term (153m+2)/5 needs no leap case.
    if (m > 2) {
        m -= 3;
    } else {
        m += 9;
        y -= 1;
    }
    const uint64_t c = y / 100, r = y % 100;
    // For 1 January 2000: m=10, y=1999, c=19, r=99, giving 693960+36159+306+1+1721119 = 2451545.
    return static_cast<uint32_t>((146097 * c) / 4 + (1461 * r) / 4 + (153 * m + 2) / 5 + day + 1721119);
}

uint32_t DayOfDayNumber(uint32_t dayNumber)
{
    return FromDayNumber(dayNumber).day;
}

uint32_t MonthOfDayNumber(uint32_t dayNumber)
{
    return FromDayNumber(dayNumber).month;
}

uint32_t YearOfDayNumber(uint32_t dayNumber)
{
    return FromDayNumber(dayNumber).year;
}

} // namespace kmjpk
