/*
 * Runs SQL through the client library's dynamic SQL calls and stores results as fixed-width rows
 * read by column name. DescribeArea turns output descriptors into DbColumn records, each with a
 * value slot plus a 4-byte null flag. RowBinder points the client at those slots, and Convert then
 * rewrites each value in place into UTF-16 text, calendar structs, 64-bit numbers or blob
 * references. QueryImpl chains allocate, prepare, execute, commit or roll back, and batched fetch.
 * DbExecuteWithParams turns a caller's parameter row back into client-form values. Unless the
 * connection commits manually, success ends in a commit retaining and failure in a rollback
 * retaining.
 */
#include "db/DbStatement.h"

#include "base/Calendar.h"
#include "db/DbValue.h"
#include "platform/CodePage.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace kmjpk {

namespace {

// Byte budget for one fetch batch. A 100-byte row gives 65536 / 100 = 655 rows per batch, which is
// 65500 bytes.
constexpr uint32_t kBatchBytes = 65536;
// SQL dialect passed to every prepare, describe, execute and fetch call.
constexpr short kDialect = 3;

bool Failed(const ISC_STATUS* status)
{
    // Follows the client status-vector convention: element 0 is 1 and a nonzero code in element 1
    // means an error.
    return status[0] == 1 && status[1] > 0;
}

// Output or input descriptor area, freed with std::free.
struct AreaDeleter
{
    void operator()(XSQLDA* area) const { std::free(area); }
};
using AreaPtr = std::unique_ptr<XSQLDA, AreaDeleter>;

// The client reads sqln as the descriptor area's capacity. Asking for fewer than one variable
// still yields a one-variable area, so prepare always has somewhere to describe into. The area is
// zero-filled by calloc and returns null if allocation fails.
XSQLDA* NewArea(int count)
{
    if (count < 1)
        count = 1;
    auto* area = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(count)));
    if (area) {
        area->version = SQLDA_VERSION1;
        area->sqln = static_cast<ISC_SHORT>(count);
    }
    return area;
}

// Windows-1250 to UTF-16, one unit per byte, built once for the fetch loop.
const std::array<char16_t, 256>& Cp1250Table()
{
    // Filled on first use by a thread-safe static initialiser. Every later call returns the same
    // table.
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> units{};
        for (int byte = 0; byte < 256; ++byte)
            units[static_cast<size_t>(byte)] = Cp1250ToUnicode(static_cast<unsigned char>(byte));
        return units;
    }();
    return table;
}

bool StartsWithB(const char* name, size_t length)
{
    // An alias such as "B_DATA" marks a VARYING column that DescribeVariable keeps as raw bytes
    // instead of converting to text.
    return length >= 2 && name[0] == 'B' && name[1] == '_';
}

// At most 63 source bytes are copied into a zero-filled buffer, which gives the converter a
// terminated string. A negative length counts as empty. The converted name is then cut to 47 units
// plus a terminator to fit the 48-unit field.
void CopyName(const char* name, short length, char16_t (&target)[48], int32_t selector)
{
    char narrow[64] = {};
    const size_t n = length < 0 ? 0 : (static_cast<size_t>(length) < 63 ? static_cast<size_t>(length) : 63);
    std::memcpy(narrow, name, n);
    WideBuffer converted;
    const char16_t* wide = FromClientText(narrow, converted, selector);
    size_t i = 0;
    for (; wide && wide[i] && i < 47; ++i)
        target[i] = wide[i];
    target[i] = 0;
}

// Maps one client variable to a DbColumn. nativeSize is what the client writes, and storageSize is
// the slot after Convert. A CHAR(10) with sqllen 10 gets nativeSize 11 and storageSize 22, which
// holds 10 UTF-16 units plus a terminator. With 4 bytes per character, sqllen 40 gives
// characterLength 10.
DbColumn DescribeVariable(const XSQLVAR& var, uint16_t number, int32_t bytesPerCharacter, int32_t selector)
{
    DbColumn column;
    column.number = number;
    // The low bit of sqltype only flags a nullable column, so it is cleared before the type is
    // compared.
    const uint16_t type = static_cast<uint16_t>(var.sqltype & ~1);
    column.sqlType = type;
    column.subtype = var.sqlsubtype;
    column.scale = var.sqlscale;
    // sqllen is read through uint16_t, so its value is treated as unsigned.
    const uint32_t length = static_cast<uint16_t>(var.sqllen);
    switch (type) {
    case SQL_TEXT:
        column.kind = kKindText;
        break;
    case SQL_VARYING:
        column.kind = StartsWithB(var.aliasname, static_cast<size_t>(var.aliasname_length)) ? kKindRawVarying
                                                                                            : kKindText;
        break;
    case SQL_TYPE_DATE:
        column.kind = kKindDate;
        break;
    case SQL_BLOB:
        column.kind = var.sqlsubtype == 1 ? kKindTextBlob : kKindBlob;
        break;
    case SQL_SHORT:
        column.kind = var.sqlscale == 0 ? kKindShort : kKindNumber;
        break;
    case SQL_LONG:
        column.kind = var.sqlscale == 0 ? kKindInteger : kKindNumber;
        break;
    case SQL_INT64:
    case SQL_FLOAT:
    case SQL_DOUBLE:
        column.kind = kKindNumber;
        break;
    case SQL_TYPE_TIME:
        column.kind = kKindTime;
        break;
    case SQL_TIMESTAMP:
        column.kind = kKindTimestamp;
        break;
    case SQL_ARRAY:
        column.kind = kKindArray;
        break;
    default:
        column.kind = kKindNone;
        break;
    }
    switch (column.kind) {
    case kKindText:
        column.nativeSize = static_cast<uint16_t>(length + 1);
        column.storageSize = 2 * length + 2;
        column.characterLength = static_cast<uint16_t>(
            bytesPerCharacter > 1 ? length / static_cast<uint32_t>(bytesPerCharacter) : length);
        break;
    case kKindDate:
        column.nativeSize = 4;
        column.storageSize = 6;
        break;
    case kKindBlob:
    case kKindTextBlob:
        column.nativeSize = 8;
        // The blob id takes the first 8 bytes. Convert fills bytes 8 to 23 with the connection, a
        // marker and zeros.
        column.storageSize = 24;
        break;
    case kKindShort:
        column.nativeSize = column.storageSize = 2;
        break;
    case kKindInteger:
        column.nativeSize = column.storageSize = 4;
        break;
    case kKindNumber:
        column.nativeSize = column.storageSize = 8;
        // fixedPoint tells readers the 8-byte slot holds a scaled int64 rather than a double.
        // Convert widens SHORT and LONG into that form.
        column.fixedPoint = (type == SQL_INT64 || type == SQL_SHORT || type == SQL_LONG) ? 1 : 0;
        break;
    case kKindRawVarying:
        column.nativeSize = static_cast<uint16_t>(length + 2);
        column.storageSize = length + 2;
        break;
    case kKindTime:
        column.nativeSize = 4;
        column.storageSize = 8;
        break;
    case kKindTimestamp:
        column.nativeSize = 8;
        column.storageSize = 14;
        break;
    default:
        break;
    }
    column.precision = 0;
    column.dialect = 3;
    CopyName(var.aliasname, var.aliasname_length, column.name, selector);
    CopyName(var.sqlname, var.sqlname_length, column.fieldName, selector);
    CopyName(var.relname, var.relname_length, column.relationName, selector);
    return column;
}

// Replaces `columns` with one record per described variable. The loop stops at whichever of sqld
// or sqln is smaller, so an undersized area never reads past its allocation. Offsets accumulate
// storageSize + 4. A 22-byte text column followed by a 2-byte short puts the short at offset 26
// and makes the row 32 bytes.
void DescribeArea(const XSQLDA* area, DbConnection connection, WideBuffer& columns)
{
    // Cleared and typed even when `area` is null, so callers get an empty column list rather than
    // stale records.
    Release(columns);
    columns.SetElementSize(static_cast<uint16_t>(sizeof(DbColumn)));
    if (!area)
        return;
    const int32_t bpc = DbBytesPerCharacter(connection);
    const int32_t selector = DbCodePageSelector(connection);
    uint32_t offset = 0;
    std::vector<DbColumn> list;
    for (int i = 0; i < area->sqld && i < area->sqln; ++i) {
        DbColumn column = DescribeVariable(area->sqlvar[i], static_cast<uint16_t>(i + 1), bpc, selector);
        column.offset = offset;
        offset += column.storageSize + 4;
        list.push_back(column);
    }
    if (!list.empty())
        columns.Append(list.data(), static_cast<int32_t>(list.size()));
}

// Per-fetch state: where each output variable of a row is received.
class RowBinder
{
  public:
    // Copies the column records so the binder does not depend on `columns` staying alive. A column
    // with storageSize 0 has no slot in the row, so the client writes it into a private scratch
    // buffer of sqllen + 16 bytes.
    RowBinder(XSQLDA* area, const WideBuffer& columns) : m_area(area)
    {
        const int32_t count = Count(columns);
        m_columns.assign(columns.AtAs<DbColumn>(0), columns.AtAs<DbColumn>(0) + count);
        m_scratch.resize(static_cast<size_t>(count));
        m_indicators.assign(static_cast<size_t>(count), 0);
        for (int32_t i = 0; i < count; ++i) {
            if (m_columns[static_cast<size_t>(i)].storageSize == 0)
                m_scratch[static_cast<size_t>(i)].assign(static_cast<size_t>(area->sqlvar[i].sqllen) + 16, 0);
        }
    }

    // Points every output variable at its slot in `row` and clears the
    // indicators.
    void Bind(DbRow* row)
    {
        for (size_t i = 0; i < m_columns.size(); ++i) {
            XSQLVAR& var = m_area->sqlvar[i];
            const DbColumn& column = m_columns[i];
            if (column.storageSize == 0) {
                var.sqldata = m_scratch[i].data();
                m_indicators[i] = 0;
                var.sqlind = &m_indicators[i];
            } else {
                var.sqldata = reinterpret_cast<ISC_SCHAR*>(row + column.offset);
                var.sqlind = reinterpret_cast<ISC_SHORT*>(row + column.offset + column.storageSize + 2);
                *var.sqlind = 0;
            }
        }
    }

    // Converts a received row in place into the program's forms.
    void Convert(DbRow* row, DbConnection connection, int32_t selector)
    {
        const ClientEntryPoints& client = Client();
        for (size_t i = 0; i < m_columns.size(); ++i) {
            const DbColumn& column = m_columns[i];
            uint8_t* slot = row + column.offset;
            uint8_t* flag = slot + column.storageSize;
            const int32_t isNull = 1;
            const int32_t notNull = 0;
            if (column.storageSize == 0) {
                // No slot: the value was received into scratch space.
                std::memcpy(flag, &isNull, 4);
                continue;
            }
            ISC_SHORT indicator;
            std::memcpy(&indicator, flag + 2, 2);
            if (indicator == -1) {
                std::memset(slot, 0, column.storageSize);
                std::memcpy(flag, &isNull, 4);
                continue;
            }
            std::memcpy(flag, &notNull, 4);
            switch (column.kind) {
            case kKindText:
                ConvertText(column, slot, selector);
                break;
            case kKindDate: {
                ISC_DATE raw;
                std::memcpy(&raw, slot, 4);
                struct tm time
                {
                };
                client.isc_decode_sql_date(&raw, &time);
                const DbDate date{static_cast<uint16_t>(time.tm_year + 1900),
                                  static_cast<uint16_t>(time.tm_mon + 1),
                                  static_cast<uint16_t>(time.tm_mday)};
                std::memcpy(slot, &date, sizeof date);
                break;
            }
            case kKindTime: {
                ISC_TIME raw;
                std::memcpy(&raw, slot, 4);
                struct tm time
                {
                };
                client.isc_decode_sql_time(&raw, &time);
                const DbTime value{static_cast<uint16_t>(time.tm_hour), static_cast<uint16_t>(time.tm_min),
                                   static_cast<uint16_t>(time.tm_sec),
                                   static_cast<uint16_t>((raw % 10000) / 10)};
                std::memcpy(slot, &value, sizeof value);
                break;
            }
            case kKindTimestamp: {
                ISC_TIMESTAMP raw;
                std::memcpy(&raw, slot, 8);
                // Taken before decoding because the decoded struct tm carries no sub-second part.
                const uint16_t milliseconds = static_cast<uint16_t>((raw.timestamp_time % 10000) / 10);
                struct tm time
                {
                };
                client.isc_decode_timestamp(&raw, &time);
                const DbTimestamp value{static_cast<uint16_t>(time.tm_year + 1900),
                                        static_cast<uint16_t>(time.tm_mon + 1),
                                        static_cast<uint16_t>(time.tm_mday),
                                        static_cast<uint16_t>(time.tm_hour),
                                        static_cast<uint16_t>(time.tm_min),
                                        static_cast<uint16_t>(time.tm_sec),
                                        milliseconds};
                std::memcpy(slot, &value, sizeof value);
                break;
            }
            case kKindBlob:
            case kKindTextBlob: {
                // The blob id stays in bytes 0 to 7. The owning connection, marker 3 and eight
                // zero bytes are written after it, filling the 24-byte slot.
                const int32_t owner = static_cast<int32_t>(connection);
                const int32_t marker = 3;
                std::memcpy(slot + 8, &owner, 4);
                std::memcpy(slot + 12, &marker, 4);
                std::memset(slot + 16, 0, 8);
                break;
            }
            case kKindNumber:
                ConvertNumber(column, slot);
                break;
            default:
                break;
            }
        }
    }

  private:
    // For VARYING, the 2-byte length prefix is capped at sqllen (storageSize / 2 - 1) and the
    // bytes are shifted down over it. CHAR uses its full length. Trailing spaces are trimmed in
    // both cases, so "AB  " becomes two units. Selector 0 widens through the cached table. Other
    // selectors go through FromCodePage, and the result is cut to leave room for a terminating
    // zero unit.
    void ConvertText(const DbColumn& column, uint8_t* slot, int32_t selector)
    {
        size_t length;
        if (column.sqlType == SQL_VARYING) {
            uint16_t prefix;
            std::memcpy(&prefix, slot, 2);
            length = prefix;
            if (length > column.storageSize / 2 - 1)
                length = column.storageSize / 2 - 1;
            std::memmove(slot, slot + 2, length);
        } else {
            length = column.storageSize / 2 - 1;
        }
        while (length > 0 && slot[length - 1] == ' ')
            --length;
        const size_t units = column.storageSize / 2;
        if (selector == 0) {
            // Windows-1250 is one unit per byte: widen from the end so the
            // narrow bytes are read before they are overwritten.
            const std::array<char16_t, 256>& table = Cp1250Table();
            // Unit i lands at bytes 2i and 2i+1, which are never below i. Going downwards, every
            // byte that gets overwritten has already been read.
            for (size_t i = length; i-- > 0;) {
                const char16_t unit = table[slot[i]];
                std::memcpy(slot + 2 * i, &unit, 2);
            }
            // Zeroes the rest of the slot, so the text always ends in at least one zero unit.
            std::memset(slot + 2 * length, 0, (units - length) * 2);
            return;
        }
        std::u16string wide;
        FromCodePage(std::string_view(reinterpret_cast<const char*>(slot), length), selector, wide);
        while (!wide.empty() && wide.back() == u' ')
            wide.pop_back();
        if (wide.size() > units - 1)
            wide.resize(units - 1);
        std::memset(slot, 0, column.storageSize);
        std::memcpy(slot, wide.data(), wide.size() * 2);
    }

    // Widens SHORT and LONG to int64, and FLOAT to double, so every kKindNumber slot holds 8 bytes
    // that readers pick by fixedPoint. INT64 and DOUBLE are already 8 bytes and stay as they are.
    static void ConvertNumber(const DbColumn& column, uint8_t* slot)
    {
        switch (column.sqlType) {
        case SQL_FLOAT: {
            float narrow;
            std::memcpy(&narrow, slot, 4);
            const double wide = narrow;
            std::memcpy(slot, &wide, 8);
            break;
        }
        case SQL_SHORT: {
            int16_t narrow;
            std::memcpy(&narrow, slot, 2);
            const int64_t wide = narrow;
            std::memcpy(slot, &wide, 8);
            break;
        }
        case SQL_LONG: {
            int32_t narrow;
            std::memcpy(&narrow, slot, 4);
            const int64_t wide = narrow;
            std::memcpy(slot, &wide, 8);
            break;
        }
        default:
            break;
        }
    }

    XSQLDA* m_area;
    std::vector<DbColumn> m_columns;
    // One buffer per column that has no row slot. Each is empty for columns that have one.
    std::vector<std::vector<ISC_SCHAR>> m_scratch;
    // Indicators for the scratch-buffer columns, since those have no flag area in the row.
    std::vector<ISC_SHORT> m_indicators;
};

// Error handling of one step: the name the error is reported under, whether
// the text is shown, whether the step rolls back and commits.
struct RunMode
{
    bool report = true;   // show prepare/execute errors
    bool transact = true; // commit after success, roll back after failure
    // QueryImpl returns false on a fetch error only when this is set. Otherwise the rows fetched
    // before the error are kept and it returns true.
    bool whole = false;   // a fetch error fails the query (the rows before it are no result)
};

void RollbackRetaining(DbConnection connection)
{
    // Does nothing when the connection has no transaction handle. The rollback's own status is
    // discarded.
    if (isc_tr_handle* transaction = DbTransactionHandle(connection)) {
        ISC_STATUS_ARRAY ignored{};
        Client().isc_rollback_retaining(ignored, transaction);
    }
}

// Commit retaining after a successful statement; on failure rolls back and
// shows the commit error when `report` is set.
bool CommitAfterStatement(DbConnection connection, bool report)
{
    isc_tr_handle* transaction = DbTransactionHandle(connection);
    if (!transaction)
        return false;
    ISC_STATUS_ARRAY status{};
    // Retaining keeps the transaction handle open for the next statement on the connection. If the
    // commit fails, the work is rolled back, also retaining.
    Client().isc_commit_retaining(status, transaction);
    WideBuffer text(2);
    if (DbCheckStatus(u"isc_commit_retaining", status, DbCodePageSelector(connection), &text))
        return true;
    RollbackRetaining(connection);
    if (report)
        DbShowError(text, u"isc_commit_retaining");
    return false;
}

// Returns false without touching the statement when the SQL is null, empty or the connection has
// no transaction. Any previous output area is freed and replaced by a one-variable area for the
// first describe. On any failure the output pointer ends up null or freshly allocated, never
// dangling.
bool PrepareStatement(const char16_t* sql, DbStatement& statement, RunMode mode)
{
    const DbConnection connection = statement.connection;
    isc_tr_handle* transaction = DbTransactionHandle(connection);
    if (!sql || !*sql || !transaction)
        return false;
    const int32_t selector = DbCodePageSelector(connection);
    WideBuffer narrow;
    const char* text = ToClientText(sql, narrow, selector);
    if (!text)
        return false;
    std::free(statement.output);
    statement.output = NewArea(1);
    if (!statement.output)
        return false;

    const ClientEntryPoints& client = Client();
    ISC_STATUS_ARRAY status{};
    client.isc_dsql_prepare(status, transaction, &statement.handle, 0, text, kDialect, statement.output);
    WideBuffer error(2);
    if (!DbCheckStatus(u"isc_dsql_prepare", status, selector, &error)) {
        std::free(statement.output);
        statement.output = nullptr;
        // A failed prepare rolls back only when the mode manages transactions and the connection
        // is not committing manually.
        if (mode.transact && !DbManualCommit(connection))
            RollbackRetaining(connection);
        if (mode.report)
            DbShowError(error, u"isc_dsql_prepare");
        return false;
    }
    // The client fills sqld with the real column count even when sqln was too small. A five-column
    // SELECT on the one-variable area gets a new five-variable area and a second describe.
    if (statement.output->sqld > statement.output->sqln) {
        const int count = statement.output->sqld;
        std::free(statement.output);
        statement.output = NewArea(count);
        if (!statement.output)
            return false;
        client.isc_dsql_describe(status, &statement.handle, kDialect, statement.output);
        if (!DbCheckStatus(u"isc_dsql_describe", status, selector, &error)) {
            if (mode.report)
                DbShowError(error, u"isc_dsql_describe");
            std::free(statement.output);
            statement.output = nullptr;
            return false;
        }
    }
    return true;
}

// The statement type from the client; 0 when it cannot be learned.
int StatementType(DbStatement& statement)
{
    const ClientEntryPoints& client = Client();
    const ISC_SCHAR items[] = {isc_info_sql_stmt_type};
    ISC_SCHAR answer[32] = {};
    ISC_STATUS_ARRAY status{};
    // The answer holds the requested item code, a 2-byte little-endian length, then a value of
    // that many bytes. isc_portable_integer decodes both.
    client.isc_dsql_sql_info(status, &statement.handle, sizeof items, items, sizeof answer, answer);
    if (!DbCheckStatus(u"isc_dsql_sql_info", status, DbCodePageSelector(statement.connection), nullptr))
        return 0;
    if (answer[0] != isc_info_sql_stmt_type)
        return 0;
    const auto* bytes = reinterpret_cast<const ISC_UCHAR*>(answer);
    const ISC_INT64 length = client.isc_portable_integer(bytes + 1, 2);
    // Only lengths 1 to 4 are decoded. Anything else counts as an unknown type and returns 0.
    if (length < 1 || length > 4)
        return 0;
    return static_cast<int>(client.isc_portable_integer(bytes + 3, static_cast<short>(length)));
}

// Executes a prepared statement; for a procedure with outputs the one row is
// converted and cached in the statement. `error` receives the failure text.
bool ExecutePrepared(DbStatement& statement, XSQLDA* input, WideBuffer& error, const char16_t*& functionName)
{
    const ClientEntryPoints& client = Client();
    isc_tr_handle* transaction = DbTransactionHandle(statement.connection);
    const int32_t selector = DbCodePageSelector(statement.connection);
    ISC_STATUS_ARRAY status{};
    // An EXECUTE PROCEDURE with outputs returns its single row from execute2 and has no cursor to
    // fetch. The row is bound, converted and cached with its columns so QueryImpl and
    // DbExecuteWithParams can hand it out. All other statements use plain execute.
    if (StatementType(statement) == isc_info_sql_stmt_exec_procedure && statement.output) {
        functionName = u"isc_dsql_execute2";
        WideBuffer columns;
        DescribeArea(statement.output, statement.connection, columns);
        const uint32_t rowSize = DbRowSize(columns);
        // Always at least one byte so data() is valid even when the described row has no width.
        std::vector<uint8_t> row(rowSize ? rowSize : 1, 0);
        RowBinder binder(statement.output, columns);
        binder.Bind(row.data());
        client.isc_dsql_execute2(status, transaction, &statement.handle, kDialect, input, statement.output);
        if (!DbCheckStatus(functionName, status, selector, &error))
            return false;
        binder.Convert(row.data(), statement.connection, selector);
        // Replaces any earlier cached columns and row, so the cache always matches the latest
        // execution.
        CopyTo(columns, statement.cachedColumns);
        Release(statement.cachedRow);
        statement.cachedRow.SetElementSize(1);
        statement.cachedRow.Append(row.data(), static_cast<int32_t>(rowSize));
        return true;
    }
    functionName = u"isc_dsql_execute";
    client.isc_dsql_execute(status, transaction, &statement.handle, kDialect, input);
    return DbCheckStatus(functionName, status, selector, &error);
}

// Allocate, prepare and execute `sql`; commit or roll back as the mode says.
bool RunStatement(std::unique_ptr<DbStatement>& statement, DbConnection& connection, const char16_t* sql,
                  RunMode mode)
{
    // Any statement already held in `statement` is dropped by DbAllocateStatement. On failure
    // after allocation the statement is freed and the pointer reset.
    if (!DbAllocateStatement(statement, connection))
        return false;
    if (!PrepareStatement(sql, *statement, mode)) {
        DbFreeStatement(true, statement);
        return false;
    }
    WideBuffer error(2);
    const char16_t* functionName = u"isc_dsql_execute";
    // Read once so the commit decision after execute matches the connection's setting at the
    // start.
    const bool manual = DbManualCommit(connection);
    if (ExecutePrepared(*statement, nullptr, error, functionName)) {
        if (mode.transact && !manual && !CommitAfterStatement(connection, mode.report)) {
            DbFreeStatement(true, statement);
            return false;
        }
        return true;
    }
    DbFreeStatement(true, statement);
    if (mode.transact && !manual)
        RollbackRetaining(connection);
    if (mode.report)
        DbShowError(error, functionName);
    return false;
}

// WideBuffer element sizes are 16-bit. A row of 0 or over 65535 bytes makes the buffer byte-typed,
// and AppendRows then appends bytes rather than whole rows.
void PrepareRowsBuffer(WideBuffer& rows, uint32_t rowSize)
{
    Release(rows);
    rows.SetElementSize(static_cast<uint16_t>(rowSize > 0 && rowSize <= 0xFFFF ? rowSize : 1));
}

bool AppendRows(WideBuffer& rows, const uint8_t* data, uint32_t rowSize, int32_t count)
{
    // Appending nothing succeeds, which covers an empty final batch.
    if (count <= 0)
        return true;
    if (rows.ElementSize() == rowSize)
        return rows.Append(data, count);
    return rows.Append(data, static_cast<int32_t>(rowSize) * count);
}

// Clears both outputs before anything else, so a failure leaves them empty and typed rather than
// holding stale data. Returns false on a missing connection, empty SQL, a failed run or a failed
// buffer allocation. The statement is freed on every path after it runs.
bool QueryImpl(WideBuffer* rows, DbConnection& connection, const char16_t* sql, WideBuffer* columns,
               RunMode mode)
{
    if (rows)
        Release(*rows);
    if (columns) {
        Release(*columns);
        columns->SetElementSize(static_cast<uint16_t>(sizeof(DbColumn)));
    }
    if (!FindConnection(connection) || !sql || !*sql)
        return false;
    std::unique_ptr<DbStatement> statement;
    if (!RunStatement(statement, connection, sql, mode))
        return false;

    // A cached row means ExecutePrepared already ran a procedure, so the result is that single row
    // and no fetch happens.
    if (!statement->cachedRow.Empty() || statement->cachedColumns.Count() > 0) {
        const uint32_t rowSize = DbRowSize(statement->cachedColumns);
        if (columns)
            CopyTo(statement->cachedColumns, *columns);
        if (rows) {
            PrepareRowsBuffer(*rows, rowSize);
            AppendRows(*rows, statement->cachedRow.Data(), rowSize, 1);
        }
        DbFreeStatement(true, statement);
        return true;
    }

    WideBuffer described;
    DescribeArea(statement->output, connection, described);
    if (columns)
        CopyTo(described, *columns);
    const uint32_t rowSize = DbRowSize(described);
    // A statement that describes no columns, such as an UPDATE, has nothing to fetch. It still
    // counts as success.
    if (rowSize == 0) {
        DbFreeStatement(true, statement);
        return true;
    }
    // A row wider than the batch still gets a batch of one row.
    const uint32_t perBatch = rowSize >= kBatchBytes ? 1 : kBatchBytes / rowSize;
    std::vector<uint8_t> batch;
    try {
        batch.resize(static_cast<size_t>(perBatch) * rowSize);
    } catch (const std::bad_alloc&) {
        DbFreeStatement(true, statement);
        return false;
    }
    if (rows)
        PrepareRowsBuffer(*rows, rowSize);

    const ClientEntryPoints& client = Client();
    const int32_t selector = DbCodePageSelector(connection);
    RowBinder binder(statement->output, described);
    bool more = true;
    bool kept = true;
    bool fetchFailed = false;
    while (more) {
        // Each batch starts zeroed so slots of rows that are not fetched hold no leftovers from
        // the previous batch.
        std::memset(batch.data(), 0, batch.size());
        uint32_t counted = 0;
        for (; counted < perBatch; ++counted) {
            DbRow* row = batch.data() + static_cast<size_t>(counted) * rowSize;
            binder.Bind(row);
            ISC_STATUS_ARRAY status{};
            const ISC_STATUS result =
                client.isc_dsql_fetch(status, &statement->handle, kDialect, statement->output);
            DbCheckStatus(u"isc_dsql_fetch", status, selector, nullptr);
            // isc_dsql_fetch returns 0 for a row, 100 at end of data, and anything else on error.
            // Both non-zero cases end the batch, with `counted` rows kept.
            if (result != 0) {
                fetchFailed = result != 100; // 100: no more rows
                break;
            }
            binder.Convert(row, connection, selector);
        }
        if (rows && !AppendRows(*rows, batch.data(), rowSize, static_cast<int32_t>(counted))) {
            // The buffer reported the failed allocation; the rows are incomplete.
            kept = false;
            more = false;
        }
        // A short batch means the cursor ran out or failed. A full batch loops for another, so a
        // result of exactly 655 rows of 100 bytes takes one more fetch that returns 100.
        if (counted < perBatch)
            more = false;
    }
    DbFreeStatement(true, statement);
    return kept && !(mode.whole && fetchFailed);
}

bool ValidDateOfYear(int year, int month, int day)
{
    // Used to turn out-of-range date parameters into NULL before they are encoded.
    return year >= 1 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(month, year);
}

} // namespace

DbStatement::~DbStatement()
{
    // Only asks the client to drop the handle while the library is still loaded. The output area
    // is freed in either case.
    if (handle && ClientLibraryLoaded()) {
        ISC_STATUS_ARRAY ignored{};
        Client().isc_dsql_free_statement(ignored, &handle, DSQL_drop);
    }
    std::free(output);
}

// Every column's slot is followed by a 4-byte null flag. Text of 22 bytes plus a 2-byte short
// gives 26 + 6 = 32.
uint32_t DbRowSize(const WideBuffer& columns)
{
    uint32_t size = 0;
    for (int32_t i = 0; i < Count(columns); ++i)
        size += columns.AtAs<DbColumn>(i)->storageSize + 4;
    return size;
}

int32_t DbRowCount(const WideBuffer& rows, const WideBuffer& columns)
{
    const uint32_t rowSize = DbRowSize(columns);
    if (rowSize == 0)
        return 0;
    // Any trailing bytes short of a whole row are not counted.
    return static_cast<int32_t>(rows.Size() / rowSize);
}

const DbRow* DbRowAt(const WideBuffer& rows, const WideBuffer& columns, int32_t index)
{
    const uint32_t rowSize = DbRowSize(columns);
    // Rejects a negative index and any row whose end would pass the buffer. With 3 rows of 32
    // bytes, index 2 ends at 96 and is returned, while index 3 gives null.
    if (index < 0 || rowSize == 0 || static_cast<uint64_t>(index + 1) * rowSize > rows.Size())
        return nullptr;
    return rows.Data() + static_cast<size_t>(index) * rowSize;
}

DbRow* DbRowAt(WideBuffer& rows, const WideBuffer& columns, int32_t index)
{
    return const_cast<DbRow*>(DbRowAt(static_cast<const WideBuffer&>(rows), columns, index));
}

bool DbIsNull(const DbColumn& column, const DbRow* row)
{
    int32_t flag;
    std::memcpy(&flag, row + column.offset + column.storageSize, 4);
    // Reads the 32-bit flag Convert writes. It is only meaningful after Convert or DbSetNull has
    // run on the row.
    return flag == 1;
}

void DbSetNull(const DbColumn& column, DbRow* row, bool isNull)
{
    const int32_t flag = isNull ? 1 : 0;
    std::memcpy(row + column.offset + column.storageSize, &flag, 4);
}

const DbColumn* DbColumnAt(const WideBuffer& columns, int32_t index)
{
    // Returns null for a buffer not typed as DbColumn records, such as a cleared one.
    if (columns.ElementSize() != sizeof(DbColumn))
        return nullptr;
    return columns.AtAs<DbColumn>(index);
}

bool DbQuery(WideBuffer* rows, DbConnection& connection, const char16_t* sql, WideBuffer* columns,
             bool report)
{
    // Reports errors as asked, manages the transaction, and keeps rows fetched before a fetch
    // error.
    return QueryImpl(rows, connection, sql, columns, RunMode{report, true});
}

bool DbQueryWhole(WideBuffer* rows, DbConnection& connection, const char16_t* sql, WideBuffer* columns)
{
    // Reports errors and manages the transaction. A fetch error fails the whole query.
    return QueryImpl(rows, connection, sql, columns, RunMode{true, true, true});
}

bool DbQuerySilent(WideBuffer* rows, DbConnection& connection, const char16_t* sql, WideBuffer* columns)
{
    // Shows no errors and neither commits nor rolls back, leaving the transaction to the caller.
    return QueryImpl(rows, connection, sql, columns, RunMode{false, false});
}

bool DbExecute(DbConnection& connection, const char16_t* sql, bool report)
{
    ConnectionSlot* slot = FindConnection(connection);
    if (!slot || !sql || !*sql)
        return false;
    WideBuffer narrow;
    const char* text = ToClientText(sql, narrow, slot->codePageSelector);
    if (!text)
        return false;
    ISC_STATUS_ARRAY status{};
    // Runs the SQL directly against the connection's own database and transaction handles, with no
    // statement object and no result rows.
    Client().isc_dsql_execute_immediate(status, &slot->database, &slot->transaction, 0, text, kDialect,
                                        nullptr);
    WideBuffer error(2);
    const bool manual = slot->manualCommit;
    if (DbCheckStatus(u"isc_dsql_execute_immediate", status, slot->codePageSelector, &error)) {
        if (!manual && !CommitAfterStatement(connection, report))
            return false;
        return true;
    }
    if (!manual)
        RollbackRetaining(connection);
    if (report)
        DbShowError(error, u"isc_dsql_execute_immediate");
    return false;
}

// Returns a 1-based position so 0 can mean not found. The match is exact and case-sensitive
// against the alias name, and the first match wins.
int32_t DbFindColumn(const WideBuffer& columns, const char16_t* name)
{
    if (!name || columns.ElementSize() != sizeof(DbColumn))
        return 0;
    const std::u16string_view wanted(name);
    for (int32_t i = 0; i < Count(columns); ++i) {
        if (std::u16string_view(columns.AtAs<DbColumn>(i)->name) == wanted)
            return i + 1;
    }
    return 0;
}

const void* DbColumnValue(const char16_t* name, const WideBuffer& columns, const DbRow* row)
{
    if (!row)
        return nullptr;
    const int32_t index = DbFindColumn(columns, name);
    if (index == 0)
        return nullptr;
    const DbColumn& column = *columns.AtAs<DbColumn>(index - 1);
    // A column without a row slot, or one flagged null, has no value to point at, so it returns
    // null the same as an unknown name.
    if (column.storageSize == 0 || DbIsNull(column, row))
        return nullptr;
    return row + column.offset;
}

void* DbColumnValue(const char16_t* name, WideBuffer& columns, DbRow* row)
{
    return const_cast<void*>(DbColumnValue(name, static_cast<const WideBuffer&>(columns), row));
}

namespace {

const DbColumn* ColumnOf(const char16_t* name, const WideBuffer& columns)
{
    const int32_t index = DbFindColumn(columns, name);
    return index ? columns.AtAs<DbColumn>(index - 1) : nullptr;
}

} // namespace

// Fails for unknown, null or slotless columns and for kinds other than the two text forms.
// Converted text is read up to the first zero unit, or at most storageSize / 2 - 1 units.
bool DbColumnText(const char16_t* name, const WideBuffer& columns, const DbRow* row, std::u16string& text)
{
    const DbColumn* column = ColumnOf(name, columns);
    const auto* slot = static_cast<const uint8_t*>(DbColumnValue(name, columns, row));
    if (!column || !slot)
        return false;
    if (column->kind == kKindText) {
        std::u16string value;
        for (uint32_t i = 0; i + 1 < column->storageSize / 2; ++i) {
            char16_t unit;
            std::memcpy(&unit, slot + 2 * i, 2);
            if (!unit)
                break;
            value += unit;
        }
        text = std::move(value);
        return true;
    }
    if (column->kind == kKindRawVarying) {
        uint16_t length;
        std::memcpy(&length, slot, 2);
        // Raw VARYING keeps the client's 2-byte length prefix. It is capped at the slot's
        // capacity, and each byte then becomes one char16_t unit.
        if (length > column->storageSize - 2)
            length = static_cast<uint16_t>(column->storageSize - 2);
        text.assign(slot + 2, slot + 2 + length);
        return true;
    }
    return false;
}

bool DbColumnInteger(const char16_t* name, const WideBuffer& columns, const DbRow* row, int64_t& value)
{
    const DbColumn* column = ColumnOf(name, columns);
    const auto* slot = static_cast<const uint8_t*>(DbColumnValue(name, columns, row));
    if (!column || !slot)
        return false;
    switch (column->kind) {
    case kKindShort: {
        int16_t v;
        std::memcpy(&v, slot, 2);
        value = v;
        return true;
    }
    case kKindInteger: {
        int32_t v;
        std::memcpy(&v, slot, 4);
        value = v;
        return true;
    }
    case kKindNumber:
        // An 8-byte number is an integer only when it is fixed point with scale 0. A NUMERIC(18,2)
        // is refused so its scaled value is not read as whole units.
        if (!column->fixedPoint || column->scale != 0)
            return false;
        std::memcpy(&value, slot, 8);
        return true;
    default:
        return false;
    }
}

bool DbColumnDate(const char16_t* name, const WideBuffer& columns, const DbRow* row, DbDate& date)
{
    const DbColumn* column = ColumnOf(name, columns);
    const auto* slot = static_cast<const uint8_t*>(DbColumnValue(name, columns, row));
    if (!column || !slot || (column->kind != kKindDate && column->kind != kKindTimestamp))
        return false;
    // A timestamp slot is accepted as well, because DbTimestamp as built in Convert starts with
    // year, month and day like DbDate.
    std::memcpy(&date, slot, sizeof date);
    return true;
}

// Returns the value as an integer plus a count of decimal places. A fixed-point column with scale
// -2 holding 12345 gives value 12345 and scale 2, meaning 123.45.
bool DbColumnAmount(const char16_t* name, const WideBuffer& columns, const DbRow* row, int64_t& value,
                    int& scale)
{
    const DbColumn* column = ColumnOf(name, columns);
    const auto* slot = static_cast<const uint8_t*>(DbColumnValue(name, columns, row));
    if (!column || !slot)
        return false;
    if (column->kind == kKindNumber) {
        if (column->fixedPoint) {
            std::memcpy(&value, slot, 8);
            scale = column->scale < 0 ? -column->scale : column->scale;
            return true;
        }
        double real;
        std::memcpy(&real, slot, 8);
        // A double is rounded half away from zero to four places. 12.34567 gives 123456.7 + 0.5,
        // truncated to 123457 with scale 4, and -1.00005 gives -10001.
        const double scaled = real * 10000.0;
        value = static_cast<int64_t>(scaled < 0 ? scaled - 0.5 : scaled + 0.5);
        scale = 4;
        return true;
    }
    if (column->kind == kKindShort || column->kind == kKindInteger) {
        scale = 0;
        return DbColumnInteger(name, columns, row, value);
    }
    return false;
}

bool DbAllocateStatement(std::unique_ptr<DbStatement>& statement, DbConnection& connection)
{
    // Drops any previous statement first, so the pointer is null on every failure path.
    statement.reset();
    isc_db_handle* database = DbDatabaseHandle(connection);
    if (!database)
        return false;
    auto created = std::make_unique<DbStatement>();
    created->connection = connection;
    ISC_STATUS_ARRAY status{};
    Client().isc_dsql_allocate_statement(status, database, &created->handle);
    if (!DbCheckStatus(u"isc_dsql_allocate_statement", status, DbCodePageSelector(connection), nullptr)) {
        created->handle = 0;
        return false;
    }
    statement = std::move(created);
    return true;
}

// Prepares without executing. A null statement fails without doing anything.
bool DbPrepare(const char16_t* sql, std::unique_ptr<DbStatement>& statement, bool report)
{
    if (!statement)
        return false;
    return PrepareStatement(sql, *statement, RunMode{report, true});
}

bool DbDescribeColumns(std::unique_ptr<DbStatement>& statement, WideBuffer& columns)
{
    if (!statement) {
        Release(columns);
        return false;
    }
    DescribeArea(statement->output, statement->connection, columns);
    return true;
}

// Builds the client input area from st.parameterColumns and st.parameterRow, using the same
// slot-plus-flag layout as result rows. Each value is converted into its own vector in `native`,
// which must outlive the execute call because sqldata points into it. If describe_bind fails, the
// input area is dropped and the statement runs with no parameters. Errors are always shown.
bool DbExecuteWithParams(std::unique_ptr<DbStatement>& statement, WideBuffer* columns)
{
    if (!statement || !FindConnection(statement->connection))
        return false;
    DbStatement& st = *statement;
    const ClientEntryPoints& client = Client();
    const int32_t selector = DbCodePageSelector(st.connection);
    const int32_t bpc = DbBytesPerCharacter(st.connection);
    const int32_t count = Count(st.parameterColumns);

    AreaPtr input;
    // Values in the client's form, kept apart from the caller's row.
    std::vector<std::vector<uint8_t>> native(static_cast<size_t>(count));
    std::vector<ISC_SHORT> indicators(static_cast<size_t>(count), 0);
    if (count > 0) {
        input.reset(NewArea(count));
        if (!input)
            return false;
        ISC_STATUS_ARRAY status{};
        client.isc_dsql_describe_bind(status, &st.handle, kDialect, input.get());
        if (!DbCheckStatus(u"isc_dsql_describe_bind", status, selector, nullptr))
            input.reset();
    }
    if (input) {
        const uint32_t rowSize = DbRowSize(st.parameterColumns);
        // A parameter row shorter than the columns describe is rejected before any slot is read.
        if (st.parameterRow.Size() < rowSize)
            return false;
        DbRow* row = st.parameterRow.Data();
        for (int32_t i = 0; i < count; ++i) {
            const DbColumn& column = *st.parameterColumns.AtAs<DbColumn>(i);
            XSQLVAR& var = input->sqlvar[i];
            uint8_t* slot = row + column.offset;
            std::vector<uint8_t>& value = native[static_cast<size_t>(i)];
            bool isNull = column.storageSize == 0 || DbIsNull(column, row);
            if (!isNull && (column.kind == kKindDate || column.kind == kKindTimestamp)) {
                DbDate date;
                std::memcpy(&date, slot, sizeof date);
                // An impossible date such as month 13 or 31 February is cleared and flagged null
                // in the caller's row as well, and sent as NULL.
                if (!ValidDateOfYear(date.year, date.month, date.day)) {
                    std::memset(slot, 0, column.storageSize);
                    DbSetNull(column, row, true);
                    isNull = true;
                }
            }
            short type = static_cast<short>(column.sqlType);
            short length = static_cast<short>(column.nativeSize);
            var.sqlscale = 0;
            switch (column.kind) {
            case kKindText: {
                std::u16string text;
                for (uint32_t u = 0; u + 1 < column.storageSize / 2; ++u) {
                    char16_t unit;
                    std::memcpy(&unit, slot + 2 * u, 2);
                    if (!unit)
                        break;
                    text += unit;
                }
                WideBuffer narrowBuffer;
                const char* narrow = isNull ? "" : ToClientText(text.c_str(), narrowBuffer, selector);
                // Text is cut to characterLength times bytes per character. With 10 characters at
                // 4 bytes each, the limit is 40 bytes. CHAR values are then space-padded to
                // exactly that length.
                const size_t limit = static_cast<size_t>(bpc > 0 ? bpc : 1) * column.characterLength;
                std::string bytes = narrow ? narrow : "";
                if (bytes.size() > limit)
                    bytes.resize(limit);
                if (column.sqlType == SQL_VARYING) {
                    value.resize(2 + bytes.size());
                    const uint16_t n = static_cast<uint16_t>(bytes.size());
                    std::memcpy(value.data(), &n, 2);
                    std::memcpy(value.data() + 2, bytes.data(), bytes.size());
                    type = SQL_VARYING;
                    length = static_cast<short>(limit);
                } else {
                    bytes.resize(limit, ' ');
                    value.assign(bytes.begin(), bytes.end());
                    type = SQL_TEXT;
                    length = static_cast<short>(limit);
                }
                break;
            }
            case kKindDate: {
                DbDate date;
                std::memcpy(&date, slot, sizeof date);
                struct tm time
                {
                };
                time.tm_year = date.year - 1900;
                time.tm_mon = date.month - 1;
                time.tm_mday = date.day;
                value.assign(4, 0);
                // A null date still gets four zero bytes so sqldata points at valid storage. The
                // indicator of -1 tells the client to ignore them.
                if (!isNull)
                    client.isc_encode_sql_date(&time, reinterpret_cast<ISC_DATE*>(value.data()));
                length = 4;
                break;
            }
            case kKindTime: {
                DbTime moment;
                std::memcpy(&moment, slot, sizeof moment);
                struct tm time
                {
                };
                time.tm_hour = moment.hour;
                time.tm_min = moment.minute;
                // Milliseconds in DbTime are not passed on, so the encoded time has whole seconds
                // only.
                time.tm_sec = moment.second;
                value.assign(4, 0);
                if (!isNull)
                    client.isc_encode_sql_time(&time, reinterpret_cast<ISC_TIME*>(value.data()));
                length = 4;
                break;
            }
            case kKindTimestamp: {
                DbTimestamp moment;
                std::memcpy(&moment, slot, sizeof moment);
                struct tm time
                {
                };
                time.tm_year = moment.year - 1900;
                time.tm_mon = moment.month - 1;
                time.tm_mday = moment.day;
                time.tm_hour = moment.hour;
                time.tm_min = moment.minute;
                time.tm_sec = moment.second;
                value.assign(8, 0);
                if (!isNull)
                    client.isc_encode_timestamp(&time, reinterpret_cast<ISC_TIMESTAMP*>(value.data()));
                length = 8;
                break;
            }
            case kKindNumber:
                value.assign(slot, slot + 8);
                if (column.sqlType == SQL_SHORT || column.sqlType == SQL_LONG ||
                    column.sqlType == SQL_INT64) {
                    // Integer-backed numbers go out as INT64 carrying the column's scale, which
                    // matches the int64 form Convert gave them.
                    type = SQL_INT64;
                    var.sqlscale = column.scale;
                } else {
                    type = SQL_DOUBLE;
                }
                length = 8;
                break;
            case kKindShort:
                value.assign(slot, slot + 2);
                type = SQL_SHORT;
                length = 2;
                break;
            case kKindInteger:
                value.assign(slot, slot + 4);
                type = SQL_LONG;
                length = 4;
                break;
            case kKindRawVarying:
                value.assign(slot, slot + column.storageSize);
                length = static_cast<short>(column.storageSize >= 2 ? column.storageSize - 2 : 0);
                if (column.storageSize == 0)
                    isNull = true;
                break;
            case kKindBlob:
            case kKindTextBlob:
                value.assign(slot, slot + 8);
                length = 8;
                break;
            default:
                value.assign(8, 0);
                isNull = true;
                break;
            }
            indicators[static_cast<size_t>(i)] = isNull ? -1 : 0;
            // Setting the low type bit marks every parameter nullable, so the client reads the
            // indicator set just above.
            var.sqltype = static_cast<short>(type | 1);
            var.sqllen = length;
            var.sqldata = reinterpret_cast<ISC_SCHAR*>(value.data());
            var.sqlind = &indicators[static_cast<size_t>(i)];
        }
    }

    WideBuffer error(2);
    const char16_t* functionName = u"isc_dsql_execute";
    const bool manual = DbManualCommit(st.connection);
    const bool ran = ExecutePrepared(st, input.get(), error, functionName);
    input.reset();
    if (!ran) {
        if (!manual)
            RollbackRetaining(st.connection);
        DbShowError(error, functionName);
        return false;
    }
    // A failed commit has already rolled back and shown its error inside CommitAfterStatement.
    if (!manual && !CommitAfterStatement(st.connection, true))
        return false;
    if (columns) {
        // A procedure that returned a row has cached columns. Otherwise the output descriptors are
        // described afresh.
        if (Count(st.cachedColumns) > 0)
            CopyTo(st.cachedColumns, *columns);
        else
            DescribeArea(st.output, st.connection, *columns);
    }
    return true;
}

// DSQL_drop releases the handle and destroys the statement. DSQL_close only closes its cursor, so
// it can be executed again. If the client reports a failure, the statement is left untouched and
// false is returned.
bool DbFreeStatement(bool drop, std::unique_ptr<DbStatement>& statement)
{
    if (!statement)
        return false;
    if (statement->handle) {
        ISC_STATUS_ARRAY status{};
        Client().isc_dsql_free_statement(status, &statement->handle,
                                         static_cast<unsigned short>(drop ? DSQL_drop : DSQL_close));
        if (!DbCheckStatus(u"isc_dsql_free_statement", status, DbCodePageSelector(statement->connection),
                           nullptr))
            return false;
    }
    if (drop) {
        statement->handle = 0;
        statement.reset();
    }
    return true;
}

// Opens the blob named by the stored id on the stored connection and reads it segment by segment
// up to its total length. The bytes are converted from the connection's code page, line breaks are
// normalised, and a terminating zero unit is appended. `text` is cleared first, so any failure
// leaves it empty.
bool DbReadTextBlob(const void* blobValue, WideBuffer& text)
{
    Release(text);
    text.SetElementSize(2);
    if (!blobValue)
        return false;
    DbBlobValue value;
    std::memcpy(&value, blobValue, sizeof value);
    const DbConnection connection = static_cast<DbConnection>(value.connection);
    ConnectionSlot* slot = FindConnection(connection);
    if (!slot)
        return false;
    const ClientEntryPoints& client = Client();
    ISC_STATUS_ARRAY status{};
    isc_blob_handle blob = 0;
    client.isc_open_blob2(status, &slot->database, &slot->transaction, &blob, &value.id, 0, nullptr);
    if (Failed(status))
        return false;

    const ISC_SCHAR items[] = {isc_info_blob_max_segment, isc_info_blob_num_segments,
                               isc_info_blob_total_length};
    ISC_SCHAR answer[100] = {};
    client.isc_blob_info(status, &blob, sizeof items, items, sizeof answer, answer);
    ISC_LONG maxSegment = 0, segments = 0, totalLength = 0;
    if (!Failed(status)) {
        // Each info entry is an item byte, a 2-byte length and a value of that length, and the
        // list ends at isc_info_end. An unknown item or an entry running past the buffer stops
        // parsing, leaving unread fields at 0.
        for (size_t at = 0; at + 3 <= sizeof answer && answer[at] != isc_info_end;) {
            const ISC_SCHAR item = answer[at];
            const ISC_LONG length = client.isc_vax_integer(answer + at + 1, 2);
            if (length < 0 || at + 3 + static_cast<size_t>(length) > sizeof answer)
                break;
            const ISC_LONG number = client.isc_vax_integer(answer + at + 3, static_cast<short>(length));
            if (item == isc_info_blob_max_segment)
                maxSegment = number;
            else if (item == isc_info_blob_num_segments)
                segments = number;
            else if (item == isc_info_blob_total_length)
                totalLength = number;
            else
                break;
            at += 3 + static_cast<size_t>(length);
        }
    }
    std::string bytes;
    bytes.reserve(totalLength > 0 ? static_cast<size_t>(totalLength) : 0);
    // A segment buffer of at least one byte keeps data() valid when the maximum segment size is
    // unknown.
    std::vector<ISC_SCHAR> segment(static_cast<size_t>(maxSegment > 0 ? maxSegment : 1));
    for (ISC_LONG s = 0; s < segments && static_cast<ISC_LONG>(bytes.size()) < totalLength; ++s) {
        const ISC_LONG remaining = totalLength - static_cast<ISC_LONG>(bytes.size());
        // Asks for the smaller of what is left and the maximum segment. With 100 bytes left and a
        // 64-byte maximum, the request is 64.
        const unsigned short size = static_cast<unsigned short>(
            remaining < maxSegment ? remaining : (maxSegment > 0 ? maxSegment : 1));
        unsigned short got = 0;
        ISC_STATUS_ARRAY segmentStatus{};
        client.isc_get_segment(segmentStatus, &blob, &got, size, segment.data());
        bytes.append(segment.data(), got);
        // isc_segment only means the segment did not fit the buffer, so reading goes on. End of
        // blob and any other error stop the loop with the bytes read so far.
        if (segmentStatus[1] == isc_segstr_eof)
            break;
        if (Failed(segmentStatus) && segmentStatus[1] != isc_segment)
            break;
    }
    client.isc_close_blob(status, &blob);
    if (Failed(status))
        return false;
    WideBuffer converted;
    const char16_t* wide = FromClientText(bytes.c_str(), converted, slot->codePageSelector);
    if (!wide)
        return false;
    AppendText(NormaliseLineBreaks(std::u16string_view(wide)), text);
    const char16_t terminator = 0;
    text.Append(&terminator, 1);
    return true;
}

} // namespace kmjpk
