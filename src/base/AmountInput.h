#pragma once
// An amount of money as a person writes it in Polish, and nothing else.
//
// The carry-over amount of the main window and of `kmjpk-cli --carry-over`
// reaches the declaration, so its text is taken only when it reads exactly
// one way:
//
//   [-] digits [(',' | '.') one or two digits]
//
// where the digits may be split into groups of three by single spaces (a
// blank, a no-break space U+00A0 or a narrow no-break space U+202F, the
// group separators of Polish locales): "1234", "1 234", "-1 234 567,5",
// "0.40". Blanks around the amount are ignored. Everything else is refused
// rather than guessed at: "1e9", "2-3", "0x10", "+5", "1,999" (a thousands
// separator or three decimals?), "1.000,50", "12 34", ",5", "5,", "abc".
//
// At most 13 digits before the separator: rounded to whole złoty the amount
// still fits the declaration's 14-digit positions with room for the sums it
// is added to, and the hundredths always fit 64 bits.

#include <cstdint>
#include <optional>
#include <string_view>

namespace kmjpk {

inline constexpr int kAmountInputMaxWholeDigits = 13;

// The amount in hundredths (grosze), or nullopt when the text is not an
// amount by the rule above. An empty or all-blank text is not an amount
// either; callers for whom an empty field means "not filled" test for that
// first.
std::optional<int64_t> ParseAmountInput(std::u16string_view text);

// Whether the text holds nothing but blanks (no amount typed at all).
bool IsBlankAmountInput(std::u16string_view text);

} // namespace kmjpk
