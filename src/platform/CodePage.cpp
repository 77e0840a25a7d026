/*
 * Converts text between UTF-16 and either UTF-8 or the single-byte Windows-1250 code page, with
 * the ANSI code page treated as 1250. Bad input is replaced rather than failing: unencodable
 * UTF-16 units become U+FFFD or '?', and malformed UTF-8 becomes U+FFFD. ToCodePage and
 * FromCodePage clear the output first and return false only for a code page they do not handle.
 * Utf8ToUtf16 and Utf16ToUtf8 are the direct UTF-8 forms.
 */
#include "platform/CodePage.h"

#include <array>

namespace kmjpk {
namespace {

// Windows-1250, bytes 0x80..0xFF. 0xFFFD marks the five undefined bytes.
constexpr std::array<char16_t, 128> kCp1250High = {
    0x20AC, 0xFFFD, 0x201A, 0xFFFD, 0x201E, 0x2026, 0x2020, 0x2021, 0xFFFD, 0x2030, 0x0160, 0x2039, 0x015A,
    0x0164, 0x017D, 0x0179, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122,
    0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6,
    0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B, 0x00B0, 0x00B1, 0x02DB, 0x0142,
    0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, 0x0154,
    0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD,
    0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA,
    0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4,
    0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

// Writes one code point in one to four bytes chosen by its range. For example, U+0141 is below
// 0x800 and becomes 0xC5 0x81. Callers pass only code points up to 0x10FFFF.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Like the platform converter without flags: a lone surrogate cannot be
// encoded and becomes U+FFFD instead of failing the whole text.
void EncodeUtf8(std::u16string_view text, std::string& out)
{
    out.reserve(out.size() + text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t u = text[i];
        // A high surrogate followed by a low one forms one code point. For example, D83D DE00
        // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            const char32_t lo = text[++i];
            AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, u);
        }
    }
}

// Invalid input becomes U+FFFD: a byte that cannot start a sequence gives
// one replacement; a sequence cut short (by the end of the text or by a byte
// that does not continue it) gives one replacement for the bytes it had, and
// decoding resumes at the byte that broke it.
void DecodeUtf8(std::string_view bytes, std::u16string& out)
{
    out.reserve(out.size() + bytes.size());
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        char32_t cp;
        size_t extra;
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        size_t k = 1;
        // The loop stops at the end of the input or at the first byte that is not of the form
        // 10xxxxxx. When k is still at most extra, the sequence was cut short and i skips only the
        // bytes it had. For example, E2 82 41 gives one U+FFFD and then 'A'.
        for (; k <= extra && i + k < n; ++k) {
            const unsigned char cc = static_cast<unsigned char>(bytes[i + k]);
            if ((cc & 0xC0) != 0x80)
                break;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (k <= extra) {
            out.push_back(0xFFFD);
            i += k;
            continue;
        }
        static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        // Rejects overlong forms, values above 0x10FFFF (lead bytes F5 to F7 pass the mask but
        // land there) and encoded surrogates. For example, C0 80 yields 0 < 0x80 and gives two
        // replacements: one for C0 and one for the lone 80.
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            // Overlong or out of range: the lead byte is refused and each
            // following byte is then refused on its own.
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // Code points above the BMP are split into a surrogate pair. For example, 0x1F600 becomes
        // D83D DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += extra + 1;
    }
}

} // namespace

char16_t Cp1250ToUnicode(unsigned char byte)
{
    return byte < 0x80 ? static_cast<char16_t>(byte) : kCp1250High[byte - 0x80];
}

int UnicodeToCp1250(char16_t unit)
{
    if (unit < 0x80)
        return unit;
    // Checked before the search because the table uses U+FFFD for undefined bytes; without this
    // check U+FFFD would map back to the first of those bytes.
    if (unit == 0xFFFD)
        return -1;
    // A linear search over the 128 high entries, so the result for a unit found twice would be its
    // first position; -1 means there is no 1250 byte for the unit.
    for (size_t i = 0; i < kCp1250High.size(); ++i)
        if (kCp1250High[i] == unit)
            return static_cast<int>(0x80 + i);
    return -1;
}

bool ToCodePage(std::u16string_view text, int codePage, std::string& out)
{
    out.clear();
    if (codePage == kCodePageUtf8) {
        EncodeUtf8(text, out);
        return true;
    }
    if (codePage != kCodePageAnsi && codePage != kCodePage1250)
        return false;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t u = text[i];
        // A surrogate pair is one character and becomes one replacement.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
            ++i;
        int b = UnicodeToCp1250(u);
        out.push_back(b < 0 ? '?' : static_cast<char>(b));
    }
    return true;
}

bool FromCodePage(std::string_view bytes, int codePage, std::u16string& out)
{
    out.clear();
    if (codePage == kCodePageUtf8) {
        DecodeUtf8(bytes, out);
        return true;
    }
    if (codePage != kCodePageAnsi && codePage != kCodePage1250)
        return false;
    out.reserve(bytes.size());
    // Each byte maps to exactly one UTF-16 unit, so the output has the same length as the input,
    // and undefined bytes come out as U+FFFD from the table.
    for (char c : bytes)
        out.push_back(Cp1250ToUnicode(static_cast<unsigned char>(c)));
    return true;
}

std::u16string Utf8ToUtf16(std::string_view utf8)
{
    std::u16string out;
    DecodeUtf8(utf8, out);
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16)
{
    std::string out;
    EncodeUtf8(utf16, out);
    return out;
}

} // namespace kmjpk
