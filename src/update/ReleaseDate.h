#pragma once
// Release dates: how the program and its update server name a release.

#include <cstdint>
#include <string_view>

namespace kmjpk {

struct ReleaseDate
{
    int16_t year = 0;
    uint16_t month = 0;
    uint16_t day = 0;
};

// A real Gregorian date with a year above 0.
bool IsValidReleaseDate(const ReleaseDate& date);

// Day, month and year separated by '.', else '-', else '/' (the first of
// these that occurs in the text), each part read like strtol reads a number.
// A first part of 32 or more with a third part below 32 is taken as the year
// ("2020-12-28" reads as 28 December 2020). False for a text without two
// separators of the same kind or for an invalid date (`date` then holds
// nothing useful).
bool ParseReleaseDate(std::u16string_view text, ReleaseDate& date);

// 1 when `a` is later than `b`, -1 when earlier, 0 on the same day.
int CompareReleaseDates(const ReleaseDate& a, const ReleaseDate& b);

} // namespace kmjpk
