#pragma once
// Month names, month lengths and day numbers.

#include <cstdint>
#include <string>

namespace kmjpk {

// "Styczeń" .. "Grudzień"; empty for any other number.
std::u16string MonthName(int month);
// 28..31, 0 for a month outside 1..12.
int DaysInMonth(int month, int year);
bool IsLeapYear(int year);

// The Julian day number of a Gregorian date; 0 for an invalid date.
uint32_t DayNumber(uint32_t month, uint32_t year, uint32_t day);
uint32_t DayOfDayNumber(uint32_t dayNumber);
uint32_t MonthOfDayNumber(uint32_t dayNumber);
uint32_t YearOfDayNumber(uint32_t dayNumber);

} // namespace kmjpk
