#pragma once
// Conversions between the UTF-16 text used inside the program and 8-bit text.
//
// The program's "ANSI code page" is Windows-1250, the Polish code page, on
// every platform: the warehouse databases and the files they exchange use it.
// Code page numbers follow the Windows numbering so callers can pass the
// values they were written with (0 = ANSI, 1250, 65001 = UTF-8).

#include <cstdint>
#include <string>
#include <string_view>

namespace kmjpk {

inline constexpr int kCodePageAnsi = 0;
inline constexpr int kCodePage1250 = 1250;
inline constexpr int kCodePageUtf8 = 65001;

// Converts `text` into the code page. A character that Windows-1250 lacks
// becomes '?' (a surrogate pair is one character); for UTF-8 a lone
// surrogate becomes U+FFFD, as the platform converter does without flags.
// Returns false (and leaves `out` empty) for an unknown code page.
bool ToCodePage(std::u16string_view text, int codePage, std::string& out);

// Converts 8-bit text in the code page into UTF-16. Invalid UTF-8 becomes
// U+FFFD (one per refused lead byte or cut-short sequence) and decoding goes
// on with the next byte; undefined Windows-1250 bytes become U+FFFD. Returns false for an unknown code page.
bool FromCodePage(std::string_view bytes, int codePage, std::u16string& out);

// The UTF-16 unit for one Windows-1250 byte (bytes that the code page leaves
// undefined map to U+FFFD).
char16_t Cp1250ToUnicode(unsigned char byte);

// The Windows-1250 byte for one UTF-16 unit, or -1 when there is none.
int UnicodeToCp1250(char16_t unit);

// Small helpers used across the layers.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

} // namespace kmjpk
