// kmjpk-cli: the batch tool. Runs the window's commands without windows, for
// offices that produce files for many companies every month: the same
// queries, files, checks and messages (on stderr, one per line).
//
// Exit codes: 0 done, 1 refused or failed, 2 wrong usage, 3 a question needs
// --yes.

#include "cli/CliCommands.h"

int main(int argc, char** argv)
{
    return kmjpk::RunCli(argc, argv);
}
