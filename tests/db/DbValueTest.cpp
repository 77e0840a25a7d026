// Values as text and back, rows, comparisons, amount controls and line
// breaks. The columns are laid out by hand as the statement layer describes
// them (the statement tests cover where they come from).

#include "db/DbValue.h"
#include "support/RecordingInterface.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace kmjpk {
namespace {

using test::U8;

// Builds a column as the statement layer would. Each kind gets its fixed slot size; text and
// unknown kinds take storage. An explicit storage overrides any kind's size.
DbColumn MakeColumn(uint16_t kind, const char16_t* name, int16_t scale = 0, uint16_t fixedPoint = 1,
                    uint32_t storage = 0)
{
    DbColumn column;
    column.kind = kind;
    column.scale = scale;
    // Only number columns keep fixedPoint. Here 1 means an int64 scaled by scale, and 0 means a
    // double, as the DP cases with Slot(2.5) show.
    column.fixedPoint = kind == kKindNumber ? fixedPoint : 0;
    switch (kind) {
    case kKindDate:
        column.storageSize = 6;
        break;
    case kKindTime:
        column.storageSize = 8;
        break;
    case kKindTimestamp:
        column.storageSize = 14;
        break;
    case kKindShort:
        column.storageSize = 2;
        break;
    case kKindInteger:
        column.storageSize = 4;
        break;
    case kKindNumber:
        column.storageSize = 8;
        break;
    case kKindBlob:
    case kKindTextBlob:
        column.storageSize = 24;
        break;
    default:
        column.storageSize = storage;
        break;
    }
    if (storage)
        column.storageSize = storage;
    std::u16string n(name);
    // Copies the name with its terminating zero as 2-byte units.
    std::memcpy(column.name, n.c_str(), (n.size() + 1) * 2);
    return column;
}

// Returns the raw bytes of value, which is the layout a value slot holds for that kind.
template <typename T> std::vector<uint8_t> Slot(const T& value)
{
    std::vector<uint8_t> bytes(sizeof(T));
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

std::vector<uint8_t> TextSlot(const std::u16string& text, uint32_t storage)
{
    std::vector<uint8_t> bytes(storage, 0);
    // Leaves the last UTF-16 unit zero. For storage 10, "abcdef" keeps only "abcd" (8 bytes),
    // which is the slot the text-to-value case expects.
    std::memcpy(bytes.data(), text.c_str(), std::min<size_t>(text.size() * 2, storage - 2));
    return bytes;
}

class ValueTest : public ::testing::Test
{
  protected:
    // A format set by one test would otherwise carry into the next. Null selects the default seen
    // in the expectations: a no-break space for grouping and a decimal comma.
    void SetUp() override { SetMonetaryFormat(nullptr); }
    void TearDown() override { SetMonetaryFormat(nullptr); }
};

TEST_F(ValueTest, ValuesBecomeText)
{
    struct Case
    {
        DbColumn column;
        std::vector<uint8_t> value;
        std::string text;
    };
    // Dates with month 13, 29 February of 2021 or 1900, or year 0 give empty text, while 2000 and
    // 2024 are leap years. KWOTA at scale -2 shows 1234567 as 12 345,67. An F_ prefix gives plain
    // text with a point. A $_ prefix shows a double or a 4-place value as an amount rounded to two
    // places, and 1e25 gives the overflow text. Seconds never show, and a timestamp at 00:00 shows
    // only its date.
    const std::vector<Case> cases = {
        {MakeColumn(kKindText, u"NAZWA", 0, 0, 22), TextSlot(u"Gęś", 22), "Gęś"},
        {MakeColumn(kKindDate, u"D"), Slot(DbDate{2021, 1, 5}), "05-01-2021"},
        {MakeColumn(kKindDate, u"D"), Slot(DbDate{2021, 13, 5}), ""},
        {MakeColumn(kKindDate, u"D"), Slot(DbDate{2021, 2, 29}), ""},
        {MakeColumn(kKindDate, u"D"), Slot(DbDate{2024, 2, 29}), "29-02-2024"},
        {MakeColumn(kKindDate, u"D"), Slot(DbDate{1900, 2, 29}), ""},
        {MakeColumn(kKindDate, u"D"), Slot(DbDate{2000, 2, 29}), "29-02-2000"},
        {MakeColumn(kKindDate, u"D"), Slot(DbDate{0, 1, 1}), ""},
        {MakeColumn(kKindShort, u"S"), Slot(int16_t(-5)), "-5"},
        {MakeColumn(kKindInteger, u"I"), Slot(int32_t(123456)), "123456"},
        {MakeColumn(kKindNumber, u"KWOTA", -2), Slot(int64_t(1234567)), "12\u00a0345,67"},
        {MakeColumn(kKindNumber, u"KWOTA", -2), Slot(int64_t(-1234567)), "-12\u00a0345,67"},
        {MakeColumn(kKindNumber, u"KWOTA", 2), Slot(int64_t(5)), "0,05"},
        {MakeColumn(kKindNumber, u"F_KWOTA", -2), Slot(int64_t(1234567)), "12345.67"},
        {MakeColumn(kKindNumber, u"F_KWOTA", -2), Slot(int64_t(-1200)), "-12.00"},
        {MakeColumn(kKindNumber, u"N", -1), Slot(int64_t(14)), "1.4"},
        {MakeColumn(kKindNumber, u"ILOSC", -4), Slot(int64_t(15000)), "1.5000"},
        {MakeColumn(kKindNumber, u"$_ILOSC", -4), Slot(int64_t(123456)), "12,35"},
        {MakeColumn(kKindNumber, u"$_D", 0, 0), Slot(2.5), "2,50"},
        {MakeColumn(kKindNumber, u"$_D", 0, 0), Slot(1e25), "...za dużo"},
        {MakeColumn(kKindNumber, u"$_D", 0, 0), Slot(1e7), "10\u00a0000\u00a0000,00"},
        {MakeColumn(kKindNumber, u"DP", 0, 0), Slot(0.1 + 0.2), "0.3"},
        {MakeColumn(kKindNumber, u"DP", 0, 0), Slot(1234.5), "1234.5"},
        {MakeColumn(kKindNumber, u"BI"), Slot(int64_t(9000000000)), "9000000000"},
        {MakeColumn(kKindTime, u"T"), Slot(DbTime{0, 1, 59, 999}), "00:01"},
        {MakeColumn(kKindTimestamp, u"TS"), Slot(DbTimestamp{2021, 3, 7, 0, 0, 12, 0}), "07-03-2021"},
        {MakeColumn(kKindTimestamp, u"TS"), Slot(DbTimestamp{2021, 3, 7, 0, 1, 0, 0}), "07-03-2021, 00:01"},
        {MakeColumn(kKindTimestamp, u"TS"), Slot(DbTimestamp{2021, 4, 31, 10, 0, 0, 0}), ""},
        {MakeColumn(kKindTextBlob, u"B"), std::vector<uint8_t>(24, 1), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(U8(DbValueToText(c.value.data(), &c.column)), c.text) << U8(c.column.name);
        // Every text must also fit in 100 units, which bounds the output for any value.
        EXPECT_LE(DbValueToText(c.value.data(), &c.column).size(), 100u);
    }
    const DbColumn column = MakeColumn(kKindInteger, u"I");
    // A null value or a null column yields empty text instead of reading through the pointer.
    EXPECT_EQ(DbValueToText(nullptr, &column), u"");
    EXPECT_EQ(DbValueToText(cases[0].value.data(), nullptr), u"");
}

// The expectations show that scale 2 or -2 is amount style unless the name starts with an
// upper-case F_. A $_ prefix makes other scales amount style, but a bare $ does not.
TEST_F(ValueTest, AmountStyleFollowsTheColumnName)
{
    struct Case
    {
        DbColumn column;
        bool amount;
    };
    for (const Case& c :
         {Case{MakeColumn(kKindNumber, u"KWOTA", -2), true}, Case{MakeColumn(kKindNumber, u"K", 2), true},
          Case{MakeColumn(kKindNumber, u"F_KWOTA", -2), false},
          Case{MakeColumn(kKindNumber, u"f_KWOTA", -2), true}, Case{MakeColumn(kKindNumber, u"F", -2), true},
          Case{MakeColumn(kKindNumber, u"ILOSC", -4), false},
          Case{MakeColumn(kKindNumber, u"$_ILOSC", -4), true},
          Case{MakeColumn(kKindNumber, u"$", -4), false}}) {
        EXPECT_EQ(DbIsAmountStyle(c.column), c.amount) << U8(c.column.name);
    }
}

TEST_F(ValueTest, TextBecomesValues)
{
    struct Case
    {
        DbColumn column;
        std::u16string text;
        bool accepted;
        std::vector<uint8_t> value; // expected slot when accepted
    };
    const DbColumn amount = MakeColumn(kKindNumber, u"KWOTA", -2);
    const DbColumn plain = MakeColumn(kKindNumber, u"F_KWOTA", -2);
    const DbColumn real = MakeColumn(kKindNumber, u"DP", 0, 0);
    const DbColumn realAmount = MakeColumn(kKindNumber, u"$_DP", 0, 0);
    // Out-of-range integers clamp, and leading spaces are refused. Amounts drop extra places
    // instead of rounding: "1 234,567" gives 123456, and "3,755" in a $_ double gives 3.75. Plain
    // "7" at scale -2 stores 700.
    const std::vector<Case> cases = {
        {MakeColumn(kKindText, u"T", 0, 0, 10), u"abcdef", true, TextSlot(u"abcd", 10)},
        {MakeColumn(kKindText, u"T", 0, 0, 10), u"", true, TextSlot(u"", 10)},
        {MakeColumn(kKindDate, u"D"), u"2020-02-30", false, {}},
        {MakeColumn(kKindDate, u"D"), u"2020-2-29", true, Slot(DbDate{2020, 2, 29})},
        {MakeColumn(kKindDate, u"D"), u"2021-12-31", true, Slot(DbDate{2021, 12, 31})},
        {MakeColumn(kKindDate, u"D"), u"2021-12", false, {}},
        {MakeColumn(kKindDate, u"D"), u"", false, {}},
        {MakeColumn(kKindShort, u"S"), u"-12", true, Slot(int16_t(-12))},
        {MakeColumn(kKindShort, u"S"), u"1a", false, {}},
        {MakeColumn(kKindInteger, u"I"), u"123456", true, Slot(int32_t(123456))},
        {MakeColumn(kKindInteger, u"I"), u" 1", false, {}},
        // Out of the 32-bit range: clamped as atol does, never wrapped.
        {MakeColumn(kKindInteger, u"I"), u"99999999999", true, Slot(std::numeric_limits<int32_t>::max())},
        {MakeColumn(kKindInteger, u"I"), u"-99999999999", true, Slot(std::numeric_limits<int32_t>::min())},
        {MakeColumn(kKindInteger, u"I"), u"4294967297", true, Slot(std::numeric_limits<int32_t>::max())},
        {MakeColumn(kKindInteger, u"I"), u"2147483647", true, Slot(std::numeric_limits<int32_t>::max())},
        {MakeColumn(kKindInteger, u"I"), u"-2147483648", true, Slot(std::numeric_limits<int32_t>::min())},
        {MakeColumn(kKindDate, u"D"), u"4294969317-1-1", false, {}},
        {amount, u"1 234,567", true, Slot(int64_t(123456))},
        {amount, u"1\u00a0234,5", true, Slot(int64_t(123450))},
        {amount, u"1.5", true, Slot(int64_t(150))},
        {amount, u"-0,01", true, Slot(int64_t(-1))},
        {amount, u"12a", false, {}},
        {amount, u"", false, {}},
        {amount, std::u16string(100, u'9'), false, {}},
        {plain, u"12,34", true, Slot(int64_t(1234))},
        {plain, u"7", true, Slot(int64_t(700))},
        {plain, u"1 000,5", true, Slot(int64_t(100050))},
        {plain, std::u16string(100, u'1'), false, {}},
        // More places after the separator than 64 bits hold: refused.
        {plain, u"0,5" + std::u16string(40, u'.'), false, {}},
        {plain, u"0,5" + std::u16string(16, u'.'), true, Slot(int64_t(0))},
        {real, u"2,5", true, Slot(2.5)},
        {real, u"-0.125", true, Slot(-0.125)},
        {real, u"1e5", false, {}},
        {real, u"1.2.3", false, {}},
        {realAmount, u"3,755", true, Slot(3.75)},
        {MakeColumn(kKindTime, u"T"), u"10:20", true, Slot(DbTime{10, 20, 0, 0})},
        {MakeColumn(kKindTime, u"T"), u"1020", false, {}},
        {MakeColumn(kKindTimestamp, u"TS"), u"2020-01-01", false, {}},
        {MakeColumn(kKindBlob, u"B"), u"x", false, {}},
    };
    for (const Case& c : cases) {
        // Eight extra bytes set to 0xEE sit after the slot, so any write past storageSize shows up
        // in the check below.
        std::vector<uint8_t> value(c.column.storageSize + 8, 0xEE);
        const bool accepted = DbTextToValue(c.text.c_str(), c.column, value.data());
        EXPECT_EQ(accepted, c.accepted) << U8(c.column.name) << " '" << U8(c.text) << "'";
        // The slot is compared only when both sides accept, because a refused text leaves the slot
        // unspecified.
        if (accepted && c.accepted) {
            EXPECT_EQ(std::vector<uint8_t>(value.begin(), value.begin() + c.column.storageSize), c.value)
                << U8(c.column.name) << " '" << U8(c.text) << "'";
            // Nothing written past the slot.
            EXPECT_EQ(value[c.column.storageSize], 0xEE);
        }
    }
}

TEST_F(ValueTest, TheLocalesMonetaryConventionsAreUsed)
{
    const MonetaryFormat dollars{u".", u",", u"$", u"$n", u"-$n"};
    SetMonetaryFormat(&dollars);
    const DbColumn amount = MakeColumn(kKindNumber, u"KWOTA", -2);
    const auto slot = Slot(int64_t(-1234567));
    EXPECT_EQ(U8(DbValueToText(slot.data(), &amount)), "-12,345.67");
    int64_t value = 0;
    // With the dollar format, the comma groups and the point separates decimals. 12345.678 becomes
    // 1234567 hundredths, and the third place is dropped.
    ASSERT_TRUE(DbTextToValue(u"12,345.678", amount, &value));
    EXPECT_EQ(value, 1234567);
    SetMonetaryFormat(nullptr);
    EXPECT_EQ(U8(DbValueToText(slot.data(), &amount)), "-12\u00a0345,67");
}

TEST_F(ValueTest, RowsAreCreatedSetCopiedAndCompared)
{
    // The column table is a WideBuffer whose elements are whole DbColumn records.
    WideBuffer columns(static_cast<uint16_t>(sizeof(DbColumn)));
    std::vector<DbColumn> list = {MakeColumn(kKindText, u"NAZWA", 0, 0, 12), MakeColumn(kKindInteger, u"ID"),
                                  MakeColumn(kKindNumber, u"DP", 0, 0), MakeColumn(kKindDate, u"D"),
                                  MakeColumn(kKindNumber, u"POMIN", -2)};
    // Each value slot is followed by 4 extra bytes before the next slot begins; DbNewRow and
    // DbRowSize work from these offsets.
    uint32_t offset = 0;
    for (DbColumn& c : list) {
        c.offset = offset;
        offset += c.storageSize + 4;
    }
    // Marks POMIN so that DbRowChanged ignores it, as checked near the end of this test.
    list[4].compareSkip = 1;
    ASSERT_TRUE(columns.Append(list.data(), static_cast<int32_t>(list.size())));

    WideBuffer first, second;
    // A new row is exactly one row of DbRowSize bytes, with every column NULL.
    ASSERT_TRUE(DbNewRow(columns, first));
    ASSERT_EQ(first.Size(), DbRowSize(columns));
    ASSERT_EQ(DbRowCount(first, columns), 1);
    DbRow* a = first.Data();
    for (const DbColumn& c : list)
        EXPECT_TRUE(DbIsNull(c, a));
    ASSERT_TRUE(DbNewRow(columns, second));
    DbRow* b = second.Data();
    EXPECT_FALSE(DbRowChanged(columns, a, a));
    EXPECT_FALSE(DbRowChanged(columns, a, b));

    // NULL against an empty text is a change; an empty text is not NULL.
    DbSetValueFromText(list[0], b, u"");
    EXPECT_FALSE(DbIsNull(list[0], b));
    EXPECT_TRUE(DbRowChanged(columns, a, b));
    DbSetValueFromText(list[0], a, u"");
    EXPECT_FALSE(DbRowChanged(columns, a, b));
    // An unreadable or empty text makes a non-text column NULL.
    DbSetValueFromText(list[1], a, u"12");
    EXPECT_TRUE(DbRowChanged(columns, a, b));
    DbSetValueFromText(list[1], a, u"x");
    EXPECT_TRUE(DbIsNull(list[1], a));
    // Row b never had ID set, so once ID is NULL again in a the two rows match.
    DbSetValueFromText(list[1], a, u"");
    EXPECT_TRUE(DbIsNull(list[1], a));
    EXPECT_FALSE(DbRowChanged(columns, a, b));

    // Doubles equal to 15 significant digits compare equal.
    const double sum = 0.1 + 0.2, third = 0.3;
    ASSERT_NE(sum, third);
    DbSetValue(a, &sum, list[2]);
    DbSetValue(b, &third, list[2]);
    // The bits of 0.1+0.2 and 0.3 differ, but they agree to 15 significant digits, so the
    // comparison returns 0.
    EXPECT_EQ(DbCompareValues(list[2], a + list[2].offset, b + list[2].offset), 0);
    EXPECT_FALSE(DbRowChanged(columns, a, b));

    // A long text is cut to the slot; texts compare unit by unit.
    DbSetValue(a, u"Żabaxyzw", list[0]);
    // The 12-byte slot holds five UTF-16 units plus the terminator, so "Żabaxyzw" is cut to
    // "Żabax".
    std::u16string text(reinterpret_cast<const char16_t*>(a + list[0].offset));
    EXPECT_EQ(U8(text), "Żabax");
    DbSetValue(b, u"Żabay", list[0]);
    // The compare returns 1 when the first value is smaller and -1 when it is larger; the date
    // pair below follows the same sign.
    EXPECT_EQ(DbCompareValues(list[0], a + list[0].offset, b + list[0].offset), 1);
    EXPECT_EQ(DbCompareValues(list[0], b + list[0].offset, a + list[0].offset), -1);
    EXPECT_TRUE(DbRowChanged(columns, a, b));
    DbSetValue(b, u"Żabax", list[0]);
    EXPECT_FALSE(DbRowChanged(columns, a, b));

    // Dates and other kinds compare by their bytes.
    const DbDate d1{2021, 1, 2}, d2{2021, 1, 3};
    EXPECT_EQ(DbCompareValues(list[3], &d1, &d2), 1);
    EXPECT_EQ(DbCompareValues(list[3], &d2, &d1), -1);
    // NULL against a value gives 1 in either order, and only two NULLs give 0.
    EXPECT_EQ(DbCompareValues(list[3], &d1, nullptr), 1);
    EXPECT_EQ(DbCompareValues(list[3], nullptr, &d1), 1);
    EXPECT_EQ(DbCompareValues(list[3], nullptr, nullptr), 0);

    // A column with the skip mark is left out.
    const int64_t x = 5;
    DbSetValue(a, &x, list[4]);
    EXPECT_FALSE(DbRowChanged(columns, a, b));

    // Copying out: NULL zero-fills and answers false.
    DbDate out{9, 9, 9};
    // Copying out a NULL zero-fills the target and returns false, so the caller can tell NULL from
    // a stored zero.
    EXPECT_FALSE(DbCopyValue(list[3], a, &out));
    EXPECT_EQ(out.year + out.month + out.day, 0);
    DbSetValue(a, &d2, list[3]);
    EXPECT_TRUE(DbCopyValue(list[3], a, &out));
    EXPECT_EQ(out.day, 3);
    // Setting from nullptr marks the column NULL, and lookup by name then returns nullptr instead
    // of the stale bytes.
    DbSetValue(a, nullptr, list[3]);
    EXPECT_TRUE(DbIsNull(list[3], a));
    EXPECT_EQ(DbColumnValue(u"D", columns, a), nullptr);
}

TEST_F(ValueTest, DoublesBecomeTextWithFifteenDigits)
{
    struct Case
    {
        double value;
        const char* text;
    };
    // Up to 15 significant digits with no trailing zeros: 1e20 takes exponent form, and
    // 123456789012345.6 rounds to 123456789012346.
    for (const Case& c : {Case{0.1 + 0.2, "0.3"}, Case{100.0, "100"}, Case{-2.5, "-2.5"}, Case{1e20, "1e+20"},
                          Case{1.0 / 3.0, "0.333333333333333"}, Case{123456789012345.6, "123456789012346"}}) {
        EXPECT_EQ(U8(DoubleToText(c.value)), c.text);
    }
    char16_t small[4];
    // A 4-unit buffer keeps three characters plus the terminator, so "1234.5" becomes "123".
    DoubleToText(1234.5, small, 4);
    EXPECT_EQ(U8(small), "123");
}

// A locale whose numeric part writes a decimal comma, as a Polish one does,
// built into a temporary folder (LOCPATH) from a definition of its own.
class CommaLocale
{
  public:
    CommaLocale()
    {
        // The pointer setlocale returns may be overwritten by the next setlocale call, so the name
        // is copied into a string at once.
        const char* old = std::setlocale(LC_NUMERIC, nullptr);
        m_previous = old ? old : "C";
        const std::string definition = "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \"\"\ngrouping -1\n"
                                       "END LC_NUMERIC\n";
        if (!test::WriteFileBytes(m_dir.File("definition"), definition))
            return;
        const std::string command = "localedef -c -i '" + m_dir.File("definition") + "' '" +
                                    m_dir.File("pl_PL") + "' >/dev/null 2>&1";
        // Only a failure to run the shell stops here. A localedef failure shows up below when
        // setlocale returns null, which leaves m_set false.
        if (std::system(command.c_str()) == -1)
            return;
        // LOCPATH makes the C library look for the locale name pl_PL in the temporary folder
        // instead of the system one.
        setenv("LOCPATH", m_dir.Path().c_str(), 1);
        m_set = std::setlocale(LC_NUMERIC, "pl_PL") != nullptr;
    }
    // Restores the saved numeric locale and drops LOCPATH, so later tests print with the previous
    // conventions.
    ~CommaLocale()
    {
        std::setlocale(LC_NUMERIC, m_previous.c_str());
        unsetenv("LOCPATH");
    }
    bool Set() const { return m_set; }

  private:
    test::TempDir m_dir;
    std::string m_previous;
    bool m_set = false;
};

TEST_F(ValueTest, DoublesKeepTheirPointInACommaLocale)
{
    CommaLocale polish;
    ASSERT_TRUE(polish.Set()) << "localedef could not build the test locale";
    char printed[32];
    std::snprintf(printed, sizeof printed, "%.15g", 1234.5);
    // Confirms that printf really writes a comma, so the checks after it show that DoubleToText
    // does not depend on LC_NUMERIC.
    ASSERT_STREQ(printed, "1234,5"); // the locale is in force
    EXPECT_EQ(U8(DoubleToText(1234.5)), "1234.5");
    EXPECT_EQ(U8(DoubleToText(-0.125)), "-0.125");
    // The plain text of a double column and its amount text too.
    const DbColumn real = MakeColumn(kKindNumber, u"F_DP", 0, 0);
    const auto slot = Slot(2.5);
    EXPECT_EQ(U8(DbValueToText(slot.data(), &real)), "2.5");
    const DbColumn realAmount = MakeColumn(kKindNumber, u"$_DP", 0, 0);
    const auto amount = Slot(1234.5);
    // Amount text still follows the monetary format: grouping and a decimal comma, unaffected by
    // the numeric locale.
    EXPECT_EQ(U8(DbValueToText(amount.data(), &realAmount)), "1\u00a0234,50");
    // Doubles equal to 15 digits still compare equal.
    const auto a = Slot(0.1 + 0.2), b = Slot(0.3);
    EXPECT_EQ(DbCompareValues(real, a.data(), b.data()), 0);
}

// Keeps the control's text in a public field, so the test can set what was typed and read back
// what WriteAmountItem shows.
class FakeAmountControl : public AmountControl
{
  public:
    std::u16string text;
    std::u16string GetText() const override { return text; }
    void SetText(const std::u16string& t) override { text = t; }
};

TEST_F(ValueTest, AmountControlsReadHundredthsAndShowWholeUnits)
{
    struct Case
    {
        std::u16string typed;
        int64_t hundredths;
    };
    FakeAmountControl control;
    // A trailing currency word is ignored. Empty or unreadable text reads as 0, and a whole number
    // such as "7" reads as 700 hundredths.
    for (const Case& c : {Case{u"1 234,56 zł", 123456}, Case{u"", 0}, Case{u"abc", 0}, Case{u"-12.5", -1250},
                          Case{u"7", 700}, Case{u"0,05", 5},
                          // 61 places after the separator: refused, read as 0.
                          Case{u"1." + std::u16string(61, u'.'), 0}}) {
        control.text = c.typed;
        EXPECT_EQ(ReadAmountItem(control), c.hundredths) << U8(c.typed);
    }
    struct Shown
    {
        int64_t hundredths;
        const char* text;
    };
    // Hundredths are shown rounded to whole units: 123456 is 1234.56 and shows "1235", 123449
    // shows "1234", and -150 shows "-2".
    for (const Shown& s : {Shown{123456, "1235"}, Shown{123449, "1234"}, Shown{0, "0"}, Shown{-150, "-2"}}) {
        WriteAmountItem(control, s.hundredths);
        EXPECT_EQ(U8(control.text), s.text);
    }
}

TEST_F(ValueTest, LineBreaksBecomeCrLf)
{
    struct Case
    {
        std::u16string in, out;
    };
    // A lone LF and a lone CR each become CRLF, and an existing CRLF is kept. So "\r\r\n\n"
    // becomes three CRLF pairs.
    for (const Case& c : {Case{u"a\nb\r\nc\r", u"a\r\nb\r\nc\r\n"}, Case{u"\r\r\n\n", u"\r\n\r\n\r\n"},
                          Case{u"bez", u"bez"}, Case{u"", u""}}) {
        EXPECT_EQ(NormaliseLineBreaks(c.in), c.out);
        WideBuffer buffer(2);
        // The true flag stores the terminator in the buffer, which is why the expected text below
        // gets one appended.
        AppendText(c.in.c_str(), buffer, true);
        const uint8_t* before = buffer.Data();
        NormaliseLineBreaks(buffer);
        std::u16string expected = c.out;
        expected.push_back(u'\0');
        EXPECT_EQ(std::u16string(buffer.Text()), expected);
        if (c.in == c.out) {
            // The same data pointer shows that the in-place version leaves the storage alone when
            // there is nothing to convert.
            EXPECT_EQ(buffer.Data(), before); // untouched when nothing changes
        }
    }
}

} // namespace
} // namespace kmjpk
