/*
 * Converts column values between their row slots and text, and sets, copies and compares values in
 * rows laid out by DbStatement.h. DbValueToText formats a slot by its kind. DbTextToValue parses
 * text back into a slot, and DbSetValueFromText joins it with DbSetValue, storing NULL when the
 * text is refused. Amount-style columns use a monetary format in both directions. That format is
 * read once from the system locale, unless SetMonetaryFormat has set an override. DbRowChanged
 * compares two rows column by column through DbCompareValues.
 */
#include "db/DbValue.h"

#include "base/Calendar.h"
#include "base/FixedPoint.h"
#include "base/Text.h"

#include <QLocale>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

namespace kmjpk {

namespace {

// A formatted amount longer than this many UTF-16 units is shown as "...za dużo" instead. A
// cleaned number text may hold at most kCleanTextLimit units; longer input is refused.
constexpr size_t kLongestAmountText = 31;
constexpr size_t kCleanTextLimit = 64;

// Kept as a function-local static so it exists at first use; while set, SystemMonetaryFormat
// returns it rather than the locale's format.
std::optional<MonetaryFormat>& Override()
{
    static std::optional<MonetaryFormat> format;
    return format;
}

// Builds the patterns by formatting 1.00 as currency, then putting 'n' for the number and '$' for
// the symbol. For example, "1,00 zł" with separator "," gives "n $", and the negative pattern "-n
// $". The C locale, a sample without "1<sep>00" or an empty symbol falls back to the Polish
// format.
MonetaryFormat FromLocale(const QLocale& locale)
{
    if (locale.language() == QLocale::C)
        return PolishMonetaryFormat();
    MonetaryFormat format;
    format.decimalSeparator = locale.decimalPoint().toStdU16String();
    format.groupSeparator = locale.groupSeparator().toStdU16String();
    format.currencySymbol = locale.currencySymbol().toStdU16String();
    std::u16string sample = locale.toCurrencyString(1.0, QString(), 2).toStdU16String();
    const std::u16string number = u"1" + format.decimalSeparator + u"00";
    const size_t at = sample.find(number);
    if (at == std::u16string::npos || format.currencySymbol.empty())
        return PolishMonetaryFormat();
    sample.replace(at, number.size(), u"n");
    const size_t symbol = sample.find(format.currencySymbol);
    if (symbol != std::u16string::npos)
        sample.replace(symbol, format.currencySymbol.size(), u"$");
    format.positivePattern = sample;
    format.negativePattern = sample;
    // The minus goes directly before the number placeholder inserted above.
    format.negativePattern.insert(format.negativePattern.find(u'n'), u"-");
    return format;
}

// The day is checked against the length of its month, so 31 April or 29 February in a non-leap
// year is rejected.
bool ValidDate(int year, int month, int day)
{
    return year > 0 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(month, year);
}

// sqlscale is negative for decimals (NUMERIC(18,2) has -2); the count of decimals is its
// magnitude.
int AbsScale(int scale)
{
    return scale < 0 ? -scale : scale;
}

// Compares only the first two units of the alias name; DbIsAmountStyle uses this for its "F_" and
// "$_" prefixes.
bool NameBegins(const DbColumn& column, char16_t first, char16_t second)
{
    return column.name[0] == first && column.name[1] == second;
}

// Slots are unaligned, so the value is copied out rather than read through a cast pointer.
int64_t ReadInt64(const void* value)
{
    int64_t v;
    std::memcpy(&v, value, 8);
    return v;
}

double ReadDouble(const void* value)
{
    double v;
    std::memcpy(&v, value, 8);
    return v;
}

// "1234567" -> "1 234 567" with the group separator.
std::u16string Group(const std::u16string& digits, const std::u16string& separator)
{
    std::u16string out;
    const size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        // A separator precedes each digit whose remaining count, itself included, is a multiple of
        // 3; with 7 digits that is before i=1 (6 left) and i=4 (3 left).
        if (i > 0 && (n - i) % 3 == 0)
            out += separator;
        out += digits[i];
    }
    return out;
}

// A value in hundredths in the monetary format, symbol removed, one leading
// and one trailing blank dropped.
std::u16string CurrencyText(int64_t hundredths)
{
    const MonetaryFormat& format = SystemMonetaryFormat();
    const bool negative = hundredths < 0;
    // Takes the two's-complement magnitude in unsigned arithmetic, so the most negative int64 does
    // not overflow.
    const uint64_t magnitude =
        negative ? (~static_cast<uint64_t>(hundredths) + 1) : static_cast<uint64_t>(hundredths);
    char digits[32];
    std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(magnitude / 100));
    char fraction[4];
    std::snprintf(fraction, sizeof fraction, "%02u", static_cast<unsigned>(magnitude % 100));
    // With the Polish format, -123456 gives "1 234" + "," + "56", then "-1 234,56 zł" from the
    // pattern. Removing the symbol leaves "-1 234,56 ", and dropping the trailing blank gives "-1
    // 234,56".
    const std::u16string number =
        Group(std::u16string(digits, digits + std::strlen(digits)), format.groupSeparator) +
        format.decimalSeparator + std::u16string(fraction, fraction + 2);
    std::u16string text;
    for (char16_t c : (negative ? format.negativePattern : format.positivePattern)) {
        if (c == u'n')
            text += number;
        else if (c == u'$')
            text += format.currencySymbol;
        else
            text += c;
    }
    // Removing the symbol leaves the blank that separated it, which is why one blank at each end
    // is dropped below.
    if (!format.currencySymbol.empty())
        RemoveSubstring(format.currencySymbol, text);
    if (!text.empty() && text.front() == u' ')
        text.erase(0, 1);
    if (!text.empty() && text.back() == u' ')
        text.pop_back();
    return text;
}

// Fixed-point slots are rescaled by Rescale from the column's decimals to hundredths. Doubles are
// written with 2 decimals and parsed back, and a failed conversion leaves the text empty.
std::u16string AmountText(const void* value, const DbColumn& column)
{
    int64_t hundredths;
    if (column.fixedPoint) {
        hundredths = Rescale(2, AbsScale(column.scale), ReadInt64(value));
    } else {
        // Locale-independent: the point is always '.', whatever LC_NUMERIC says.
        char number[400];
        const auto written =
            std::to_chars(number, number + sizeof number, ReadDouble(value), std::chars_format::fixed, 2);
        const std::u16string wide(number, written.ec == std::errc() ? written.ptr : number);
        if (!ParseFixed(wide.c_str(), 2, &hundredths))
            return u"...za dużo";
    }
    std::u16string text = CurrencyText(hundredths);
    // Too long a result gets the same marker as a value that could not be parsed.
    if (text.size() > kLongestAmountText)
        return u"...za dużo";
    return text;
}

// Only these characters are accepted for kind 7 text: digits, signs, comma, point, blank and
// no-break space (the Polish group separator).
bool IsNumberCharacter(char16_t c)
{
    return (c >= u'0' && c <= u'9') || c == u' ' || c == u'+' || c == u',' || c == u'-' || c == u'.' ||
           c == 0x00A0;
}

// Reads a clean number text ("-1234.56") into the 8-byte slot.
bool ReadCleanNumber(const std::u16string& clean, const DbColumn& column, void* value)
{
    // The fixed-point branch parses with the column's count of decimals and refuses empty text.
    // The double branch skips a leading '+' for from_chars and needs the whole text consumed; on
    // failure it stores 0.0 and returns false.
    if (column.fixedPoint) {
        int64_t scaled;
        if (clean.empty() || !ParseFixed(clean.c_str(), AbsScale(column.scale), &scaled))
            return false;
        std::memcpy(value, &scaled, 8);
        return true;
    }
    std::string narrow(clean.begin(), clean.end());
    double real = 0;
    const char* begin = narrow.c_str();
    const char* end = begin + narrow.size();
    if (!narrow.empty() && narrow[0] == '+')
        ++begin;
    const auto result = std::from_chars(begin, end, real);
    if (narrow.empty() || result.ec != std::errc() || result.ptr != end) {
        real = 0;
        std::memcpy(value, &real, 8);
        return false;
    }
    std::memcpy(value, &real, 8);
    return true;
}

// Uses the format's decimal separator (at most 15 units). When the text lacks it, a '.' is used if
// present, else no separator at all. Only digits and signs are kept, so group separators and the
// symbol vanish. Parsing stops after 32 input units before the separator, or 2 units after it; "1
// 234,567" with "," gives "1234.56".
bool ParseAmount(const char16_t* text, const DbColumn& column, void* value)
{
    const std::u16string_view input(text);
    const MonetaryFormat& format = SystemMonetaryFormat();
    std::u16string separator = format.decimalSeparator.substr(0, 15);
    if (separator.empty() || input.find(separator) == std::u16string_view::npos)
        separator = input.find(u'.') != std::u16string_view::npos ? u"." : u"";
    std::u16string clean;
    int afterSeparator = -1;
    for (size_t i = 0; i < input.size(); ++i) {
        if (afterSeparator < 0 && i >= 32)
            break;
        if (afterSeparator >= 2)
            break;
        if (clean.size() >= kCleanTextLimit)
            return false;
        if (afterSeparator < 0 && !separator.empty() && input.substr(i, separator.size()) == separator) {
            clean += u'.';
            i += separator.size() - 1;
            afterSeparator = 0;
            continue;
        }
        const char16_t c = input[i];
        if ((c >= u'0' && c <= u'9') || c == u'+' || c == u'-')
            clean += c;
        if (afterSeparator >= 0)
            ++afterSeparator;
    }
    return ReadCleanNumber(clean, column, value);
}

// The first comma becomes a point, later commas are dropped, and digits, signs and points are
// kept: "1,5" gives "1.5" and "1,234,5" gives "1.2345".
bool ParsePlain(const char16_t* text, const DbColumn& column, void* value)
{
    std::u16string clean;
    bool comma = false;
    for (const char16_t* p = text; *p; ++p) {
        char16_t c = *p;
        if (c == u',' && !comma) {
            c = u'.';
            comma = true;
        }
        if ((c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.') {
            if (clean.size() >= kCleanTextLimit)
                return false;
            clean += c;
        }
    }
    return ReadCleanNumber(clean, column, value);
}

// As the C runtime's wide atol with the 32-bit long of the warehouse
// system's platform: white space, a sign, digits; stops at anything else. A
// number out of range gives the 32-bit LONG_MAX or LONG_MIN, as atol does,
// never a wrapped value.
int32_t ReadLong(const char16_t* text)
{
    while (*text == u' ' || (*text >= u'\t' && *text <= u'\r'))
        ++text;
    bool negative = false;
    if (*text == u'-' || *text == u'+')
        negative = *text++ == u'-';
    // kLimit is 2^31. The magnitude stops growing once past it, so the loop cannot overflow int64,
    // and exactly 2^31 with a minus maps to INT32_MIN.
    constexpr int64_t kLimit = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    int64_t magnitude = 0;
    for (; *text >= u'0' && *text <= u'9'; ++text) {
        if (magnitude <= kLimit)
            magnitude = magnitude * 10 + (*text - u'0');
    }
    if (negative)
        return magnitude >= kLimit ? std::numeric_limits<int32_t>::min() : static_cast<int32_t>(-magnitude);
    return magnitude >= kLimit ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(magnitude);
}

size_t TextUnits(const void* value, const DbColumn& column)
{
    // Counts units up to the first NUL but never beyond the slot, so an unterminated slot is read
    // only to its end.
    const size_t limit = column.storageSize / 2;
    const auto* bytes = static_cast<const uint8_t*>(value);
    size_t n = 0;
    for (; n < limit; ++n) {
        char16_t unit;
        std::memcpy(&unit, bytes + 2 * n, 2);
        if (!unit)
            break;
    }
    return n;
}

// The sign runs opposite to strcmp: 1 when `second` is greater, -1 when `first` is. A proper
// prefix ranks lower.
int CompareUnits(const std::u16string& first, const std::u16string& second)
{
    const size_t n = std::min(first.size(), second.size());
    for (size_t i = 0; i < n; ++i) {
        if (first[i] != second[i])
            return second[i] > first[i] ? 1 : -1;
    }
    if (first.size() == second.size())
        return 0;
    return second.size() > first.size() ? 1 : -1;
}

std::u16string SlotText(const void* value, const DbColumn& column)
{
    const size_t n = TextUnits(value, column);
    std::u16string text(n, u'\0');
    std::memcpy(text.data(), value, n * 2);
    return text;
}

} // namespace

// Comma decimal, no-break space grouping, and "zł" after the number with a blank.
MonetaryFormat PolishMonetaryFormat()
{
    return MonetaryFormat{u",", u"\u00A0", u"zł", u"n $", u"-n $"};
}

// The locale is read once, at the first call without an override; later locale changes are not
// seen.
const MonetaryFormat& SystemMonetaryFormat()
{
    if (Override())
        return *Override();
    static const MonetaryFormat format = FromLocale(QLocale::system());
    return format;
}

// A null pointer clears the override, and the locale format applies again.
void SetMonetaryFormat(const MonetaryFormat* format)
{
    if (format)
        Override() = *format;
    else
        Override().reset();
}

// A kind 7 column with two decimals counts as an amount unless its alias begins "F_". Any other
// column counts only when its alias begins "$_".
bool DbIsAmountStyle(const DbColumn& column)
{
    if (column.kind == kKindNumber && (column.scale == 2 || column.scale == -2))
        return !NameBegins(column, u'F', u'_');
    return NameBegins(column, u'$', u'_');
}

// Returns empty text for a null value or column, an invalid date and kinds without a case here
// (none, blob, raw varying, array).
std::u16string DbValueToText(const void* value, const DbColumn* column)
{
    if (!value || !column)
        return {};
    const DbColumn& c = *column;
    // A timestamp begins with the same year, month and day as a date, so both are checked through
    // DbDate.
    if (c.kind == kKindDate || c.kind == kKindTimestamp) {
        DbDate date;
        std::memcpy(&date, value, sizeof date);
        if (!ValidDate(date.year, date.month, date.day))
            return {};
    }
    switch (c.kind) {
    case kKindText:
        return SlotText(value, c);
    case kKindDate: {
        DbDate d;
        std::memcpy(&d, value, sizeof d);
        return FormatText(u"%02d-%02d-%04d", int(d.day), int(d.month), int(d.year));
    }
    case kKindShort: {
        int16_t v;
        std::memcpy(&v, value, 2);
        return FormatText(u"%d", int(v));
    }
    case kKindInteger: {
        int32_t v;
        std::memcpy(&v, value, 4);
        return FormatText(u"%d", int(v));
    }
    case kKindNumber:
        if (DbIsAmountStyle(c))
            return AmountText(value, c);
        if (c.fixedPoint)
            return FormatFixed(c.scale, ReadInt64(value), AbsScale(c.scale));
        return DoubleToText(ReadDouble(value));
    case kKindTime: {
        DbTime t;
        std::memcpy(&t, value, sizeof t);
        return FormatText(u"%02d:%02d", int(t.hour), int(t.minute));
    }
    case kKindTimestamp: {
        DbTimestamp t;
        std::memcpy(&t, value, sizeof t);
        // A timestamp at 00:00 is shown as its date alone; seconds are never shown.
        if (t.hour == 0 && t.minute == 0)
            return FormatText(u"%02d-%02d-%04d", int(t.day), int(t.month), int(t.year));
        return FormatText(u"%02d-%02d-%04d, %02d:%02d", int(t.day), int(t.month), int(t.year), int(t.hour),
                          int(t.minute));
    }
    default:
        return {};
    }
}

// Empty text is refused for every kind but text, which becomes an empty string.
bool DbTextToValue(const char16_t* text, const DbColumn& column, void* value)
{
    if (!text || !value)
        return false;
    if (!*text && column.kind != kKindText)
        return false;
    switch (column.kind) {
    case kKindText: {
        std::memset(value, 0, column.storageSize);
        // One unit is kept for the NUL: a 42-byte slot takes at most 20 characters, and the rest
        // are cut.
        const size_t limit = column.storageSize / 2 > 0 ? column.storageSize / 2 - 1 : 0;
        const size_t n = std::min(TextLength(text), limit);
        std::memcpy(value, text, n * 2);
        return true;
    }
    // The input order is year-month-day, "2024-03-15". Years above 65535 are refused so they fit
    // the uint16 field.
    case kKindDate: {
        const char16_t* first = FindChar(u'-', text);
        const char16_t* second = first ? FindChar(u'-', first + 1) : nullptr;
        if (!second)
            return false;
        const long year = ReadLong(text), month = ReadLong(first + 1), day = ReadLong(second + 1);
        if (year > 65535 || !ValidDate(int(year), int(month), int(day)))
            return false;
        const DbDate date{uint16_t(year), uint16_t(month), uint16_t(day)};
        std::memcpy(value, &date, sizeof date);
        return true;
    }
    case kKindShort:
    case kKindInteger: {
        // Only digits and '-' are accepted, so blanks and '+' are refused. ReadLong's 32-bit
        // result is then narrowed to the slot's width.
        for (const char16_t* p = text; *p; ++p) {
            if (!((*p >= u'0' && *p <= u'9') || *p == u'-'))
                return false;
        }
        const long number = ReadLong(text);
        if (column.kind == kKindShort) {
            const int16_t v = static_cast<int16_t>(number);
            std::memcpy(value, &v, 2);
        } else {
            const int32_t v = static_cast<int32_t>(number);
            std::memcpy(value, &v, 4);
        }
        return true;
    }
    case kKindNumber:
        for (const char16_t* p = text; *p; ++p) {
            if (!IsNumberCharacter(*p))
                return false;
        }
        return DbIsAmountStyle(column) ? ParseAmount(text, column, value) : ParsePlain(text, column, value);
    case kKindTime: {
        // "HH:MM" is read with seconds and milliseconds set to 0.
        const char16_t* colon = FindChar(u':', text);
        if (!colon)
            return false;
        const DbTime time{uint16_t(ReadLong(text)), uint16_t(ReadLong(colon + 1)), 0, 0};
        std::memcpy(value, &time, sizeof time);
        return true;
    }
    default:
        // Timestamps among them: nothing reads one from text, and a refused
        // text keeps the column NULL instead of storing an unset value.
        return false;
    }
}

// A null value zeroes the slot and sets the NULL flag. A text value is cut to leave room for a
// NUL, and the rest of the slot is zeroed.
void DbSetValue(DbRow* row, const void* value, const DbColumn& column)
{
    if (!row)
        return;
    uint8_t* slot = row + column.offset;
    if (!value) {
        std::memset(slot, 0, column.storageSize);
        DbSetNull(column, row, true);
        return;
    }
    DbSetNull(column, row, false);
    if (column.kind == kKindText) {
        const size_t limit = column.storageSize / 2 > 0 ? column.storageSize / 2 - 1 : 0;
        const size_t n = std::min(TextUnits(value, column), limit);
        std::memmove(slot, value, n * 2);
        std::memset(slot + n * 2, 0, column.storageSize - n * 2);
        return;
    }
    std::memmove(slot, value, column.storageSize);
}

void DbSetValueFromText(const DbColumn& column, DbRow* row, const char16_t* text)
{
    // The two extra zero bytes beyond the slot keep a full text slot NUL-terminated for TextUnits.
    std::vector<uint8_t> scratch(column.storageSize + 2, 0);
    if (DbTextToValue(text, column, scratch.data()))
        DbSetValue(row, scratch.data(), column);
    else
        DbSetValue(row, nullptr, column);
}

// A NULL value zeroes `value` and returns false, so callers need not clear it first.
bool DbCopyValue(const DbColumn& column, const DbRow* row, void* value)
{
    if (!row || !value)
        return false;
    if (DbIsNull(column, row)) {
        std::memset(value, 0, column.storageSize);
        return false;
    }
    std::memcpy(value, row + column.offset, column.storageSize);
    return true;
}

// `rows` is released first, so it is empty even when `columns` gives a zero row size.
bool DbNewRow(const WideBuffer& columns, WideBuffer& rows)
{
    const uint32_t rowSize = DbRowSize(columns);
    Release(rows);
    if (rowSize == 0)
        return false;
    // Rows wider than 65,535 bytes are stored with element size 1 and rowSize elements, the layout
    // DbRowAt expects. Every column then starts NULL.
    const uint16_t elementSize = static_cast<uint16_t>(rowSize <= 0xFFFF ? rowSize : 1);
    if (!my_malloc(rows, elementSize, static_cast<int32_t>(rowSize / elementSize)))
        return false;
    for (int32_t i = 0; i < Count(columns); ++i)
        DbSetNull(*columns.AtAs<DbColumn>(i), rows.Data(), true);
    return true;
}

// Both values missing compare equal; one missing gives 1 whichever it is.
int DbCompareValues(const DbColumn& column, const void* first, const void* second)
{
    if (!first && !second)
        return 0;
    if (!first || !second)
        return 1;
    // Text compares only up to the NUL, so bytes after the terminator do not count.
    if (column.kind == kKindText)
        return CompareUnits(SlotText(first, column), SlotText(second, column));
    // Doubles compare by their 15-digit text, so values equal to 15 significant digits count as
    // equal; the order is textual. Other kinds compare byte by byte in memory order.
    if (column.kind == kKindNumber && !column.fixedPoint)
        return CompareUnits(DoubleToText(ReadDouble(first)), DoubleToText(ReadDouble(second)));
    const auto* a = static_cast<const uint8_t*>(first);
    const auto* b = static_cast<const uint8_t*>(second);
    for (uint32_t i = 0; i < column.storageSize; ++i) {
        if (a[i] != b[i])
            return b[i] > a[i] ? 1 : -1;
    }
    return 0;
}

bool DbRowChanged(const WideBuffer& columns, const DbRow* firstRow, const DbRow* secondRow)
{
    // Two null rows are unchanged; one null row is changed.
    if (!firstRow || !secondRow)
        return firstRow != secondRow;
    for (int32_t i = 0; i < Count(columns); ++i) {
        const DbColumn& column = *columns.AtAs<DbColumn>(i);
        if (column.compareSkip)
            continue;
        // A change in NULL-ness alone counts as a change, and values are compared only when both
        // are present.
        const bool firstNull = DbIsNull(column, firstRow);
        const bool secondNull = DbIsNull(column, secondRow);
        if (firstNull != secondNull)
            return true;
        if (!firstNull && DbCompareValues(column, firstRow + column.offset, secondRow + column.offset) != 0)
            return true;
    }
    return false;
}

std::u16string DoubleToText(double value)
{
    // As "%.15g" in the C locale, whatever the process's numeric locale is
    // (a Polish one would write a comma).
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15);
    // A failed conversion gives empty text, and a trailing point, if any, is dropped.
    size_t n = written.ec == std::errc() ? static_cast<size_t>(written.ptr - text) : 0;
    if (n > 0 && text[n - 1] == '.')
        --n;
    return std::u16string(text, text + n);
}

void DoubleToText(double value, char16_t* text, size_t capacity)
{
    if (!text || capacity == 0)
        return;
    const std::u16string s = DoubleToText(value);
    // The output is cut to capacity - 1 units and always NUL-terminated.
    const size_t n = std::min(s.size(), capacity - 1);
    std::memcpy(text, s.data(), n * 2);
    text[n] = 0;
}

int64_t ReadAmountItem(const AmountControl& control)
{
    // Only the first 63 units are read. Every comma and point becomes '.', and blanks and the
    // symbol are dropped. The result is hundredths, or 0 when nothing is left or ParseFixed fails;
    // "1 234,50" gives 123450.
    const std::u16string typed = control.GetText().substr(0, 63);
    std::u16string clean;
    for (char16_t c : typed) {
        if ((c >= u'0' && c <= u'9') || c == u'+' || c == u'-')
            clean += c;
        else if (c == u',' || c == u'.')
            clean += u'.';
    }
    int64_t value = 0;
    if (clean.empty() || !ParseFixed(clean.c_str(), 2, &value))
        return 0;
    return value;
}

void WriteAmountItem(AmountControl& control, int64_t hundredths)
{
    control.SetText(FormatFixed(2, hundredths, 0));
}

// CR LF is kept as it is, and a lone CR or LF becomes CR LF: "a\rb\nc\r\nd" becomes
// "a\r\nb\r\nc\r\nd".
std::u16string NormaliseLineBreaks(std::u16string_view text)
{
    std::u16string out;
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\r') {
            out += u"\r\n";
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else if (c == u'\n') {
            out += u"\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

void NormaliseLineBreaks(WideBuffer& text)
{
    const std::u16string_view current = text.Text();
    const std::u16string changed = NormaliseLineBreaks(current);
    // Each lone CR or LF adds one unit, so an equal length means nothing changed, and the buffer
    // is left as it is.
    if (changed.size() == current.size())
        return;
    // Otherwise the buffer is rebuilt as UTF-16 text of element size 2.
    Release(text);
    text.SetElementSize(2);
    AppendText(changed, text);
}

} // namespace kmjpk
