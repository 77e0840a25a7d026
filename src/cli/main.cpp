// kmjpk-cli: the batch tool. Runs the window's commands without windows, for
// offices that produce files for many companies every month: the same
// queries, files, checks and messages (on stderr, one per line).
//
// Exit codes: 0 done, 1 refused or failed, 2 wrong usage, 3 a question needs
// --yes; 129, 130, 143 stopped by SIGHUP, SIGINT, SIGTERM.

#include "cli/CliCommands.h"
#include "cli/StopSignals.h"

int main(int argc, char** argv)
{
    kmjpk::InstallStopSignals();
    return kmjpk::RunCli(argc, argv);
}
