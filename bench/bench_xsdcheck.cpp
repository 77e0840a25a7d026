// The cost of the schema check on a large month: a JPK_V7M (1) file with
// 100 000 sales and 100 000 purchase rows, laid out by the program's own
// document functions and written by its streaming writer, then checked
// against the official schema the way the pre-save check does it.
//
// Prints the seconds of writing, of the check alone, of a write followed by
// the check of the finished file, and of a write with the check running
// alongside (as InstallJpkSchemaCheck wires it), their ratios, and the peak
// memory the check adds (VmHWM of the process, reset before the measurement
// through /proc/self/clear_refs).
// The data are made up here, deterministically; the database reads of the
// real command are not part of the figures, so the ratio printed is an upper
// bound for the share of the whole command.
//
// Usage: bench_xsdcheck [rows] [folder] [keep]   (defaults: 100000, /tmp;
//        "keep" leaves the written file in the folder for other tools)
//        bench_xsdcheck check <file>   checks an existing JPK_V7M (1) file only

#include "base/UserInterface.h"
#include "jpk/JpkDocumentWriter.h"
#include "jpk/JpkV7mDocument.h"
#include "platform/CodePage.h"
#include "xsdcheck/JpkSaveCheck.h"
#include "xsdcheck/JpkSchemaCheck.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kmjpk;

namespace {

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// CPU seconds of the process so far (user + system): on a shared machine a
// steadier figure than the wall clock.
double CpuSeconds()
{
    struct rusage u
    {
    };
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A field of /proc/self/status in kB.
long StatusKb(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.compare(0, key.size(), key) == 0)
            return std::atol(line.c_str() + key.size());
    return -1;
}

// Starts a new peak: VmHWM falls back to the current resident size.
bool ResetPeak()
{
    std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f)
        return false;
    bool ok = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && ok;
}

// Deterministic pseudo-random numbers (a fixed linear congruential sequence).
struct Sequence
{
    uint64_t state = 20210331;
    uint32_t Next()
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<uint32_t>(state >> 33);
    }
};

std::u16string U(const std::string& s)
{
    return Utf8ToUtf16(s);
}

std::u16string Date(int day)
{
    char text[16];
    std::snprintf(text, sizeof text, "2021-03-%02d", day);
    return U(text);
}

// The whole month through the document functions; the pre-save check is
// whatever is installed.
JpkWriteStatus WriteMonth(const std::string& path, int rows)
{
    Sequence seq;
    JpkDocumentWriter w(JpkDocumentKind::V7m1, U(path), nullptr);

    V7mHead head;
    head.creationTime = u"2021-04-01T00:00:00";
    head.year = 2021;
    head.month = 3;
    head.company.taxNumber = u"123-456-32-18";
    head.company.fullName = u"Hurtownia \"Mak\" Sp. z o.o.";
    head.company.email = u"biuro@mak.example.pl";
    head.company.taxOffice = u"1471";
    head.company.naturalPerson = 0;
    DeclarationSums sums;
    int64_t outputTax = 0, inputTax = 0;

    // Declaration sums first, as the command has them before the rows.
    std::vector<int64_t> net(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i)
        net[static_cast<size_t>(i)] = 100 + seq.Next() % 10000000;
    for (int64_t n : net) {
        sums.sales[9] += n;             // P_19
        sums.sales[10] += n * 23 / 100; // P_20
        outputTax += n * 23 / 100;
    }
    sums.purchaseNet = 123456789;
    sums.purchaseTax = 28395061;
    head.declaration = ComputeV7mDeclaration(sums, 0);
    AppendV7mHead(w, head);

    for (int i = 0; i < rows; ++i) {
        SalesRow r;
        r.documentId = i + 1;
        r.taxNumber = U(std::to_string(5000000000ULL + seq.Next() % 999999999));
        r.name = U("Kontrahent nr " + std::to_string(seq.Next() % 50000) + " Sp. z o.o. & Wspólnicy");
        r.number = U("FV/" + std::to_string(i + 1) + "/03/2021");
        r.issueDate = Date(1 + i % 31);
        r.saleDate = Date(1 + i % 31);
        r.K(19) = net[static_cast<size_t>(i)];
        r.K(20) = net[static_cast<size_t>(i)] * 23 / 100;
        AppendV7mSalesRow(w, i + 1, r, 0);
    }
    AppendV7mSalesCtrl(w, rows, outputTax);

    for (int i = 0; i < rows; ++i) {
        PurchaseRow r;
        r.documentId = rows + i + 1;
        r.taxNumber = U(std::to_string(7000000000ULL + seq.Next() % 999999999));
        r.name = U("Dostawca " + std::to_string(seq.Next() % 20000));
        r.number = U("FZ/" + std::to_string(i + 1) + "/2021");
        r.issueDate = Date(1 + i % 31);
        r.receiptDate = Date(1 + (i + 1) % 31);
        r.K(45) = 100 + seq.Next() % 1000000;
        r.K(46) = r.K(45) * 23 / 100;
        inputTax += r.K(46);
        AppendV7mPurchaseRow(w, i + 1, r);
    }
    AppendV7mPurchaseCtrl(w, rows, inputTax);
    AppendV7mEnd(w);
    return w.Commit();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 2 && std::string(argv[1]) == "check") {
        std::vector<SchemaProblem> problems;
        auto t = std::chrono::steady_clock::now();
        const bool ok = CheckJpkFile(JpkSchemaKind::V7m1, argv[2], problems);
        std::printf("check: %.3f s (%s), VmHWM %.1f MB\n", Seconds(t), ok ? "valid" : "NOT valid",
                    static_cast<double>(StatusKb("VmHWM")) / 1024.0);
        for (const SchemaProblem& p : problems)
            std::printf("  %s\n", Utf16ToUtf8(DescribeSchemaProblem(p)).c_str());
        return ok ? 0 : 1;
    }
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const std::string folder = argc > 2 ? argv[2] : "/tmp";
    const std::string path = folder + "/bench_xsdcheck_" + std::to_string(getpid()) + ".xml";
    StderrInterface ui(false);
    SetUserInterface(&ui);

    std::printf("JPK_V7M (1): %d sales rows, %d purchase rows\n", rows, rows);

    // 1. Writing alone.
    SetJpkPreSaveCheck({});
    auto t0 = std::chrono::steady_clock::now();
    double c0 = CpuSeconds();
    if (WriteMonth(path, rows) != JpkWriteStatus::Ok) {
        std::fprintf(stderr, "writing failed\n");
        return 2;
    }
    const double write = Seconds(t0);
    const double writeCpu = CpuSeconds() - c0;
    struct stat st
    {
    };
    stat(path.c_str(), &st);
    std::printf("file: %.1f MB\n", static_cast<double>(st.st_size) / 1e6);
    std::printf("write:                     %8.3f s   cpu %8.3f s\n", write, writeCpu);

    // 2. Compiling the schema (once per process, on the first check).
    t0 = std::chrono::steady_clock::now();
    if (!CompiledJpkSchema(JpkSchemaKind::V7m1)) {
        std::fprintf(stderr, "schema not compiled\n");
        return 2;
    }
    std::printf("schema compile (once):     %8.3f s\n", Seconds(t0));

    // 3. The check alone, with its own peak memory.
    const bool peakReset = ResetPeak();
    const long rssBefore = StatusKb("VmRSS");
    const long peakBefore = StatusKb("VmHWM");
    std::vector<SchemaProblem> problems;
    t0 = std::chrono::steady_clock::now();
    c0 = CpuSeconds();
    const bool valid = CheckJpkFile(JpkSchemaKind::V7m1, path, problems);
    const double check = Seconds(t0);
    const double checkCpu = CpuSeconds() - c0;
    const long peakAfter = StatusKb("VmHWM");
    std::printf("check:                     %8.3f s   cpu %8.3f s  (%s)\n", check, checkCpu,
                valid ? "valid" : "NOT valid");
    for (const SchemaProblem& p : problems)
        std::printf("  %s\n", Utf16ToUtf8(DescribeSchemaProblem(p)).c_str());
    std::printf("check / write:             %8.1f %%  cpu %8.1f %%\n", 100.0 * check / write,
                100.0 * checkCpu / writeCpu);
    if (peakReset)
        std::printf("peak memory added by check: %7.1f MB  (VmRSS before %.1f MB, VmHWM %.1f -> %.1f MB)\n",
                    static_cast<double>(peakAfter - rssBefore) / 1024.0,
                    static_cast<double>(rssBefore) / 1024.0, static_cast<double>(peakBefore) / 1024.0,
                    static_cast<double>(peakAfter) / 1024.0);
    else
        std::printf("peak memory: VmHWM %.1f MB (could not reset the peak before the check)\n",
                    static_cast<double>(peakAfter) / 1024.0);

    // 4. The write with the finished file checked before the rename.
    SetJpkPreSaveCheck([](JpkDocumentKind kind, const std::u16string& tempPath, WindowHandle owner) {
        return CheckJpkDocumentBeforeSave(static_cast<JpkSchemaKind>(kind), tempPath, owner);
    });
    t0 = std::chrono::steady_clock::now();
    c0 = CpuSeconds();
    const JpkWriteStatus afterStatus = WriteMonth(path, rows);
    const double after = Seconds(t0);
    const double afterCpu = CpuSeconds() - c0;
    SetJpkPreSaveCheck({});
    std::printf("write, then check the file: %7.3f s   cpu %8.3f s  (%s)  +%.1f %% of the write\n", after,
                afterCpu, afterStatus == JpkWriteStatus::Ok ? "saved" : "not saved",
                100.0 * (after - write) / write);

    // 5. As installed in the program: the check runs alongside the writing.
    InstallJpkSchemaCheck();
    ResetJpkSaveCheckStats();
    ResetPeak();
    const long rssStreamed = StatusKb("VmRSS");
    t0 = std::chrono::steady_clock::now();
    c0 = CpuSeconds();
    const JpkWriteStatus status = WriteMonth(path, rows);
    const double both = Seconds(t0);
    const double bothCpu = CpuSeconds() - c0;
    const long peakStreamed = StatusKb("VmHWM");
    UninstallJpkSchemaCheck();
    std::printf("write with check alongside: %7.3f s   cpu %8.3f s  (%s, %s)  +%.1f %% of the write, "
                "peak memory +%.1f MB\n",
                both, bothCpu, status == JpkWriteStatus::Ok ? "saved" : "not saved",
                GetJpkSaveCheckStats().streamed == 1 ? "streamed verdict" : "verdict from the file",
                100.0 * (both - write) / write, static_cast<double>(peakStreamed - rssStreamed) / 1024.0);
    std::printf("(the command also reads the month from the database, so the check's share of the whole "
                "command is smaller than its share of the write)\n");

    if (argc > 3 && std::string(argv[3]) == "keep")
        std::printf("kept: %s\n", path.c_str());
    else
        std::remove(path.c_str());
    SetUserInterface(nullptr);
    return valid && status == JpkWriteStatus::Ok ? 0 : 1;
}
