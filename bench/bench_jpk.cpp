// Times the four JPK commands on a company database with N sales and N
// purchase documents in one month (about three lines each, GTU markers on
// some), for N = 10 000 and 100 000, against a baseline: the register
// statements alone, run once through DbQuery, building nothing. Prints the
// seconds, the ratio to the baseline, the file size and the peak memory of
// each command. Targets: ratio at most 1.5, peak memory at most four times
// the file size. JPK_FA is timed again on a second database of the same
// month whose document ids run in no order against the invoice numbers.
//
// Every measurement runs in a child process of its own (this program started
// again with "one ..."), so the peak memory of one command is not hidden by
// an earlier one and the engine starts with the same cache each time.
//
//   bench_jpk [--repeat R] [N ...]    default: R = 3, N = 10000 100000
//
// The databases are built once and kept in <build>/bench/jpk-data.

#include "base/UserInterface.h"
#include "db/ClientLibrary.h"
#include "db/ConnectionTable.h"
#include "db/DbStatement.h"
#include "jpk/JpkCommands.h"
#include "jpk/JpkReads.h"
#include "platform/CodePage.h"
#include "session/AppGlobals.h"
#include "warehouse/WarehouseBuilder.h"
#include "xsdcheck/JpkSaveCheck.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace kmjpk;
namespace fs = std::filesystem;

constexpr int kYear = 2021;
constexpr int kMonth = 3;

// Answers every question with Yes, chooses the output folder, counts the
// messages and shows nothing.
class BenchInterface : public UserInterface
{
  public:
    explicit BenchInterface(std::u16string folder) : m_folder(std::move(folder)) {}
    void ShowMessage(WindowHandle, const std::u16string&, const std::u16string& text,
                     MessageIcon icon) override
    {
        if (icon != MessageIcon::Information)
            std::fprintf(stderr, "  message: %s\n", Utf16ToUtf8(text).c_str());
    }
    bool AskYesNo(WindowHandle, const std::u16string&, const std::u16string&, MessageIcon) override
    {
        return true;
    }
    bool ChooseFolder(WindowHandle, const std::u16string&, std::u16string& result) override
    {
        result = m_folder;
        return true;
    }
    WindowHandle OpenProgress(WindowHandle, const std::u16string&) override { return &m_folder; }
    void SetProgressLine(WindowHandle, int, const std::u16string&) override {}
    void CloseProgress(WindowHandle) override {}

  private:
    std::u16string m_folder;
};

long StatusKb(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0)
            return std::strtol(line.c_str() + n + 1, nullptr, 10);
    return -1;
}

// Resets the peak resident size to the current one (Linux 4.0 and later).
void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// One measurement: prints "seconds rss_before_kb peak_kb file_bytes".
int RunOne(const std::string& what, const std::string& database, const std::string& out)
{
    if (!LoadClientLibrary(u""))
        return 2;
    DbConnection db = 0;
    if (!DbConnect(db, u"NL_NVVVQ", Utf8ToUtf16(database).c_str(), u"58LiraP24"))
        return 2;
    Globals().companyDb = static_cast<int>(db);
    Globals().selectedCompanyName = u"Bench";
    BenchInterface ui(Utf8ToUtf16(out));
    SetUserInterface(&ui);

    // Warm the engine's cache the same way for every measurement.
    {
        WideBuffer rows, columns;
        DbQuery(&rows, db, u"select count(*) from POZYCJE_DOKUMENTOW_MAGAZYNOWYCH", &columns, true);
        DbQuery(&rows, db, u"select count(*) from PODSUMOWANIE_VAT", &columns, true);
    }
    const long before = StatusKb("VmRSS:");
    ResetPeak();
    const ReportPeriod period{kYear, kMonth, false, u"100"};
    std::u16string path;
    const auto start = std::chrono::steady_clock::now();
    bool ok = true;
    if (what.rfind("base-", 0) == 0) {
        std::vector<std::u16string> statements;
        if (what == "base-registers")
            statements = {SalesRowsStatement(kYear, kMonth), PurchaseRowsStatement(kYear, kMonth)};
        else if (what == "base-invoices")
            statements = {SalesInvoicesStatement(kYear, kMonth)};
        else if (what == "base-v7m-all")
            statements = MonthStatements(JpkMonthKind::V7m, kYear, kMonth);
        else if (what == "base-fa-all")
            statements = MonthStatements(JpkMonthKind::Fa, kYear, kMonth);
        for (const auto& sql : statements) {
            WideBuffer rows, columns;
            ok = ok && DbQuery(&rows, db, sql.c_str(), &columns, true);
        }
    } else if (what == "read-declaration") {
        DeclarationSums sums;
        ReadDeclarationSums(kYear, kMonth, sums);
    } else if (what == "read-gtu") {
        MonthGtuCodes codes;
        ReadMonthGtuCodes(kYear, kMonth, codes);
    } else if (what == "read-invoices") {
        std::vector<SalesInvoice> invoices;
        QuerySalesInvoices(kYear, kMonth, nullptr, invoices, true);
    } else if (what == "read-sales") {
        std::vector<SalesRow> rows;
        ReadSalesRows(kYear, kMonth, nullptr, rows);
    } else {
        // "-checked": the same command with the schema check before saving,
        // validating alongside the writing as the window and the batch tool
        // do.
        std::string command = what;
        const std::string suffix = "-checked";
        if (command.size() > suffix.size() &&
            command.compare(command.size() - suffix.size(), suffix.size(), suffix) == 0) {
            command.resize(command.size() - suffix.size());
            InstallJpkSchemaCheck();
        }
        const std::string& what = command;
        JpkCommandResult r;
        if (what == "v7m")
            r = CreateJpkV7m(nullptr, period, JpkReadStrategy::WholeMonth);
        else if (what == "v7m-per-document")
            r = CreateJpkV7m(nullptr, period, JpkReadStrategy::PerDocument);
        else if (what == "vat2")
            r = CreateJpkVat(nullptr, period, 2);
        else if (what == "vat3")
            r = CreateJpkVat(nullptr, period, 3);
        else if (what == "fa")
            r = CreateJpkFa(nullptr, period, JpkReadStrategy::WholeMonth);
        else if (what == "fa-per-document")
            r = CreateJpkFa(nullptr, period, JpkReadStrategy::PerDocument);
        ok = r.written;
        path = r.path;
        UninstallJpkSchemaCheck();
    }
    const double s = Seconds(start);
    const long peak = StatusKb("VmHWM:");
    std::error_code ec;
    const long long bytes = path.empty() ? 0 : static_cast<long long>(fs::file_size(Utf16ToUtf8(path), ec));
    std::printf("%.3f %ld %ld %lld\n", s, before, peak, bytes);
    SetUserInterface(nullptr);
    DbDisconnect(db);
    return ok ? 0 : 1;
}

struct Figures
{
    double seconds = 0;
    long before = 0, peak = 0;
    long long bytes = 0;
    bool ok = false;
};

Figures Measure(const char* self, const std::string& what, const std::string& database,
                const std::string& out)
{
    Figures f;
    const std::string command =
        std::string("'") + self + "' one " + what + " '" + database + "' '" + out + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return f;
    f.ok = std::fscanf(pipe, "%lf %ld %ld %lld", &f.seconds, &f.before, &f.peak, &f.bytes) == 4;
    f.ok = pclose(pipe) == 0 && f.ok;
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::string(argv[1]) == "one")
        return RunOne(argv[2], argv[3], argv[4]);

    std::vector<int> sizes;
    int repeat = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--repeat" && i + 1 < argc)
            repeat = std::max(1, std::atoi(argv[++i]));
        else
            sizes.push_back(std::atoi(argv[i]));
    }
    if (sizes.empty())
        sizes = {10000, 100000};

    const fs::path data = fs::path(KMJPK_BENCH_DIR) / "jpk-data";
    fs::create_directories(data);
    std::printf("%8s %-20s %9s %7s %7s %10s %10s %10s %7s\n", "N", "command", "seconds", "ratio", "ratio*",
                "file MB", "peak MB", "growth MB", "x file");
    for (int n : sizes) {
        const std::string database = (data / ("bench_" + std::to_string(n) + ".fdb")).string();
        const auto buildStart = std::chrono::steady_clock::now();
        const std::string error = warehouse::CreateBenchCompanyDb(database, n, kYear, kMonth);
        if (!error.empty()) {
            std::fprintf(stderr, "cannot build %s: %s\n", database.c_str(), error.c_str());
            return 1;
        }
        std::fprintf(stderr, "database for N = %d ready (%.1f s)\n", n, Seconds(buildStart));
        const std::string out = (data / ("out_" + std::to_string(n))).string();
        fs::create_directories(out);

        auto row = [&](const char* name, const Figures& f, const Figures* base, const Figures* all) {
            const double mb = 1024.0;
            if (!f.ok) {
                std::printf("%8d %-20s failed\n", n, name);
                return;
            }
            const double ratio = base ? f.seconds / base->seconds : 1.0;
            const double ratioAll = all ? f.seconds / all->seconds : ratio;
            const double growth = static_cast<double>(f.peak - f.before) / mb;
            const double fileMb = static_cast<double>(f.bytes) / (1024.0 * 1024.0);
            std::printf("%8d %-20s %9.3f %7.2f %7.2f %10.2f %10.1f %10.1f %7.2f\n", n, name, f.seconds, ratio,
                        ratioAll, fileMb, static_cast<double>(f.peak) / mb, growth,
                        fileMb > 0 ? growth / fileMb : 0.0);
            std::fflush(stdout);
        };

        // Every item is measured `repeat` times, the items taking turns, so a
        // burst of load on the machine does not fall on one item only; the
        // fastest run counts, and the largest memory growth.
        struct Item
        {
            const char* name;
            const char* mode;
            int base; // index of the register baseline, -1 for none
            int all;  // index of the all-statements baseline, -1 for none
            Figures best;
        };
        std::vector<Item> items = {
            {"baseline registers", "base-registers", -1, -1, {}},
            {"baseline invoices", "base-invoices", -1, -1, {}},
            {"baseline V7M all", "base-v7m-all", -1, -1, {}},
            {"baseline FA all", "base-fa-all", -1, -1, {}},
            {"JPK_V7M", "v7m", 0, 2, {}},
            {"JPK_V7M per doc", "v7m-per-document", 0, 2, {}},
            {"JPK_VAT (2)", "vat2", 0, -1, {}},
            {"JPK_VAT (3)", "vat3", 0, -1, {}},
            {"JPK_FA", "fa", 1, 3, {}},
            // ratio: against the same command without the check (target 1.3)
            {"JPK_V7M checked", "v7m-checked", 4, -1, {}},
            {"JPK_VAT (2) checked", "vat2-checked", 6, -1, {}},
            {"JPK_FA checked", "fa-checked", 8, -1, {}},
        };
        if (n <= 20000) // one statement per invoice: minutes for larger months
            items.push_back({"JPK_FA per doc", "fa-per-document", 1, 3, {}});
        // The same month with document ids in no order against the numbers:
        // JPK_FA must cost the same there.
        const size_t firstShuffled = items.size();
        items.push_back({"shuffled invoices", "base-invoices", -1, -1, {}});
        items.push_back({"shuffled FA all", "base-fa-all", -1, -1, {}});
        items.push_back({"shuffled JPK_FA",
                         "fa",
                         static_cast<int>(firstShuffled),
                         static_cast<int>(firstShuffled) + 1,
                         {}});
        const std::string shuffled = (data / ("bench_" + std::to_string(n) + "_shuffled.fdb")).string();
        if (const std::string error = warehouse::CreateBenchCompanyDb(shuffled, n, kYear, kMonth, true);
            !error.empty()) {
            std::fprintf(stderr, "cannot build %s: %s\n", shuffled.c_str(), error.c_str());
            return 1;
        }
        for (int r = 0; r < repeat; ++r) {
            for (size_t i = 0; i < items.size(); ++i) {
                Item& item = items[i];
                const Figures f = Measure(argv[0], item.mode, i >= firstShuffled ? shuffled : database, out);
                if (!f.ok) {
                    item.best.ok = false;
                    continue;
                }
                if (r == 0 || f.seconds < item.best.seconds) {
                    const long growth = std::max(item.best.peak - item.best.before, f.peak - f.before);
                    item.best = f;
                    item.best.peak = f.before + growth;
                } else if (f.peak - f.before > item.best.peak - item.best.before) {
                    item.best.peak = item.best.before + (f.peak - f.before);
                }
            }
        }
        for (const Item& item : items)
            row(item.name, item.best, item.base >= 0 ? &items[static_cast<size_t>(item.base)].best : nullptr,
                item.all >= 0 ? &items[static_cast<size_t>(item.all)].best : nullptr);
    }
    std::printf(
        "ratio: seconds / the register statements alone (sales and purchase rows; for JPK_FA the invoice\n"
        "statement); ratio*: seconds / every month statement the command runs, once each (declaration\n"
        "sums and GTU codes too; exemption bases and all invoice lines for JPK_FA). Target 1.5.\n"
        "\"shuffled\" rows: the same month with the document ids in no order against the numbers.\n"
        "growth: peak minus the resident size before the command; x file: growth / file size (target 4).\n"
        "\"checked\" rows: the command with the schema check before saving; their ratio is against the\n"
        "same command without it (target 1.3), and their growth minus the command's is what the check\n"
        "adds to the peak memory (target 100 MB).\n");
    return 0;
}
