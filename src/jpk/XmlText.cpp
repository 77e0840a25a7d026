/*
 * Turns UTF-16 text into the forms the XML writers append: escaped element content, tax numbers
 * without separators, and bytes in a given code page. The escape and tax-number functions first
 * build a cleaned copy, then hand it to AppendText in one call.
 */
#include "jpk/XmlText.h"

#include "platform/CodePage.h"

namespace kmjpk {
namespace {

bool IsHigh(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLow(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

} // namespace

bool AppendXmlEscaped(std::u16string_view text, WideBuffer& buffer)
{
    if (text.empty())
        return true;
    std::u16string escaped;
    // The 16 extra units leave room for a few entity expansions before the string has to grow.
    escaped.reserve(text.size() + 16);
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // The five special characters are replaced before the character filter, and `continue`
        // skips the filter for them. For example, "A\x01<" becomes "A&lt;", with the control
        // character dropped.
        switch (c) {
        case u'<':
            escaped += u"&lt;";
            continue;
        case u'>':
            escaped += u"&gt;";
            continue;
        case u'&':
            escaped += u"&amp;";
            continue;
        case u'\'':
            escaped += u"&apos;";
            continue;
        case u'"':
            escaped += u"&quot;";
            continue;
        default:
            break;
        }
        if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
            continue;
        if (c == 0xFFFE || c == 0xFFFF)
            continue;
        // A high surrogate is kept only when the low surrogate follows it directly; both are then
        // copied and i moves past the pair. A high surrogate without one is dropped, and the next
        // unit is judged on its own.
        if (IsHigh(c)) {
            if (i + 1 < text.size() && IsLow(text[i + 1])) {
                escaped.push_back(c);
                escaped.push_back(text[++i]);
            }
            continue;
        }
        if (IsLow(c))
            continue;
        escaped.push_back(c);
    }
    // Text made only of dropped characters appends nothing and still reports success.
    if (escaped.empty())
        return true;
    return AppendText(escaped, buffer);
}

bool AppendXmlEscaped(const char16_t* text, WideBuffer& buffer)
{
    // Only the pointer overloads report a null text as failure; the view overloads never see one.
    if (!text)
        return false;
    return AppendXmlEscaped(std::u16string_view(text), buffer);
}

std::u16string CleanTaxNumber(std::u16string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    // For example, "123-456 78" becomes "12345678".
    for (char16_t c : text)
        if (c != u'-' && c != u' ')
            out.push_back(c);
    return out;
}

bool AppendTaxNumber(std::u16string_view text, WideBuffer& buffer)
{
    const std::u16string clean = CleanTaxNumber(text);
    if (clean.empty())
        return true;
    return AppendText(clean, buffer);
}

bool AppendTaxNumber(const char16_t* text, WideBuffer& buffer)
{
    if (!text)
        return false;
    return AppendTaxNumber(std::u16string_view(text), buffer);
}

const char* WideToCodePage(WideBuffer& bytes, const char16_t* text, int32_t count, int codePage)
{
    // The buffer is emptied and set to one-byte elements before any check, so every nullptr return
    // leaves it empty. On success the returned pointer points into `bytes`.
    bytes.Release();
    bytes.SetElementSize(1);
    if (!text || !*text || count <= 0)
        return nullptr;
    std::string out;
    if (!ToCodePage(std::u16string_view(text, static_cast<size_t>(count)), codePage, out) || out.empty())
        return nullptr;
    if (!bytes.Append(out.data(), static_cast<int32_t>(out.size())))
        return nullptr;
    return reinterpret_cast<const char*>(bytes.Data());
}

} // namespace kmjpk
