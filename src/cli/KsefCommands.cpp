/*
 * Runs the ksef subcommands from a command line it parses itself, separate from CliOptionParser.
 * Parse builds KsefOptions, and RunKsefCli checks the options each action needs. It then installs
 * a CliInterface as the global user interface, opens the company database and dispatches to
 * Import, List or Set on that connection. Result lines go to stdout tab-separated, while warnings
 * travel through Ui() to stderr. The database is closed and the client library unloaded before the
 * interface is removed.
 */
#include "cli/KsefCommands.h"

#include "base/FixedPoint.h"
#include "cli/CliCommands.h"
#include "cli/CliInterface.h"
#include "db/ClientLibrary.h"
#include "db/ServerInfo.h"
#include "ksef/KsefStore.h"
#include "platform/CodePage.h"
#include "session/AppGlobals.h"
#include "session/Login.h"

#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace kmjpk {
namespace {

constexpr char kKsefUsage[] =
    "użycie:\n"
    "  kmjpk-cli [--registry PLIK] ksef import PLIK|KATALOG... --company NAZWA --user ID [--yes]\n"
    "  kmjpk-cli [--registry PLIK] ksef list --company NAZWA --user ID --year RRRR --month M [--missing]\n"
    "  kmjpk-cli [--registry PLIK] ksef set --company NAZWA --user ID --document \"FS 12/2026\"\n"
    "            (--number NUMER | --marker OFF|BFK|DI | --clear)\n"
    "hasło operatora: zmienna KMJPK_PASSWORD, --password-file PLIK albo pytanie na terminalu\n";

// values holds each value-taking option under its name with "--". The three flags are separate
// booleans. positional collects the words after the action.
struct KsefOptions
{
    std::string action;
    std::vector<std::string> positional;
    std::map<std::string, std::string> values;
    bool yes = false;
    bool missing = false;
    bool clear = false;
};

// An empty problem, the help case, prints only the usage. Every path returns kExitUsage.
int Usage(const std::string& problem)
{
    if (!problem.empty())
        std::fprintf(stderr, "kmjpk-cli: %s\n", problem.c_str());
    std::fputs(kKsefUsage, stderr);
    return kExitUsage;
}

bool TakesValue(const std::string& name)
{
    // Flags are not listed, so "--yes=1" reaches the unknown-option branch under the name "--yes".
    for (const char* n : {"--registry", "--company", "--user", "--password-file", "--year", "--month",
                          "--document", "--number", "--marker"})
        if (name == n)
            return true;
    return false;
}

// nullopt with an empty problem means help was asked; nullopt with a problem means wrong usage.
std::optional<KsefOptions> Parse(int argc, char** argv, std::string& problem)
{
    KsefOptions o;
    bool sawKsef = false;
    // An option given twice is refused as by the other commands: the last
    // one must never win silently.
    std::set<std::string> given;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Duplicates are keyed by the name before '=', so "--year 2026 --year=2027" and "--yes
        // --yes" are both refused.
        if (a.rfind("--", 0) == 0 && a != "--help") {
            const std::string name = a.substr(0, a.find('='));
            if (!given.insert(name).second) {
                problem = "opcja " + name + " podana dwa razy";
                return std::nullopt;
            }
        }
        if (a == "--yes") {
            o.yes = true;
        } else if (a == "--missing") {
            o.missing = true;
        } else if (a == "--clear") {
            o.clear = true;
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
            // A bare unknown "--foo" takes no value above and is refused here.
            if (!TakesValue(name)) {
                problem = "nieznana opcja " + name;
                return std::nullopt;
            }
            o.values[name] = value;
        } else if (!sawKsef) {
            sawKsef = true; // the command word
        } else if (o.action.empty()) {
            o.action = a;
        } else {
            o.positional.push_back(a);
        }
    }
    if (o.action.empty()) {
        problem = "ksef potrzebuje polecenia: import, list albo set";
        return std::nullopt;
    }
    return o;
}

// An absent option and an empty value both give "", and callers treat them alike.
std::string Value(const KsefOptions& o, const char* name)
{
    const auto it = o.values.find(name);
    return it == o.values.end() ? std::string() : it->second;
}

void PrintLine(const std::u16string& text)
{
    std::printf("%s\n", Utf16ToUtf8(text).c_str());
}

void Warn(const std::u16string& text)
{
    // Goes through the CliInterface that RunKsefCli installs before any action runs, so the
    // message lands on stderr as one line.
    Ui().ShowMessage(nullptr, Globals().caption, text, MessageIcon::Warning);
}

// Whether the operator's database user may change JPK_KSEF (the window's
// dialog asks the same before it lets anything be typed).
bool MayChangeKsefTable(DbConnection& db)
{
    TablePrivileges privileges;
    // A failed privilege lookup returns false without a warning from this function.
    if (!DbTablePrivileges(u"JPK_KSEF", db, Globals().systemUser.c_str(), &privileges))
        return false;
    // Importing and setting can add rows as well as change them, so both privileges are required.
    if (!privileges.update || !privileges.insert) {
        Warn(u"Brak uprawnień do zmiany tabeli JPK_KSEF.");
        return false;
    }
    return true;
}

int Import(const KsefOptions& o, DbConnection& db)
{
    if (!MayChangeKsefTable(db))
        return kExitFailed;
    const bool terminal = isatty(2) != 0;
    KsefReadResult read;
    KsefImportResult result;
    const bool done =
        ImportKsefFiles(db, o.positional, read, result, {}, [terminal](int files, const std::string&) {
            if (terminal && files % 100 == 0)
                std::fprintf(stderr, "\rplików: %d", files);
            return true;
        });
    // Ends the counter's line; with fewer than 100 files no counter was drawn.
    if (terminal && read.files >= 100)
        std::fputs("\n", stderr);
    if (!done) {
        // When the read reported no error, nothing is printed here, only the failure code
        // returned.
        if (!read.error.empty())
            Warn(read.error + u"\nNic nie zapisano.");
        return kExitFailed;
    }
    for (const std::u16string& line : CountLines(result.counts))
        PrintLine(line);
    for (const KsefImportProblem& problem : result.problems)
        PrintLine(ProblemLine(problem));
    for (const std::string& line : read.invalidLines)
        std::fprintf(stderr, "nieprawidłowy: %s\n", line.c_str());
    const KsefImportCounts& c = result.counts;
    // The import fails overall if any document was ambiguous, conflicting or not found: counts
    // 0+0+2 give kExitFailed.
    return c.ambiguous + c.conflicting + c.notFound == 0 ? kExitDone : kExitFailed;
}

std::u16string AmountText(const std::optional<int64_t>& gross)
{
    // An absent gross amount leaves its column empty rather than printing zero.
    return gross ? FormatFixed(2, *gross, 2) : std::u16string();
}

int List(const KsefOptions& o, DbConnection& db, int year, int month)
{
    std::vector<KsefDocument> documents;
    if (!ReadKsefMonth(db, year, month, documents))
        return kExitFailed;
    for (const KsefDocument& d : documents) {
        // --missing keeps only documents with neither a KSeF number nor a marker.
        if (o.missing && (!d.ksefNumber.empty() || !d.marker.empty()))
            continue;
        char date[16];
        // Each modulo keeps its field within its printed width, so the text is at most 10
        // characters plus the terminator in a 16-byte buffer.
        std::snprintf(date, sizeof date, "%04u-%02u-%02u", d.issued.year % 10000u, d.issued.month % 100u,
                      d.issued.day % 100u);
        // Columns are type, number, issue date, contractor NIP, gross, then the KSeF number, or
        // the marker when there is no number.
        PrintLine(d.type + u"\t" + d.number + u"\t" + Utf8ToUtf16(date) + u"\t" +
                  Utf8ToUtf16(d.contractorNip) + u"\t" + AmountText(d.gross) + u"\t" +
                  (d.ksefNumber.empty() ? d.marker : d.ksefNumber));
    }
    return kExitDone;
}

int Set(const KsefOptions& o, DbConnection& db)
{
    const std::u16string title = Utf8ToUtf16(Value(o, "--document"));
    std::vector<KsefDocument> found;
    if (!FindKsefDocuments(db, title, found))
        return kExitFailed;
    // Zero matches and several matches are refused before the privilege check, so that check runs
    // only for exactly one document.
    if (found.empty()) {
        Warn(u"Nie ma faktury " + title + u".");
        return kExitFailed;
    }
    if (found.size() > 1) {
        Warn(u"Faktura " + title + u" nie jest jednoznaczna: jest ich " +
             Utf8ToUtf16(std::to_string(found.size())) + u".");
        return kExitFailed;
    }
    if (!MayChangeKsefTable(db))
        return kExitFailed;
    // RunKsefCli allowed exactly one of --number, --marker and --clear, so neither branch matching
    // means --clear, with value left empty.
    KsefEntryKind kind = KsefEntryKind::Clear;
    std::u16string value;
    if (o.values.count("--number")) {
        kind = KsefEntryKind::Number;
        value = Utf8ToUtf16(Value(o, "--number"));
    } else if (o.values.count("--marker")) {
        kind = KsefEntryKind::Marker;
        value = Utf8ToUtf16(Value(o, "--marker"));
    }
    std::u16string problem;
    if (!SetKsefEntry(db, found.front().id, kind, value, problem)) {
        if (!problem.empty())
            Warn(problem);
        return kExitFailed;
    }
    // After --clear the printed line is the title followed by a tab and nothing.
    PrintLine(found.front().Title() + u"\t" + value);
    return kExitDone;
}

} // namespace

bool IsKsefCommand(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // --registry is skipped together with its value. Any other "--" word is skipped alone, so
        // a value of another option before the command word is taken as the command word.
        if (a == "--registry") {
            ++i;
            continue;
        }
        if (a.rfind("--", 0) == 0)
            continue;
        return a == "ksef";
    }
    return false;
}

int RunKsefCli(int argc, char** argv)
{
    std::string problem;
    const auto parsed = Parse(argc, argv, problem);
    if (!parsed)
        return Usage(problem);
    const KsefOptions& o = *parsed;
    // Checked before the action name, so an unknown action without --company reports the missing
    // options first.
    if (Value(o, "--company").empty() || Value(o, "--user").empty())
        return Usage("potrzebne --company i --user");
    int year = 0, month = 0;
    if (o.action == "import") {
        if (o.positional.empty())
            return Usage("ksef import potrzebuje plików albo katalogów");
    } else if (o.action == "list") {
        if (!o.positional.empty())
            return Usage("ksef list nie przyjmuje argumentów");
        // Any failure of either conversion gives the same usage message.
        const auto y = CliParseInt(Value(o, "--year"), 1990, 2200);
        const auto m = CliParseInt(Value(o, "--month"), 1, 12);
        if (!y || !m)
            return Usage("ksef list potrzebuje --year RRRR i --month M");
        year = *y;
        month = *m;
    } else if (o.action == "set") {
        if (!o.positional.empty())
            return Usage("ksef set nie przyjmuje argumentów");
        if (Value(o, "--document").empty())
            return Usage("ksef set potrzebuje --document");
        // Each of the three choices counts once: "--number X --clear" gives 2 and is refused.
        const int choices = static_cast<int>(o.values.count("--number")) +
                            static_cast<int>(o.values.count("--marker")) + (o.clear ? 1 : 0);
        if (choices != 1)
            return Usage("ksef set potrzebuje jednego z: --number, --marker, --clear");
    } else {
        return Usage("nieznane polecenie ksef " + o.action);
    }

    // No output folder is needed. --yes decides questions asked while the company opens.
    CliInterface ui(o.yes, {});
    // The interface is set before the company is opened, so every message from then on goes to
    // stderr; it is cleared at the end because ui is a local.
    SetUserInterface(&ui);
    int result = kExitFailed;
    // Cleared so a problem reported by OpenCompanyForCli can be told apart at the return.
    problem.clear();
    if (OpenCompanyForCli(Value(o, "--registry"), Value(o, "--company"), Value(o, "--user"),
                          Value(o, "--password-file"), problem)) {
        DbConnection db = static_cast<DbConnection>(Globals().companyDb);
        if (o.action == "import")
            result = Import(o, db);
        else if (o.action == "list")
            result = List(o, db, year, month);
        else
            result = Set(o, db);
        // Result lines are flushed to stdout before the database is closed.
        std::fflush(stdout);
        CloseCompanyDatabase();
    } else if (ui.QuestionRefused()) {
        result = kExitQuestion;
    }
    // Runs on every path past validation, whether the company opened or not.
    UnloadClientLibrary();
    SetUserInterface(nullptr);
    // A problem left by OpenCompanyForCli replaces the result with the usage text and kExitUsage.
    return problem.empty() ? result : Usage(problem);
}

} // namespace kmjpk
