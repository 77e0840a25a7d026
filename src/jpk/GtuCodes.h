#pragma once
// The GTU markers of a sales document. The warehouse system keeps them as
// free text in the lines' PM_INNE ("GTU_12", "gtu_05 FP", ...); the JPK_V7M
// register writes each marker as an element of its own, so only well-formed
// codes GTU_01 .. GTU_13 may reach the document.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kmjpk {

// A set of GTU codes: bit n set = GTU_nn present (n = 1..13).
using GtuSet = uint16_t;

// Adds every code found in `text`: "GTU_" in any letter case, anywhere in the
// text, followed by two digits from 01 to 13 and no further digit.
GtuSet ParseGtuCodes(std::u16string_view text, GtuSet into = 0);
// The codes of all texts of a document's GTU list.
GtuSet ParseGtuCodes(const std::vector<std::u16string>& texts);
// "GTU_01" .. "GTU_13" for a code number 1..13.
std::u16string GtuElementName(int code);

} // namespace kmjpk
