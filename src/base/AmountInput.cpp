#include "base/AmountInput.h"

namespace kmjpk {
namespace {

bool IsGroupSpace(char16_t c)
{
    return c == u' ' || c == u'\u00A0' || c == u'\u202F';
}

bool IsBlank(char16_t c)
{
    return IsGroupSpace(c) || c == u'\t';
}

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

std::u16string_view Trimmed(std::u16string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

bool IsBlankAmountInput(std::u16string_view text)
{
    return Trimmed(text).empty();
}

std::optional<int64_t> ParseAmountInput(std::u16string_view text)
{
    text = Trimmed(text);
    size_t i = 0;
    const bool negative = i < text.size() && text[i] == u'-';
    if (negative)
        ++i;

    // Whole part: a first group of digits, then (only when that group has at
    // most three digits) further groups of exactly three, each after one
    // space.
    int64_t whole = 0;
    int wholeDigits = 0;
    int groupDigits = 0;
    bool grouped = false;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (IsDigit(c)) {
            if (++wholeDigits > kAmountInputMaxWholeDigits)
                return std::nullopt;
            whole = whole * 10 + (c - u'0');
            ++groupDigits;
            if (grouped && groupDigits > 3)
                return std::nullopt;
            continue;
        }
        if (!IsGroupSpace(c))
            break;
        // A space splits groups: what stands before it is a complete group
        // (1..3 digits first, exactly 3 later) and a digit follows it.
        if (groupDigits == 0 || groupDigits > 3 || (grouped && groupDigits != 3))
            return std::nullopt;
        if (i + 1 >= text.size() || !IsDigit(text[i + 1]))
            return std::nullopt;
        grouped = true;
        groupDigits = 0;
    }
    if (wholeDigits == 0 || (grouped && groupDigits != 3))
        return std::nullopt;

    // Optional decimal part: ',' or '.' and one or two digits, then the end.
    int64_t hundredths = 0;
    if (i < text.size()) {
        if (text[i] != u',' && text[i] != u'.')
            return std::nullopt;
        const std::u16string_view fraction = text.substr(i + 1);
        if (fraction.empty() || fraction.size() > 2 || !IsDigit(fraction[0]) ||
            (fraction.size() == 2 && !IsDigit(fraction[1])))
            return std::nullopt;
        hundredths = (fraction[0] - u'0') * 10 + (fraction.size() == 2 ? fraction[1] - u'0' : 0);
    }
    const int64_t value = whole * 100 + hundredths;
    return negative ? -value : value;
}

} // namespace kmjpk
