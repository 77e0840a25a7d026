/*
 * Finds well-formed GTU_nn markers in free text and folds them into a bit set with one bit per
 * code 1..13, and builds an element name back from a code number. The list overload threads one
 * set through every text, so the codes of all of a document's lines accumulate.
 */
#include "jpk/GtuCodes.h"

namespace kmjpk {
namespace {

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

char16_t Upper(char16_t c)
{
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

} // namespace

GtuSet ParseGtuCodes(std::u16string_view text, GtuSet into)
{
    // "GTU_" + two digits; a third digit makes it something else (GTU_123).
    for (size_t i = 0; i + 6 <= text.size(); ++i) {
        if (Upper(text[i]) != u'G' || Upper(text[i + 1]) != u'T' || Upper(text[i + 2]) != u'U' ||
            text[i + 3] != u'_')
            continue;
        if (!IsDigit(text[i + 4]) || !IsDigit(text[i + 5]))
            continue;
        if (i + 6 < text.size() && IsDigit(text[i + 6]))
            continue;
        // Example: "gtu_05 FP" at i = 0 gives code 5 and sets bit 1 << 5 = 32, while "GTU_00" and
        // "GTU_14" match the shape but fall outside 1..13 and add nothing.
        const int code = (text[i + 4] - u'0') * 10 + (text[i + 5] - u'0');
        if (code >= 1 && code <= 13)
            into = static_cast<GtuSet>(into | (1u << code));
    }
    return into;
}

GtuSet ParseGtuCodes(const std::vector<std::u16string>& texts)
{
    GtuSet set = 0;
    for (const auto& t : texts)
        set = ParseGtuCodes(t, set);
    return set;
}

std::u16string GtuElementName(int code)
{
    std::u16string name = u"GTU_";
    name += static_cast<char16_t>(u'0' + code / 10);
    name += static_cast<char16_t>(u'0' + code % 10);
    return name;
}

} // namespace kmjpk
