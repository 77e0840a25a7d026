#pragma once
// The period a JPK command works on, as the main window reads it from its
// controls when the command starts (year 101, month 102, "Korekta" 103,
// carry-over amount 104). Nothing keeps it between commands.

#include "base/UserInterface.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kmjpk {

struct ReportPeriod
{
    // The year text converted to an integer; 0 when the text was empty or
    // did not start with a number.
    int year = 0;
    // 1..12 (the month list's selection index + 1); anything else means no
    // month is selected.
    int month = 0;
    bool correction = false;
    // The carry-over amount as typed (JPK_V7M only).
    std::u16string carryOver;
};

// The control ids of the main window a command may ask to focus.
inline constexpr int kYearControl = 101;
inline constexpr int kMonthControl = 102;
inline constexpr int kCarryOverControl = 104;

// The year and month checks every JPK command starts with: "Nie wypełniony:
// Rok ..." / "Niepoprawny Rok ..." / "Nie wybrany: Miesiąc ..." (warning
// icon, owned by `owner`). Returns 0 when the period is usable, else the id
// of the control to focus.
int CheckReportPeriod(WindowHandle owner, const ReportPeriod& period);

// The year text of control 101 as the commands read it: leading blanks and a
// sign allowed, digits up to the first other character; 0 when none.
int ParseYearText(const std::u16string& text);

// The carry-over text by the rule of base/AmountInput.h: an empty or
// all-blank field gives 0 (not filled); an amount gives its hundredths;
// anything else (letters, "1e9", "1,999", too many digits ...) nullopt, never
// a value guessed from part of it.
std::optional<int64_t> ParseCarryOverAmount(const std::u16string& text);

// The carry-over amount as the JPK_V7M command reads it: when the text is not
// an amount it shows "Niepoprawna kwota przeniesienia ..." (warning icon,
// owned by `owner`) and returns false; the command then focuses control 104
// and stops. Otherwise `hundredths` receives the amount (0 when empty).
bool ReadCarryOverAmount(WindowHandle owner, const ReportPeriod& period, int64_t& hundredths);

} // namespace kmjpk
