#pragma once
// The period a JPK command works on, as the main window reads it from its
// controls when the command starts (year 101, month 102, "Korekta" 103,
// carry-over amount 104). Nothing keeps it between commands.

#include "base/UserInterface.h"

#include <cstdint>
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

// The carry-over text as the amount reading of the masked edit takes it:
// only digits, '+' and '-' are kept, ',' and '.' become '.', everything else
// (blanks, group separators) is dropped; empty gives 0; otherwise the text is
// parsed at two decimals (0 when it does not parse).
int64_t ParseCarryOverAmount(const std::u16string& text);

} // namespace kmjpk
