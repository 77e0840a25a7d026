// Statements and rows on a real embedded WIN1250 database: every value kind
// as it arrives in a row, procedure outputs, parameters, blobs, wide rows.

#include "db/DbStatement.h"
#include "db/DbTestSupport.h"
#include "db/DbValue.h"
#include "platform/CodePage.h"
#include "support/RecordingInterface.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kmjpk {
namespace {

using test::RecordingInterface;
using test::U8;

// Each test gets a new database file and a connection opened in SetUp. m_rows and m_columns are
// reused by queries across the test.
class StatementTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(test::LoadRealClient());
        std::string error;
        ASSERT_TRUE(test::CreateDatabase(m_dir.File("s.fdb"), "NL_NVVVQ", "58LiraP24", &error)) << error;
        m_path = Utf8ToUtf16(m_dir.File("s.fdb"));
        m_db = test::ConnectOrFail(m_path);
    }
    void TearDown() override
    {
        // Tests that disconnect on their own leave m_db at 0, and then TearDown does nothing.
        if (m_db) {
            EXPECT_TRUE(DbDisconnect(m_db));
        }
    }

    void Execute(const char16_t* sql) { ASSERT_TRUE(DbExecute(m_db, sql, true)) << U8(sql); }

    // DbFindColumn returns a 1-based position, or 0 when the name is missing. On a miss, the
    // failure is recorded and column 0 is returned, so the caller never indexes at -1.
    const DbColumn& Column(const char16_t* name)
    {
        const int32_t index = DbFindColumn(m_columns, name);
        EXPECT_NE(index, 0) << U8(name);
        return *DbColumnAt(m_columns, index > 0 ? index - 1 : 0);
    }
    // The row is found in m_rows using the row size described by m_columns.
    const DbRow* Row(int32_t i) { return DbRowAt(m_rows, m_columns, i); }

    test::TempDir m_dir;
    std::u16string m_path;
    DbConnection m_db = 0;
    WideBuffer m_rows, m_columns;
};

TEST_F(StatementTest, EveryValueKindArrivesInItsForm)
{
    Execute(u"CREATE TABLE K (ID INTEGER NOT NULL, C CHAR(8), V VARCHAR(30), B_RAW VARCHAR(10), D DATE, "
            u"T TIME, TS TIMESTAMP, S SMALLINT, I INTEGER, BI BIGINT, N NUMERIC(18,2), N4 NUMERIC(4,1), "
            u"F FLOAT, DP DOUBLE PRECISION, BT BLOB SUB_TYPE 1, BB BLOB SUB_TYPE 0, A INTEGER[3], "
            u"FLAG BOOLEAN)");
    Execute(
        u"INSERT INTO K VALUES (1, '  ab  ', 'Żółw  ', 'x y ', '2021-02-28', '10:20:30.4567', "
        u"'2020-12-31 10:20:30.4567', -7, 123456, 9000000000, 12.34, 1.4, 0.5, 2.25, 'tekst', 'bin', NULL, "
        u"TRUE)");
    Execute(u"INSERT INTO K (ID) VALUES (2)");

    RecordingInterface ui;
    ASSERT_TRUE(DbQuery(&m_rows, m_db, u"SELECT * FROM K ORDER BY ID", &m_columns, true));
    ASSERT_EQ(DbRowCount(m_rows, m_columns), 2);
    ASSERT_EQ(Count(m_columns), 18);
    const DbRow* full = Row(0);
    const DbRow* empty = Row(1);

    struct Expected
    {
        const char16_t* name;
        uint16_t kind;
        uint16_t sqlType;
        uint32_t storage;
    };
    // The sqlType values are the client's own type codes. N4 reports the same code as S, yet it
    // takes 8 bytes of storage like N. The text sizes match 2 + 2 bytes per character: VARCHAR(30)
    // gives 62 and CHAR(8) gives 18. B_RAW's 12 matches a 2-byte length plus its 10 bytes. The
    // array and boolean columns get no storage at all.
    for (const Expected& e :
         {Expected{u"ID", kKindInteger, 496, 4}, Expected{u"C", kKindText, 452, 18},
          Expected{u"V", kKindText, 448, 62}, Expected{u"B_RAW", kKindRawVarying, 448, 12},
          Expected{u"D", kKindDate, 570, 6}, Expected{u"T", kKindTime, 560, 8},
          Expected{u"TS", kKindTimestamp, 510, 14}, Expected{u"S", kKindShort, 500, 2},
          Expected{u"I", kKindInteger, 496, 4}, Expected{u"BI", kKindNumber, 580, 8},
          Expected{u"N", kKindNumber, 580, 8}, Expected{u"N4", kKindNumber, 500, 8},
          Expected{u"F", kKindNumber, 482, 8}, Expected{u"DP", kKindNumber, 480, 8},
          Expected{u"BT", kKindTextBlob, 520, 24}, Expected{u"BB", kKindBlob, 520, 24},
          Expected{u"A", kKindArray, 540, 0}, Expected{u"FLAG", kKindNone, 32764, 0}}) {
        const DbColumn& c = Column(e.name);
        EXPECT_EQ(c.kind, e.kind) << U8(e.name);
        EXPECT_EQ(c.sqlType, e.sqlType) << U8(e.name);
        EXPECT_EQ(c.storageSize, e.storage) << U8(e.name);
        EXPECT_EQ(c.dialect, 3);
        EXPECT_EQ(U8(c.relationName), "K");
        // Every value of the second row but its key is NULL.
        EXPECT_EQ(DbColumnValue(e.name, m_columns, empty) == nullptr, e.name != std::u16string_view(u"ID"))
            << U8(e.name);
    }
    // Offsets are the running sum of storage size + 4; the row ends after the last flag.
    uint32_t offset = 0;
    // Worked offsets: ID at 0, C at 0 + 4 + 4 = 8, V at 8 + 18 + 4 = 30.
    for (int32_t i = 0; i < Count(m_columns); ++i) {
        EXPECT_EQ(DbColumnAt(m_columns, i)->offset, offset);
        EXPECT_EQ(DbColumnAt(m_columns, i)->number, i + 1);
        offset += DbColumnAt(m_columns, i)->storageSize + 4;
    }
    EXPECT_EQ(DbRowSize(m_columns), offset);
    // characterLength is the declared length in characters, not the storage size.
    EXPECT_EQ(Column(u"C").characterLength, 8);

    std::u16string text;
    ASSERT_TRUE(DbColumnText(u"C", m_columns, full, text));
    EXPECT_EQ(U8(text), "  ab"); // trailing blanks cut, leading kept
    ASSERT_TRUE(DbColumnText(u"V", m_columns, full, text));
    EXPECT_EQ(U8(text), "Żółw");

    const auto* raw = static_cast<const uint8_t*>(DbColumnValue(u"B_RAW", m_columns, full));
    ASSERT_NE(raw, nullptr);
    uint16_t rawLength;
    // A raw varying value is a 2-byte length followed by the bytes, unconverted. Its trailing
    // blank is kept, unlike the trimmed CHAR above.
    std::memcpy(&rawLength, raw, 2);
    EXPECT_EQ(rawLength, 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw) + 2, 4), "x y ");

    DbDate date;
    ASSERT_TRUE(DbColumnDate(u"D", m_columns, full, date));
    EXPECT_EQ(date.year, 2021);
    EXPECT_EQ(date.month, 2);
    EXPECT_EQ(date.day, 28);

    DbTime time;
    // Time values are copied out whole instead of being read through a cast pointer.
    std::memcpy(&time, DbColumnValue(u"T", m_columns, full), sizeof time);
    EXPECT_EQ(time.hour, 10);
    EXPECT_EQ(time.minute, 20);
    EXPECT_EQ(time.second, 30);
    // Fractions are cut to milliseconds: .4567 s gives 456, not 457.
    EXPECT_EQ(time.milliseconds, 456);

    DbTimestamp stamp;
    std::memcpy(&stamp, DbColumnValue(u"TS", m_columns, full), sizeof stamp);
    EXPECT_EQ(stamp.year, 2020);
    EXPECT_EQ(stamp.month, 12);
    EXPECT_EQ(stamp.day, 31);
    EXPECT_EQ(stamp.hour, 10);
    EXPECT_EQ(stamp.minute, 20);
    EXPECT_EQ(stamp.second, 30);
    EXPECT_EQ(stamp.milliseconds, 456);

    int64_t integer = 0;
    ASSERT_TRUE(DbColumnInteger(u"S", m_columns, full, integer));
    EXPECT_EQ(integer, -7);
    ASSERT_TRUE(DbColumnInteger(u"I", m_columns, full, integer));
    EXPECT_EQ(integer, 123456);
    ASSERT_TRUE(DbColumnInteger(u"BI", m_columns, full, integer));
    EXPECT_EQ(integer, 9000000000LL);

    struct Fixed
    {
        const char16_t* name;
        int64_t value;
        int16_t scale;
    };
    // Fixed-point values are stored as scaled integers: 12.34 becomes 1234 at scale -2, and 1.4
    // becomes 14 at scale -1. DbColumnAmount reports the scale as a positive count of decimals.
    for (const Fixed& f : {Fixed{u"N", 1234, -2}, Fixed{u"N4", 14, -1}}) {
        const DbColumn& c = Column(f.name);
        EXPECT_EQ(c.fixedPoint, 1);
        EXPECT_EQ(c.scale, f.scale);
        int64_t value;
        std::memcpy(&value, DbColumnValue(f.name, m_columns, full), 8);
        EXPECT_EQ(value, f.value) << U8(f.name);
        int scale = 0;
        ASSERT_TRUE(DbColumnAmount(f.name, m_columns, full, value, scale));
        EXPECT_EQ(value, f.value);
        EXPECT_EQ(scale, -f.scale);
    }
    // FLOAT and DOUBLE PRECISION both arrive as an 8-byte double.
    for (const auto& [name, expected] : {std::pair{u"F", 0.5}, std::pair{u"DP", 2.25}}) {
        EXPECT_EQ(Column(name).fixedPoint, 0);
        double value;
        std::memcpy(&value, DbColumnValue(name, m_columns, full), 8);
        EXPECT_EQ(value, expected) << U8(name);
    }
    // Kinds without a slot stay NULL and nothing spilled into their neighbours.
    EXPECT_EQ(DbColumnValue(u"A", m_columns, full), nullptr);
    EXPECT_EQ(DbColumnValue(u"FLAG", m_columns, full), nullptr);

    DbBlobValue blob;
    std::memcpy(&blob, DbColumnValue(u"BT", m_columns, full), sizeof blob);
    // A blob slot records which connection it came from, next to the marker value 3.
    EXPECT_EQ(blob.connection, static_cast<int32_t>(m_db));
    EXPECT_EQ(blob.marker, 3);
    WideBuffer blobText;
    ASSERT_TRUE(DbReadTextBlob(DbColumnValue(u"BT", m_columns, full), blobText));
    // Only the first five characters are compared, because the read text ends with a terminator.
    EXPECT_EQ(U8(std::u16string(blobText.Text().substr(0, 5))), "tekst");

    // Names are matched exactly.
    EXPECT_EQ(DbFindColumn(m_columns, u"id"), 0);
    EXPECT_EQ(DbColumnValue(u"id", m_columns, full), nullptr);
    EXPECT_EQ(DbFindColumn(m_columns, u"ID"), 1);
    // A null row pointer gives a null value instead of a crash.
    EXPECT_EQ(DbColumnValue(u"ID", m_columns, nullptr), nullptr);
    EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(StatementTest, ASelectWithoutRowsStillDescribesItsColumns)
{
    Execute(u"CREATE TABLE T (ID INTEGER, NAZWA VARCHAR(10))");
    // The quoted alias keeps its case. The column is then found only under the exact spelling
    // "Version", while fieldName still gives the underlying NAZWA.
    ASSERT_TRUE(DbQuery(&m_rows, m_db, u"SELECT ID, NAZWA AS \"Version\" FROM T", &m_columns, true));
    EXPECT_EQ(DbRowCount(m_rows, m_columns), 0);
    ASSERT_EQ(Count(m_columns), 2);
    EXPECT_EQ(DbFindColumn(m_columns, u"Version"), 2);
    EXPECT_EQ(DbFindColumn(m_columns, u"VERSION"), 0);
    EXPECT_EQ(U8(Column(u"Version").fieldName), "NAZWA");
    // A statement without outputs through DbQuery, and absent buffers.
    EXPECT_TRUE(DbQuery(nullptr, m_db, u"INSERT INTO T VALUES (1, 'a')", nullptr, true));
    EXPECT_TRUE(DbQuery(&m_rows, m_db, u"SELECT ID FROM T", nullptr, true));
    // The single row of a single INTEGER column takes 4 bytes of value plus 4, which is 8 bytes.
    EXPECT_EQ(m_rows.Size(), 8u);
    // Nothing to run.
    DbConnection none = 0;
    EXPECT_FALSE(DbQuery(&m_rows, none, u"SELECT 1 FROM RDB$DATABASE", &m_columns, true));
    // An empty SQL text fails, unlike an empty path for DbConnect.
    EXPECT_FALSE(DbQuery(&m_rows, m_db, u"", &m_columns, true));
    EXPECT_FALSE(DbExecute(none, u"DELETE FROM T", true));
}

TEST_F(StatementTest, ManyRowsArriveOverSeveralBatchesAndWideRowsAreFetched)
{
    Execute(u"CREATE TABLE T (ID INTEGER, NAZWA VARCHAR(100))");
    Execute(u"EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 5000) DO BEGIN "
            u"INSERT INTO T VALUES (:I, 'wiersz ' || :I); I = I + 1; END END");
    ASSERT_TRUE(DbQuery(&m_rows, m_db, u"SELECT ID, NAZWA FROM T ORDER BY ID", &m_columns, true));
    ASSERT_EQ(DbRowCount(m_rows, m_columns), 5000); // 210-byte rows: 312 per batch
    // Rows 311 and 312 sit on either side of the first batch boundary, and 4999 is the last row.
    for (int32_t i : {0, 311, 312, 4999}) {
        int64_t id = -1;
        std::u16string name;
        ASSERT_TRUE(DbColumnInteger(u"ID", m_columns, Row(i), id));
        ASSERT_TRUE(DbColumnText(u"NAZWA", m_columns, Row(i), name));
        EXPECT_EQ(id, i);
        EXPECT_EQ(U8(name), "wiersz " + std::to_string(i));
    }

    // Rows that cannot be kept make the query fail (the buffer reports it).
    {
        RecordingInterface ui;
        // The hook fails every allocation above 200000 bytes. 5000 rows of this width need more
        // than that, so growing the row buffer fails. The hook is reset before the assertions so
        // that an early ASSERT exit cannot leave it installed for later tests.
        SetAllocationFailureHook([](size_t bytes) { return bytes > 200000; });
        EXPECT_FALSE(DbQuery(&m_rows, m_db, u"SELECT ID, NAZWA FROM T ORDER BY ID", &m_columns, true));
        SetAllocationFailureHook(nullptr);
        ASSERT_FALSE(ui.Messages().empty());
        EXPECT_NE(U8(ui.Messages()[0]).find("Cannot allocate memory"), std::string::npos);
    }

    // One row wider than the 64 KB batch.
    ASSERT_TRUE(
        DbQuery(&m_rows, m_db,
                u"SELECT ID, CAST(NAZWA AS VARCHAR(32765)) AS SZEROKI, NAZWA FROM T WHERE ID < 3 ORDER BY ID",
                &m_columns, true));
    EXPECT_GT(DbRowSize(m_columns), 65536u);
    ASSERT_EQ(DbRowCount(m_rows, m_columns), 3);
    for (int32_t i = 0; i < 3; ++i) {
        std::u16string wide, name;
        ASSERT_TRUE(DbColumnText(u"SZEROKI", m_columns, Row(i), wide));
        ASSERT_TRUE(DbColumnText(u"NAZWA", m_columns, Row(i), name));
        EXPECT_EQ(U8(wide), "wiersz " + std::to_string(i));
        EXPECT_EQ(wide, name);
    }
}

TEST_F(StatementTest, AProcedureCallDeliversItsOutputRow)
{
    Execute(u"CREATE PROCEDURE P (X INTEGER) RETURNS (DWA INTEGER, OPIS VARCHAR(20), KWOTA NUMERIC(18,2)) AS "
            u"BEGIN DWA = X * 2; OPIS = 'Zażółć'; KWOTA = X * 0.25; END");
    ASSERT_TRUE(DbQuery(&m_rows, m_db, u"EXECUTE PROCEDURE P(21)", &m_columns, true));
    ASSERT_EQ(DbRowCount(m_rows, m_columns), 1);
    int64_t value = 0;
    ASSERT_TRUE(DbColumnInteger(u"DWA", m_columns, Row(0), value));
    EXPECT_EQ(value, 42);
    std::u16string text;
    ASSERT_TRUE(DbColumnText(u"OPIS", m_columns, Row(0), text));
    EXPECT_EQ(U8(text), "Zażółć");
    int scale = 0;
    // KWOTA = 21 × 0.25 = 5.25, which arrives as 525 at scale 2.
    ASSERT_TRUE(DbColumnAmount(u"KWOTA", m_columns, Row(0), value, scale));
    EXPECT_EQ(value, 525);
    EXPECT_EQ(scale, 2);

    // With a parameter through the explicit sequence: the outputs come back
    // as the statement's cached row and as descriptors.
    WideBuffer parameterColumns;
    // No rows are asked for. The query is run only to get a column description of one INTEGER
    // named X, which is then reused as the procedure's parameter description.
    ASSERT_TRUE(
        DbQuery(nullptr, m_db, u"SELECT CAST(0 AS INTEGER) AS X FROM RDB$DATABASE", &parameterColumns, true));
    std::unique_ptr<DbStatement> statement;
    ASSERT_TRUE(DbAllocateStatement(statement, m_db));
    ASSERT_TRUE(DbPrepare(u"EXECUTE PROCEDURE P(?)", statement, true));
    // The parameter descriptors are copied into the statement. A parameter row laid out by them is
    // then made before any value is set.
    ASSERT_TRUE(CopyTo(parameterColumns, statement->parameterColumns));
    ASSERT_TRUE(DbNewRow(parameterColumns, statement->parameterRow));
    const int32_t x = -4;
    // X = -4, so the procedure returns DWA = -8.
    DbSetValue(statement->parameterRow.Data(), &x, *DbColumnAt(parameterColumns, 0));
    WideBuffer outputs;
    ASSERT_TRUE(DbExecuteWithParams(statement, &outputs));
    ASSERT_EQ(Count(outputs), 3);
    // The output values are read from the statement's cached row, using the descriptors that
    // DbExecuteWithParams filled into outputs.
    ASSERT_TRUE(DbColumnInteger(u"DWA", outputs, statement->cachedRow.Data(), value));
    EXPECT_EQ(value, -8);
    // Freeing also resets the statement pointer, as the next test checks.
    EXPECT_TRUE(DbFreeStatement(true, statement));

    // A procedure without outputs runs and delivers nothing.
    Execute(u"CREATE TABLE LOG (X INTEGER)");
    Execute(u"CREATE PROCEDURE ZAPISZ (X INTEGER) AS BEGIN INSERT INTO LOG VALUES (:X); END");
    ASSERT_TRUE(DbQuery(&m_rows, m_db, u"EXECUTE PROCEDURE ZAPISZ(5)", &m_columns, true));
    // A procedure without outputs yields no columns and an empty row buffer, yet it still runs its
    // insert.
    EXPECT_EQ(Count(m_columns), 0);
    EXPECT_EQ(m_rows.Size(), 0u);
    ASSERT_TRUE(DbQuery(&m_rows, m_db, u"SELECT X FROM LOG", &m_columns, true));
    ASSERT_EQ(DbRowCount(m_rows, m_columns), 1);
}

TEST_F(StatementTest, ParametersAreBoundFromARowAndImpossibleDatesGoAsNull)
{
    Execute(u"CREATE TABLE T (ID INTEGER, D DATE, NAZWA VARCHAR(20), KOD CHAR(4), KWOTA NUMERIC(18,2), "
            u"ILOSC DOUBLE PRECISION, TS TIMESTAMP)");
    WideBuffer columns;
    // A query with no rows is used only to describe the seven columns. Those descriptors are then
    // reused for the seven parameters.
    ASSERT_TRUE(DbQuery(nullptr, m_db, u"SELECT ID, D, NAZWA, KOD, KWOTA, ILOSC, TS FROM T", &columns, true));

    struct Case
    {
        int32_t id;
        DbDate date;
        const char16_t* name;
        bool dateStored;
    };
    // The dates 2021-04-30 and 2024-02-29 exist. April 31, February 29 of 2023 and month 13 do
    // not. Impossible dates are sent as NULL instead of failing the insert. The timestamp built
    // from the same date follows the same rule.
    for (const Case& c : {Case{1, {2021, 4, 30}, u"Łęczyca", true}, Case{2, {2021, 4, 31}, u"", false},
                          Case{3, {2024, 2, 29}, u"x", true}, Case{4, {2023, 2, 29}, u"y", false},
                          Case{5, {2021, 13, 1}, u"z", false}}) {
        std::unique_ptr<DbStatement> statement;
        ASSERT_TRUE(DbAllocateStatement(statement, m_db));
        ASSERT_TRUE(
            DbPrepare(u"INSERT INTO T (ID, D, NAZWA, KOD, KWOTA, ILOSC, TS) VALUES (?, ?, ?, ?, ?, ?, ?)",
                      statement, true));
        ASSERT_TRUE(CopyTo(columns, statement->parameterColumns));
        ASSERT_TRUE(DbNewRow(columns, statement->parameterRow));
        DbRow* row = statement->parameterRow.Data();
        DbSetValue(row, &c.id, *DbColumnAt(columns, 0));
        DbSetValue(row, &c.date, *DbColumnAt(columns, 1));
        DbSetValue(row, c.name, *DbColumnAt(columns, 2));
        // "AB" goes into CHAR(4). It is read back below as "AB", so the trailing blank padding
        // does not appear.
        DbSetValue(row, u"AB", *DbColumnAt(columns, 3));
        const int64_t amount = -123456;
        DbSetValue(row, &amount, *DbColumnAt(columns, 4));
        const double quantity = 1.5;
        DbSetValue(row, &quantity, *DbColumnAt(columns, 5));
        const DbTimestamp stamp{c.date.year, c.date.month, c.date.day, 7, 8, 9, 0};
        DbSetValue(row, &stamp, *DbColumnAt(columns, 6));
        RecordingInterface ui;
        ASSERT_TRUE(DbExecuteWithParams(statement, nullptr)) << c.id;
        EXPECT_TRUE(ui.Messages().empty());
        ASSERT_TRUE(DbFreeStatement(true, statement));
        EXPECT_EQ(statement, nullptr);
    }
    ASSERT_TRUE(DbQuery(&m_rows, m_db, u"SELECT ID, D, NAZWA, KOD, KWOTA, ILOSC, TS FROM T ORDER BY ID",
                        &m_columns, true));
    ASSERT_EQ(DbRowCount(m_rows, m_columns), 5);
    for (int32_t i = 0; i < 5; ++i) {
        // Only IDs 1 and 3, at row indexes 0 and 2, carried real dates.
        const bool stored = i == 0 || i == 2;
        EXPECT_EQ(DbColumnValue(u"D", m_columns, Row(i)) != nullptr, stored) << i;
        EXPECT_EQ(DbColumnValue(u"TS", m_columns, Row(i)) != nullptr, stored) << i;
    }
    DbDate date;
    ASSERT_TRUE(DbColumnDate(u"D", m_columns, Row(0), date));
    // The date is packed into one number so a single comparison checks year, month and day:
    // 2021·10000 + 4·100 + 30 = 20210430.
    EXPECT_EQ(date.year * 10000 + date.month * 100 + date.day, 20210430);
    std::u16string text;
    ASSERT_TRUE(DbColumnText(u"NAZWA", m_columns, Row(0), text));
    EXPECT_EQ(U8(text), "Łęczyca");
    ASSERT_TRUE(DbColumnText(u"NAZWA", m_columns, Row(1), text));
    EXPECT_EQ(U8(text), ""); // an empty text is a value, not NULL
    ASSERT_TRUE(DbColumnText(u"KOD", m_columns, Row(0), text));
    EXPECT_EQ(U8(text), "AB");
    int64_t value = 0;
    int scale = 0;
    ASSERT_TRUE(DbColumnAmount(u"KWOTA", m_columns, Row(0), value, scale));
    EXPECT_EQ(value, -123456);
    // The double 1.5 is formatted as "1.5", without trailing zeros.
    EXPECT_EQ(DbValueToText(DbColumnValue(u"ILOSC", m_columns, Row(0)), &Column(u"ILOSC")), u"1.5");
    DbTimestamp stamp;
    std::memcpy(&stamp, DbColumnValue(u"TS", m_columns, Row(2)), sizeof stamp);
    // Row index 2 is ID 3. Day 29 at 07:08 gives 29·10000 + 7·100 + 8 = 290708.
    EXPECT_EQ(stamp.day * 10000 + stamp.hour * 100 + stamp.minute, 290708);
}

TEST_F(StatementTest, ABlobOfSeveralSegmentsIsReadWithCrLfLineBreaks)
{
    Execute(u"CREATE TABLE T (ID INTEGER, OPIS BLOB SUB_TYPE 1 SEGMENT SIZE 80)");
    // Lines joined by lone line feeds, long enough for several segments.
    std::u16string expected;
    std::u16string sql = u"INSERT INTO T VALUES (1, '";
    // 400 lines, each with its number and Polish letters, make the text long enough to span many
    // 80-byte segments. The expected text uses CRLF where the SQL inserts ASCII 10.
    for (int i = 0; i < 400; ++i) {
        const std::u16string line = u"Linia " + Utf8ToUtf16(std::to_string(i)) + u" żółć";
        sql += line + u"' || ASCII_CHAR(10) || '";
        expected += line + u"\r\n";
    }
    sql += u"koniec')";
    expected += u"koniec";
    Execute(sql.c_str());
    ASSERT_TRUE(DbQuery(&m_rows, m_db, u"SELECT OPIS FROM T", &m_columns, true));
    ASSERT_EQ(DbRowCount(m_rows, m_columns), 1);
    WideBuffer text(2);
    ASSERT_TRUE(DbReadTextBlob(DbColumnValue(u"OPIS", m_columns, Row(0)), text));
    std::u16string read(text.Text());
    ASSERT_FALSE(read.empty());
    // The blob text comes back with a trailing terminator character, which is checked and then
    // dropped before the comparison.
    EXPECT_EQ(read.back(), u'\0');
    read.pop_back();
    // The sizes are compared first, so a length difference is reported before the whole-text
    // comparison.
    EXPECT_EQ(read.size(), expected.size());
    EXPECT_TRUE(read == expected);

    // A blob of a closed connection cannot be read.
    std::vector<uint8_t> slot(24);
    // 24 bytes is the blob slot's storage size, as in the earlier table of columns.
    std::memcpy(slot.data(), DbColumnValue(u"OPIS", m_columns, Row(0)), 24);
    // m_db is zeroed here, so TearDown does not disconnect again.
    ASSERT_TRUE(DbDisconnect(m_db));
    EXPECT_FALSE(DbReadTextBlob(slot.data(), text));
    // A failed read leaves the output buffer empty rather than holding the earlier text.
    EXPECT_TRUE(text.Text().empty());
}

TEST_F(StatementTest, TheSilentQueryShowsNothingAndKeepsUncommittedWork)
{
    Execute(u"CREATE TABLE T (ID INTEGER)");
    DbSetManualCommit(m_db, true);
    Execute(u"INSERT INTO T VALUES (1)");
    DbSetManualCommit(m_db, false);
    RecordingInterface ui;
    // Both queries fail without showing anything: the silent one, and DbQuery with reporting
    // turned off.
    EXPECT_FALSE(DbQuerySilent(&m_rows, m_db, u"SELECT NIE_MA FROM T", &m_columns));
    EXPECT_FALSE(DbQuery(&m_rows, m_db, u"SELECT * FROM NIE_MA_TABELI", &m_columns, false));
    EXPECT_TRUE(ui.Messages().empty());
    // DbQuery without report still rolled back; the silent one did not.
    ASSERT_TRUE(DbQuery(&m_rows, m_db, u"SELECT COUNT(*) AS N FROM T", &m_columns, true));
    int64_t n = -1;
    ASSERT_TRUE(DbColumnInteger(u"N", m_columns, Row(0), n));
    EXPECT_EQ(n, 0);

    DbSetManualCommit(m_db, true);
    Execute(u"INSERT INTO T VALUES (2)");
    DbSetManualCommit(m_db, false);
    // The silent failure here does not roll back, so the uncommitted row 2 is still counted.
    EXPECT_FALSE(DbQuerySilent(&m_rows, m_db, u"SELECT NIE_MA FROM T", &m_columns));
    ASSERT_TRUE(DbQuerySilent(&m_rows, m_db, u"SELECT COUNT(*) AS N FROM T", &m_columns));
    ASSERT_TRUE(DbColumnInteger(u"N", m_columns, Row(0), n));
    EXPECT_EQ(n, 1);
    EXPECT_TRUE(ui.Messages().empty());
}

} // namespace
} // namespace kmjpk
