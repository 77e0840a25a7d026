// Times the import of KSeF numbers: N metadata records (one _metadata.json,
// one record per document) into a company database holding N documents of
// one month (half sales, half purchases, about three lines each), against a
// baseline: reading those documents (the month's invoices with their
// JPK_KSEF rows, as the dialog reads them) and reading the JSON, storing
// nothing. Prints the seconds of both, the records stored and the ratio.
// Target: ratio at most 1.5.
//
// Every import runs on a fresh copy of the database (JPK_KSEF empty).
//
//   bench_ksef [--repeat R] [N]    default: R = 3, N = 100000
//
// The database and the JSON are built once and kept in <build>/bench/ksef-data.

#include "base/UserInterface.h"
#include "db/ClientLibrary.h"
#include "db/ConnectionTable.h"
#include "db/DbStatement.h"
#include "ksef/KsefReaders.h"
#include "ksef/KsefStore.h"
#include "ksef/KsefTestDatabase.h"
#include "ksef/KsefTestFiles.h"
#include "platform/CodePage.h"
#include "warehouse/WarehouseBuilder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace kmjpk;
namespace fs = std::filesystem;
namespace wh = kmjpk::warehouse;

constexpr int kYear = 2026;
constexpr int kMonth = 3;

double Seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

bool Connect(const std::string& path, DbConnection& db)
{
    db = 0;
    return DbConnect(db, u"NL_NVVVQ", Utf8ToUtf16(path).c_str(), u"58LiraP24");
}

// One metadata record per document of the database: sales from the
// company's tax number with the type in the invoice number, purchases from
// the contractor's.
bool WriteJson(const std::string& dbPath, const std::string& jsonPath)
{
    DbConnection db = 0;
    if (!Connect(dbPath, db))
        return false;
    WideBuffer rows, columns;
    const bool ok = DbQuery(
        &rows, db,
        u"select d.DM_ID, d.DM_TYP, d.DM_NUMER_CALY, d.DM_DATA_WYSTAWIENIA, d.DM_BRUTTO_R, k.KI_NIP from "
        u"DOKUMENTY_MAGAZYNOWE d left join KLIENCI k on (k.KI_ID = d.DM_KLIENT) order by d.DM_ID",
        &columns, true);
    std::vector<test::TestInvoice> invoices;
    const std::string company = test::KsefCompanyNip();
    for (int32_t i = 0; ok && i < DbRowCount(rows, columns); ++i) {
        const DbRow* row = DbRowAt(rows, columns, i);
        int64_t id = 0, gross = 0;
        int scale = 0;
        std::u16string type, number, nip;
        DbDate issued{};
        DbColumnInteger(u"DM_ID", columns, row, id);
        DbColumnText(u"DM_TYP", columns, row, type);
        DbColumnText(u"DM_NUMER_CALY", columns, row, number);
        DbColumnText(u"KI_NIP", columns, row, nip);
        DbColumnDate(u"DM_DATA_WYSTAWIENIA", columns, row, issued);
        DbColumnAmount(u"DM_BRUTTO_R", columns, row, gross, scale);
        const bool sale = type[type.size() - 1] == u'S' || type == u"SD";
        char date[32], day[16], amount[32];
        std::snprintf(date, sizeof date, "%04u-%02u-%02u", issued.year, issued.month, issued.day);
        std::snprintf(day, sizeof day, "%04u%02u%02u", issued.year, issued.month, issued.day);
        std::snprintf(amount, sizeof amount, "%lld.%02lld", static_cast<long long>(gross / 100),
                      static_cast<long long>(std::llabs(gross % 100)));
        test::TestInvoice v;
        v.sellerNip = sale ? company : NipDigits(Utf16ToUtf8(nip));
        v.buyerNip = sale ? NipDigits(Utf16ToUtf8(nip)) : company;
        v.ksefNumber =
            test::MakeKsefNumber(v.sellerNip, day, 0x010000000000ull + static_cast<unsigned long long>(id));
        v.invoiceNumber = Utf16ToUtf8(sale ? type + u" " + number : number);
        v.issueDate = date;
        v.gross = amount;
        invoices.push_back(std::move(v));
    }
    DbDisconnect(db);
    std::ofstream(jsonPath, std::ios::binary) << test::MetadataJson(invoices);
    std::printf("  %zu records in %s (%.1f MB)\n", invoices.size(), jsonPath.c_str(),
                static_cast<double>(fs::file_size(jsonPath)) / (1 << 20));
    return ok && !invoices.empty();
}

} // namespace

int main(int argc, char** argv)
{
    int repeat = 3;
    int documents = 100000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc)
            repeat = std::max(1, std::atoi(argv[++i]));
        else
            documents = std::max(2, std::atoi(argv[i]));
    }
    StderrInterface ui;
    SetUserInterface(&ui);
    if (!LoadClientLibrary(u"")) {
        std::fprintf(stderr, "no Firebird client library\n");
        return 1;
    }
    const std::string folder = std::string(KMJPK_BENCH_DIR) + "/ksef-data";
    fs::create_directories(folder);
    const std::string base = folder + "/bench_" + std::to_string(documents) + ".fdb";
    const std::string json = folder + "/bench_" + std::to_string(documents) + "_metadata.json";
    std::printf("bench_ksef: %d documents of %02d/%d, %d repetitions\n", documents, kMonth, kYear, repeat);
    auto start = std::chrono::steady_clock::now();
    std::string error = wh::CreateBenchCompanyDb(base, documents / 2, kYear, kMonth);
    if (error.empty())
        error = test::AddKsefTable(base);
    if (!error.empty()) {
        std::fprintf(stderr, "database: %s\n", error.c_str());
        return 1;
    }
    if (!fs::exists(json) && !WriteJson(base, json))
        return 1;
    std::printf("  set-up %.1f s\n", Seconds(start));

    double bestBaseline = 1e9, bestImport = 1e9;
    int stored = 0;
    for (int r = 0; r < repeat; ++r) {
        const std::string copy = folder + "/run.fdb";
        fs::remove(copy);
        fs::copy_file(base, copy);
        DbConnection db = 0;
        if (!Connect(copy, db))
            return 1;

        start = std::chrono::steady_clock::now();
        std::vector<KsefDocument> month;
        KsefReadResult read;
        if (!ReadKsefMonth(db, kYear, kMonth, month) || !ReadKsefFiles({json}, read))
            return 1;
        const double baseline = Seconds(start);

        KsefImportResult result;
        start = std::chrono::steady_clock::now();
        if (!ImportKsefFiles(db, {json}, read, result))
            return 1;
        const double import = Seconds(start);
        DbDisconnect(db);
        fs::remove(copy);

        stored = result.counts.stored;
        std::printf(
            "  run %d: baseline %.3f s (%zu documents, %zu records), import %.3f s (stored %d, not found %d, "
            "ambiguous %d)\n",
            r + 1, baseline, month.size(), read.records.size(), import, result.counts.stored,
            result.counts.notFound, result.counts.ambiguous);
        bestBaseline = std::min(bestBaseline, baseline);
        bestImport = std::min(bestImport, import);
    }
    std::printf("baseline %.3f s, import %.3f s, stored %d, ratio %.2f (target <= 1.5)\n", bestBaseline,
                bestImport, stored, bestImport / bestBaseline);
    UnloadClientLibrary();
    SetUserInterface(nullptr);
    return 0;
}
