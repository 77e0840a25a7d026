#pragma once
// Fixed-point amounts. Money never passes through floating point on its way
// into a JPK file: a value is a signed 64-bit integer v with a scale s and
// stands for v / 10^s (database NUMERIC(18,2) amounts arrive as hundredths).
// A negative scale is taken as its absolute value everywhere.

#include <cstdint>
#include <string>

namespace kmjpk {

// The largest scale a 64-bit value can work at: 10^18 is the largest power
// of ten a signed 64-bit integer holds. Every operation here refuses a
// larger scale instead of computing with a power of ten that wrapped.
inline constexpr int kMaxFixedScale = 18;

// 10^n as a 64-bit integer for 0 <= n <= kMaxFixedScale; 0 for any other n
// (never a wrapped value).
int64_t PowerOfTen(int n);

// v / 10^s as decimal text with `digits` decimals ('.' as the point; -1 =
// as many as needed, trailing zeros and a trailing point removed). Never
// writes a negative zero. A scale or a digits count beyond kMaxFixedScale
// gives an empty text.
std::u16string FormatFixed(int scale, int64_t value, int digits);
// The same into a caller's array of at least 48 units (NUL-terminated).
void FormatFixed(int scale, char16_t* destination, int64_t value, int digits);

// v from scale `from` to scale `to`, rounding half away from zero. Scales
// beyond kMaxFixedScale leave the value unchanged.
int64_t Rescale(int to, int from, int64_t value);

// Decimal text (',' or '.' as separator) into a value of the given scale.
// False for text that IsNumberText refuses (`out` is then untouched), for a
// whole number too large for the scale, and for a scale or a number of
// characters after the separator beyond kMaxFixedScale (`out` is then 0).
bool ParseFixed(const char16_t* text, int scale, int64_t* out);
// Digits, blanks, no-break spaces, '+', ',', '-', '.'; at most 18 digits.
// An empty text is acceptable; a missing one is not.
bool IsNumberText(const char16_t* text);

// A value in hundredths rounded to whole units: half up for non-negative
// values; negative values lose their fraction toward zero.
void RoundToWholeUnits(int64_t* hundredths);
int64_t RoundToWholeUnits(int64_t hundredths);

long double FixedToReal(int64_t value, int scale);

// Removes the first occurrence of `part` from `text` in place.
char16_t* RemoveSubstring(const char16_t* part, char16_t* text);
void RemoveSubstring(std::u16string_view part, std::u16string& text);

} // namespace kmjpk
