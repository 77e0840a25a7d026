// Fetches 200 000 rows of a 12-column query (texts, dates, amounts) from an
// embedded database twice: with DbQuery, which converts every value into the
// program's row layout, and with a bare isc_dsql_fetch loop on the same
// statement that converts nothing. Prints both times and their ratio (target:
// at most 1.5).
//
// The database is built once and kept: bench_dbquery [folder], default the
// folder this program was built in.

#include "base/UserInterface.h"
#include "db/ClientLibrary.h"
#include "db/ConnectionTable.h"
#include "db/DbStatement.h"
#include "platform/CodePage.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace kmjpk;

namespace {

// kRows must match the WHILE bound in the EXECUTE BLOCK, since main's exit code compares both
// fetched counts against it.
constexpr int kRows = 200000;
// Both timed paths run this same text, so the gap between them is what DbQuery does with each
// fetched row.
constexpr char16_t kQuery[] =
    u"SELECT ID, SYMBOL, NAZWA, KONTRAHENT, NIP, DATA_WYST, DATA_SPRZED, NETTO, VAT, BRUTTO, ILOSC, UWAGI "
    u"FROM POZYCJE ORDER BY ID";

// Element 0 equal to 1 opens an error cluster, and a positive code in element 1 marks a failure; a
// zeroed array reads as success.
bool Failed(const ISC_STATUS* status)
{
    return status[0] == 1 && status[1] > 0;
}

bool BuildDatabase(const std::string& file)
{
    const std::string create =
        "CREATE DATABASE '" + file +
        "' USER 'NL_NVVVQ' PASSWORD '58LiraP24' PAGE_SIZE 8192 DEFAULT CHARACTER SET WIN1250";
    ISC_STATUS_ARRAY status{};
    isc_db_handle database = 0;
    isc_tr_handle transaction = 0;
    // Executing CREATE DATABASE with zero handles in dialect 3 attaches the new database to
    // `database`; it is detached at once so the program's own connection can open it for the table
    // and rows.
    Client().isc_dsql_execute_immediate(status, &database, &transaction, 0, create.c_str(), 3, nullptr);
    if (Failed(status))
        return false;
    Client().isc_detach_database(status, &database);
    DbConnection db = 0;
    const std::u16string path = Utf8ToUtf16(file);
    if (!DbConnect(db, u"NL_NVVVQ", path.c_str(), u"58LiraP24"))
        return false;
    // The && skips the insert block if the table was not created. MOD(:I, 3) = 0 leaves UWAGI null
    // for I = 0, 3, …, 199998, which is 66 667 rows, so both paths also meet null values.
    const bool built =
        DbExecute(
            db,
            u"CREATE TABLE POZYCJE (ID INTEGER NOT NULL PRIMARY KEY, SYMBOL CHAR(12), NAZWA VARCHAR(60), "
            u"KONTRAHENT VARCHAR(80), NIP VARCHAR(13), DATA_WYST DATE, DATA_SPRZED DATE, "
            u"NETTO NUMERIC(18,2), VAT NUMERIC(18,2), BRUTTO NUMERIC(18,2), ILOSC NUMERIC(18,4), "
            u"UWAGI VARCHAR(40))",
            true) &&
        DbExecute(db,
                  u"EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 200000) DO BEGIN "
                  u"INSERT INTO POZYCJE VALUES (:I, 'FV/' || MOD(:I, 9999), "
                  u"'Towar żółty nr ' || :I, 'Przedsiębiorstwo Handlowe Łódź ' || MOD(:I, 977), "
                  u"'52' || LPAD(MOD(:I * 7919, 100000000), 8, '0'), DATEADD(MOD(:I, 365) DAY TO DATE "
                  u"'2021-01-01'), "
                  u"DATEADD(MOD(:I, 360) DAY TO DATE '2021-01-01'), :I * 1.25, :I * 0.28, :I * 1.53, "
                  u":I * 0.0125, IIF(MOD(:I, 3) = 0, NULL, 'uwagi ' || :I)); I = I + 1; END END",
                  true);
    // The connection is closed on success and failure alike; on failure, main deletes the partly
    // built file.
    DbDisconnect(db);
    return built;
}

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// DbQuery: prepare, execute, fetch and convert every row.
double TimeDbQuery(DbConnection& db, int& rows)
{
    const auto start = std::chrono::steady_clock::now();
    WideBuffer result, columns;
    if (!DbQuery(&result, db, kQuery, &columns, true))
        return -1;
    // The clock stops before DbRowCount, so the timed span covers prepare, execute, fetch and
    // conversion, but not counting.
    const double seconds = Seconds(start);
    rows = DbRowCount(result, columns);
    return seconds;
}

// The same statement with the client's calls only: native buffers, no
// conversion, nothing kept.
double TimeBareFetch(DbConnection& db, int& rows)
{
    const ClientEntryPoints& client = Client();
    const auto start = std::chrono::steady_clock::now();
    ISC_STATUS_ARRAY status{};
    isc_stmt_handle statement = 0;
    client.isc_dsql_allocate_statement(status, DbDatabaseHandle(db), &statement);
    // XSQLDA_LENGTH(12) sizes the descriptor for 12 variables. sqln tells prepare how many it may
    // fill, and sqld reports how many the statement has, which must be exactly 12.
    std::vector<char> areaBytes(XSQLDA_LENGTH(12), 0);
    auto* area = reinterpret_cast<XSQLDA*>(areaBytes.data());
    area->version = SQLDA_VERSION1;
    area->sqln = 12;
    WideBuffer narrow;
    client.isc_dsql_prepare(status, DbTransactionHandle(db), &statement, 0, ToClientText(kQuery, narrow, 0),
                            3, area);
    if (Failed(status) || area->sqld != 12)
        return -1;
    std::vector<std::vector<char>> data(12);
    std::vector<ISC_SHORT> indicators(12);
    for (int i = 0; i < 12; ++i) {
        // The extra 2 bytes hold the length prefix that a VARCHAR value carries at the start of
        // its buffer.
        data[i].resize(static_cast<size_t>(area->sqlvar[i].sqllen) + 2);
        area->sqlvar[i].sqldata = data[i].data();
        // Each column gets its own indicator, because a null column is reported there rather than
        // in the data buffer.
        area->sqlvar[i].sqlind = &indicators[i];
    }
    client.isc_dsql_execute(status, DbTransactionHandle(db), &statement, 3, nullptr);
    if (Failed(status))
        return -1;
    rows = 0;
    // Fetch returns 0 for each row and a nonzero value at the end of data or on an error. A failed
    // fetch therefore only shortens the count, which main's exit code then catches.
    while (client.isc_dsql_fetch(status, &statement, 3, area) == 0)
        ++rows;
    // Dropping the statement inside the timed span keeps the four rounds from piling up open
    // statements.
    client.isc_dsql_free_statement(status, &statement, DSQL_drop);
    return Seconds(start);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string folder = argc > 1 ? argv[1] : KMJPK_BENCH_DIR;
    const std::string file = folder + "/bench_dbquery.fdb";
    if (!LoadClientLibrary(u""))
        return 1;
    struct stat info
    {
    };
    // The database is built only when the file is missing, so later runs reuse the same data.
    if (stat(file.c_str(), &info) != 0) {
        std::printf("building %s (%d rows) ...\n", file.c_str(), kRows);
        if (!BuildDatabase(file)) {
            std::fprintf(stderr, "cannot build %s\n", file.c_str());
            std::remove(file.c_str());
            return 1;
        }
    }
    DbConnection db = 0;
    const std::u16string path = Utf8ToUtf16(file);
    if (!DbConnect(db, u"NL_NVVVQ", path.c_str(), u"58LiraP24"))
        return 1;

    // Warm the page cache once with each, then take the best of three.
    int queryRows = 0, bareRows = 0;
    double query = 1e9, bare = 1e9;
    // Round 0 only warms the cache and is discarded; the best of rounds 1 to 3 is kept, starting
    // from 1e9.
    for (int round = 0; round < 4; ++round) {
        const double q = TimeDbQuery(db, queryRows);
        const double b = TimeBareFetch(db, bareRows);
        if (q < 0 || b < 0) {
            std::fprintf(stderr, "query failed\n");
            return 1;
        }
        if (round > 0) {
            query = std::min(query, q);
            bare = std::min(bare, b);
        }
    }
    DbDisconnect(db);
    std::printf("%-28s %10s %10s\n", "", "rows", "seconds");
    std::printf("%-28s %10d %10.3f\n", "DbQuery (converted rows)", queryRows, query);
    std::printf("%-28s %10d %10.3f\n", "bare isc_dsql_fetch loop", bareRows, bare);
    std::printf("ratio DbQuery / bare: %.2f (target <= 1.5)\n", query / bare);
    // The run fails unless both paths saw all 200 000 rows, so a broken fetch cannot pass with a
    // fast time.
    return queryRows == kRows && bareRows == kRows ? 0 : 1;
}
