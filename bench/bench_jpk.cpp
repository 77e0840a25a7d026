// Times the four JPK commands on a company database with N sales and N
// purchase documents in one month (about three lines each, GTU markers on
// some), for N = 10 000 and 100 000, against a baseline: the register
// statements alone, run once through DbQuery, building nothing. Prints the
// seconds, the ratio to the baseline, the file size and the peak memory of
// each command. Targets: ratio at most 1.5, peak memory at most four times
// the file size.
//
// Every measurement runs in a child process of its own (this program started
// again with "one ..."), so the peak memory of one command is not hidden by
// an earlier one and the engine starts with the same cache each time.
//
//   bench_jpk [N ...]        default 10000 100000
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
    void ShowMessage(WindowHandle, const std::u16string&, const std::u16string& text, MessageIcon icon) override
    {
        if (icon != MessageIcon::Information)
            std::fprintf(stderr, "  message: %s\n", Utf16ToUtf8(text).c_str());
    }
    bool AskYesNo(WindowHandle, const std::u16string&, const std::u16string&, MessageIcon) override { return true; }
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

// Stand-in for the shared bench-database generator while it cannot build
// its database: the same shape (N sales and N purchase documents in the
// month, 2..4 lines each, a GTU code on every sixth line, some FP and RO),
// made inside the engine with EXECUTE BLOCK.
std::string BuildStandIn(const std::string& path, int count)
{
    namespace wh = kmjpk::warehouse;
    std::error_code ec;
    fs::remove(path, ec);
    wh::CompanyDbOptions options;
    options.ownTablesVersion = wh::kOwnTablesCurrent;
    wh::JpkDane dane;
    dane.taxOfficeCode = "1471";
    dane.email = "biuro@bench.pl";
    dane.province = "mazowieckie";
    dane.street = "Poznańska";
    dane.houseNumber = "1";
    dane.rs = 1;
    dane.sd = 1;
    dane.rz = 1;
    options.jpkDane = dane;
    if (std::string error = wh::CreateCompanyDb(path, options); !error.empty())
        return error;
    wh::WarehouseScript rows;
    for (int id = 1; id <= 500; ++id)
        rows.Add(wh::Customer{.id = id, .nip = wh::MakeNip(static_cast<unsigned>(1000 + id)),
                              .name1 = "Przedsiębiorstwo Handlowe nr " + std::to_string(id),
                              .address = "ul. Źródlana " + std::to_string(id) + ", 00-950 Warszawa"});
    for (int id = 1; id <= 60; ++id) {
        const int rate = id % 10 == 6 ? wh::kRate8 : id % 10 == 8 ? wh::kRate5 : id % 10 == 9 ? wh::kRateExempt
                                                                                            : wh::kRate23;
        rows.Add(wh::Goods{.id = id, .name1 = "Towar " + std::to_string(id),
                           .description = rate == wh::kRateExempt ? std::optional<std::string>("art. 43 ust. 1")
                                                                  : std::nullopt,
                           .rate = rate});
    }
    rows.Raw("COMMIT;");
    const int chunk = 5000;
    for (int side = 0; side < 2; ++side) {
        for (int first = 1; first <= count; first += chunk) {
            const int last = std::min(count, first + chunk - 1);
            const int offset = side == 0 ? 0 : count;
            const std::string type = side == 0 ? "'FS'" : "'FZ'";
            std::string b = "SET TERM ^ ;\nEXECUTE BLOCK AS\n"
                            "DECLARE i INTEGER; DECLARE k INTEGER; DECLARE doc INTEGER; DECLARE t INTEGER;\n"
                            "DECLARE r INTEGER; DECLARE p NUMERIC(5,2); DECLARE net NUMERIC(18,2);\n"
                            "DECLARE vat NUMERIC(18,2); DECLARE d DATE;\nBEGIN\n";
            b += "  i = " + std::to_string(first) + ";\n  WHILE (i <= " + std::to_string(last) + ") DO BEGIN\n";
            b += "    doc = i + " + std::to_string(offset) + "; d = DATEADD(MOD(i, 28) DAY TO DATE '2021-03-01');\n";
            b += "    INSERT INTO DOKUMENTY_MAGAZYNOWE (DM_ID, DM_TYP, DM_NUMER, DM_NUMER_CALY, DM_KLIENT, "
                 "DM_DATA_WYSTAWIENIA, DM_DATA_ZAKUPU_SPRZEDAZY, DM_DATA_WPLYWU) VALUES (:doc, " + type +
                 ", :i, :i || '/03/2021', 1 + MOD(:i * 17, 500), :d, :d, :d);\n";
            b += "    k = 1;\n    WHILE (k <= 2 + MOD(i, 3)) DO BEGIN\n"
                 "      t = 1 + MOD(i * 7 + k * 13, 60);\n"
                 "      SELECT TW_STAWKA_VAT FROM TOWARY WHERE TW_ID = :t INTO :r;\n"
                 "      SELECT SV_STAWKA FROM STAWKI_VAT WHERE SV_ID = :r INTO :p;\n"
                 "      net = (1 + MOD(i + k, 10)) * (10 + MOD(i * 31 + k * 17, 5000) / 100.00);\n"
                 "      vat = ROUND(net * p / 100, 2);\n"
                 "      INSERT INTO POZYCJE_DOKUMENTOW_MAGAZYNOWYCH (PM_DOKUMENT_MAGAZYNOWY, PM_TOWAR, PM_STAWKA_VAT, "
                 "PM_JEDNOSTKA, PM_ILOSC, PM_NETTO_R, PM_W_NETTO_R, PM_W_VAT_R, PM_W_BRUTTO_R, PM_INNE) VALUES "
                 "(:doc, :t, :r, 1, 1 + MOD(:i + :k, 10), 10, :net, :vat, :net + :vat, CASE WHEN MOD(:i + :k, 6) = 0 "
                 "THEN 'GTU_' || LPAD(1 + MOD(:i, 13), 2, '0') WHEN MOD(:i, 97) = 0 AND :k = 1 THEN 'FP' "
                 "WHEN MOD(:i, 89) = 0 AND :k = 1 THEN 'RO' ELSE NULL END);\n"
                 "      k = k + 1;\n    END\n    i = i + 1;\n  END\nEND^\nSET TERM ; ^\n";
            b += "INSERT INTO PODSUMOWANIE_VAT (PV_DOKUMENT_MAGAZYNOWY, PV_STAWKA_VAT, PV_NETTO_R, PV_VAT_R) "
                 "SELECT PM_DOKUMENT_MAGAZYNOWY, PM_STAWKA_VAT, SUM(PM_W_NETTO_R), SUM(PM_W_VAT_R) FROM "
                 "POZYCJE_DOKUMENTOW_MAGAZYNOWYCH WHERE PM_DOKUMENT_MAGAZYNOWY BETWEEN " +
                 std::to_string(first + offset) + " AND " + std::to_string(last + offset) +
                 " GROUP BY PM_DOKUMENT_MAGAZYNOWY, PM_STAWKA_VAT;\n"
                 "UPDATE DOKUMENTY_MAGAZYNOWE d SET DM_BRUTTO_R = (SELECT SUM(PM_W_BRUTTO_R) FROM "
                 "POZYCJE_DOKUMENTOW_MAGAZYNOWYCH WHERE PM_DOKUMENT_MAGAZYNOWY = d.DM_ID) WHERE DM_ID BETWEEN " +
                 std::to_string(first + offset) + " AND " + std::to_string(last + offset) + ";\nCOMMIT;\n";
            rows.Raw(b);
        }
    }
    return rows.Run(path);
}

struct Figures {
    double seconds = 0;
    long before = 0, peak = 0;
    long long bytes = 0;
    bool ok = false;
};

Figures Measure(const char* self, const std::string& what, const std::string& database, const std::string& out)
{
    Figures f;
    const std::string command = std::string("'") + self + "' one " + what + " '" + database + "' '" + out + "'";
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
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {10000, 100000};

    const fs::path data = fs::path(KMJPK_BENCH_DIR) / "jpk-data";
    fs::create_directories(data);
    std::printf("%8s %-20s %9s %7s %7s %10s %10s %10s %7s\n", "N", "command", "seconds", "ratio", "ratio*",
                "file MB", "peak MB", "growth MB", "x file");
    for (int n : sizes) {
        std::string database = (data / ("bench_" + std::to_string(n) + ".fdb")).string();
        const auto buildStart = std::chrono::steady_clock::now();
        std::string error = warehouse::CreateBenchCompanyDb(database, n, kYear, kMonth);
        if (!error.empty()) {
            std::fprintf(stderr, "shared generator failed (%s); using the stand-in\n", error.c_str());
            database = (data / ("standin_" + std::to_string(n) + ".fdb")).string();
            const std::string marker = database + ".done";
            if (!fs::exists(marker)) {
                error = BuildStandIn(database, n);
                if (!error.empty()) {
                    std::fprintf(stderr, "cannot build %s: %s\n", database.c_str(), error.c_str());
                    return 1;
                }
                std::ofstream(marker) << n << "\n";
            }
        }
        std::fprintf(stderr, "database for N = %d ready (%.1f s)\n", n, Seconds(buildStart));
        const std::string out = (data / ("out_" + std::to_string(n))).string();
        fs::create_directories(out);

        const Figures registers = Measure(argv[0], "base-registers", database, out);
        const Figures invoices = Measure(argv[0], "base-invoices", database, out);
        const Figures v7mAll = Measure(argv[0], "base-v7m-all", database, out);
        const Figures faAll = Measure(argv[0], "base-fa-all", database, out);
        auto row = [&](const char* name, const Figures& f, const Figures* base, const Figures* all = nullptr) {
            const double mb = 1024.0;
            if (!f.ok) {
                std::printf("%8d %-18s failed\n", n, name);
                return;
            }
            const double ratio = base ? f.seconds / base->seconds : 1.0;
            const double growth = static_cast<double>(f.peak - f.before) / mb;
            const double fileMb = static_cast<double>(f.bytes) / (1024.0 * 1024.0);
            const double ratioAll = all ? f.seconds / all->seconds : ratio;
            std::printf("%8d %-20s %9.3f %7.2f %7.2f %10.2f %10.1f %10.1f %7.2f\n", n, name, f.seconds, ratio,
                        ratioAll, fileMb, static_cast<double>(f.peak) / mb, growth, fileMb > 0 ? growth / fileMb : 0.0);
            std::fflush(stdout);
        };
        row("baseline registers", registers, nullptr);
        row("baseline invoices", invoices, nullptr);
        row("baseline V7M all", v7mAll, nullptr);
        row("baseline FA all", faAll, nullptr);
        row("JPK_V7M", Measure(argv[0], "v7m", database, out), &registers, &v7mAll);
        row("JPK_V7M per doc", Measure(argv[0], "v7m-per-document", database, out), &registers, &v7mAll);
        row("JPK_VAT (2)", Measure(argv[0], "vat2", database, out), &registers);
        row("JPK_VAT (3)", Measure(argv[0], "vat3", database, out), &registers);
        row("JPK_FA", Measure(argv[0], "fa", database, out), &invoices, &faAll);
        row("JPK_FA per doc", Measure(argv[0], "fa-per-document", database, out), &invoices, &faAll);
    }
    std::printf("ratio: seconds / the register statements alone (sales and purchase rows; for JPK_FA the invoice\n"
                "statement); ratio*: seconds / every month statement the command runs, once each (declaration\n"
                "sums and GTU codes too; exemption bases and all invoice lines for JPK_FA). Target 1.5.\n"
                "growth: peak minus the resident size before the command; x file: growth / file size (target 4).\n");
    return 0;
}
