#pragma once

namespace kmjpk {

enum CliExit { kExitDone = 0, kExitFailed = 1, kExitUsage = 2, kExitQuestion = 3 };

// Parses the arguments and runs one command. Everything the tool does goes
// through here, so tests can drive it in-process as well as by running the
// executable.
int RunCli(int argc, char** argv);

} // namespace kmjpk
