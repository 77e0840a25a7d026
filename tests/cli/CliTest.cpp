// kmjpk-cli end to end: the real executable on an installation built in a
// temporary folder (registry file, firmy.fdb, one company database).
#include "support/TempDir.h"
#include "support/XmllintCheck.h"
#include "warehouse/WarehouseBuilder.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace kmjpk {
namespace {

namespace wh = warehouse;
using test::TempDir;

// Outcome of one run of the tool. exitCode stays -1 when the process did not finish within the
// wait, and becomes -2 when it ended abnormally, for example by a signal, so neither can pass for
// an exit code that the tool chose itself.
struct CliRun
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Printable test names for the parameter tables.
template <typename T> std::string CaseName(const ::testing::TestParamInfo<T>& info)
{
    // Every parameter struct used with this template has a name field. Google Test wants the
    // returned names to be unique within one instantiation and made only of letters, digits and
    // underscores, and the case tables below keep to that.
    return info.param.name;
}

// The installation is built once per suite and shared through s_dir by every test and every
// parameterised subclass. Tests keep apart by writing into their own out/ subfolder from OutDir,
// but a change one test makes to a database, such as the upgrade of stara.fdb, stays for the tests
// run after it.
class CliTest : public ::testing::Test
{
  protected:
    // Registers nine companies. Only the first is marked T, and ListsCompanies expects it shown as
    // the default. Its file name is a Windows path, while the database is created as
    // dane/zuraw.fdb. Dwie\nLinie, Bliźniak and BLIŹNIAK all point at zuraw.fdb, so the
    // name-matching and file-name tests work on real data.
    static void SetUpTestSuite()
    {
        // Allocated here and deleted in TearDownTestSuite, so the folder and every database in it
        // live for the whole suite.
        s_dir = new TempDir();
        const std::string dane = s_dir->File("dane");
        std::filesystem::create_directories(dane);
        std::filesystem::create_directories(s_dir->File("out"));
        ASSERT_EQ(wh::CreateFirmyDb(dane + "/firmy.fdb",
                                    {{"Hurtownia Żuraw", "C:\\KALMO\\dane\\zuraw.fdb", "", "T", {}},
                                     {"Pusta", "pusta.fdb", "", "N", {}},
                                     {"Zły Urząd", "zly.fdb", "", "N", {}},
                                     {"Stara", "stara.fdb", "", "N", {}},
                                     {"Nowsza", "nowsza.fdb", "", "N", {}},
                                     {"Dwie\nLinie", "zuraw.fdb", "", "N", {}},
                                     {"Bliźniak", "zuraw.fdb", "", "N", {}},
                                     {"BLIŹNIAK", "zuraw.fdb", "", "N", {}},
                                     {"Nieaktywna", "nieaktywna.fdb", "", "N", {}}}),
                  "");
        wh::CompanyDbOptions options;
        options.ownTablesVersion = wh::kOwnTablesCurrent;
        // JPK_DANE settings of the main company. The options object holding them is copied below
        // for zly, stara and nowsza, so these fields carry over to those databases unless a copy
        // overwrites them.
        wh::JpkDane dane14;
        dane14.taxOfficeCode = "1471";
        dane14.email = "biuro@zuraw.example.pl";
        // The invoice file needs the address parts of the company.
        dane14.province = "łódzkie";
        dane14.county = "Łódź";
        dane14.commune = "Łódź";
        dane14.street = "Łąkowa";
        dane14.houseNumber = "12";
        dane14.flatNumber = "3";
        dane14.postOffice = "Łódź";
        options.jpkDane = dane14;
        // Created before the script runs, because the script fills an existing database.
        ASSERT_EQ(wh::CreateCompanyDb(dane + "/zuraw.fdb", options), "");
        wh::WarehouseScript s;
        // This one script is run against four databases (zuraw, zly, stara, nowsza). Each
        // therefore holds the same operator, the two customers, the good, and the sale and
        // purchase of March 2021, the month every generate call asks for.
        s.Add(wh::Operator{1, "jan", "tajne"})
            .Add(wh::Customer{1, 101, "526-000-12-46", "Klient „Ąę” Sp. z o.o.", {}, {}, "ul. Polna 1, Łódź"})
            .Add(wh::Customer{2, 102, wh::MakeNip(7), "Dostawca S.A.", {}, {}, "ul. Leśna 2, Kraków"});
        // A sale issued and sold on 2021-03-05, inside the month under test. Its line carries the
        // GTU_06 marker.
        wh::Document sale;
        sale.id = 1;
        sale.type = "FS";
        sale.number = 1;
        sale.customer = 1;
        sale.issued = "2021-03-05";
        sale.sold = "2021-03-05";
        sale.lines = {
            wh::DocumentLine{1, wh::kRate23, wh::kUnitPiece, 20000, 5000, 10000, 2300, {}, "GTU_06"}};
        // A purchase issued on 2021-03-02 and received on 2021-03-03, so both of its dates fall in
        // March.
        wh::Document purchase;
        purchase.id = 2;
        purchase.type = "FZ";
        purchase.number = 1;
        purchase.customer = 2;
        purchase.issued = "2021-03-02";
        purchase.received = "2021-03-03";
        purchase.lines = {wh::DocumentLine{1, wh::kRate8, wh::kUnitPiece, 10000, 4000, 4000, 320}};
        s.Add(wh::Goods{1, "Śruba M6", {}, {}}).Add(sale).Add(purchase);
        ASSERT_EQ(s.Run(dane + "/zuraw.fdb"), "");
        // A company whose tax-office code is not on the official list: its
        // files fail the schema check.
        wh::CompanyDbOptions bad = options;
        // bad is a copy of options, so jpkDane already holds dane14. The arrow changes only the
        // copy's office code and leaves zuraw's settings alone.
        bad.jpkDane->taxOfficeCode = "9999";
        ASSERT_EQ(wh::CreateCompanyDb(dane + "/zly.fdb", bad), "");
        ASSERT_EQ(s.Run(dane + "/zly.fdb"), "");
        // Own tables of an older program (1.2) and of a newer one (1.6).
        wh::CompanyDbOptions older = options;
        // ownTablesVersion 12 reads back as "1.2" through StoredVersion. The upgrade test then
        // moves it to "1.5".
        older.ownTablesVersion = 12;
        // stara gets empty JPK_DANE settings instead of inheriting dane14 from the copied options.
        older.jpkDane = wh::JpkDane{};
        ASSERT_EQ(wh::CreateCompanyDb(dane + "/stara.fdb", older), "");
        ASSERT_EQ(s.Run(dane + "/stara.fdb"), "");
        // nowsza starts with the current tables. The SQL below then raises its stored Version to
        // 1.6, above the 1.5 that upgrade reports as current, and NewerOwnTablesAreRefusedAtLogin
        // expects both numbers in the refusal.
        ASSERT_EQ(wh::CreateCompanyDb(dane + "/nowsza.fdb", options), "");
        ASSERT_EQ(s.Run(dane + "/nowsza.fdb"), "");
        ASSERT_EQ(wh::RunSql(dane + "/nowsza.fdb", "update JPK_DANE set \"Version\" = 1.6 where \"Id\" = 1;"),
                  "");
        // The current record of KONFIGURACJA_FIRMY switched off.
        std::filesystem::copy_file(dane + "/zuraw.fdb", dane + "/nieaktywna.fdb");
        // The copy is taken after the script has run on zuraw, so nieaktywna holds all of its data
        // and differs only in KF_AKTUALNY. The copy_file call just above throws if the target
        // already exists; that cannot happen because set-up runs once per suite.
        ASSERT_EQ(wh::RunSql(dane + "/nieaktywna.fdb", "update KONFIGURACJA_FIRMY set KF_AKTUALNY = 'N';"),
                  "");
        // ServerName is left empty, and ServerPath and ProgramPath both point at the temporary
        // folder. Run hands this file to the tool through --registry.
        const std::string registry =
            "[Software\\KALMO-Soft\\KALMO-System MG]\nServerName=\nServerPath=" + s_dir->Path() +
            "\nProgramPath=" + s_dir->Path() + "\n";
        ASSERT_TRUE(test::WriteFileBytes(s_dir->File("registry.ini"), registry));
    }
    // Runs once after the last test of the suite, which ends the shared installation's lifetime.
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }

    // Runs the tool from the installation folder with `password` in the
    // environment (none when null) and no standard input.
    static CliRun Run(const QStringList& args, const char* password = "tajne")
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Both variables are dropped from the inherited environment before anything is added. A
        // password or registry set in the shell that runs the tests therefore never reaches the
        // tool, and with password null the tool sees no KMJPK_PASSWORD at all.
        env.remove("KMJPK_PASSWORD");
        env.remove("KMJPK_REGISTRY");
        if (password)
            env.insert("KMJPK_PASSWORD", QString::fromUtf8(password));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(QString::fromStdString(s_dir->Path()));
        // The tool reads end of input from its standard input, so it cannot wait for a typed
        // answer. A question without --yes ends the run instead, with exit code 3.
        p.setStandardInputFile(QProcess::nullDevice());
        const QString exe = QString::fromStdString(test::BinaryDir() + "/src/cli/kmjpk-cli");
        // --registry always comes first, ahead of the command. A case that adds its own --registry
        // therefore gives the option twice.
        QStringList all{"--registry", QString::fromStdString(s_dir->File("registry.ini"))};
        all += args;
        p.start(exe, all);
        CliRun r;
        // On timeout the reason goes into err and exitCode stays -1, so the test's own check on
        // the exit code reports it.
        if (!p.waitForFinished(120000)) {
            r.err = "kmjpk-cli did not run: " + p.errorString().toStdString();
            return r;
        }
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        // Both streams are read only after the process has ended, so they hold everything it
        // wrote.
        r.out = p.readAllStandardOutput().toStdString();
        r.err = p.readAllStandardError().toStdString();
        return r;
    }

    // The company value sits at index 3, and tests swap companies by assigning args[3]. The name
    // is written in lower case, unlike the registered "Hurtownia Żuraw", so every generate run
    // also depends on the tool matching a name in any letter case.
    static QStringList Generate(const QString& kind, const QString& outDir)
    {
        return {"generate", kind,      "--company", "hurtownia żuraw", "--user", "jan", "--year",
                "2021",     "--month", "3",         "--out",           outDir};
    }

    // create_directories does not fail on an existing folder. Two calls with the same name
    // therefore share one folder, and an is_empty check would then see files from the earlier run.
    static std::string OutDir(const std::string& name)
    {
        const std::string d = s_dir->File("out/" + name);
        std::filesystem::create_directories(d);
        return d;
    }

    static TempDir* s_dir;
};

TempDir* CliTest::s_dir = nullptr;

TEST_F(CliTest, ListsCompanies)
{
    const CliRun r = Run({"companies"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Each line is the name, a tab and the file name; only the default company gets a third field.
    // The newline inside Dwie\nLinie is printed as it is, so that company's name spans two lines
    // of this output.
    EXPECT_EQ(r.out,
              "Hurtownia Żuraw\tC:\\KALMO\\dane\\zuraw.fdb\tdomyślna\nPusta\tpusta.fdb\nZły Urząd\tzly.fdb\n"
              "Stara\tstara.fdb\nNowsza\tnowsza.fdb\nDwie\nLinie\tzuraw.fdb\nBliźniak\tzuraw.fdb\n"
              "BLIŹNIAK\tzuraw.fdb\nNieaktywna\tnieaktywna.fdb\n");
}

// fileName is the name expected directly under the output folder, and schema is the XSD the
// written file must pass.
struct GenerateCase
{
    const char* name;
    const char* kind;
    const char* fileName;
    test::XsdDocument schema;
};

class CliGenerate : public CliTest, public ::testing::WithParamInterface<GenerateCase>
{
};

TEST_P(CliGenerate, WritesAValidFileAndPrintsItsPath)
{
    const GenerateCase& c = GetParam();
    const std::string out = OutDir(c.name);
    QStringList args = Generate(c.kind, QString::fromStdString(out));
    // With --yes the confirmation is still printed to stderr, as checked below; only the wait for
    // an answer is skipped.
    args << "--yes";
    const CliRun r = Run(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_FALSE(r.out.empty());
    // stdout must be exactly the path plus one newline. Dropping the last character gives the
    // path, and the next line checks that the dropped character was '\n'.
    const std::string path = r.out.substr(0, r.out.size() - 1);
    EXPECT_EQ(r.out.back(), '\n');
    EXPECT_EQ(path, out + "/" + c.fileName);
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    std::string lint;
    EXPECT_TRUE(test::XmllintValid(c.schema, path, &lint)) << lint;
    // The confirmation and the success message went to stderr, one per line.
    EXPECT_NE(r.err.find("Kontynuować ???"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Utworzono plik: " + path), std::string::npos) << r.err;
}

// vat2 and vat3 produce the same file name. Each case writes into a folder named after the case,
// so the two never meet. A space in the company name becomes an underscore: "Hurtownia Żuraw"
// turns into Hurtownia_Żuraw.
INSTANTIATE_TEST_SUITE_P(
    Kinds, CliGenerate,
    ::testing::Values(
        GenerateCase{"V7m", "v7m", "JPK_V7M_Hurtownia_Żuraw_03_2021.xml", test::XsdDocument::V7m1},
        GenerateCase{"Vat2", "vat2", "jpk_Hurtownia_Żuraw_03_2021.xml", test::XsdDocument::Vat2},
        GenerateCase{"Vat3", "vat3", "jpk_Hurtownia_Żuraw_03_2021.xml", test::XsdDocument::Vat3},
        GenerateCase{"Fa", "fa", "jpk_fa_Hurtownia_Żuraw_03_2021.xml", test::XsdDocument::Fa3}),
    CaseName<GenerateCase>);

// The hint that follows every question left unanswered for lack of --yes, on a run that ends with
// code 3.
const std::string kAnswerWithYes = "kmjpk-cli: pytanie czeka na odpowiedź; --yes odpowiada Tak\n";

// The questions come in order. The first run stops at the one about the missing carry-over. Once
// --carry-over is given, the run gets past it and stops at the confirmation. Neither stopped run
// leaves anything in the folder.
TEST_F(CliTest, QuestionWithoutYesStopsWithThree)
{
    // Without a carry-over amount the first question is about it; the tool
    // prints it and stops there.
    std::string out = OutDir("no-yes");
    CliRun r = Run(Generate("v7m", QString::fromStdString(out)));
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(r.err, "Nie wypełniona: kwota przeniesienia ... Jesteś pewien ?\n" + kAnswerWithYes);
    EXPECT_TRUE(std::filesystem::is_empty(out));

    QStringList args = Generate("v7m", QString::fromStdString(out));
    args << "--carry-over"
         << "1 234,56";
    r = Run(args);
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_EQ(r.err,
              "Zostanie utworzony JPK_V7M (1) za miesiąc: Marzec 2021 Kontynuować ???\n" + kAnswerWithYes);
    EXPECT_TRUE(std::filesystem::is_empty(out));
}

// Checks that --correction and the carry-over amount both reach the declaration's content.
TEST_F(CliTest, CarryOverAndCorrectionReachTheDeclaration)
{
    const std::string out = OutDir("carry-over");
    QStringList args = Generate("v7m", QString::fromStdString(out));
    args << "--carry-over"
         << "1 234,56"
         << "--correction"
         << "--yes";
    const CliRun r = Run(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string xml = test::ReadFileBytes(r.out.substr(0, r.out.size() - 1));
    EXPECT_NE(xml.find("<tns:CelZlozenia poz=\"P_7\">2</tns:CelZlozenia>"), std::string::npos);
    // The carry-over "1 234,56", with a space between thousands and a decimal comma, reaches P_39
    // as whole units: 1234.56 becomes 1235. On the line above, --correction turns CelZlozenia into
    // 2.
    EXPECT_NE(xml.find("<tns:P_39>1235</tns:P_39>"), std::string::npos);
}

TEST_F(CliTest, InvalidFileIsKeptOnlyWithSaveInvalid)
{
    const std::string out = OutDir("invalid");
    QStringList args = Generate("v7m", QString::fromStdString(out));
    // Swaps to the company with tax-office code 9999, so schema validation fails on KodUrzedu.
    args[3] = "Zły Urząd";
    args << "--yes"
         << "--carry-over"
         << "100";
    CliRun r = Run(args);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find("KodUrzedu"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Zapisać plik mimo błędów?"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--save-invalid zapisuje go mimo błędów"), std::string::npos) << r.err;
    // The refused file is not even left as a temporary file in the output folder.
    EXPECT_TRUE(std::filesystem::is_empty(out)) << "no file, not even a temporary one";

    // Appended to the same arguments, so --yes and the carry-over still apply. Now the file is
    // written and kept even though it fails the schema.
    args << "--save-invalid";
    r = Run(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string path = r.out.substr(0, r.out.size() - 1);
    EXPECT_TRUE(std::filesystem::exists(path));
    std::string lint;
    EXPECT_FALSE(test::XmllintValid(test::XsdDocument::V7m1, path, &lint)) << lint;
}

// Returns the single stored Version. If the query succeeds but yields no row or several rows, the
// result is "error: " with nothing after it, which still differs from any version.
std::string StoredVersion(const std::string& db)
{
    std::vector<std::string> lines;
    const std::string error = wh::QueryLines(db, "select \"Version\" from JPK_DANE", lines);
    return error.empty() && lines.size() == 1 ? lines[0] : "error: " + error;
}

TEST_F(CliTest, UpgradeAsksFirstAndRunsOnlyWithYes)
{
    const std::string db = s_dir->File("dane/stara.fdb");
    ASSERT_EQ(StoredVersion(db), "1.2");
    const QStringList args{"upgrade", "--company", "Stara", "--user", "jan"};
    // Without --yes the upgrade stops at its question with code 3 and leaves the stored version at
    // 1.2.
    CliRun r = Run(args);
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find(kAnswerWithYes), std::string::npos) << r.err;
    EXPECT_EQ(StoredVersion(db), "1.2") << "a refused question changes nothing";

    // With --yes the tables move to 1.5, and stdout gives the new version. stara stays at 1.5 for
    // the rest of the suite.
    r = Run(QStringList(args) << "--yes");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "1.5\n");
    EXPECT_EQ(StoredVersion(db), "1.5");

    // Already current: nothing to ask, nothing to do.
    r = Run(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "1.5\n");
}

TEST_F(CliTest, NewerOwnTablesAreRefusedAtLogin)
{
    QStringList args = Generate("vat3", QString::fromStdString(OutDir("newer")));
    args[3] = "Nowsza";
    args << "--yes";
    const CliRun r = Run(args);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_TRUE(r.out.empty());
    // The refusal has to name both the stored version and the version the tool supports.
    EXPECT_NE(r.err.find("1.6"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("1.5"), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::is_empty(s_dir->File("out/newer")));
}

TEST_F(CliTest, WrongPasswordIsRefused)
{
    const std::string out = OutDir("wrong-password");
    QStringList args = Generate("fa", QString::fromStdString(out));
    args << "--yes";
    // The password "zle" does not match the operator's, so login fails before anything is written.
    const CliRun r = Run(args, "zle");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find("Wadliwa nazwa użytkownika KALMO-System lub hasło ..."), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::is_empty(out));
}

TEST_F(CliTest, PasswordFromFile)
{
    ASSERT_TRUE(test::WriteFileBytes(s_dir->File("haslo.txt"), "tajne\n"));
    const std::string out = OutDir("password-file");
    QStringList args = Generate("vat3", QString::fromStdString(out));
    args << "--yes"
         << "--password-file" << QString::fromStdString(s_dir->File("haslo.txt"));
    // With no KMJPK_PASSWORD, the password comes only from the file. The file ends in a newline
    // and login still succeeds, so the tool does not keep that trailing newline as part of the
    // password.
    const CliRun r = Run(args, nullptr);
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST_F(CliTest, NoPasswordAnywhereFails)
{
    QStringList args = Generate("vat3", QString::fromStdString(OutDir("no-password")));
    args << "--yes";
    // Neither the environment nor a file gives a password, and the error must name the variable
    // the caller could set.
    const CliRun r = Run(args, nullptr);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("KMJPK_PASSWORD"), std::string::npos) << r.err;
}

TEST_F(CliTest, UnknownCompanyFails)
{
    QStringList args = Generate("v7m", QString::fromStdString(OutDir("unknown")));
    args[3] = "Nieistniejąca";
    // The run has no --yes, yet the unknown company is reported before any question, with a hint
    // pointing at the companies command.
    const CliRun r = Run(args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Nie ma firmy o nazwie: Nieistniejąca\nListę firm podaje: kmjpk-cli companies\n");
}

// --company names one company: exactly, or by the only name that differs
// from it in letter case alone. Two such names are not guessed between.
struct CompanyNameCase
{
    const char* name;
    const char* company;
    int exitCode;
    const char* says;
};

class CliCompanyName : public CliTest, public ::testing::WithParamInterface<CompanyNameCase>
{
};

// upgrade is used because every accepted name here resolves to zuraw.fdb, which is already
// current. It asks nothing and prints the stored version; a refused name prints nothing to stdout.
TEST_P(CliCompanyName, SelectsOneOrRefuses)
{
    const CompanyNameCase& c = GetParam();
    const CliRun r = Run({"upgrade", "--company", QString::fromUtf8(c.company), "--user", "jan"});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    // For accepted names says is "", and find("") always returns 0, so those cases check only the
    // exit code and stdout.
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.out, c.exitCode == 0 ? StoredVersion(s_dir->File("dane/zuraw.fdb")) + "\n" : "");
}

// Exact spelling always wins, even between Bliźniak and BLIŹNIAK. "bliźniak" matches both only
// when case is ignored, so it is refused as wrong usage (2). "HURTOWNIA ŻURAW" matches a single
// company and is accepted. A prefix is not a match and ends as an unknown company (1).
INSTANTIATE_TEST_SUITE_P(
    Cases, CliCompanyName,
    ::testing::Values(CompanyNameCase{"Exact", "Bliźniak", 0, ""},
                      CompanyNameCase{"ExactUpper", "BLIŹNIAK", 0, ""},
                      CompanyNameCase{"OnlyCaseDiffers", "bliźniak", 2,
                                      "kmjpk-cli: nazwa \"bliźniak\" pasuje do kilku firm: \"Bliźniak\", "
                                      "\"BLIŹNIAK\""},
                      CompanyNameCase{"UniqueInAnyCase", "HURTOWNIA ŻURAW", 0, ""},
                      CompanyNameCase{"Empty", "", 2, "kmjpk-cli: pusta wartość opcji --company"},
                      CompanyNameCase{"Prefix", "Bliź", 1, "Nie ma firmy o nazwie: Bliź"}),
    CaseName<CompanyNameCase>);

// A control character in a short name never reaches a file name.
TEST_F(CliTest, ControlCharacterInTheNameBecomesUnderscore)
{
    const std::string out = OutDir("two-lines");
    QStringList args = Generate("fa", QString::fromStdString(out));
    // The newline in the name turns into an underscore, exactly as a space does: Dwie\nLinie gives
    // jpk_fa_Dwie_Linie_03_2021.xml.
    args[3] = "Dwie\nLinie";
    args << "--yes";
    const CliRun r = Run(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, out + "/jpk_fa_Dwie_Linie_03_2021.xml\n");
    std::string lint;
    EXPECT_TRUE(test::XmllintValid(test::XsdDocument::Fa3, out + "/jpk_fa_Dwie_Linie_03_2021.xml", &lint))
        << lint;
}

// A company whose KONFIGURACJA_FIRMY has no current record: the tool says
// which table of which database, instead of ending without a word.
TEST_F(CliTest, NoCurrentCompanyRecordIsNamed)
{
    // vat3 and fa both read the company record, and both must stop with the same named message and
    // an empty folder.
    for (const char* kind : {"vat3", "fa"}) {
        const std::string out = OutDir(std::string("inactive-") + kind);
        QStringList args = Generate(kind, QString::fromStdString(out));
        args[3] = "Nieaktywna";
        args << "--yes";
        const CliRun r = Run(args);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_TRUE(r.out.empty());
        EXPECT_NE(r.err.find("tabela KONFIGURACJA_FIRMY w bazie " + s_dir->File("dane/nieaktywna.fdb") +
                             " nie ma aktualnego wiersza (KF_AKTUALNY = 'T')"),
                  std::string::npos)
            << r.err;
        EXPECT_TRUE(std::filesystem::is_empty(out));
    }
}

// Bounded reads of what the operator points the tool at.
TEST_F(CliTest, PasswordFileIsReadUpToFourKilobytes)
{
    // "tajne\n" padded with '#' to exactly 4096 bytes is accepted. Only its first line can then be
    // the password.
    std::string text = "tajne\n";
    text.resize(4096, '#');
    ASSERT_TRUE(test::WriteFileBytes(s_dir->File("haslo-4k.txt"), text));
    // One more byte, 4097 in all, is refused. /dev/zero never ends, so it is refused only if the
    // read stops at the limit.
    text += "#";
    ASSERT_TRUE(test::WriteFileBytes(s_dir->File("haslo-duze.txt"), text));
    const QStringList login{"upgrade", "--company", "Hurtownia Żuraw", "--user", "jan", "--password-file"};
    CliRun r = Run(QStringList(login) << QString::fromStdString(s_dir->File("haslo-4k.txt")), nullptr);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    for (const std::string& file : {s_dir->File("haslo-duze.txt"), std::string("/dev/zero")}) {
        r = Run(QStringList(login) << QString::fromStdString(file), nullptr);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(r.err, "plik z hasłem jest większy niż 4 KB: " + file + "\n");
    }
}

// What the tool prints for its caller must arrive: a standard output that
// cannot be written is a failure, not a silent success.
TEST_F(CliTest, FailedWriteToStandardOutputIsAnError)
{
    // /dev/full fails every write with "No space left on device". Neither companies nor --help
    // logs in, so no password is set for these runs.
    for (const QStringList& args : {QStringList{"companies"}, QStringList{"--help"}}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("KMJPK_REGISTRY");
        p.setProcessEnvironment(env);
        p.setStandardOutputFile("/dev/full");
        p.start(QString::fromStdString(test::BinaryDir() + "/src/cli/kmjpk-cli"),
                QStringList{"--registry", QString::fromStdString(s_dir->File("registry.ini"))} + args);
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 1) << args.join(' ').toStdString();
        const std::string err = p.readAllStandardError().toStdString();
        EXPECT_NE(err.find("kmjpk-cli: błąd zapisu na standardowe wyjście: No space left on device"),
                  std::string::npos)
            << err;
    }
}

// --help is the whole usage on stdout: every command, the options that
// decide what is kept and answered, where the password comes from.
TEST_F(CliTest, HelpPrintsTheWholeUsage)
{
    // "-h" followed by an unknown option still exits 0 with the usage on stdout, so help is
    // answered before the other options are checked.
    for (const QStringList& args : {QStringList{"--help"}, QStringList{"generate", "v7m", "-h", "--bogus"}}) {
        const CliRun r = Run(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(r.err.empty()) << r.err;
        for (const char* part :
             {"kmjpk-cli [--registry PLIK] companies", "generate {v7m|vat2|vat3|fa}", "upgrade --company",
              "report {1|2|3}", "ksef import", "ksef list", "ksef set", "--save-invalid", "--yes",
              "--correction", "--carry-over KWOTA", "KMJPK_PASSWORD", "--password-file PLIK",
              "KMJPK_REGISTRY", "3 pytanie wymaga --yes"})
            EXPECT_NE(r.out.find(part), std::string::npos) << part;
    }
}

// The reports rendered to PDF by the engine: footer, section titles, a
// Polish name; a bad report number is wrong usage.
TEST_F(CliTest, ReportRendersPdf)
{
    const QString pdf = QString::fromStdString(s_dir->File("out/raport1.pdf"));
    const CliRun r = Run({"report", "1", "--company", "hurtownia żuraw", "--user", "jan", "--year", "2021",
                          "--month", "3", "--pdf", pdf});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, pdf.toStdString() + "\n");
    // Like generate, and nothing of Qt's own chatter.
    EXPECT_EQ(r.err, "Utworzono plik: " + pdf.toStdString() + "\n");
    // A finished report leaves no .part file beside the PDF.
    for (const auto& e : std::filesystem::directory_iterator(s_dir->File("out")))
        EXPECT_NE(e.path().extension(), ".part") << e.path();
    QProcess text;
    // pdftotext with "-layout" and "-" writes the PDF's text to stdout, where the page footer,
    // section titles and the customer's name are searched.
    text.start("pdftotext", {"-layout", pdf, "-"});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString t = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(t.contains("Strona 1 / 1"));
    EXPECT_TRUE(t.contains("Sprzedaże"));
    EXPECT_TRUE(t.contains("Zakupy"));
    EXPECT_TRUE(t.contains("Klient „Ąę” Sp. z o.o."));
    // Report numbers are 1 to 3, as the usage says, so 4 is wrong usage with code 2.
    EXPECT_EQ(Run({"report", "4", "--company", "hurtownia żuraw", "--user", "jan", "--year", "2021",
                   "--month", "3", "--pdf", pdf})
                  .exitCode,
              2);
}

TEST_F(CliTest, MissingInstallationFails)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No --registry is given, so KMJPK_REGISTRY, here pointing at a file that does not exist, is
    // the only way to the registry.
    env.insert("KMJPK_REGISTRY", QString::fromStdString(s_dir->File("nie-ma.ini")));
    p.setProcessEnvironment(env);
    p.start(QString::fromStdString(test::BinaryDir() + "/src/cli/kmjpk-cli"), {"companies"});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 1);
    const std::string err = p.readAllStandardError().toStdString();
    // The message names the missing file and the variable that can point elsewhere.
    EXPECT_NE(err.find("Nie można otworzyć klucza w rejestrze ... Nie można odczytać pliku rejestru: " +
                       s_dir->File("nie-ma.ini") + " Inny plik wskazuje zmienna KMJPK_REGISTRY."),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("Prawdopodobnie KALMO-System nie jest zainstalowany ..."), std::string::npos) << err;
}

struct UsageCase
{
    const char* name;
    QStringList args;
};

class CliUsage : public CliTest, public ::testing::WithParamInterface<UsageCase>
{
};

TEST_P(CliUsage, WrongUsageExitsWithTwo)
{
    // The company "x" is never opened: each of these arguments is rejected as usage first, so the
    // exit is 2 with nothing on stdout.
    const CliRun r = Run(GetParam().args);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("użycie:"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
}

// "--yes" after --out is not taken as its value. --pdf belongs to report, not generate. "--yes=no"
// gives a flag a value. --password is refused on the command line. --carry-over is accepted only
// for v7m.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliUsage,
    ::testing::Values(UsageCase{"NoCommand", {}}, UsageCase{"UnknownCommand", {"export"}},
                      UsageCase{"UnknownKind",
                                {"generate", "vat4", "--company", "x", "--user", "jan", "--year", "2021",
                                 "--month", "3", "--out", "/tmp"}},
                      UsageCase{"MissingOut",
                                {"generate", "fa", "--company", "x", "--user", "jan", "--year", "2021",
                                 "--month", "3"}},
                      UsageCase{"MonthOutOfRange",
                                {"generate", "fa", "--company", "x", "--user", "jan", "--year", "2021",
                                 "--month", "13", "--out", "/tmp"}},
                      UsageCase{"PasswordOnCommandLine", {"generate", "fa", "--password", "tajne"}},
                      UsageCase{"EmptyOut",
                                {"generate", "fa", "--company", "x", "--user", "jan", "--year", "2021",
                                 "--month", "3", "--out", ""}},
                      UsageCase{"OutWithoutValue",
                                {"generate", "fa", "--company", "x", "--user", "jan", "--year", "2021",
                                 "--month", "3", "--out", "--yes"}},
                      UsageCase{"OptionOfAnotherCommand",
                                {"generate", "fa", "--company", "x", "--user", "jan", "--year", "2021",
                                 "--month", "3", "--out", "/tmp", "--pdf", "x.pdf"}},
                      UsageCase{"FlagWithValue", {"upgrade", "--company", "x", "--user", "jan", "--yes=no"}},
                      UsageCase{"CarryOverOutsideV7m",
                                {"generate", "fa", "--company", "x", "--user", "jan", "--year", "2021",
                                 "--month", "3", "--out", "/tmp", "--carry-over", "10"}}),
    CaseName<UsageCase>);

// An option given twice is wrong usage, whichever form either takes: the
// tool never picks one of two months or companies.
struct DuplicateCase
{
    // extra is appended after a full generate line that already has --yes and every required
    // option.
    const char* name;
    QStringList extra;
    const char* option;
};

class CliDuplicateOption : public CliTest, public ::testing::WithParamInterface<DuplicateCase>
{
};

// Applies to every duplicate: the run stops with 2 and leaves the output folder empty.
TEST_P(CliDuplicateOption, ExitsWithTwo)
{
    const std::string out = OutDir(std::string("duplicate-") + GetParam().name);
    const CliRun r = Run(Generate("v7m", QString::fromStdString(out)) << "--yes" << GetParam().extra);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find(std::string("kmjpk-cli: opcja ") + GetParam().option + " podana dwa razy"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(r.out.empty());
    EXPECT_TRUE(std::filesystem::is_empty(out));
}

// "--month=3" repeats the month with the same value in the other form and is still refused. The
// base line already has --yes. Run already passes --registry, so one more makes two. --carry-over
// and --password-file are absent from the base, so each case gives them twice itself.
INSTANTIATE_TEST_SUITE_P(
    Options, CliDuplicateOption,
    ::testing::Values(
        DuplicateCase{"Month", {"--month", "4"}, "--month"},
        DuplicateCase{"MonthSameValue", {"--month=3"}, "--month"},
        DuplicateCase{"Company", {"--company", "Stara"}, "--company"},
        DuplicateCase{"Out", {"--out=/tmp"}, "--out"},
        DuplicateCase{"CarryOver", {"--carry-over", "1", "--carry-over", "2"}, "--carry-over"},
        DuplicateCase{"Registry", {"--registry", "/etc/kalmo-soft/registry.ini"}, "--registry"},
        DuplicateCase{"Yes", {"--yes"}, "--yes"},
        DuplicateCase{"PasswordFile", {"--password-file", "a", "--password-file", "b"}, "--password-file"}),
    CaseName<DuplicateCase>);

// A run killed outright (SIGKILL, a power cut) cannot remove its temporary
// file; the next run that writes the same file removes it. A temporary file
// of a run that is still going is left alone.
TEST_F(CliTest, TemporaryFilesOfDeadRunsAreRemovedByTheNextRun)
{
    const std::string out = OutDir("abandoned");
    const std::string target = out + "/jpk_Hurtownia_Żuraw_03_2021.xml";
    // Runs "true" and waits for it to end, which gives a pid whose process has ended.
    QProcess finished;
    finished.start("true", {});
    ASSERT_TRUE(finished.waitForStarted(60000));
    const qint64 deadPid = finished.processId();
    ASSERT_TRUE(finished.waitForFinished(60000));
    // Temporary files are named target.pid.part. The file named by the ended pid must be removed
    // by the next run that writes the same target.
    const std::string dead = target + "." + std::to_string(deadPid) + ".part";
    // Named by this test's own pid, a process that is running, so the tool must leave it.
    const std::string alive = target + "." + std::to_string(::getpid()) + ".part";
    // The ended pid again, but for the fa target. The vat3 run touches only temporary files of its
    // own target, so this one stays.
    const std::string other =
        out + "/jpk_fa_Hurtownia_Żuraw_03_2021.xml." + std::to_string(deadPid) + ".part";
    for (const std::string& f : {dead, alive, other})
        ASSERT_TRUE(test::WriteFileBytes(f, "<?xml half a docu"));

    QStringList args = Generate("vat3", QString::fromStdString(out));
    args << "--yes";
    const CliRun r = Run(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dead));
    EXPECT_TRUE(std::filesystem::exists(alive)) << "another run is still writing it";
    EXPECT_TRUE(std::filesystem::exists(other)) << "the temporary file of another target";
    std::string lint;
    EXPECT_TRUE(test::XmllintValid(test::XsdDocument::Vat3, target, &lint)) << lint;
}

// A carry-over that is not an amount as a person writes it is wrong usage,
// named in the message, before anything is opened.
struct CarryOverCase
{
    const char* name;
    const char* value;
};

class CliCarryOverRefused : public CliTest, public ::testing::WithParamInterface<CarryOverCase>
{
};

TEST_P(CliCarryOverRefused, ExitsWithTwoNamingTheValue)
{
    const std::string out = OutDir(std::string("carry-over-") + GetParam().name);
    QStringList args = Generate("v7m", QString::fromStdString(out));
    args << "--yes"
         << "--carry-over" << QString::fromUtf8(GetParam().value);
    const CliRun r = Run(args);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find(std::string("niepoprawna kwota przeniesienia: ") + GetParam().value),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(r.out.empty());
    EXPECT_TRUE(std::filesystem::is_empty(out));
}

// "1,999" has three decimals. "1.000,50" uses a dot between thousands, although the space in "1
// 234,56" is accepted. Twenty digits and fourteen whole digits are both refused, as are an
// exponent, a range, hexadecimal and letters.
INSTANTIATE_TEST_SUITE_P(Values, CliCarryOverRefused,
                         ::testing::Values(CarryOverCase{"Exponent", "1e9"}, CarryOverCase{"Range", "2-3"},
                                           CarryOverCase{"Hex", "0x10"},
                                           CarryOverCase{"ThreeDecimals", "1,999"},
                                           CarryOverCase{"Thousands", "1.000,50"},
                                           CarryOverCase{"Letters", "abc"},
                                           CarryOverCase{"TwentyDigits", "12345678901234567890"},
                                           CarryOverCase{"FourteenWholeDigits", "12 345 678 901 234,99"}),
                         CaseName<CarryOverCase>);

} // namespace
} // namespace kmjpk
