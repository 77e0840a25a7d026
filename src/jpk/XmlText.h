#pragma once
// The text pieces with which database values enter the XML documents.

#include "base/WideBuffer.h"

#include <string>
#include <string_view>

namespace kmjpk {

// Appends `text` to a UTF-16 buffer with < > & ' " replaced by their entity
// references. Characters that XML 1.0 does not allow (C0 controls other than
// tab, line feed and carriage return, lone surrogates, U+FFFE, U+FFFF) are
// dropped: one stray control character in a customer's name would otherwise
// make the whole file unreadable. An empty text appends nothing.
bool AppendXmlEscaped(const char16_t* text, WideBuffer& buffer);
bool AppendXmlEscaped(std::u16string_view text, WideBuffer& buffer);

// Appends `text` with every '-' and blank removed.
bool AppendTaxNumber(const char16_t* text, WideBuffer& buffer);
bool AppendTaxNumber(std::u16string_view text, WideBuffer& buffer);
// The tax number as AppendTaxNumber would write it.
std::u16string CleanTaxNumber(std::u16string_view text);

// Converts `count` UTF-16 units of `text` into the code page (0 = ANSI,
// 65001 = UTF-8) in a byte buffer. Returns the bytes (no terminator), or
// nullptr with the buffer empty when the text is missing, begins with NUL,
// the count is not positive, or the conversion fails.
const char* WideToCodePage(WideBuffer& bytes, const char16_t* text, int32_t count, int codePage);

} // namespace kmjpk
