/*
 * Builds the UPDATE that writes a dialog's changed row back, and binds its parameters. It also
 * parses drop-down list specifications and checks calendar dates. MarkWrittenColumns sets the
 * compare-skip marks that BuildUpdateStatement reads, so it must run first on the same column
 * buffer. PlaceholdersToMarkers and BindUpdateParameters both walk the same bracketed text from
 * left to right, so the n-th "?" lines up with parameter n. Column lookups use DbFindColumn's
 * result as a one-based index, with a non-positive value meaning no match.
 */
#include "companydata/RecordUpdate.h"

#include "base/Calendar.h"

#include <cstring>

namespace kmjpk {
namespace {

bool IsBlank(char16_t c)
{
    // Only space and tab count as blanks, so line breaks are kept.
    return c == u' ' || c == u'\t';
}

std::u16string_view Trim(std::u16string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Names compare exactly, with letter case significant.
bool Contains(const std::vector<std::u16string>& names, const char16_t* name)
{
    for (const std::u16string& candidate : names) {
        if (candidate == name)
            return true;
    }
    return false;
}

void AppendCondition(std::u16string& text, bool first, const char16_t* fieldName, std::u16string_view name)
{
    text += first ? u"\nt.\"" : u"\nAND t.\"";
    text += fieldName;
    text += u"\" = [";
    text += name;
    text += u"]";
}

char16_t Lower(char16_t c)
{
    // Lowers ASCII letters only, which is enough to find "where" in any case.
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

} // namespace

ListSpecification ParseListSpecification(std::u16string_view specification)
{
    ListSpecification list;
    constexpr std::u16string_view kPrefix = u"Lib:";
    constexpr std::u16string_view kNull = u"<NULL>";
    // Any other text gives kind none and no entries.
    if (specification.substr(0, kPrefix.size()) != kPrefix)
        return list;
    std::u16string_view rest = specification.substr(kPrefix.size());
    // Blanks are dropped before the "<NULL>" test, so "Lib: <NULL>a|b" gives the entries "", "a"
    // and "b".
    while (!rest.empty() && IsBlank(rest.front()))
        rest.remove_prefix(1);
    list.kind = kListPlain;
    if (rest.substr(0, kNull.size()) == kNull) {
        list.kind = kListEmptyIsNull;
        list.entries.emplace_back();
        rest.remove_prefix(kNull.size());
    }
    // "Lib:" alone gives a plain list with no entries. "Lib:<NULL>" gives only the empty NULL
    // entry.
    if (rest.empty())
        return list;
    for (;;) {
        const size_t bar = rest.find(u'|');
        // With no further bar, substr takes the rest. Empty items are kept, so "a|" gives "a" and
        // "", and "a | b" gives "a" and "b".
        list.entries.emplace_back(Trim(rest.substr(0, bar)));
        if (bar == std::u16string_view::npos)
            break;
        rest.remove_prefix(bar + 1);
    }
    return list;
}

void MarkWrittenColumns(WideBuffer& columns, std::u16string_view tableName,
                        const std::vector<std::u16string>& excludedNames,
                        const std::vector<std::u16string>* forcedNames)
{
    // Marks are only ever set here, never cleared. A column marked by an earlier call or elsewhere
    // stays unwritten.
    for (int32_t i = 0; i < Count(columns); ++i) {
        auto* column = columns.AtAs<DbColumn>(i);
        if (forcedNames && Contains(*forcedNames, column->name))
            continue;
        // Columns from a joined table have another relation name, so they are never written to
        // this table.
        if (tableName != column->relationName || Contains(excludedNames, column->name))
            column->compareSkip = 1;
    }
}

bool BuildUpdateStatement(const WideBuffer& columns, std::u16string_view tableName, std::u16string& text,
                          const std::vector<std::u16string>* keyNames)
{
    text.clear();
    const int32_t count = Count(columns);
    // `text` was cleared first, so a false result leaves it empty.
    if (count <= 0)
        return false;
    text += u"UPDATE \"";
    text += tableName;
    text += u"\" t SET\n";
    bool first = true;
    for (int32_t i = 0; i < count; ++i) {
        const auto* column = columns.AtAs<DbColumn>(i);
        if (column->compareSkip)
            continue;
        if (!first)
            text += u",\n";
        first = false;
        text += u"t.\"";
        text += column->fieldName;
        text += u"\" = [";
        text += column->name;
        text += u"]";
    }
    text += u"\nWHERE";
    if (keyNames) {
        bool firstKey = true;
        for (const std::u16string& key : *keyNames) {
            // A key that matches no column still gets a condition with an empty field name.
            const int32_t index = DbFindColumn(columns, key.c_str());
            const DbColumn* column = index > 0 ? columns.AtAs<DbColumn>(index - 1) : nullptr;
            AppendCondition(text, firstKey, column ? column->fieldName : u"", key);
            firstKey = false;
        }
    } else {
        bool firstKey = true;
        // Without keys, the WHERE compares every written column with the value it had when loaded.
        for (int32_t i = 0; i < count; ++i) {
            const auto* column = columns.AtAs<DbColumn>(i);
            if (column->compareSkip)
                continue;
            AppendCondition(text, firstKey, column->fieldName, column->name);
            firstKey = false;
        }
    }
    return true;
}

std::u16string PlaceholdersToMarkers(std::u16string_view text)
{
    std::u16string result;
    result.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != u'[') {
            result += text[i++];
            continue;
        }
        // The marker is written before the closing bracket is looked for. For example, "a =
        // [Kod_US]," becomes "a = ?,".
        result += u'?';
        const size_t close = text.find(u']', i);
        if (close == std::u16string_view::npos)
            break;
        i = close + 1;
    }
    return result;
}

bool BindUpdateParameters(std::u16string_view text, const WideBuffer& columns, const DbRow* newRow,
                          const DbRow* oldRow, DbStatement* statement)
{
    if (!newRow || !oldRow || !statement)
        return false;
    const size_t firstOpen = text.find(u'[');
    // Text without a complete bracket pair succeeds and leaves the statement's parameters
    // untouched.
    if (firstOpen == std::u16string_view::npos || text.find(u']', firstOpen) == std::u16string_view::npos)
        return true;

    // Parameters from an earlier statement are dropped before the new ones are built.
    Release(statement->parameterColumns);
    Release(statement->parameterRow);
    statement->parameterColumns.SetElementSize(sizeof(DbColumn));
    statement->parameterRow.SetElementSize(1);

    std::u16string lower(text);
    for (char16_t& c : lower)
        c = Lower(c);
    // Brackets that open before the first "where" take new values, and the rest take loaded
    // values. Text without "where" takes only new values.
    const size_t where = lower.find(u"where");

    std::vector<uint8_t> row;
    uint32_t offset = 0;
    size_t position = 0;
    for (;;) {
        const size_t open = text.find(u'[', position);
        if (open == std::u16string_view::npos)
            break;
        const size_t close = text.find(u']', open + 1);
        if (close == std::u16string_view::npos)
            break;
        position = close + 1;
        const std::u16string name(text.substr(open + 1, close - open - 1));
        const int32_t index = DbFindColumn(columns, name.c_str());
        // An unmatched name is skipped, and later parameters keep consecutive numbers.
        if (index <= 0)
            continue;
        DbColumn parameter = *columns.AtAs<DbColumn>(index - 1);
        const DbRow* source = (where == std::u16string::npos || open < where) ? newRow : oldRow;
        const bool isNull = DbIsNull(parameter, source);
        // Each parameter takes storageSize value bytes followed by a 4-byte null flag. Parameters
        // of 8 and 4 bytes sit at offsets 0 and 12 in a 20-byte row. The value bytes are copied
        // even when the flag says NULL.
        row.resize(offset + parameter.storageSize + 4, 0);
        if (parameter.storageSize > 0)
            std::memcpy(row.data() + offset, source + parameter.offset, parameter.storageSize);
        const int32_t flag = isNull ? 1 : 0;
        std::memcpy(row.data() + offset + parameter.storageSize, &flag, 4);
        parameter.offset = offset;
        // Numbers are one-based in bracket order, matching the order of the "?" markers.
        parameter.number = static_cast<uint16_t>(Count(statement->parameterColumns) + 1);
        offset += parameter.storageSize + 4;
        statement->parameterColumns.Append(&parameter, 1);
    }
    // The row is appended only when at least one parameter was found.
    if (Count(statement->parameterColumns) > 0)
        statement->parameterRow.Append(row.data(), static_cast<int32_t>(row.size()));
    return true;
}

bool IsCalendarDate(int year, int month, int day)
{
    // The month is checked first, so DaysInMonth only ever receives 1 to 12.
    return year >= 1 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(month, year);
}

} // namespace kmjpk
