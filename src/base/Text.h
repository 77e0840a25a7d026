#pragma once
// Text formatting and comparison on UTF-16 text.

#include <cstdarg>
#include <string>
#include <string_view>

namespace kmjpk {

// printf-style formatting into UTF-16 text, without a length limit. The
// conversions are those of the C runtime's wide formatter as the program
// uses them: %d %i %u %x %X %c %s %% with flags (- + 0 space #), width and
// precision (also '*'), and the length prefixes h, l, ll and I64. %s takes
// a NUL-terminated UTF-16 text (const char16_t*); a null pointer prints
// "(null)". Anything else is copied as it stands.
std::u16string FormatText(const char16_t* format, ...);
std::u16string FormatTextV(const char16_t* format, va_list args);

// 0 when the texts are equal unit by unit, 1 otherwise.
int SameText(const char16_t* a, const char16_t* b);
// As SameText after upper-casing both texts.
int SameTextNoCase(const char16_t* a, const char16_t* b);
// 0 when the 8-bit (Windows-1250) text, upper-cased, equals the upper-case
// name byte for byte.
int SameNameNoCase(const char* text, const char* upperName);
// Pointer to the first `c` in `text`; for c = 0 the terminator; nullptr if
// absent.
const char16_t* FindChar(char16_t c, const char16_t* text);
// 1 when the upper-cased text begins with the (upper-case) prefix; 0 when
// not, or either is missing or empty.
int StartsWithNoCase(const char16_t* text, const char16_t* upperPrefix);

// The upper case of a text, with the full Unicode case mapping of single
// units (what the platform's CharUpperW does).
std::u16string UpperCase(std::u16string_view text);

// Length of a NUL-terminated UTF-16 text.
size_t TextLength(const char16_t* text);

} // namespace kmjpk
