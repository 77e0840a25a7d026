#pragma once
// Statements and result rows.
//
// Everything that crosses the database boundary has one layout: a list of
// column descriptors (DbColumn, in a WideBuffer whose element size is
// sizeof(DbColumn)) and fixed-size row records (DbRow) in which every column
// has a value slot of its storage size followed by a 4-byte null flag (int32:
// 1 = NULL, 0 = value present). Values are converted once, at fetch time, into
// the program's forms:
//
//   kind  from                      value in the slot
//   1     CHAR, VARCHAR             UTF-16 text, NUL-terminated, trailing blanks cut
//   2     DATE                      DbDate (year, month 1..12, day)
//   3/22  BLOB (22: subtype 1)      DbBlobValue (id + connection), see DbReadTextBlob
//   5     SMALLINT, scale 0         int16
//   6     INTEGER, scale 0          int32
//   7     BIGINT, NUMERIC, DECIMAL, int64 unscaled value with the column's scale
//         FLOAT, DOUBLE PRECISION   when DbColumn::fixedPoint is 1, else a double
//   9     VARCHAR named "B_..."     raw: u16 byte length, then the bytes
//   10    TIME                      DbTime
//   11    TIMESTAMP                 DbTimestamp
//   0/23  other types, ARRAY        no slot (storage size 0), always NULL
//
// Slots are not aligned: read them with std::memcpy or the typed readers
// below (DbColumnText, DbColumnInteger, DbColumnDate, DbColumnAmount).
//
// Reading a query result by column name:
//
//     WideBuffer rows, columns;
//     if (!DbQuery(&rows, db, u"SELECT NAZWA, DATA, KWOTA FROM DOK", &columns, true))
//         return false;                          // the error was shown
//     for (int32_t i = 0; i < DbRowCount(rows, columns); ++i) {
//         const DbRow* row = DbRowAt(rows, columns, i);
//         std::u16string name;  DbColumnText(u"NAZWA", columns, row, name);
//         DbDate date;          DbColumnDate(u"DATA", columns, row, date);
//         int64_t value; int scale;  DbColumnAmount(u"KWOTA", columns, row, value, scale);
//     }
//
// The caller owns `rows` and `columns`; they stay valid after the connection
// is closed (blob values then can no longer be read).

#include "base/WideBuffer.h"
#include "db/ConnectionTable.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kmjpk {

// Value kinds.
enum DbKind : uint16_t {
    kKindNone = 0,
    kKindText = 1,
    kKindDate = 2,
    kKindBlob = 3,
    kKindShort = 5,
    kKindInteger = 6,
    kKindNumber = 7,
    kKindRawVarying = 9,
    kKindTime = 10,
    kKindTimestamp = 11,
    kKindTextBlob = 22,
    kKindArray = 23,
};

struct DbDate
{
    uint16_t year, month, day;
};
struct DbTime
{
    uint16_t hour, minute, second, milliseconds;
};
struct DbTimestamp
{
    uint16_t year, month, day, hour, minute, second, milliseconds;
};
// The slot of a blob column: the blob id, the connection it was fetched on
// and the number 3; DbReadTextBlob reads the blob through them.
struct DbBlobValue
{
    ISC_QUAD id;
    int32_t connection;
    int32_t marker;
    uint8_t zero[8];
};
static_assert(sizeof(DbDate) == 6 && sizeof(DbTime) == 8 && sizeof(DbTimestamp) == 14 &&
              sizeof(DbBlobValue) == 24);

// One column (or parameter) descriptor.
struct DbColumn
{
    uint16_t number = 0;          // 1-based position
    uint16_t kind = 0;            // DbKind
    uint16_t sqlType = 0;         // sqltype without the nullable bit
    int16_t subtype = 0;          // sqlsubtype
    uint16_t nativeSize = 0;      // bytes of the client's value
    uint32_t storageSize = 0;     // bytes of the value slot in a row
    uint16_t characterLength = 0; // text: characters; 0 for other kinds
    uint16_t precision = 0;       // always 0
    int16_t scale = 0;            // sqlscale (NUMERIC(18,2): -2)
    uint32_t offset = 0;          // start of the value slot within a row
    uint16_t reserved = 0;
    uint16_t compareSkip = 0; // set: DbRowChanged leaves the column out
    uint16_t fixedPoint = 0;  // kind 7: 1 = int64 unscaled, 0 = double
    uint16_t dialect = 3;
    char16_t name[48] = {};         // alias name as the query gives it
    char16_t fieldName[48] = {};    // source column
    char16_t relationName[48] = {}; // source table
    char16_t spare[128] = {};
};

// A row is a byte record laid out by its columns.
using DbRow = uint8_t;

// A statement, owned by whoever allocated it (DbAllocateStatement); the
// destructor drops a statement that is still allocated.
struct DbStatement
{
    isc_stmt_handle handle = 0;
    DbConnection connection = 0;
    XSQLDA* output = nullptr;    // output descriptor area, owned
    WideBuffer parameterColumns; // DbColumn of the parameters, filled by the caller
    WideBuffer parameterRow;     // one row laid out by parameterColumns
    WideBuffer cachedColumns;    // outputs of an executed procedure
    WideBuffer cachedRow;        // the one output row of an executed procedure

    DbStatement() = default;
    DbStatement(const DbStatement&) = delete;
    DbStatement& operator=(const DbStatement&) = delete;
    ~DbStatement();
};

// Bytes of one row of `columns` (sum of storage size + 4).
uint32_t DbRowSize(const WideBuffer& columns);
// Rows of a result. Rows up to 65,535 bytes are the elements of `rows`; wider
// rows are kept back to back in a buffer of element size 1, which is why
// these take the columns too. Use them rather than rows.Count()/At().
int32_t DbRowCount(const WideBuffer& rows, const WideBuffer& columns);
const DbRow* DbRowAt(const WideBuffer& rows, const WideBuffer& columns, int32_t index);
DbRow* DbRowAt(WideBuffer& rows, const WideBuffer& columns, int32_t index);
// The null flag of a column in a row.
bool DbIsNull(const DbColumn& column, const DbRow* row);
void DbSetNull(const DbColumn& column, DbRow* row, bool isNull);
const DbColumn* DbColumnAt(const WideBuffer& columns, int32_t index); // 0-based

// Runs `sql` and delivers all its rows (appended to `rows`, both buffers
// emptied first; either may be null). Errors are shown when `report` is set.
// A statement without output columns succeeds with no rows; a procedure call
// with outputs (EXECUTE PROCEDURE) delivers its one output row. Outside
// manual commit the statement is committed (retaining) when it ran and rolled
// back before its error is shown when it failed. A fetch error is shown and
// ends the fetching; the rows fetched before it stay and the result is true.
bool DbQuery(WideBuffer* rows, DbConnection& connection, const char16_t* sql, WideBuffer* columns,
             bool report);
// As DbQuery with `report` set, for readers that can use a result only
// whole (the JPK documents): a fetch error, shown as DbQuery shows it, makes
// the answer false too.
bool DbQueryWhole(WideBuffer* rows, DbConnection& connection, const char16_t* sql, WideBuffer* columns);
// As DbQuery, but prepare and execute show nothing, do not roll back and do
// not commit (used to probe the server's monitoring tables).
bool DbQuerySilent(WideBuffer* rows, DbConnection& connection, const char16_t* sql, WideBuffer* columns);
// Runs one statement without parameters and result (DDL, scripts, updates).
bool DbExecute(DbConnection& connection, const char16_t* sql, bool report);

// 1-based index of the first column named exactly `name` (case-sensitive), or 0.
int32_t DbFindColumn(const WideBuffer& columns, const char16_t* name);
// The value slot of the column `name` in `row`; null when the name is not
// found, the row is null or the value is NULL.
const void* DbColumnValue(const char16_t* name, const WideBuffer& columns, const DbRow* row);
void* DbColumnValue(const char16_t* name, WideBuffer& columns, DbRow* row);

// Typed readers by column name: false when the column is missing, NULL, or of
// a kind that does not fit (outputs untouched then).
// Text: kind 1 (UTF-16), kind 9 (raw bytes widened one to one).
bool DbColumnText(const char16_t* name, const WideBuffer& columns, const DbRow* row, std::u16string& text);
// Kinds 5 and 6, and kind 7 fixed-point with scale 0.
bool DbColumnInteger(const char16_t* name, const WideBuffer& columns, const DbRow* row, int64_t& value);
// Kind 2, and the date part of kind 11.
bool DbColumnDate(const char16_t* name, const WideBuffer& columns, const DbRow* row, DbDate& date);
// Kind 7: the unscaled value and the scale as a count of decimals (NUMERIC(18,2)
// 12.34 gives 1234 and 2); a double column is rounded to 4 decimals. Kinds 5
// and 6 give scale 0.
bool DbColumnAmount(const char16_t* name, const WideBuffer& columns, const DbRow* row, int64_t& value,
                    int& scale);

// The explicit sequence (record-edit dialog): allocate, prepare, fill the
// statement's parameterColumns/parameterRow, execute with params, free.
bool DbAllocateStatement(std::unique_ptr<DbStatement>& statement, DbConnection& connection);
// Prepares `sql` (dialect 3) and describes its outputs into statement->output.
bool DbPrepare(const char16_t* sql, std::unique_ptr<DbStatement>& statement, bool report);
// The prepared statement's output columns (offsets computed).
bool DbDescribeColumns(std::unique_ptr<DbStatement>& statement, WideBuffer& columns);
// Binds parameterRow by parameterColumns (a NULL flag, or a date of an
// impossible day such as 31 April, is sent as NULL), executes, commits as the
// connection's mode says, and when `columns` is given delivers the output
// descriptors. Errors are always shown.
bool DbExecuteWithParams(std::unique_ptr<DbStatement>& statement, WideBuffer* columns);
// DSQL_drop (drop set: the statement is destroyed and becomes null) or
// DSQL_close (the cursor is closed, the statement kept).
bool DbFreeStatement(bool drop, std::unique_ptr<DbStatement>& statement);

// The whole text of a blob slot (kinds 3 and 22) of a fetched row, as UTF-16
// in `text` (element size 2, NUL-terminated) with every line break made CR LF.
// The connection it was fetched on must still be open. False, with `text`
// empty, when it cannot be read.
bool DbReadTextBlob(const void* blobValue, WideBuffer& text);

} // namespace kmjpk
