// The KSeF number check: KSeF's own samples, the old 36-character form and
// every way a number can be wrong.
#include "ksef/KsefNumber.h"
#include "ksef/KsefTestFiles.h"

#include <gtest/gtest.h>

namespace kmjpk::test {
namespace {

// One row of the parameterised suite; the name lambda at instantiation turns `name` into the
// test's name, so each name must be unique and made only of letters, digits and underscores.
struct NumberCase
{
    const char* name;
    std::string number;
    bool valid;
};

// `number` is taken by value, so shared samples such as kSample stay unchanged; `at` must be below
// the length because operator[] is not checked.
std::string Changed(std::string number, size_t at, char to)
{
    number[at] = to;
    return number;
}

const std::string kSample = "5265877635-20250826-0100001AF629-AF";
// The old form splits the 12 hex digits into two groups of six with a hyphen between them:
// 10+1+8+1+6+1+6+1+2 = 36 characters.
const std::string kOld = MakeKsefNumber("5265877635", "20230626", 0xBE4CA8D3F2E3u, true);

// The built cases get their checksum from MakeKsefNumber, so TaxNumberLeadingZero, MonthThirteen
// and YearBefore2020 must fail on their content, not on the checksum.
const NumberCase kCases[] = {
    {"OfficialSample", kSample, true},
    {"OfficialSampleOpenApi", "5555555555-20250828-010080615740-E4", true},
    {"OfficialSampleReceipt", "5265877635-20250916-0200A0D6723E-C2", true},
    {"OfficialSampleDuplicate", "5265877635-20250626-010080DD2B5E-26", true},
    {"Built", MakeKsefNumber("5252248481", "20260210", 77), true},
    {"OldForm36", kOld, true},
    {"OldFormChecksumWithoutInnerHyphen",
     [] {
         // The old number is laid out as nip 0–9, date 11–18, hex 20–25, hyphen 26, hex 27–32,
         // hyphen 33, check 34–35. The checksum here is taken with the hyphen at 26 dropped and
         // then placed after the first 34 characters. The check must accept this checksum as well.
         std::string n = kOld;
         std::string joined = n.substr(0, 26) + n.substr(27, 6);
         char check[4];
         std::snprintf(check, sizeof check, "%02X", KsefCrc8(joined));
         return n.substr(0, 34) + check;
     }(),
     true},
    {"OneDigitOfTaxNumberChanged", Changed(kSample, 3, '9'), false},
    {"OneDigitOfDateChanged", Changed(kSample, 18, '7'), false},
    {"OneHexDigitChanged", Changed(kSample, 25, 'B'), false},
    {"WrongChecksum", Changed(kSample, 34, '0'), false},
    {"LowerCaseHex", "5265877635-20250826-0100001af629-AF", false},
    {"LowerCaseChecksum", "5265877635-20250826-0100001AF629-af", false},
    {"Length34", kSample.substr(0, 34), false},
    {"Length37", kSample + "0", false},
    {"Empty", "", false},
    {"HyphenMissing", "5265877635 20250826-0100001AF629-AF", false},
    {"NotHex", Changed(kSample, 22, 'G'), false},
    {"TaxNumberLeadingZero", MakeKsefNumber("0265877635", "20250826", 5), false},
    {"MonthThirteen", MakeKsefNumber("5265877635", "20251326", 5), false},
    {"YearBefore2020", MakeKsefNumber("5265877635", "20190826", 5), false},
    {"OldFormWrongChecksum", Changed(kOld, 35, kOld[35] == '0' ? '1' : '0'), false},
    {"OldFormHyphenMisplaced", kOld.substr(0, 25) + "-" + kOld.substr(25, 1) + kOld.substr(27), false},
};

class KsefNumberTest : public ::testing::TestWithParam<NumberCase>
{
};

TEST_P(KsefNumberTest, Check)
{
    const NumberCase& c = GetParam();
    EXPECT_EQ(IsValidKsefNumber(std::string_view(c.number)), c.valid) << c.number;
    // Each char is widened one by one; this is exact for the ASCII cases, and both overloads must
    // give the same verdict.
    std::u16string wide(c.number.begin(), c.number.end());
    EXPECT_EQ(IsValidKsefNumber(std::u16string_view(wide)), c.valid) << c.number;
}

INSTANTIATE_TEST_SUITE_P(Numbers, KsefNumberTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KsefCrc8, KnownValues)
{
    // The check value of CRC-8 (polynomial 0x07, initial 0) over "123456789".
    EXPECT_EQ(KsefCrc8("123456789"), 0xF4);
    // Over empty input the CRC stays at its initial value 0.
    EXPECT_EQ(KsefCrc8(""), 0x00);
}

TEST(KsefNumberWide, CharactersOutsideAsciiRefused)
{
    std::u16string n(kSample.begin(), kSample.end());
    // Position 25 is the last hex digit of the new form; the wide overload must refuse a code unit
    // above ASCII there.
    n[25] = u'Ą';
    EXPECT_FALSE(IsValidKsefNumber(std::u16string_view(n)));
}

} // namespace
} // namespace kmjpk::test
