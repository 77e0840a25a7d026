#pragma once
// The program's own tables in a company database and their version.
//
// Every company database carries JPK_DANE (one configuration record, "Id" =
// 1, holding the schema "Version" and the upgrade marker "Exclusive"),
// from version 1.4 JPK_V7M (carry-over amounts) and from 1.5 JPK_KSEF (KSeF
// numbers and markers of warehouse documents). When a company database has
// been opened into Globals().companyDb, CheckSchemaVersion makes sure
// JPK_DANE exists and accepts the database at 1.5, refuses a newer one, or, after two questions,
// upgrades an older one with the scripts of ScriptRunner.h.
//
// The person is reached only through Ui() and the script dialog host; the
// window installs SqlScriptDialog as the host, the batch tool and tests run
// the upgrade windowless.

#include "base/UserInterface.h"
#include "schema/ScriptRunner.h"
#include "schema/ScriptWindow.h"

namespace kmjpk {

// JPK_DANE exists on the company connection with its record, or was created
// at version 1.0 with its record. A table still as the creation leaves it
// but without its record (the insert, a commit of its own, failed) gets the
// record now. False when the check query fails (silently) or the create or
// insert fails (shown).
bool EnsureConfigTable();

// The schema check after a company database was opened into
// Globals().companyDb. True when the database is open and at version 1.5 and
// may be used. False otherwise, after the reason was shown (owned by
// `owner`); the company connection is then closed (0), except when no
// connection was open or JPK_DANE could not be looked up, where the caller
// closes it. An older schema is upgraded after two Yes answers; a database
// without JPK_DANE counts as 1.0 and gets it only after those answers, so a
// refused question leaves the database as it was. A database whose schema
// is newer, or whose upgrade by a newer program is unfinished, is refused,
// also when that is found only on the second reading after the questions.
// The upgrade counts as done only when the version read back afterwards is
// 1.5 without a marker.
bool CheckSchemaVersion(WindowHandle owner);

// Runs the scripts from `fromVersion` (×10) to 1.5 on the company connection,
// skipping `resumeCount` statements of the first, inside the script dialog.
// True when the scripts ran through and JPK_DANE, read back, says 1.5 with no
// marker. Otherwise false; when some scripts ran, "Baza
// danych została podniesiona do wersji: x.y" has been shown.
bool RunSchemaUpgrade(WindowHandle owner, int fromVersion, int resumeCount);

// The dialog the upgrade runs in. Not owned; nullptr (the default) runs the
// upgrade windowless: its lines go to Ui()'s progress window, the statement
// error to a warning box titled "Błąd w instrukcji SQL".
void SetScriptDialogHost(ScriptDialogHost* host);

// The stored "Version" (×10) and "Exclusive" (0 for NULL) of the company
// connection's JPK_DANE, read without messages. False when they cannot be
// read (no connection, no JPK_DANE, no record, NULL version).
bool ReadSchemaVersion(int& version, int& exclusive);

// The "upgrade" command of the batch tool, after a login: the schema check
// (which asks its two questions and upgrades), with the versions before and
// after for the command's report. `before` is 0 when JPK_DANE did not exist,
// -1 when it could not be read; `after` is -1 unless the check accepted.
struct SchemaUpgradeOutcome
{
    bool accepted = false;
    int before = -1;
    int after = -1;
};
SchemaUpgradeOutcome UpgradeCompanySchema(WindowHandle owner);

} // namespace kmjpk
