#pragma once
// kmjpk-cli's commands, and the pieces every command family of the tool is
// built from (the KSeF commands live in a file of their own and use the same
// ones): how wrong usage is reported, how options are checked, how the
// installation is found and a company logged into, how a result reaches
// stdout.

#include "base/UserInterface.h"
#include "cli/CliInterface.h"
#include "cli/CliOptions.h"

#include <initializer_list>
#include <optional>
#include <string>

namespace kmjpk {

enum CliExit { kExitDone = 0, kExitFailed = 1, kExitUsage = 2, kExitQuestion = 3 };

// Parses the arguments and runs one command. Everything the tool does goes
// through here, so tests can drive it in-process as well as by running the
// executable.
int RunCli(int argc, char** argv);

// ---- Building blocks of the commands --------------------------------------

// "kmjpk-cli: <problem>" and the whole usage on stderr; kExitUsage.
int CliUsage(const std::string& problem);

// One line for the caller on stdout, flushed. A failed write is reported on
// stderr and gives false: the command then ends with kExitFailed.
bool CliPrintResult(const std::string& line);

// False (and `problem`) when an option other than these (and --registry) was
// given: it would otherwise be silently ignored.
bool CliOnlyOptions(const CliOptions& o, std::initializer_list<const char*> allowed, std::string& problem);
// False (and `problem` naming them) when one of these options is missing.
bool CliRequireOptions(const CliOptions& o, std::initializer_list<const char*> required,
                       std::string& problem);

// --year and --month: empty when usable, else what is wrong (wrong usage).
std::string CliParseMonthOptions(const CliOptions& o, int& year, int& month);

// The person for one command (messages on stderr, --yes answers, --out as
// the folder choice) and the client library the command loads: installed
// for the lifetime of the object; the company database and the library are
// released on every way out.
class CliRun
{
  public:
    CliRun(bool yes, std::u16string outputFolder);
    ~CliRun();
    CliRun(const CliRun&) = delete;
    CliRun& operator=(const CliRun&) = delete;

    CliInterface& Ui() { return m_ui; }
    // The exit code of a command that did not get through: kExitQuestion
    // when it stopped at a question --yes would have answered.
    int Stopped() const { return m_ui.QuestionRefused() ? kExitQuestion : kExitFailed; }

  private:
    CliInterface m_ui;
};

// A message of the program, one line on stderr (through the CliRun's
// person).
void CliSay(const std::u16string& text, MessageIcon icon = MessageIcon::Warning);
void CliSay(const std::string& text, MessageIcon icon = MessageIcon::Warning);

// Registry file (--registry), client library and company list, as the
// window's start-up finds them. False when any fails (the reason printed).
bool CliOpenInstallation(const CliOptions& o);

// Logs into --company as --user (password from the environment, the file or
// the terminal) and runs the schema check of the program's own tables, as
// choosing a company in the window does. kExitDone, or the exit code with
// the reason printed (kExitUsage for a company name that fits several).
int CliLogInto(const CliOptions& o);
int CliLogIntoCheckedCompany(const CliOptions& o, const CliRun& run);

// Whether the company database has its current KONFIGURACJA_FIRMY record;
// says which table of which database when not.
bool CliCheckCompanyConfiguration();

// The installation (registry file, client library, company list) and the
// login into `company` with the schema check, as generate does; the KSeF
// commands (KsefCommands.cpp) share them. An empty `problem` on false means
// the reason was already reported.
bool OpenCompanyForCli(const std::string& registry, const std::string& company, const std::string& user,
                       const std::string& passwordFile, std::string& problem);

// A whole decimal number of at most nine digits within [low, high], or nullopt.
std::optional<int> CliParseInt(const std::string& text, int low, int high);

} // namespace kmjpk
