#pragma once
// The KSeF number of an invoice: "NNNNNNNNNN-YYYYMMDD-HHHHHHHHHHHH-CC", the
// seller's tax number, the day KSeF took the invoice, twelve upper-case hex
// digits of KSeF's own and a CRC-8 (polynomial 0x07, initial value 0) of the
// first 32 characters as two upper-case hex digits. Numbers given in KSeF's
// first years carry one more hyphen in the middle of the hex part (36
// characters); KSeF still accepts them, and so do we.
//
// Only a number that passes IsValidKsefNumber is ever stored: every reader
// and the hand entry go through it.

#include <cstdint>
#include <string_view>

namespace kmjpk {

inline constexpr size_t kKsefNumberLength = 35;
inline constexpr size_t kKsefNumberOldLength = 36;

// CRC-8 of `data` as KSeF computes it.
uint8_t KsefCrc8(std::string_view data);

// True for a number of the official form whose checksum is right. The old
// 36-character form is checked over its data part as written; a checksum
// computed without the inner hyphen is accepted too, since both are KSeF's.
bool IsValidKsefNumber(std::string_view number);
bool IsValidKsefNumber(std::u16string_view number);

} // namespace kmjpk
