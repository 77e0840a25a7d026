/*
 * Implements the printf-style UTF-16 formatter and the small text helpers declared beside it.
 * FormatTextV walks the format once: literal units are copied, and each '%' is parsed into a Spec
 * (flags, width, precision), then a length prefix and a conversion. The converted body is built by
 * Digits or from the argument, then Pad places it in the field. The comparison helpers return 0
 * for a match and 1 otherwise; StartsWithNoCase returns 1 for a match. All of them treat a null
 * text as a mismatch.
 */
#include "base/Text.h"

#include "platform/CodePage.h"

#include <QChar>
#include <cstdint>
#include <cstring>

namespace kmjpk {
namespace {

// One conversion's flags; width and precision stay -1 when the format gives none, and a negative
// precision from '*' is also treated as absent.
struct Spec
{
    bool left = false, plus = false, space = false, zero = false, alt = false;
    int width = -1;
    int precision = -1;
};

// Pads `body` to the field width. Zero padding applies only to numeric conversions without a
// precision. For example, "%05d" with -42 gives body "-42", prefix 1 and pad 2, so the result is
// "-0042"; with '-' the blanks go on the right instead.
void Pad(std::u16string& out, const std::u16string& body, const Spec& s, bool numeric)
{
    const int len = static_cast<int>(body.size());
    if (s.width <= len) {
        out += body;
        return;
    }
    const size_t pad = static_cast<size_t>(s.width - len);
    if (s.left) {
        out += body;
        out.append(pad, u' ');
    } else if (s.zero && numeric && s.precision < 0) {
        // Zeros go after any sign or 0x prefix.
        size_t prefix = 0;
        if (!body.empty() && (body[0] == u'-' || body[0] == u'+' || body[0] == u' '))
            prefix = 1;
        if (body.size() >= prefix + 2 && body[prefix] == u'0' &&
            (body[prefix + 1] == u'x' || body[prefix + 1] == u'X'))
            prefix += 2;
        out.append(body, 0, prefix);
        out.append(pad, u'0');
        out.append(body, prefix, std::u16string::npos);
    } else {
        out.append(pad, u' ');
        out += body;
    }
}

// Writes the digits most significant first by filling tmp in reverse. The do-while makes 0 give
// "0". 32 units hold the 20 decimal digits of the largest 64-bit value.
std::u16string Digits(uint64_t v, unsigned base, bool upper)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char tmp[32];
    int n = 0;
    do {
        tmp[n++] = digits[v % base];
        v /= base;
    } while (v);
    std::u16string s;
    while (n)
        s.push_back(static_cast<char16_t>(tmp[--n]));
    return s;
}

} // namespace

std::u16string FormatTextV(const char16_t* format, va_list args)
{
    std::u16string out;
    if (!format)
        return out;
    for (const char16_t* p = format; *p; ++p) {
        if (*p != u'%') {
            out.push_back(*p);
            continue;
        }
        // `start` keeps the '%' so that an unknown conversion can be copied back verbatim.
        const char16_t* start = p;
        ++p;
        if (*p == u'%') {
            out.push_back(u'%');
            continue;
        }
        Spec s;
        for (;; ++p) {
            if (*p == u'-')
                s.left = true;
            else if (*p == u'+')
                s.plus = true;
            else if (*p == u' ')
                s.space = true;
            else if (*p == u'0')
                s.zero = true;
            else if (*p == u'#')
                s.alt = true;
            else
                break;
        }
        // A negative '*' width means left-justified with its magnitude as the width, e.g. -6
        // becomes left plus width 6.
        if (*p == u'*') {
            s.width = va_arg(args, int);
            if (s.width < 0) {
                s.left = true;
                s.width = -s.width;
            }
            ++p;
        } else if (*p >= u'0' && *p <= u'9') {
            s.width = 0;
            while (*p >= u'0' && *p <= u'9')
                s.width = s.width * 10 + (*p++ - u'0');
        }
        if (*p == u'.') {
            ++p;
            s.precision = 0;
            if (*p == u'*') {
                s.precision = va_arg(args, int);
                ++p;
            } else {
                while (*p >= u'0' && *p <= u'9')
                    s.precision = s.precision * 10 + (*p++ - u'0');
            }
        }
        // The length prefix decides which va_arg type is read; reading the wrong type would
        // misalign every later argument.
        int length = 0; // 0 int, 1 long, 2 64-bit, -1 short
        if (*p == u'h') {
            length = -1;
            ++p;
        } else if (*p == u'l') {
            ++p;
            length = 1;
            if (*p == u'l') {
                length = 2;
                ++p;
            }
        } else if (p[0] == u'I' && p[1] == u'6' && p[2] == u'4') {
            length = 2;
            p += 3;
        }
        const char16_t conv = *p;
        switch (conv) {
        case u'd':
        case u'i': {
            int64_t v = length == 2   ? va_arg(args, long long)
                        : length == 1 ? va_arg(args, long)
                                      : va_arg(args, int);
            // 'h' reads an int, as varargs promote shorts, then truncates it back to short range.
            if (length == -1)
                v = static_cast<short>(v);
            const bool neg = v < 0;
            // Two's-complement negation on the unsigned value, so INT64_MIN gives 2^63 without
            // signed overflow.
            const uint64_t mag = neg ? (~static_cast<uint64_t>(v) + 1) : static_cast<uint64_t>(v);
            std::u16string body = Digits(mag, 10, false);
            if (s.precision >= 0 && static_cast<int>(body.size()) < s.precision)
                body.insert(0, static_cast<size_t>(s.precision) - body.size(), u'0');
            // As in printf, precision 0 with value 0 prints no digits, so "%.0d" of 0 yields an
            // empty field.
            if (s.precision == 0 && mag == 0)
                body.clear();
            if (neg)
                body.insert(0, 1, u'-');
            else if (s.plus)
                body.insert(0, 1, u'+');
            else if (s.space)
                body.insert(0, 1, u' ');
            Pad(out, body, s, true);
            break;
        }
        case u'u':
        case u'x':
        case u'X': {
            uint64_t v = length == 2   ? va_arg(args, unsigned long long)
                         : length == 1 ? va_arg(args, unsigned long)
                                       : va_arg(args, unsigned int);
            if (length == -1)
                v = static_cast<unsigned short>(v);
            std::u16string body = Digits(v, conv == u'u' ? 10 : 16, conv == u'X');
            if (s.precision >= 0 && static_cast<int>(body.size()) < s.precision)
                body.insert(0, static_cast<size_t>(s.precision) - body.size(), u'0');
            // The '#' prefix is added after precision zero-filling and is left off for 0, so "%#x"
            // of 255 gives "0xff" and of 0 gives "0".
            if (s.alt && conv != u'u' && v != 0)
                body.insert(0, conv == u'X' ? u"0X" : u"0x");
            Pad(out, body, s, true);
            break;
        }
        case u'c': {
            const char16_t c = static_cast<char16_t>(va_arg(args, int));
            Pad(out, std::u16string(1, c), s, false);
            break;
        }
        case u's': {
            const char16_t* t = va_arg(args, const char16_t*);
            std::u16string body = t ? std::u16string(t) : std::u16string(u"(null)");
            // Precision on %s is a maximum length: "%.3s" of "abcdef" gives "abc".
            if (s.precision >= 0 && static_cast<int>(body.size()) > s.precision)
                body.resize(static_cast<size_t>(s.precision));
            Pad(out, body, s, false);
            break;
        }
        default:
            // Unknown conversion: copy it as it stands.
            out.append(start, static_cast<size_t>(p - start) + (*p ? 1 : 0));
            if (!*p)
                return out;
            break;
        }
    }
    return out;
}

std::u16string FormatText(const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    std::u16string s = FormatTextV(format, args);
    va_end(args);
    return s;
}

size_t TextLength(const char16_t* text)
{
    return text ? std::char_traits<char16_t>::length(text) : 0;
}

std::u16string UpperCase(std::u16string_view text)
{
    std::u16string out(text);
    for (auto& c : out)
        c = QChar::toUpper(c);
    return out;
}

int SameText(const char16_t* a, const char16_t* b)
{
    // Any null argument, including both null, counts as different.
    if (!a || !b)
        return 1;
    return std::u16string_view(a) == std::u16string_view(b) ? 0 : 1;
}

int SameTextNoCase(const char16_t* a, const char16_t* b)
{
    if (!a || !b)
        return 1;
    return UpperCase(a) == UpperCase(b) ? 0 : 1;
}

// upperName is compared as given, so it must already be upper case for a match.
int SameNameNoCase(const char* text, const char* upperName)
{
    if (!text || !upperName)
        return 1;
    // Byte by byte in Windows-1250: a letter whose capital the code page
    // lacks stays as it is, as the platform's 8-bit upper-casing leaves it.
    std::string upper(text);
    for (char& b : upper) {
        const unsigned char byte = static_cast<unsigned char>(b);
        if (byte == 0)
            break;
        // Each byte goes through Unicode for upper-casing and back. A negative result from
        // UnicodeToCp1250 keeps the original byte.
        const int mapped = UnicodeToCp1250(static_cast<char16_t>(QChar::toUpper(Cp1250ToUnicode(byte))));
        if (mapped >= 0)
            b = static_cast<char>(mapped);
    }
    return upper == upperName ? 0 : 1;
}

const char16_t* FindChar(char16_t c, const char16_t* text)
{
    if (!text)
        return nullptr;
    // The match is tested before the terminator, so searching for 0 returns the terminator's
    // address.
    for (const char16_t* p = text;; ++p) {
        if (*p == c)
            return p;
        if (!*p)
            return nullptr;
    }
}

int StartsWithNoCase(const char16_t* text, const char16_t* upperPrefix)
{
    if (!text || !upperPrefix || !*text || !*upperPrefix)
        return 0;
    const std::u16string upper = UpperCase(text);
    // rfind starting at 0 only matches at position 0, so this is a prefix test. Only the text is
    // upper-cased, not the prefix.
    return upper.rfind(upperPrefix, 0) == 0 ? 1 : 0;
}

} // namespace kmjpk
