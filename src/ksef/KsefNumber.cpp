/*
 * Checks a KSeF number character by character: the fixed hyphen positions, the tax-number and date
 * parts, and the hex part in its new or old form. It then compares the CRC-8 of the leading part
 * with the two check digits. The UTF-16 overload narrows its input to ASCII and reuses the byte
 * check.
 */
#include "ksef/KsefNumber.h"

#include <string>

namespace kmjpk {
namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsUpperHex(char c)
{
    return IsDigit(c) || (c >= 'A' && c <= 'F');
}

// No validation here: callers pass only positions already found to be digits.
int Digits(std::string_view text, size_t from, size_t count)
{
    int value = 0;
    for (size_t i = from; i < from + count; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

// The tax number as KSeF's own pattern has it: no leading zero, and the
// second and third digits not both zero.
bool TaxNumberForm(std::string_view nip)
{
    // Reads nip[1] and nip[2], so it needs at least three characters; it is called with ten. For
    // example, "0123456789" and "1003456789" both fail.
    for (char c : nip)
        if (!IsDigit(c))
            return false;
    return nip[0] != '0' && !(nip[1] == '0' && nip[2] == '0');
}

// YYYYMMDD with a year from 2020 on, month 01..12, day 01..31 (the pattern
// KSeF publishes; it does not tie the day to the month).
bool DateForm(std::string_view date)
{
    // For example, "20191231" fails on the year, while "20240231" passes although that day does
    // not exist.
    for (char c : date)
        if (!IsDigit(c))
            return false;
    const int year = Digits(date, 0, 4), month = Digits(date, 4, 2), day = Digits(date, 6, 2);
    return year >= 2020 && month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

bool HexRun(std::string_view text)
{
    for (char c : text)
        if (!IsUpperHex(c))
            return false;
    return true;
}

int HexValue(char c)
{
    return IsDigit(c) ? c - '0' : c - 'A' + 10;
}

} // namespace

uint8_t KsefCrc8(std::string_view data)
{
    // Processes the high bit first with no final XOR: each byte is XORed into the register, then
    // over eight shifts the polynomial is applied whenever the high bit falls out.
    uint8_t crc = 0;
    for (unsigned char byte : data) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint8_t>((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

bool IsValidKsefNumber(std::string_view number)
{
    const size_t length = number.size();
    // The length is checked first, so the fixed indexes below always fall inside the text.
    if (length != kKsefNumberLength && length != kKsefNumberOldLength)
        return false;
    if (number[10] != '-' || number[19] != '-' || number[length - 3] != '-')
        return false;
    if (!TaxNumberForm(number.substr(0, 10)) || !DateForm(number.substr(11, 8)))
        return false;
    // With 35 characters the hex part is positions 20 to 31 (12 digits). With 36 it is positions
    // 20 to 32 (13 characters), and its own index 6 (position 26) is the inner hyphen.
    const std::string_view technical = number.substr(20, length - 23);
    if (length == kKsefNumberLength) {
        if (!HexRun(technical))
            return false;
    } else if (technical[6] != '-' || !HexRun(technical.substr(0, 6)) || !HexRun(technical.substr(7))) {
        return false;
    }
    const std::string_view check = number.substr(length - 2);
    // Lower-case hex digits fail here, as they do in HexRun above.
    if (!HexRun(check))
        return false;
    const int expected = HexValue(check[0]) * 16 + HexValue(check[1]);
    // The checksum covers everything before the last hyphen: 32 characters, or 33 in the old form.
    const std::string_view data = number.substr(0, length - 3);
    if (KsefCrc8(data) == expected)
        return true;
    if (length == kKsefNumberOldLength) {
        // The old form is tried again with position 26 removed, which leaves the same 32
        // characters a new-form number would have.
        std::string joined(data.substr(0, 26));
        joined.append(data.substr(27));
        return KsefCrc8(joined) == expected;
    }
    return false;
}

bool IsValidKsefNumber(std::u16string_view number)
{
    // Longer input is refused before anything is copied, and any non-ASCII unit fails rather than
    // being cut down to a byte.
    if (number.size() > kKsefNumberOldLength)
        return false;
    std::string narrow;
    for (char16_t c : number) {
        if (c > 0x7F)
            return false;
        narrow.push_back(static_cast<char>(c));
    }
    return IsValidKsefNumber(std::string_view(narrow));
}

} // namespace kmjpk
