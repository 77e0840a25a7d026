#include "update/ReleaseDate.h"

#include "base/Calendar.h"

#include <climits>

namespace kmjpk {
namespace {

bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

// A decimal number the way strtol reads one: leading blanks, an optional
// sign, digits up to the first other character; no digits gives 0. Values
// beyond the range of long are clamped, as strtol clamps them.
long ReadNumber(std::u16string_view text)
{
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    long long value = 0;
    bool clamped = false;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        if (!clamped) {
            value = value * 10 + (text[i] - u'0');
            if (value > static_cast<long long>(LONG_MAX)) // LONG_MAX < LLONG_MAX / 10 is not assumed
                clamped = true;
        }
    }
    if (clamped)
        return negative ? LONG_MIN : LONG_MAX;
    return negative ? static_cast<long>(-value) : static_cast<long>(value);
}

} // namespace

bool IsValidReleaseDate(const ReleaseDate& date)
{
    return date.year > 0 && date.month >= 1 && date.month <= 12 && date.day >= 1 &&
           date.day <= DaysInMonth(date.month, date.year);
}

bool ParseReleaseDate(std::u16string_view text, ReleaseDate& date)
{
    date = ReleaseDate{};
    char16_t separator = u'/';
    if (text.find(u'.') != std::u16string_view::npos)
        separator = u'.';
    else if (text.find(u'-') != std::u16string_view::npos)
        separator = u'-';
    size_t first = text.find(separator);
    if (first == std::u16string_view::npos)
        return false;
    size_t second = text.find(separator, first + 1);
    if (second == std::u16string_view::npos)
        return false;
    long day = ReadNumber(text.substr(0, first));
    long month = ReadNumber(text.substr(first + 1, second - first - 1));
    long year = ReadNumber(text.substr(second + 1));
    if (day >= 32 && year < 32)
        std::swap(day, year);
    // Checked before narrowing to the 16-bit fields, so that 65537 does not
    // turn into year 1.
    if (year < 1 || year > INT16_MAX || month < 1 || month > 12 || day < 1 || day > 31)
        return false;
    date.year = static_cast<int16_t>(year);
    date.month = static_cast<uint16_t>(month);
    date.day = static_cast<uint16_t>(day);
    return IsValidReleaseDate(date);
}

int CompareReleaseDates(const ReleaseDate& a, const ReleaseDate& b)
{
    uint32_t da = DayNumber(a.month, static_cast<uint32_t>(a.year), a.day);
    uint32_t db = DayNumber(b.month, static_cast<uint32_t>(b.year), b.day);
    return da > db ? 1 : (da < db ? -1 : 0);
}

} // namespace kmjpk
