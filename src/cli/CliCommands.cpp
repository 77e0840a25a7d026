#include "cli/CliCommands.h"

#include "base/Text.h"
#include "cli/CliInterface.h"
#include "cli/KsefCommands.h"
#include "cli/Password.h"
#include "db/ClientLibrary.h"
#include "jpk/JpkCommands.h"
#include "platform/CodePage.h"
#include "platform/RegistryFile.h"
#include "reports/EmbeddedReports.h"
#include "reports/ReportEngine.h"
#include "schema/SchemaVersion.h"
#include "session/AppGlobals.h"
#include "session/Installation.h"
#include "session/Login.h"
#include "xsdcheck/JpkSaveCheck.h"
#include "xsdcheck/JpkSchemaCheck.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kmjpk {
namespace {

constexpr char kUsage[] =
    "użycie:\n"
    "  kmjpk-cli [--registry PLIK] companies\n"
    "  kmjpk-cli [--registry PLIK] generate {v7m|vat2|vat3|fa} --company NAZWA --user ID --year RRRR\n"
    "            --month M --out KATALOG [--correction] [--carry-over KWOTA] [--yes]\n"
    "            [--password-file PLIK]\n"
    "  kmjpk-cli [--registry PLIK] report {1|2|3} --company NAZWA --user ID --year RRRR --month M\n"
    "            --pdf PLIK [--password-file PLIK]\n"
    "hasło operatora: zmienna KMJPK_PASSWORD, --password-file PLIK albo pytanie na terminalu\n";

struct Options
{
    std::string registry;
    std::string command;
    std::vector<std::string> positional;
    std::map<std::string, std::string> values;
    bool yes = false;
    bool correction = false;
    bool saveInvalid = false;
};

int Usage(const std::string& problem)
{
    if (!problem.empty())
        std::fprintf(stderr, "kmjpk-cli: %s\n", problem.c_str());
    std::fputs(kUsage, stderr);
    return kExitUsage;
}

// Options that take a value.
bool TakesValue(const std::string& name)
{
    static const char* const kNames[] = {"--registry", "--company",    "--user",          "--year", "--month",
                                         "--out",      "--carry-over", "--password-file", "--pdf"};
    for (const char* n : kNames)
        if (name == n)
            return true;
    return false;
}

std::optional<Options> Parse(int argc, char** argv, std::string& problem)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--yes") {
            o.yes = true;
        } else if (a == "--correction") {
            o.correction = true;
        } else if (a == "--save-invalid") {
            o.saveInvalid = true;
        } else if (a == "--help" || a == "-h") {
            problem.clear();
            return std::nullopt;
        } else if (a.rfind("--", 0) == 0) {
            std::string name = a, value;
            const auto eq = a.find('=');
            if (eq != std::string::npos) {
                name = a.substr(0, eq);
                value = a.substr(eq + 1);
            } else if (TakesValue(a)) {
                if (i + 1 >= argc) {
                    problem = "brak wartości opcji " + a;
                    return std::nullopt;
                }
                value = argv[++i];
            }
            if (!TakesValue(name)) {
                problem = "nieznana opcja " + name;
                return std::nullopt;
            }
            if (name == "--registry")
                o.registry = value;
            else
                o.values[name] = value;
        } else if (o.command.empty()) {
            o.command = a;
        } else {
            o.positional.push_back(a);
        }
    }
    if (o.command.empty()) {
        problem = "brak polecenia";
        return std::nullopt;
    }
    return o;
}

// Whole decimal number in a range, or nullopt.
std::optional<int> ParseInt(const std::string& text, int low, int high)
{
    if (text.empty() || text.size() > 9)
        return std::nullopt;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
    }
    if (v < low || v > high)
        return std::nullopt;
    return v;
}

// Installation, client library and company list: the start-up steps the
// batch tool shares with the window.
bool OpenInstallation(const Options& o)
{
    const std::string registry = o.registry.empty() ? RegistryFile::DefaultPath() : o.registry;
    if (!ReadInstallation(registry)) {
        Ui().ShowMessage(nullptr, Globals().caption,
                         u"Prawdopodobnie KALMO-System nie jest zainstalowany ...", MessageIcon::Warning);
        return false;
    }
    if (!LoadClientLibrary(Globals().clientLibraryPath)) {
        Ui().ShowMessage(nullptr, Globals().caption, u"Nie jest zainstalowany poprawny Firebird Client ...",
                         MessageIcon::Warning);
        return false;
    }
    return ReadCompanies();
}

int RunCompanies(const Options& o)
{
    CliInterface ui(false, {});
    SetUserInterface(&ui);
    const bool ok = OpenInstallation(o);
    if (ok) {
        const AppGlobals& g = Globals();
        for (size_t i = 0; i < g.companies.size(); ++i) {
            const CompanyRecord& c = g.companies[i];
            std::printf("%s\t%s%s\n", Utf16ToUtf8(c.shortName).c_str(), Utf16ToUtf8(c.file).c_str(),
                        c.isDefault ? "\tdomyślna" : "");
        }
    }
    UnloadClientLibrary();
    SetUserInterface(nullptr);
    return ok ? kExitDone : kExitFailed;
}

// Logs in as the window does: company by name, operator and password.
bool LogInto(const Options& o, std::string& problem)
{
    const auto company = o.values.find("--company");
    const auto user = o.values.find("--user");
    if (company == o.values.end() || user == o.values.end()) {
        problem = "potrzebne --company i --user";
        return false;
    }
    const int index = FindCompany(Utf8ToUtf16(company->second));
    if (index < 0) {
        Ui().ShowMessage(nullptr, Globals().caption, Utf8ToUtf16("Nie ma firmy o nazwie: " + company->second),
                         MessageIcon::Warning);
        return false;
    }
    std::string error;
    const auto passwordFile = o.values.find("--password-file");
    const auto password =
        ObtainPassword(passwordFile == o.values.end() ? std::string() : passwordFile->second, error);
    if (!password) {
        Ui().ShowMessage(nullptr, Globals().caption, Utf8ToUtf16(error), MessageIcon::Warning);
        return false;
    }
    const std::u16string id = Utf8ToUtf16(user->second);
    const std::u16string pw = Utf8ToUtf16(*password);
    if (id.empty()) {
        Ui().ShowMessage(nullptr, Globals().caption, u"Nie wypełniona: Nazwa użytkownika KALMO-System ...",
                         MessageIcon::Information);
        return false;
    }
    if (pw.empty()) {
        Ui().ShowMessage(nullptr, Globals().caption, u"Nie wypełnione: Hasło ...", MessageIcon::Information);
        return false;
    }
    Globals().selectedCompany = index;
    if (!Login(index, id, nullptr, pw)) {
        Ui().ShowMessage(nullptr, Globals().caption, u"Wadliwa nazwa użytkownika KALMO-System lub hasło ...",
                         MessageIcon::Warning);
        return false;
    }
    Globals().selectedCompanyName = Globals().companies[static_cast<size_t>(index)].shortName;
    return true;
}

// The login of the window is followed by the schema check of the program's
// own tables, which may upgrade them after its questions.
bool LogIntoCheckedCompany(const Options& o, std::string& problem)
{
    if (!LogInto(o, problem))
        return false;
    if (CheckSchemaVersion(nullptr))
        return true;
    CloseCompanyDatabase();
    return false;
}

int VersionExit(const CliInterface& ui)
{
    return ui.QuestionRefused() ? kExitQuestion : kExitFailed;
}

std::string VersionText(int scaled)
{
    return std::to_string(scaled / 10) + "." + std::to_string(scaled % 10);
}

int RunUpgrade(const Options& o)
{
    if (!o.positional.empty())
        return Usage("upgrade nie przyjmuje argumentów");
    CliInterface ui(o.yes, {});
    SetUserInterface(&ui);
    int result = kExitFailed;
    std::string problem;
    if (OpenInstallation(o) && LogInto(o, problem)) {
        const SchemaUpgradeOutcome outcome = UpgradeCompanySchema(nullptr);
        if (outcome.accepted) {
            std::printf("%s\n", VersionText(outcome.after).c_str());
            result = kExitDone;
        } else {
            result = VersionExit(ui);
        }
        CloseCompanyDatabase();
    }
    UnloadClientLibrary();
    SetUserInterface(nullptr);
    return problem.empty() ? result : Usage(problem);
}

// The finished document is checked against the official schema before it
// replaces the target (the check runs alongside the writing). The problems
// are printed; the file is kept only with --save-invalid (the window asks
// instead).
class SchemaCheckForCli
{
  public:
    explicit SchemaCheckForCli(bool saveInvalid)
    {
        InstallJpkSchemaCheck([this, saveInvalid](JpkSchemaKind kind,
                                                  const std::vector<SchemaProblem>& problems, bool more,
                                                  WindowHandle) {
            std::fprintf(stderr, "%s\n", Utf16ToUtf8(FormatSchemaProblems(kind, problems, more)).c_str());
            if (saveInvalid)
                return true;
            m_refused = true;
            return false;
        });
    }
    ~SchemaCheckForCli() { UninstallJpkSchemaCheck(); }
    SchemaCheckForCli(const SchemaCheckForCli&) = delete;
    SchemaCheckForCli& operator=(const SchemaCheckForCli&) = delete;
    bool Refused() const { return m_refused; }

  private:
    bool m_refused = false;
};

// --year and --month of a command that works on a month. An empty text
// means the period is usable; otherwise it says what is wrong.
std::string ParseMonthOptions(const Options& o, int& year, int& month)
{
    const auto y = o.values.find("--year");
    const auto m = o.values.find("--month");
    const auto yearValue = ParseInt(y->second, 0, 999999);
    const auto monthValue = ParseInt(m->second, 1, 12);
    if (!yearValue)
        return "niepoprawny rok: " + y->second;
    if (!monthValue)
        return "niepoprawny miesiąc: " + m->second;
    year = *yearValue;
    month = *monthValue;
    return {};
}

int RunGenerate(const Options& o)
{
    if (o.positional.size() != 1)
        return Usage("generate potrzebuje rodzaju pliku: v7m, vat2, vat3 albo fa");
    const std::string kind = o.positional[0];
    if (kind != "v7m" && kind != "vat2" && kind != "vat3" && kind != "fa")
        return Usage("nieznany rodzaj pliku: " + kind);
    const auto year = o.values.find("--year");
    const auto month = o.values.find("--month");
    const auto out = o.values.find("--out");
    if (year == o.values.end() || month == o.values.end() || out == o.values.end())
        return Usage("generate potrzebuje --year, --month i --out");
    int yearValue = 0, monthValue = 0;
    if (const std::string bad = ParseMonthOptions(o, yearValue, monthValue); !bad.empty())
        return Usage(bad);
    if (o.values.count("--carry-over") && kind != "v7m")
        return Usage("--carry-over dotyczy tylko v7m");

    CliInterface ui(o.yes, Utf8ToUtf16(out->second));
    SetUserInterface(&ui);
    SchemaCheckForCli schemaCheck(o.saveInvalid);
    int result = kExitFailed;
    std::string problem;
    bool loggedIn = false;
    if (OpenInstallation(o) && (loggedIn = LogIntoCheckedCompany(o, problem))) {
        ReportPeriod period;
        period.year = yearValue;
        period.month = monthValue;
        period.correction = o.correction;
        if (auto c = o.values.find("--carry-over"); c != o.values.end())
            period.carryOver = Utf8ToUtf16(c->second);
        JpkCommandResult done;
        if (kind == "v7m")
            done = CreateJpkV7m(nullptr, period);
        else if (kind == "vat2")
            done = CreateJpkVat(nullptr, period, 2);
        else if (kind == "vat3")
            done = CreateJpkVat(nullptr, period, 3);
        else
            done = CreateJpkFa(nullptr, period);
        if (done.written) {
            std::printf("%s\n", Utf16ToUtf8(done.path).c_str());
            std::fflush(stdout);
            result = kExitDone;
        } else if (ui.QuestionRefused()) {
            result = kExitQuestion;
        }
        CloseCompanyDatabase();
    } else if (!problem.empty()) {
        SetUserInterface(nullptr);
        UnloadClientLibrary();
        return Usage(problem);
    } else if (!loggedIn && ui.QuestionRefused()) {
        result = kExitQuestion;
    }
    UnloadClientLibrary();
    SetUserInterface(nullptr);
    return result;
}

// One of the three reports of the window, rendered by the report engine
// into a PDF file instead of a window.
int RunReport(const Options& o)
{
    if (o.positional.size() != 1 || o.positional[0].size() != 1 || o.positional[0][0] < '1' ||
        o.positional[0][0] > '3')
        return Usage("report potrzebuje numeru raportu: 1, 2 albo 3");
    const int number = o.positional[0][0] - '0';
    const auto year = o.values.find("--year");
    const auto month = o.values.find("--month");
    const auto pdf = o.values.find("--pdf");
    if (year == o.values.end() || month == o.values.end() || pdf == o.values.end())
        return Usage("report potrzebuje --year, --month i --pdf");
    int yearValue = 0, monthValue = 0;
    if (const std::string bad = ParseMonthOptions(o, yearValue, monthValue); !bad.empty())
        return Usage(bad);

    CliInterface ui(o.yes, {});
    SetUserInterface(&ui);
    int result = kExitFailed;
    std::string problem;
    bool loggedIn = false;
    ReportPeriod period;
    period.year = yearValue;
    period.month = monthValue;
    if (CheckReportPeriod(nullptr, period) != 0) {
        // the message was printed
    } else if (OpenInstallation(o) && (loggedIn = LogIntoCheckedCompany(o, problem))) {
        if (tabulo_load()) {
            TabuSetFbClient(ClientLibraryPath());
            TabuInit();
            const ReportParameters parameters =
                MakeReportParameters(Globals().companyDbPath, yearValue, monthValue);
            if (RenderEmbeddedReport(number, parameters, Utf8ToUtf16(pdf->second))) {
                std::printf("%s\n", pdf->second.c_str());
                std::fflush(stdout);
                result = kExitDone;
            }
            TabuExit();
            UnloadReportEngine();
        }
        CloseCompanyDatabase();
    } else if (!loggedIn && ui.QuestionRefused()) {
        result = kExitQuestion;
    }
    UnloadClientLibrary();
    SetUserInterface(nullptr);
    return problem.empty() ? result : Usage(problem);
}

} // namespace

bool OpenCompanyForCli(const std::string& registry, const std::string& company, const std::string& user,
                       const std::string& passwordFile, std::string& problem)
{
    Options o;
    o.registry = registry;
    o.values["--company"] = company;
    o.values["--user"] = user;
    if (!passwordFile.empty())
        o.values["--password-file"] = passwordFile;
    return OpenInstallation(o) && LogIntoCheckedCompany(o, problem);
}

int RunCli(int argc, char** argv)
{
    if (IsKsefCommand(argc, argv))
        return RunKsefCli(argc, argv);
    std::string problem;
    const auto options = Parse(argc, argv, problem);
    if (!options)
        return Usage(problem);
    if (options->command == "companies") {
        if (!options->positional.empty())
            return Usage("companies nie przyjmuje argumentów");
        return RunCompanies(*options);
    }
    if (options->command == "generate")
        return RunGenerate(*options);
    if (options->command == "upgrade")
        return RunUpgrade(*options);
    if (options->command == "report")
        return RunReport(*options);
    return Usage("nieznane polecenie: " + options->command);
}

} // namespace kmjpk
