#pragma once

#include <string>

namespace kmjpk {

enum CliExit { kExitDone = 0, kExitFailed = 1, kExitUsage = 2, kExitQuestion = 3 };

// Parses the arguments and runs one command. Everything the tool does goes
// through here, so tests can drive it in-process as well as by running the
// executable.
int RunCli(int argc, char** argv);

// The installation (registry file, client library, company list) and the
// login into `company` with the schema check, as generate does; the KSeF
// commands (KsefCommands.cpp) share them. An empty `problem` on false means
// the reason was already reported.
bool OpenCompanyForCli(const std::string& registry, const std::string& company, const std::string& user,
                       const std::string& passwordFile, std::string& problem);

} // namespace kmjpk
