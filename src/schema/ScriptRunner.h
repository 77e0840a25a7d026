#pragma once
// The upgrade script runner: takes the program's own tables from one schema
// version to the next by running the scripts UPDATE_VER_<n> (ScriptResource.h)
// inside the progress dialog (ScriptWindow.h).
//
// Resumable by design: every statement is committed together with the count
// of statements of the current script that took effect, kept in
// JPK_DANE."Exclusive"; a later run of the same script skips that many. The
// last statement of a script (the one that moves "Version") is committed
// together with "Exclusive" = NULL, so a run killed at any point leaves
// either the old version with the count, or the new version without one.
// A failing DML statement is passed over, but not the last one (the one that
// moves "Version"): the script then fails with the count left before it.

#include "base/UserInterface.h"
#include "db/ConnectionTable.h"
#include "schema/ScriptWindow.h"

#include <string>

namespace kmjpk {

// The schema version this program supports, ×10 (1.5).
inline constexpr int kSchemaVersion = 15;

// One run of the scripts, handed to the progress dialog.
struct ScriptRun
{
    ScriptWindow* window = nullptr;
    // The company connection; the runner closes and reopens it between
    // scripts (and leaves the one it ends with here).
    DbConnection connection = 0;
    int fromVersion = 0;            // current schema version ×10
    int toVersion = kSchemaVersion; // target ×10
    int resumeCount = 0;            // statements of the first script to skip
    int reachedVersion = 0;         // out: see RunScripts
    bool stopRequested = false;     // set by the stop button, cleared on No
    bool stopConfirmed = false;     // the person answered Yes to stopping
};

// Runs UPDATE_VER_<from+1> .. UPDATE_VER_<to> in order, reopening the
// connection (as the system account, on Globals().companyDbPath) between two
// scripts. reachedVersion becomes to + 1 when every script ran, the number
// of the stopped script after a confirmed stop or a failed reopening, and the
// last completed script's number (or from) when a script could not be read
// or failed. Messages are owned by the window.
void RunScripts(ScriptRun& run);

// Runs one script text (UTF-16) on run.connection, skipping the first
// run.resumeCount statements. 1: completed; -1: completed and the person
// confirmed a stop; 0: failed (null text, unclosed comment, failing DDL,
// failing last statement, marker update or commit).
int RunScript(ScriptRun& run, const char16_t* scriptText);

} // namespace kmjpk
