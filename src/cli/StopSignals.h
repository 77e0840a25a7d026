#pragma once
// How the batch tool ends when it is told to stop (Ctrl+C, `kill`, a closed
// terminal): SIGINT, SIGTERM and SIGHUP put the terminal's echo back when
// they come at the password prompt, remove the temporary files of the run
// (so no "*.part" file is left beside a target, and the earlier file of that
// name stays as it was), say so on stderr and end the process with 128 plus
// the signal number: 130, 143 and 129, as shells report it.
//
// SIGPIPE is ignored, so that a closed standard output shows up as a failed
// write the tool reports, not as a silent death.

namespace kmjpk {

void InstallStopSignals();

} // namespace kmjpk
