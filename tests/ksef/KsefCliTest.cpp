// kmjpk-cli ksef import|list|set: the real executable on an installation
// built in a temporary folder around the KSeF test company.
#include "ksef/KsefTestDatabase.h"
#include "ksef/KsefTestFiles.h"
#include "support/TempDir.h"
#include "warehouse/WarehouseBuilder.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace kmjpk::test {
namespace {

namespace fs = std::filesystem;
namespace wh = kmjpk::warehouse;

// exitCode stays -1 when the process did not finish, and Run sets it to -2 when the process did
// not exit normally.
struct CliRun
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

// getline drops each '\n', so output ending in a newline gives no empty last line, and empty
// output gives no lines.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The company database with its operator, built once per test program.
std::string TemplateDatabase()
{
    // The database is built once and reused by every test. If building fails, path stays empty,
    // each SetUp then fails its ASSERT, and the next call tries again.
    static std::string path;
    if (path.empty()) {
        // The TempDir is heap-allocated and never deleted, so it is not destroyed at program exit
        // the way each test's m_dir is.
        static TempDir* dir = new TempDir;
        const std::string p = dir->File("ksef.fdb");
        std::string error = CreateKsefTestDb(p);
        // The operator "jan" with password "tajne" matches the --user argument and the
        // KMJPK_PASSWORD value that Run passes.
        if (error.empty())
            error = wh::WarehouseScript()
                        .Add(wh::Operator{.id = 1, .identifier = "jan", .password = "tajne"})
                        .Run(p);
        EXPECT_EQ(error, "");
        if (error.empty())
            path = p;
    }
    return path;
}

class KsefCliTest : public ::testing::Test
{
  protected:
    // Every test works on its own copy of the template under dane/, so what one test changes is
    // not seen by the others. firmy.fdb registers the company name "Hurtownia" that Run passes
    // with --company, and registry.ini points ServerPath and ProgramPath at this test's folder.
    void SetUp() override
    {
        const std::string tmpl = TemplateDatabase();
        ASSERT_FALSE(tmpl.empty());
        const std::string dane = m_dir.File("dane");
        fs::create_directories(dane);
        fs::copy_file(tmpl, dane + "/ksef.fdb");
        ASSERT_EQ(
            wh::CreateFirmyDb(dane + "/firmy.fdb", {{"Hurtownia", "C:\\KALMO\\dane\\ksef.fdb", "", "T", {}}}),
            "");
        ASSERT_TRUE(WriteFileBytes(m_dir.File("registry.ini"),
                                   "[Software\\KALMO-Soft\\KALMO-System MG]\nServerName=\n"
                                   "ServerPath=" +
                                       m_dir.Path() + "\nProgramPath=" + m_dir.Path() + "\n"));
    }

    CliRun Run(QStringList args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The inherited KMJPK_REGISTRY is removed so the test's own environment does not reach the
        // child, and the registry file is given only by --registry.
        env.remove("KMJPK_REGISTRY");
        env.insert("KMJPK_PASSWORD", "tajne");
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(QString::fromStdString(m_dir.Path()));
        // Standard input is the null device, so the child reads end of input at once instead of
        // the test runner's input.
        p.setStandardInputFile(QProcess::nullDevice());
        // For example, Run({"list"}) starts the CLI with "--registry <dir>/registry.ini ksef list
        // --company Hurtownia --user jan".
        args = QStringList{"--registry", QString::fromStdString(m_dir.File("registry.ini")), "ksef"} + args +
               QStringList{"--company", "Hurtownia", "--user", "jan"};
        p.start(QString::fromStdString(BinaryDir() + "/src/cli/kmjpk-cli"), args);
        CliRun r;
        // After the 120000 ms (two minute) limit, the result keeps exitCode -1 and carries only
        // the error text.
        if (!p.waitForFinished(120000)) {
            r.err = "kmjpk-cli did not run: " + p.errorString().toStdString();
            return r;
        }
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        r.out = p.readAllStandardOutput().toStdString();
        r.err = p.readAllStandardError().toStdString();
        return r;
    }

    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = m_dir.File(name);
        EXPECT_TRUE(WriteFileBytes(path, bytes));
        return path;
    }

    // Lists February 2026, one tab-separated document per line. With missing set, the listing is
    // narrowed by --missing, and the command must exit 0.
    std::vector<std::string> Month(bool missing = false)
    {
        QStringList args{"list", "--year", "2026", "--month", "2"};
        if (missing)
            args << "--missing";
        const CliRun r = Run(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return SplitLines(r.out);
    }

    TempDir m_dir;
};

TEST_F(KsefCliTest, ImportPrintsCountsAndProblems)
{
    const std::string file = Write("_metadata.json", MetadataJson(Invoices(KsefImportRecords())));
    const CliRun r = Run({"import", QString::fromStdString(file)});
    // Exit 1 means some records could not be stored. Of the 12 lines, the first 6 are the counters
    // and the other 6 are the ambiguous, conflicting and not-in-warehouse records (2 + 2 + 2). The
    // one invalid record is reported only on stderr.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const std::vector<std::string> lines = SplitLines(r.out);
    ASSERT_EQ(lines.size(), 12u) << r.out;
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 6),
              (std::vector<std::string>{"zapisane: 6", "już znane: 1", "niejednoznaczne: 2", "sprzeczne: 2",
                                        "brak w magazynie: 2", "nieprawidłowe: 1"}));
    const TestInvoice ambiguous = KsefImportRecords()[4].invoice;
    // A problem line holds the kind, the KSeF number, the document number, the date, the NIP, the
    // source file, and then the candidate documents that made it ambiguous.
    EXPECT_EQ(lines[6], "niejednoznaczny\t" + ambiguous.ksefNumber + "\t1/2026\t2026-02-03\t" +
                            KsefCompanyNip() + "\t_metadata.json\tFS 1/2026, KS 1/2026");
    EXPECT_NE(r.err.find("nieprawidłowy numer KSeF"), std::string::npos) << r.err;

    // Everything valid is now stored or known: exit 0.
    const std::string again = Write("dobre.json", MetadataJson({KsefImportRecords()[0].invoice}));
    // Importing a record that is already stored counts it under "już znane" on the second line and
    // exits 0.
    const CliRun second = Run({"import", QString::fromStdString(again)});
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(SplitLines(second.out).at(1), "już znane: 1");
}

TEST_F(KsefCliTest, UnreadableFileStoresNothing)
{
    const std::string good = Write("_metadata.json", MetadataJson(Invoices(KsefImportRecords())));
    const std::string bad = Write("upo.xml", "<Potwierdzenie>");
    const std::vector<std::string> before = Month();
    // A file that cannot be read stops the whole import: nothing is printed on stdout, the message
    // names the bad file, and the month listing is unchanged.
    const CliRun r = Run({"import", QString::fromStdString(good), QString::fromStdString(bad)});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("upo.xml"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Nic nie zapisano."), std::string::npos) << r.err;
    EXPECT_EQ(Month(), before);
}

TEST_F(KsefCliTest, ListAndSet)
{
    std::vector<std::string> month = Month();
    // Of the 14 documents, only FS 3, FS 4 and KZ 1 have a number or marker, so 14 - 3 = 11 are
    // listed as missing.
    ASSERT_EQ(month.size(), 14u);
    EXPECT_EQ(month[2], "FS\t3/2026\t2026-02-05\t" + KsefBuyerNip() + "\t123.00\t" + KnownNumberFs3());
    EXPECT_EQ(month[3], "FS\t4/2026\t2026-02-06\t" + KsefBuyerNip() + "\t369.00\tOFF");
    // Without number or marker: all but FS 3, FS 4 and KZ 1.
    EXPECT_EQ(Month(true).size(), 11u);

    const std::string number = MakeKsefNumber(KsefCompanyNip(), "20260212", 0x66);
    // The document name is given in lower case here but still matches FS 6/2026, which the listing
    // shows at index 5.
    CliRun r = Run({"set", "--document", "fs 6/2026", "--number", QString::fromStdString(number)});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Month().at(5), "FS\t6/2026\t2026-02-10\t" + KsefBuyerNip() + "\t123.00\t" + number);

    // Dropping the first character makes the number invalid, which is a data error and exits 1.
    r = Run({"set", "--document", "FS 6/2026", "--number", QString::fromStdString(number.substr(1))});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Nieprawidłowy numer KSeF"), std::string::npos) << r.err;

    r = Run({"set", "--document", "FZ X1", "--marker", "DI"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // --clear removes FS 4's OFF marker and leaves the last column empty, while FZ X1 (index 11)
    // now shows DI.
    r = Run({"set", "--document", "FS 4/2026", "--clear"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    month = Month();
    EXPECT_EQ(month.at(3), "FS\t4/2026\t2026-02-06\t" + KsefBuyerNip() + "\t369.00\t");
    EXPECT_EQ(month.at(11), "FZ\tX1\t2026-02-07\t" + KsefSupplierNip(2) + "\t50.00\tDI");

    // An unknown document gives exit 1. Conflicting options and a list without --month give exit
    // 2, the code for argument errors.
    r = Run({"set", "--document", "FS 77/2026", "--clear"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Nie ma faktury FS 77/2026"), std::string::npos) << r.err;
    r = Run({"set", "--document", "FS 6/2026", "--clear", "--marker", "OFF"});
    EXPECT_EQ(r.exitCode, 2);
    r = Run({"list", "--year", "2026"});
    EXPECT_EQ(r.exitCode, 2);
    // An option given twice is refused, whichever form it takes, and nothing is changed.
    for (const QStringList& twice :
         {QStringList{"set", "--document", "FS 6/2026", "--marker", "OFF", "--marker", "DI"},
          QStringList{"set", "--document", "FS 6/2026", "--clear", "--clear"},
          QStringList{"list", "--year", "2026", "--month=2", "--month", "3"}}) {
        r = Run(twice);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_NE(r.err.find(" podana dwa razy"), std::string::npos) << r.err;
    }
    // After all the refused runs, FS 6 still carries the number set earlier.
    EXPECT_EQ(Month().at(5), "FS\t6/2026\t2026-02-10\t" + KsefBuyerNip() + "\t123.00\t" + number);
}

} // namespace
} // namespace kmjpk::test
