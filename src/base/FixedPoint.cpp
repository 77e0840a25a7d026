/*
 * Handles decimal fixed-point values kept as int64 with a scale, where a negative scale counts as
 * its absolute value. It formats them as text and rescales them, rounding halves away from zero.
 * It parses text that has a ',' or '.' separator, rounds hundredths to whole units and converts
 * values to long double. It also removes a substring from a text. FormatFixed and ParseFixed both
 * call Rescale whenever decimal places are dropped.
 */
#include "base/FixedPoint.h"

#include "base/Text.h"

#include <cstdlib>
#include <cstring>

namespace kmjpk {
namespace {

int AbsScale(int s)
{
    return s < 0 ? -s : s;
}

std::u16string Decimal(int64_t v)
{
    return FormatText(u"%I64d", static_cast<long long>(v));
}

// The integer value of a text as the C runtime's 64-bit conversion reads it:
// leading white space, an optional sign, then digits up to the first other
// character.
int64_t TextToInt64(const std::u16string& t)
{
    // Skips blanks and the control characters \t through \r before the sign.
    size_t i = 0;
    while (i < t.size() && (t[i] == u' ' || (t[i] >= u'\t' && t[i] <= u'\r')))
        ++i;
    bool neg = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) {
        neg = t[i] == u'-';
        ++i;
    }
    uint64_t v = 0;
    while (i < t.size() && t[i] >= u'0' && t[i] <= u'9') {
        v = v * 10 + static_cast<uint64_t>(t[i] - u'0');
        ++i;
    }
    return neg ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
}

} // namespace

// Gives 0 for n outside 0..kMaxFixedScale, so callers check the scale first.
int64_t PowerOfTen(int n)
{
    if (n < 0 || n > kMaxFixedScale)
        return 0;
    int64_t p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

std::u16string FormatFixed(int scale, int64_t v, int digits)
{
    int s = AbsScale(scale);
    std::u16string out;
    if (s > kMaxFixedScale || digits > kMaxFixedScale)
        return out;
    if (s == 0) {
        out = Decimal(v);
        if (digits > 0) {
            out.push_back(u'.');
            out.append(static_cast<size_t>(digits), u'0');
        }
        return out;
    }
    // Example: scale 2, value 12345, digits 1 rounds to 1235 at scale 1 and prints "123.5".
    if (digits >= 0 && digits < s) {
        v = Rescale(digits, s, v);
        s = digits;
        if (s == 0)
            return Decimal(v);
    }
    const int64_t p = PowerOfTen(s);
    const uint64_t mag = v < 0 ? (~static_cast<uint64_t>(v) + 1) : static_cast<uint64_t>(v);
    // With at least one whole digit, the point goes s places from the end. Otherwise "0." is
    // followed by the zero-padded fraction, so scale 2 and value -5 give "-0.05".
    if (mag >= static_cast<uint64_t>(p)) {
        out = Decimal(v);
        out.insert(out.size() - static_cast<size_t>(s), 1, u'.');
    } else {
        std::u16string frac = Decimal(static_cast<int64_t>(mag));
        if (frac.size() < static_cast<size_t>(s))
            frac.insert(0, static_cast<size_t>(s) - frac.size(), u'0');
        out = v < 0 ? u"-0." : u"0.";
        out += frac;
    }
    if (digits > s) {
        out.append(static_cast<size_t>(digits - s), u'0');
    } else if (digits == -1) {
        while (!out.empty() && out.back() == u'0')
            out.pop_back();
        if (!out.empty() && out.back() == u'.')
            out.pop_back();
        if (out == u"-0")
            out = u"0";
    }
    return out;
}

void FormatFixed(int scale, char16_t* destination, int64_t value, int digits)
{
    if (!destination)
        return;
    const std::u16string s = FormatFixed(scale, value, digits);
    // The destination must have room for the text and its terminating zero, which is copied too.
    std::memcpy(destination, s.c_str(), (s.size() + 1) * sizeof(char16_t));
}

int64_t Rescale(int to, int from, int64_t v)
{
    to = AbsScale(to);
    from = AbsScale(from);
    if (to > kMaxFixedScale || from > kMaxFixedScale)
        return v;
    // Raising the scale multiplies in unsigned arithmetic, so an overflow wraps instead of being
    // undefined.
    if (to > from)
        return static_cast<int64_t>(static_cast<uint64_t>(v) * static_cast<uint64_t>(PowerOfTen(to - from)));
    if (to == from)
        return v;
    const int64_t p = PowerOfTen(from - to);
    int64_t q = v / p;
    // Halves round away from zero: 250 at scale 2 to scale 0 gives 3, and -150 gives -2.
    if (v >= 0) {
        if (v - q * p >= p / 2)
            ++q;
    } else {
        if (q * p - v >= p / 2)
            --q;
    }
    return q;
}

bool IsNumberText(const char16_t* text)
{
    if (!text)
        return false;
    int digits = 0;
    // Only the set of characters and at most 18 digits are checked, not their order, so "1-2,3"
    // passes.
    for (const char16_t* p = text; *p; ++p) {
        const char16_t c = *p;
        if (c >= u'0' && c <= u'9') {
            if (++digits > 18)
                return false;
        } else if (c != u' ' && c != 0x00A0 && c != u'+' && c != u',' && c != u'-' && c != u'.') {
            return false;
        }
    }
    return true;
}

bool ParseFixed(const char16_t* text, int scale, int64_t* out)
{
    if (!text || !out)
        return false;
    const int s = AbsScale(scale);
    if (!IsNumberText(text))
        return false;
    *out = 0;
    if (s > kMaxFixedScale)
        return false;
    const std::u16string t(text);
    // A ',' is looked for first and a '.' only when there is none.
    size_t sep = t.find(u',');
    if (sep == std::u16string::npos)
        sep = t.find(u'.');
    if (sep == std::u16string::npos) {
        // 18 digits at scale 2 do not fit in 64 bits: refuse rather than
        // hand back a wrapped amount.
        int64_t v = 0;
        if (__builtin_mul_overflow(TextToInt64(t), PowerOfTen(s), &v))
            return false;
        *out = v;
        return true;
    }
    const std::u16string before = t.substr(0, sep);
    const std::u16string after = t.substr(sep + 1);
    const size_t k = after.size();
    // More characters after the separator than 64 bits have decimal places
    // for: refused, never worked at a scale whose power of ten wrapped.
    if (k > static_cast<size_t>(kMaxFixedScale))
        return false;
    // The work is done at the larger of the text's decimals and the scale. "12,345" at scale 2
    // joins to 12345 at scale 3 and rounds to 1235.
    const int working = static_cast<int>(k) > s ? static_cast<int>(k) : s;
    if (working == 0) {
        *out = TextToInt64(before);
        return true;
    }
    std::u16string joined = before + after;
    joined.append(static_cast<size_t>(working) - k, u'0');
    // Checked again because the padding zeros can push the joined digits past 18.
    if (!IsNumberText(joined.c_str()))
        return false;
    int64_t v = TextToInt64(joined);
    if (working > s)
        v = Rescale(s, working, v);
    *out = v;
    return true;
}

void RoundToWholeUnits(int64_t* hundredths)
{
    if (hundredths)
        *hundredths = RoundToWholeUnits(*hundredths);
}

int64_t RoundToWholeUnits(int64_t v)
{
    // Division truncates toward zero, so a negative remainder never reaches 50: 250 gives 300,
    // while -170 gives -100.
    const int64_t q = v / 100;
    const int64_t r = v - 100 * q;
    return r >= 50 ? 100 * (q + 1) : 100 * q;
}

long double FixedToReal(int64_t value, int scale)
{
    scale = AbsScale(scale);
    if (scale == 0)
        return static_cast<long double>(value);
    // In floating point, so that no scale needs a 64-bit power of ten.
    long double divisor = 1;
    for (int i = 0; i < scale; ++i)
        divisor *= 10;
    return static_cast<long double>(value) / divisor;
}

char16_t* RemoveSubstring(const char16_t* part, char16_t* text)
{
    if (!part || !text || !*part)
        return text;
    std::u16string s(text);
    const size_t at = s.find(part);
    if (at == std::u16string::npos)
        return text;
    const size_t n = TextLength(part);
    // Removes only the first occurrence, in place, by shifting the tail and its terminator left.
    std::memmove(text + at, text + at + n, (s.size() - at - n + 1) * sizeof(char16_t));
    return text;
}

void RemoveSubstring(std::u16string_view part, std::u16string& text)
{
    if (part.empty())
        return;
    const size_t at = text.find(part);
    if (at != std::u16string::npos)
        text.erase(at, part.size());
}

} // namespace kmjpk
