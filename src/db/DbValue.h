#pragma once
// Values of DbRow slots as the person sees and types them, and the few
// row-level operations of the record-edit dialog.
//
// Amount style: a kind-7 column with scale 2 or -2 is shown and read as an
// amount unless its name begins with "F_"; any other column is an amount when
// its name begins with "$_" (only kind-7 columns are ever formatted as
// amounts). Amounts use the monetary conventions of the locale (Polish by
// default: "12 345,67", group separator U+00A0, decimal comma), without the
// currency symbol.

#include "base/WideBuffer.h"
#include "db/DbStatement.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kmjpk {

// Monetary conventions used for amounts. In the patterns 'n' stands for the
// number and '$' for the currency symbol.
struct MonetaryFormat
{
    std::u16string decimalSeparator;
    std::u16string groupSeparator;
    std::u16string currencySymbol;
    std::u16string positivePattern;
    std::u16string negativePattern;
};
// Polish: ',', U+00A0, "zł", "n $", "-n $".
MonetaryFormat PolishMonetaryFormat();
// The user's locale's conventions; Polish when the locale is "C"/POSIX.
const MonetaryFormat& SystemMonetaryFormat();
// Replaces the conventions for the rest of the run (nullptr: back to the
// locale's). Tests and the batch tool use it.
void SetMonetaryFormat(const MonetaryFormat* format);

bool DbIsAmountStyle(const DbColumn& column);

// The text of a value slot; empty for a null value or column, an impossible
// date, or a kind without text. At most 100 characters.
std::u16string DbValueToText(const void* value, const DbColumn* column);
// Reads `text` as a value of the column's kind into `value` (a buffer of the
// column's storage size). False when the text does not fit the kind (an empty
// text for every kind but text, a timestamp, an impossible date ...); `value`
// may have been changed then.
bool DbTextToValue(const char16_t* text, const DbColumn& column, void* value);

// Copies `value` into the column's slot of `row` and clears the null flag
// (text: at most storage size / 2 - 1 characters); a null `value` makes the
// column NULL.
void DbSetValue(DbRow* row, const void* value, const DbColumn& column);
// DbTextToValue, then DbSetValue; an unreadable text makes the column NULL
// (an empty text for a text column is an empty text).
void DbSetValueFromText(const DbColumn& column, DbRow* row, const char16_t* text);
// Copies the slot into `value` (storage size bytes); a NULL column
// zero-fills `value` and answers false.
bool DbCopyValue(const DbColumn& column, const DbRow* row, void* value);
// Makes `rows` hold exactly one row of `columns` in which every column is NULL.
bool DbNewRow(const WideBuffer& columns, WideBuffer& rows);
// 0 when equal, else -1 or 1 (sign of second minus first). Either pointer may
// be null (NULL): exactly one NULL gives 1. Doubles compare by their text of
// 15 significant digits.
int DbCompareValues(const DbColumn& column, const void* first, const void* second);
// True when any column without the compare-skip mark differs.
bool DbRowChanged(const WideBuffer& columns, const DbRow* firstRow, const DbRow* secondRow);

// A double with at most 15 significant digits ("0.3", "1234.5", "1e+20").
std::u16string DoubleToText(double value);
void DoubleToText(double value, char16_t* text, size_t capacity);

// The control that holds a carry-over amount (control 104 of the main window
// and of the JPK_V7M document dialog). The window implements it.
class AmountControl
{
  public:
    virtual ~AmountControl() = default;
    virtual std::u16string GetText() const = 0;
    virtual void SetText(const std::u16string& text) = 0;
};
// The amount typed into the control, in hundredths (digits, signs and one
// separator ',' or '.'; everything else is ignored; empty = 0).
int64_t ReadAmountItem(const AmountControl& control);
// Shows an amount in hundredths rounded to whole units.
void WriteAmountItem(AmountControl& control, int64_t hundredths);

// Every lone LF and every lone CR becomes CR LF; existing pairs stay. The
// buffer (UTF-16) is replaced only when something changed.
void NormaliseLineBreaks(WideBuffer& text);
std::u16string NormaliseLineBreaks(std::u16string_view text);

} // namespace kmjpk
