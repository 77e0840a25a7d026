#include "cli/StopSignals.h"

#include "cli/Password.h"
#include "jpk/JpkFile.h"

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace kmjpk {
namespace {

void WriteError(const char* text)
{
    (void)!::write(2, text, std::strlen(text));
}

// Runs on whichever thread the signal reaches; only async-signal-safe calls.
void OnStopSignal(int signal)
{
    RestoreTerminalEcho();
    RemoveUnfinishedFiles();
    switch (signal) {
    case SIGINT:
        WriteError("\nkmjpk-cli: przerwano (SIGINT)\n");
        break;
    case SIGTERM:
        WriteError("\nkmjpk-cli: przerwano (SIGTERM)\n");
        break;
    default:
        WriteError("\nkmjpk-cli: przerwano (SIGHUP)\n");
        break;
    }
    ::_exit(128 + signal);
}

} // namespace

void InstallStopSignals()
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // One stop at a time: a second signal waits until the first has ended
    // the process.
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaddset(&action.sa_mask, SIGHUP);
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        sigaction(s, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

} // namespace kmjpk
