#pragma once
// The widget-free half of the record-binding layer: list specifications of
// bound drop-down lists, and writing a changed row back with an UPDATE
// generated from the column descriptors of the select that read it.
//
// The UPDATE names every parameter in brackets ("t.\"Kod_US\" = [Kod_US]"):
// the names before WHERE take the new row's values, those after it the
// values of the row as it was loaded. The server gets the text with every
// bracketed name turned into a "?" marker.
//
//     MarkWrittenColumns(columns, u"JPK_DANE", {u"Id", u"Version"}, nullptr);
//     std::u16string sql;
//     BuildUpdateStatement(columns, u"JPK_DANE", sql, &keys);
//     DbPrepare(PlaceholdersToMarkers(sql).c_str(), statement, true);
//     BindUpdateParameters(sql, columns, newRow, oldRow, statement.get());
//     DbExecuteWithParams(statement, nullptr);
#include "base/WideBuffer.h"
#include "db/DbStatement.h"

#include <string>
#include <string_view>
#include <vector>

namespace kmjpk {

// How a drop-down list is filled and read.
enum ListKind : int {
    kListNone = 0,
    kListPlain = 1,      // entry i stands for the value i + 1
    kListEmptyIsNull = 2 // an empty first entry stands for NULL, entry i for i
};

struct ListSpecification
{
    int kind = kListNone;
    std::vector<std::u16string> entries; // in list order, the empty first entry included
};

// Reads "Lib:[<NULL>]item|item|...". Blanks after the prefix and around each
// "|" are dropped. A text that does not begin with "Lib:" gives kind none.
ListSpecification ParseListSpecification(std::u16string_view specification);

// Sets the compare-skip mark of every column that must not be written: one
// of another table (relation name differs from `tableName`) or named among
// `excludedNames`; a column named among `forcedNames` keeps its mark as it
// is. Names compare exactly.
void MarkWrittenColumns(WideBuffer& columns, std::u16string_view tableName,
                        const std::vector<std::u16string>& excludedNames,
                        const std::vector<std::u16string>* forcedNames);

// "UPDATE \"<table>\" t SET\n" + one "t.\"<field>\" = [<name>]" per column
// without the compare-skip mark (",\n" between them) + "\nWHERE" + one
// condition per key name ("\nt.\"<field>\" = [<key>]", further ones with
// "\nAND "); without key names every written column is a condition. False
// (text empty) without columns.
bool BuildUpdateStatement(const WideBuffer& columns, std::u16string_view tableName, std::u16string& text,
                          const std::vector<std::u16string>* keyNames);

// Every "[" becomes "?" and everything up to and including the next "]" is
// dropped (an unclosed "[" drops the rest of the text).
std::u16string PlaceholdersToMarkers(std::u16string_view text);

// Fills the statement's parameter columns and row from the bracketed names
// of `text`, in order: a name before "where" (any letter case) takes the
// value of `newRow`, one after it the value of `oldRow`; NULL values set the
// null flag; a name that matches no column is left out. False only when an
// argument is missing.
bool BindUpdateParameters(std::u16string_view text, const WideBuffer& columns, const DbRow* newRow,
                          const DbRow* oldRow, DbStatement* statement);

// True for a real calendar date (year >= 1, month 1..12, day within the month).
bool IsCalendarDate(int year, int month, int day);

} // namespace kmjpk
