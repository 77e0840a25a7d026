#include "cli/CliCommands.h"

#include "base/AmountInput.h"
#include "base/Text.h"
#include "cli/CliInterface.h"
#include "cli/CliOptions.h"
#include "cli/KsefCommands.h"
#include "cli/Password.h"
#include "db/ClientLibrary.h"
#include "db/ConnectionTable.h"
#include "db/DbStatement.h"
#include "jpk/JpkCommands.h"
#include "jpk/JpkFile.h"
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

#include <QString>
#include <QtGlobal>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace kmjpk {
namespace {

constexpr char kUsage[] =
    "użycie:\n"
    "  kmjpk-cli [--registry PLIK] companies\n"
    "  kmjpk-cli [--registry PLIK] generate {v7m|vat2|vat3|fa} --company NAZWA --user ID\n"
    "            --year RRRR --month M --out KATALOG [--correction] [--carry-over KWOTA]\n"
    "            [--yes] [--save-invalid] [--password-file PLIK]\n"
    "  kmjpk-cli [--registry PLIK] upgrade --company NAZWA --user ID [--yes] [--password-file PLIK]\n"
    "  kmjpk-cli [--registry PLIK] report {1|2|3} --company NAZWA --user ID --year RRRR --month M\n"
    "            --pdf PLIK [--yes] [--password-file PLIK]\n"
    "  kmjpk-cli [--registry PLIK] ksef import PLIK|KATALOG... --company NAZWA --user ID [--yes]\n"
    "  kmjpk-cli [--registry PLIK] ksef list --company NAZWA --user ID --year RRRR --month M [--missing]\n"
    "  kmjpk-cli [--registry PLIK] ksef set --company NAZWA --user ID --document \"FS 12/2026\"\n"
    "            (--number NUMER | --marker OFF|BFK|DI | --clear)\n"
    "  kmjpk-cli --help\n"
    "\n"
    "  companies       lista firm (nazwa skrócona, plik bazy, domyślna)\n"
    "  generate        plik JPK za miesiąc: v7m JPK_V7M, vat2 JPK_VAT (2), vat3 JPK_VAT (3),\n"
    "                  fa JPK_FA; ścieżkę zapisanego pliku wypisuje na standardowe wyjście\n"
    "  upgrade         aktualizacja tabel programu w bazie firmy; wypisuje ich wersję\n"
    "  report          raport 1, 2 albo 3 za miesiąc zapisany do pliku PDF\n"
    "  ksef            numery KSeF faktur: import z plików KSeF, lista za miesiąc, ustawienie ręczne\n"
    "\n"
    "  --registry PLIK       plik rejestru instalacji; bez niego zmienna KMJPK_REGISTRY,\n"
    "                        a bez niej /etc/kalmo-soft/registry.ini\n"
    "  --company NAZWA       nazwa skrócona firmy, jak ją podaje `kmjpk-cli companies`\n"
    "  --user ID             identyfikator operatora KALMO-System\n"
    "  --year RRRR --month M rok i miesiąc (1..12)\n"
    "  --out KATALOG         katalog pliku JPK; plik o tej nazwie jest zastępowany dopiero\n"
    "                        gotowym i sprawdzonym plikiem\n"
    "  --pdf PLIK            plik PDF raportu, zastępowany tak samo\n"
    "  --carry-over KWOTA    kwota przeniesienia (tylko v7m), np. 1 234,56\n"
    "  --correction          korekta\n"
    "  --yes                 odpowiedź Tak na pytania programu\n"
    "  --save-invalid        zapisuje plik, który nie przeszedł kontroli schematu\n"
    "\n"
    "hasło operatora: zmienna KMJPK_PASSWORD, --password-file PLIK (pierwszy wiersz, najwyżej\n"
    "4 KB) albo pytanie na terminalu; nigdy z wiersza poleceń\n"
    "każda opcja najwyżej raz; kod wyjścia: 0 zrobione, 1 odmowa albo błąd, 2 złe użycie,\n"
    "3 pytanie wymaga --yes, 129/130/143 przerwane sygnałem SIGHUP/SIGINT/SIGTERM\n";

const std::vector<CliOptionSpec> kOptions = {
    {"--registry", true}, {"--password-file", true}, {"--company", true}, {"--user", true},
    {"--year", true},     {"--month", true},         {"--out", true},     {"--carry-over", true},
    {"--pdf", true},      {"--correction", false},   {"--yes", false},    {"--save-invalid", false},
};

} // namespace

int CliUsage(const std::string& problem)
{
    if (!problem.empty())
        std::fprintf(stderr, "kmjpk-cli: %s\n", problem.c_str());
    std::fputs(kUsage, stderr);
    return kExitUsage;
}

// A line for the caller on stdout. A write that fails (a full disk behind a
// redirection, a closed pipe) is reported: the caller would otherwise take
// silence for the path.
bool CliPrintResult(const std::string& line)
{
    errno = 0;
    if (std::fputs(line.c_str(), stdout) < 0 || std::fputc('\n', stdout) == EOF || std::fflush(stdout) != 0 ||
        std::ferror(stdout)) {
        std::fprintf(stderr, "kmjpk-cli: błąd zapisu na standardowe wyjście: %s\n",
                     errno ? std::strerror(errno) : "nieznany błąd");
        return false;
    }
    return true;
}

namespace {

int Help()
{
    errno = 0;
    if (std::fputs(kUsage, stdout) < 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "kmjpk-cli: błąd zapisu na standardowe wyjście: %s\n",
                     errno ? std::strerror(errno) : "nieznany błąd");
        return kExitFailed;
    }
    return kExitDone;
}

} // namespace

bool CliOnlyOptions(const CliOptions& o, std::initializer_list<const char*> allowed, std::string& problem)
{
    for (const std::string& name : o.Given()) {
        if (name == "--registry")
            continue;
        bool ok = false;
        for (const char* a : allowed)
            ok = ok || name == a;
        if (!ok) {
            problem = "opcja " + name + " nie dotyczy polecenia " + o.command;
            return false;
        }
    }
    return true;
}

bool CliRequireOptions(const CliOptions& o, std::initializer_list<const char*> required, std::string& problem)
{
    std::string missing;
    for (const char* r : required)
        if (!o.Has(r))
            missing += (missing.empty() ? "" : ", ") + std::string(r);
    if (missing.empty())
        return true;
    problem = o.command + " potrzebuje " + missing;
    return false;
}

std::optional<int> CliParseInt(const std::string& text, int low, int high)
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

// --year and --month of a command that works on a month. An empty text
// means the period is usable; otherwise it says what is wrong.
std::string CliParseMonthOptions(const CliOptions& o, int& year, int& month)
{
    const std::string y = o.Value("--year").value_or("");
    const std::string m = o.Value("--month").value_or("");
    const auto yearValue = CliParseInt(y, 0, 999999);
    const auto monthValue = CliParseInt(m, 1, 12);
    if (!yearValue)
        return "niepoprawny rok: " + y;
    if (!monthValue)
        return "niepoprawny miesiąc: " + m;
    year = *yearValue;
    month = *monthValue;
    return {};
}

CliRun::CliRun(bool yes, std::u16string outputFolder) : m_ui(yes, std::move(outputFolder))
{
    SetUserInterface(&m_ui);
}

CliRun::~CliRun()
{
    if (Globals().companyDb != 0)
        CloseCompanyDatabase();
    UnloadClientLibrary();
    SetUserInterface(nullptr);
}

void CliSay(const std::u16string& text, MessageIcon icon)
{
    Ui().ShowMessage(nullptr, Globals().caption, text, icon);
}

void CliSay(const std::string& text, MessageIcon icon)
{
    CliSay(Utf8ToUtf16(text), icon);
}

// Installation, client library and company list: the start-up steps the
// batch tool shares with the window.
bool CliOpenInstallation(const CliOptions& o)
{
    if (!FindInstallation(o.Value("--registry").value_or(RegistryFile::DefaultPath())))
        return false;
    if (!LoadClientLibrary(Globals().clientLibraryPath)) {
        CliSay(u"Nie jest zainstalowany poprawny Firebird Client ...");
        return false;
    }
    return ReadCompanies();
}

namespace {

// The company named by --company: its exact short name, else the one name
// that differs from it only in letter case. Several such names are not
// guessed between. The index, or -1 with the message printed and `exitCode`
// set.
int SelectCompany(const std::string& name, int& exitCode)
{
    const std::u16string wanted = Utf8ToUtf16(name);
    const auto& companies = Globals().companies;
    std::vector<int> exact, anyCase;
    for (size_t i = 0; i < companies.size(); ++i) {
        if (companies[i].shortName == wanted)
            exact.push_back(static_cast<int>(i));
        else if (UpperCase(companies[i].shortName) == UpperCase(wanted))
            anyCase.push_back(static_cast<int>(i));
    }
    if (exact.size() == 1)
        return exact[0];
    if (exact.empty() && anyCase.size() == 1)
        return anyCase[0];
    if (exact.empty() && anyCase.empty()) {
        CliSay("Nie ma firmy o nazwie: " + name);
        CliSay(u"Listę firm podaje: kmjpk-cli companies", MessageIcon::Information);
        exitCode = kExitFailed;
        return -1;
    }
    std::string names;
    for (int i : exact.empty() ? anyCase : exact)
        names += (names.empty() ? "" : ", ") + std::string("\"") +
                 Utf16ToUtf8(companies[static_cast<size_t>(i)].shortName) + "\"";
    std::fprintf(stderr,
                 "kmjpk-cli: nazwa \"%s\" pasuje do kilku firm: %s; podaj nazwę dokładnie tak, jak ją "
                 "podaje kmjpk-cli companies\n",
                 name.c_str(), names.c_str());
    exitCode = kExitUsage;
    return -1;
}

} // namespace

// Logs in as the window does: company by name, operator and password.
// kExitDone when logged in, else the exit code (the reason was printed).
int CliLogInto(const CliOptions& o)
{
    int exitCode = kExitFailed;
    const int index = SelectCompany(*o.Value("--company"), exitCode);
    if (index < 0)
        return exitCode;
    std::string error;
    const auto password = ObtainPassword(o.Value("--password-file").value_or(""), error);
    if (!password) {
        CliSay(error);
        return kExitFailed;
    }
    const std::u16string id = Utf8ToUtf16(*o.Value("--user"));
    const std::u16string pw = Utf8ToUtf16(*password);
    if (pw.empty()) {
        CliSay(u"Nie wypełnione: Hasło ...", MessageIcon::Information);
        return kExitFailed;
    }
    Globals().selectedCompany = index;
    if (!Login(index, id, nullptr, pw)) {
        CliSay(u"Wadliwa nazwa użytkownika KALMO-System lub hasło ...");
        return kExitFailed;
    }
    Globals().selectedCompanyName = Globals().companies[static_cast<size_t>(index)].shortName;
    return kExitDone;
}

// The login of the window is followed by the schema check of the program's
// own tables, which may upgrade them after its questions.
int CliLogIntoCheckedCompany(const CliOptions& o, const CliRun& run)
{
    if (const int e = CliLogInto(o); e != kExitDone)
        return e;
    if (CheckSchemaVersion(nullptr))
        return kExitDone;
    CloseCompanyDatabase();
    return run.Stopped();
}

// Every file and report is made from the company's current record of
// KONFIGURACJA_FIRMY. Without one the commands would stop without a word (or
// with a misleading one about a missing tax number), so the batch tool says
// what is missing and where before it starts.
bool CliCheckCompanyConfiguration()
{
    DbConnection db = static_cast<DbConnection>(Globals().companyDb);
    WideBuffer rows, columns;
    if (!DbQuery(&rows, db, u"select count(*) as N from KONFIGURACJA_FIRMY where KF_AKTUALNY = 'T'", &columns,
                 true))
        return false;
    int64_t current = 0;
    if (DbRowCount(rows, columns) == 1)
        DbColumnInteger(u"N", columns, DbRowAt(rows, columns, 0), current);
    if (current > 0)
        return true;
    CliSay(FormatText(u"Brak danych firmy: tabela KONFIGURACJA_FIRMY w bazie %s nie ma aktualnego wiersza "
                      u"(KF_AKTUALNY = 'T') ...",
                      Globals().companyDbPath.c_str()));
    return false;
}

namespace {

std::string VersionText(int scaled)
{
    return std::to_string(scaled / 10) + "." + std::to_string(scaled % 10);
}

int RunCompanies(const CliOptions& o)
{
    std::string problem;
    if (!o.positional.empty())
        return CliUsage("companies nie przyjmuje argumentów");
    if (!CliOnlyOptions(o, {}, problem))
        return CliUsage(problem);
    CliRun run(false, {});
    if (!CliOpenInstallation(o))
        return kExitFailed;
    for (const CompanyRecord& c : Globals().companies)
        if (!CliPrintResult(Utf16ToUtf8(c.shortName) + "\t" + Utf16ToUtf8(c.file) +
                            (c.isDefault ? "\tdomyślna" : "")))
            return kExitFailed;
    return kExitDone;
}

int RunUpgrade(const CliOptions& o)
{
    std::string problem;
    if (!o.positional.empty())
        return CliUsage("upgrade nie przyjmuje argumentów");
    if (!CliOnlyOptions(o, {"--company", "--user", "--yes", "--password-file"}, problem) ||
        !CliRequireOptions(o, {"--company", "--user"}, problem))
        return CliUsage(problem);
    CliRun run(o.Has("--yes"), {});
    if (!CliOpenInstallation(o))
        return kExitFailed;
    if (const int e = CliLogInto(o); e != kExitDone)
        return e;
    const SchemaUpgradeOutcome outcome = UpgradeCompanySchema(nullptr);
    if (!outcome.accepted)
        return run.Stopped();
    return CliPrintResult(VersionText(outcome.after)) ? kExitDone : kExitFailed;
}

// What a file or a report of the company needs: the installation, the login
// with the schema check, and the company's current record. kExitDone, or
// the exit code with the reason printed.
int OpenCompanyData(const CliOptions& o, const CliRun& run)
{
    if (!CliOpenInstallation(o))
        return kExitFailed;
    if (const int e = CliLogIntoCheckedCompany(o, run); e != kExitDone)
        return e;
    return CliCheckCompanyConfiguration() ? kExitDone : kExitFailed;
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
            std::fputs("kmjpk-cli: plik nie został zapisany; --save-invalid zapisuje go mimo błędów\n",
                       stderr);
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

int RunGenerate(const CliOptions& o)
{
    std::string problem;
    if (o.positional.size() != 1)
        return CliUsage("generate potrzebuje rodzaju pliku: v7m, vat2, vat3 albo fa");
    const std::string kind = o.positional[0];
    if (kind != "v7m" && kind != "vat2" && kind != "vat3" && kind != "fa")
        return CliUsage("nieznany rodzaj pliku: " + kind);
    if (!CliOnlyOptions(o,
                        {"--company", "--user", "--year", "--month", "--out", "--correction", "--carry-over",
                         "--yes", "--save-invalid", "--password-file"},
                        problem) ||
        !CliRequireOptions(o, {"--company", "--user", "--year", "--month", "--out"}, problem))
        return CliUsage(problem);
    int yearValue = 0, monthValue = 0;
    if (const std::string bad = CliParseMonthOptions(o, yearValue, monthValue); !bad.empty())
        return CliUsage(bad);
    const std::optional<std::string> carryOver = o.Value("--carry-over");
    if (carryOver && kind != "v7m")
        return CliUsage("--carry-over dotyczy tylko v7m");
    // The amount is refused here, before anything is opened, by the rule the
    // window's field is read with: nothing is guessed from part of it.
    if (carryOver && !ParseAmountInput(Utf8ToUtf16(*carryOver)))
        return CliUsage("niepoprawna kwota przeniesienia: " + *carryOver);

    CliRun run(o.Has("--yes"), Utf8ToUtf16(*o.Value("--out")));
    SchemaCheckForCli schemaCheck(o.Has("--save-invalid"));
    if (const int e = OpenCompanyData(o, run); e != kExitDone)
        return e;
    ReportPeriod period;
    period.year = yearValue;
    period.month = monthValue;
    period.correction = o.Has("--correction");
    period.carryOver = Utf8ToUtf16(carryOver.value_or(""));
    JpkCommandResult done;
    if (kind == "v7m")
        done = CreateJpkV7m(nullptr, period);
    else if (kind == "vat2")
        done = CreateJpkVat(nullptr, period, 2);
    else if (kind == "vat3")
        done = CreateJpkVat(nullptr, period, 3);
    else
        done = CreateJpkFa(nullptr, period);
    if (done.written)
        return CliPrintResult(Utf16ToUtf8(done.path)) ? kExitDone : kExitFailed;
    if (!run.Ui().QuestionRefused() && !run.Ui().WarningShown() && !schemaCheck.Refused())
        std::fputs("kmjpk-cli: plik nie został utworzony\n", stderr);
    return run.Stopped();
}

// Whether the file ends as a complete PDF does: a cross-reference table
// where "startxref" says, and "%%EOF" at the end. The report engine writes
// through a buffered device that may not report a full disk; a PDF whose
// tail never reached the disk fails here.
bool IsCompletePdf(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    bool complete = false;
    char head[5] = {};
    char tail[1024] = {};
    const size_t tailSize = static_cast<size_t>(std::min<off_t>(size, sizeof tail));
    if (size > 16 && ::pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) &&
        std::memcmp(head, "%PDF-", 5) == 0 &&
        ::pread(fd, tail, tailSize, size - static_cast<off_t>(tailSize)) == static_cast<ssize_t>(tailSize)) {
        std::string t(tail, tailSize);
        while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' '))
            t.pop_back();
        const size_t at = t.rfind("startxref");
        if (t.size() >= 5 && t.compare(t.size() - 5, 5, "%%EOF") == 0 && at != std::string::npos) {
            const long long offset = std::atoll(t.c_str() + at + 9);
            char xref[4] = {};
            complete = offset > 0 && offset < size - 4 &&
                       ::pread(fd, xref, sizeof xref, static_cast<off_t>(offset)) == 4 &&
                       std::memcmp(xref, "xref", 4) == 0;
        }
    }
    ::close(fd);
    return complete;
}

// Puts the rendered report in place the way the JPK files are: the engine
// writes a temporary file beside the target, which is checked, forced to the
// disk and renamed over the target only when whole. A failure leaves the
// earlier PDF of that name as it was and no temporary file.
int WriteReportPdf(CliInterface& ui, int number, const ReportParameters& parameters, const std::string& pdf)
{
    const std::u16string target = Utf8ToUtf16(pdf);
    const std::u16string tempName = JpkTemporaryPath(target);
    const std::string temp = Utf16ToUtf8(tempName);
    RemoveAbandonedTemporaryFiles(target);
    NoteUnfinishedFile(tempName);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        const std::string reason = std::strerror(errno);
        CliSay(FormatText(u"Błąd otwarcia pliku:\n%s", tempName.c_str()) + u"\n" + Utf8ToUtf16(reason));
        return kExitFailed;
    }
    ::close(fd);
    const bool warnedBefore = ui.WarningShown();
    const bool rendered = RenderEmbeddedReport(number, parameters, tempName);
    if (!rendered && !warnedBefore && ui.WarningShown()) {
        // The report's own temporary file (its template) could not be
        // written; it goes to the current folder, which the message of the
        // report binding does not name.
        ::unlink(temp.c_str());
        char cwd[4096] = "?";
        if (!::getcwd(cwd, sizeof cwd))
            std::strcpy(cwd, "?");
        CliSay(std::string("Pliki tymczasowe raportu powstają w katalogu bieżącym: ") + cwd);
        return kExitFailed;
    }
    bool written = rendered && IsCompletePdf(temp);
    if (written) {
        const int sync = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
        written = sync >= 0 && ::fsync(sync) == 0;
        if (sync >= 0)
            ::close(sync);
    }
    if (written && ::rename(temp.c_str(), pdf.c_str()) != 0)
        written = false;
    if (!written) {
        ::unlink(temp.c_str());
        CliSay(FormatText(u"Błąd zapisu pliku:\n%s", target.c_str()));
        return kExitFailed;
    }
    CliSay(FormatText(u"Utworzono plik:\n%s", target.c_str()), MessageIcon::Information);
    return CliPrintResult(pdf) ? kExitDone : kExitFailed;
}

// One of the three reports of the window, rendered by the report engine
// into a PDF file instead of a window.
int RunReport(const CliOptions& o)
{
    std::string problem;
    if (o.positional.size() != 1 || o.positional[0].size() != 1 || o.positional[0][0] < '1' ||
        o.positional[0][0] > '3')
        return CliUsage("report potrzebuje numeru raportu: 1, 2 albo 3");
    const int number = o.positional[0][0] - '0';
    if (!CliOnlyOptions(o, {"--company", "--user", "--year", "--month", "--pdf", "--yes", "--password-file"},
                        problem) ||
        !CliRequireOptions(o, {"--company", "--user", "--year", "--month", "--pdf"}, problem))
        return CliUsage(problem);
    int yearValue = 0, monthValue = 0;
    if (const std::string bad = CliParseMonthOptions(o, yearValue, monthValue); !bad.empty())
        return CliUsage(bad);

    CliRun run(o.Has("--yes"), {});
    ReportPeriod period;
    period.year = yearValue;
    period.month = monthValue;
    if (CheckReportPeriod(nullptr, period) != 0)
        return kExitFailed;
    if (const int e = OpenCompanyData(o, run); e != kExitDone)
        return e;
    if (!tabulo_load())
        return kExitFailed;
    TabuSetFbClient(ClientLibraryPath());
    TabuInit();
    const int result =
        WriteReportPdf(run.Ui(), number, MakeReportParameters(Globals().companyDbPath, yearValue, monthValue),
                       *o.Value("--pdf"));
    TabuExit();
    UnloadReportEngine();
    return result;
}

// The report engine draws with Qt, which talks about fonts, platform
// plug-ins and runtime folders on stderr. The batch tool's stderr carries
// the program's own messages, one per line; Qt's chatter is kept off it.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

} // namespace

bool OpenCompanyForCli(const std::string& registry, const std::string& company, const std::string& user,
                       const std::string& passwordFile, std::string& problem)
{
    problem.clear();
    if (company.empty() || user.empty()) {
        problem = company.empty() ? "brak nazwy firmy: --company" : "brak operatora: --user";
        return false;
    }
    CliOptions o;
    o.command = "ksef";
    if (!registry.empty())
        o.Set("--registry", registry);
    o.Set("--company", company);
    o.Set("--user", user);
    if (!passwordFile.empty())
        o.Set("--password-file", passwordFile);
    if (!CliOpenInstallation(o))
        return false;
    const int loggedIn = CliLogInto(o);
    if (loggedIn == kExitUsage)
        problem = "podaj nazwę firmy dokładnie tak, jak ją podaje kmjpk-cli companies";
    if (loggedIn != kExitDone)
        return false;
    if (CheckSchemaVersion(nullptr))
        return true;
    CloseCompanyDatabase();
    return false;
}

namespace {

int RunCommand(int argc, char** argv)
{
    if (IsKsefCommand(argc, argv))
        return RunKsefCli(argc, argv);
    CliOptions options;
    std::string problem;
    switch (CliOptionParser(kOptions).Parse(argc, argv, options, problem)) {
    case CliParseResult::Help:
        return Help();
    case CliParseResult::Wrong:
        return CliUsage(problem);
    case CliParseResult::Ok:
        break;
    }
    if (options.command == "companies")
        return RunCompanies(options);
    if (options.command == "generate")
        return RunGenerate(options);
    if (options.command == "upgrade")
        return RunUpgrade(options);
    if (options.command == "report")
        return RunReport(options);
    return CliUsage("nieznane polecenie: " + options.command);
}

} // namespace

int RunCli(int argc, char** argv)
{
    qInstallMessageHandler(QuietQtMessages);
    const int result = RunCommand(argc, argv);
    if (result == kExitQuestion)
        std::fputs("kmjpk-cli: pytanie czeka na odpowiedź; --yes odpowiada Tak\n", stderr);
    return result;
}

} // namespace kmjpk
