/*
 * Checks the schema version of the company database opened in Globals().companyDb, and upgrades an
 * older schema after asking the person. CheckSchemaVersion probes JPK_DANE with ProbeConfigTable,
 * reads "Version" and "Exclusive" with ReadVersion and refuses newer schemas through
 * RefusedAsNewer. For an older schema it closes the database while two questions are open,
 * reconnects, creates JPK_DANE if needed, reads again, and hands over to RunSchemaUpgrade, which
 * runs RunScripts inside g_host or a windowless host. Versions are ints in tenths (1.5 is 15). The
 * connection handle is kept as an int in Globals().companyDb and is written back there after the
 * calls that take it.
 */
#include "schema/SchemaVersion.h"

#include "base/Text.h"
#include "db/ConnectionTable.h"
#include "db/DbStatement.h"
#include "db/DbValue.h"
#include "db/ServerInfo.h"
#include "session/AppGlobals.h"

#include <string>

namespace kmjpk {

namespace {

// The table is created without a record; the insert below gives it one at version 1.0, as a
// separate commit.
constexpr char16_t kCreateConfigTable[] =
    u"create table JPK_DANE ( \"Id\" int not null primary key, \"Exclusive\" smallint, \"Version\" "
    u"numeric(4,1) not null, \"Nazwa\" varchar(128), \"Kod_US\" char(4), \"Kod_kraj\" varchar(8), "
    u"\"Wojewodztwo\" varchar(32), \"Powiat\" varchar(64), \"Gmina\" varchar(64), \"Ulica\" varchar(128), "
    u"\"Nr_domu\" varchar(16), \"Nr_lokalu\" varchar(16), \"Poczta\" varchar(64), FS smallint, KFS smallint, "
    u"RS smallint, SD smallint, FZ smallint, KFZ smallint, RZ smallint)";
// Nazwa comes from the current company configuration row (KF_AKTUALNY = 'T'); a scalar subselect
// that finds no row leaves it NULL.
constexpr char16_t kInsertConfigRecord[] =
    u"insert into JPK_DANE(\"Id\", \"Kod_kraj\", \"Version\", FS, KFS, FZ, KFZ, \"Nazwa\") values(1, 'PL', "
    u"1.0, "
    u"1,1,1,1, (select KF_NAZWA_PELNA_1 from KONFIGURACJA_FIRMY where KF_AKTUALNY = 'T'))";
// Only the record with "Id" = 1 carries the version; other rows are never read.
constexpr char16_t kSelectVersion[] = u"select \"Version\", \"Exclusive\" from JPK_DANE where \"Id\" = 1";

// The supported version as it is shown in messages; the comparisons use kSchemaVersion in tenths.
constexpr char16_t kSupportedVersionText[] = u"1.5";
// The first %s is the supported version and the second is the stored version text.
constexpr char16_t kNewerSchema[] = u"Niezgodność wersji bazy danych z wersją programu !!!\n\nTa wersja "
                                    u"programu obsługuje starszą wersję bazy "
                                    u"danych: %s\nAktualna baza danych ma nowszą wersję: "
                                    u"%s\n\nUWAGA:\nPotrzebna jest nowsza wersja programu !!!";
constexpr char16_t kNewerUpgradeUnfinished[] =
    u"Niezgodność wersji bazy danych z wersją programu !!!\n\nTa wersja programu obsługuje starszą wersję "
    u"bazy "
    u"danych: %s\nAktualna baza danych ma nowszą wersję, jednak aktualizacja\nnie została jeszcze ukończona "
    u"...\n\nUWAGA:\nPotrzebna jest nowsza wersja programu !!!";
// The first %s is the supported version and the second is the stored one; kSecondQuestion takes
// them the other way round.
constexpr char16_t kFirstQuestion[] =
    u"Program zamierza dokonać zmiany wersji bazy danych na nowszą.\n\nTa wersja programu obsługuje nowszą "
    u"wersję "
    u"bazy danych: %s\nAktualna baza danych ma wersję: %s\n\nUWAGA:\nNajpierw upewnij się, czy sporządzono "
    u"kopię "
    u"bazy danych !!!\nInni użytkownicy muszą się wylogować z bazy danych !!!\n\nKontynuować ?";
constexpr char16_t kSecondQuestion[] = u"Nastąpi zmiana wersji bazy danych z: %s na %s\n\nKontynuować ?";
constexpr char16_t kCannotCheck[] = u"Nie można dokonać sprawdzenia wersji bazy danych ...";
constexpr char16_t kCannotConnect[] = u"Nie można połączyć się z bazą danych !!!";
constexpr char16_t kOthersAttached[] = u"Inni użytkownicy muszą się wylogować z bazy danych !!!";
constexpr char16_t kNoReadRight[] = u"Brak uprawnień do odczytu bazy danych ...";
constexpr char16_t kUpgradeFailed[] =
    u"Błąd lub przerwanie podczas zmiany wersji !!!\n\nWyjście z bazy danych ...";

// Set by SetScriptDialogHost and not owned here; while it is null, RunSchemaUpgrade uses its
// static WindowlessHost.
ScriptDialogHost* g_host = nullptr;

// The result of ProbeConfigTable; it decides whether the version is read from the table or taken
// as 1.0.
enum class ConfigTable {
    Unreadable,    // the catalogue query failed
    Missing,       // no JPK_DANE
    WithoutRecord, // JPK_DANE as created, its record never inserted
    Present,
};

DbConnection CompanyConnection()
{
    return static_cast<DbConnection>(Globals().companyDb);
}

// Does nothing when no connection is open, so it can be called on any exit path.
void CloseDatabase()
{
    AppGlobals& g = Globals();
    if (g.companyDb == 0)
        return;
    DbConnection db = CompanyConnection();
    DbDisconnect(db);
    // A detach that failed was shown; the slot is forgotten either way, the
    // check never works on it again.
    g.companyDb = 0;
}

void Show(WindowHandle owner, const std::u16string& text, MessageIcon icon)
{
    Ui().ShowMessage(owner, Globals().caption, text, icon);
}

// Closes the database before the message is shown and always returns false, so callers can write
// "return GiveUp(...)".
bool GiveUp(WindowHandle owner, const std::u16string& text)
{
    CloseDatabase();
    Show(owner, text, MessageIcon::Warning);
    return false;
}

// The handle is stored even when the connect fails; the result is true only when DbConnect
// succeeds and also gives a nonzero handle.
bool ConnectCompany()
{
    AppGlobals& g = Globals();
    Ui().SetWaitCursor(true);
    DbConnection db = 0;
    const bool ok =
        DbConnect(db, g.systemUser.c_str(), g.companyDbPath.c_str(), g.systemPassword.c_str()) && db != 0;
    Ui().SetWaitCursor(false);
    g.companyDb = static_cast<int>(db);
    return ok;
}

// The version in tenths: a stored 1.5 becomes 15, and text keeps the column's own formatting for
// messages.
struct StoredVersion
{
    int version = 0;   // ×10
    int exclusive = 0; // NULL as 0
    std::u16string text;
};

// Reads "Version" and "Exclusive"; false when the query fails, gives no row
// or a NULL version.
bool ReadVersion(bool report, StoredVersion& out)
{
    DbConnection db = CompanyConnection();
    WideBuffer rows, columns;
    // The report flag decides whether a failing query is shown to the person.
    const bool ran = DbQuery(&rows, db, kSelectVersion, &columns, report);
    Globals().companyDb = static_cast<int>(db);
    if (!ran || DbRowCount(rows, columns) < 1)
        return false;
    const DbRow* row = DbRowAt(rows, columns, 0);
    int64_t value = 0;
    int scale = 0;
    if (!DbColumnAmount(u"Version", columns, row, value, scale))
        return false;
    // To one decimal whatever scale the column reports.
    for (; scale < 1; ++scale)
        value *= 10;
    // Example: 150 at scale 2 becomes 15, 1 at scale 0 becomes 10, and 155 at scale 2 is truncated
    // to 15.
    for (; scale > 1; --scale)
        value /= 10;
    out.version = static_cast<int>(value);
    int64_t exclusive = 0;
    // A NULL or unreadable "Exclusive" counts as 0, that is, no marker.
    out.exclusive = DbColumnInteger(u"Exclusive", columns, row, exclusive) ? static_cast<int>(exclusive) : 0;
    const int32_t index = DbFindColumn(columns, u"Version");
    out.text = DbValueToText(DbColumnValue(u"Version", columns, row), DbColumnAt(columns, index - 1));
    return true;
}

// A newer schema, or this version with a newer program's upgrade unfinished:
// true after the refusal (database closed, reason shown).
bool RefusedAsNewer(WindowHandle owner, const StoredVersion& stored)
{
    // Any higher tenth is refused. A nonzero marker below the current version is not refused here:
    // CheckSchemaVersion passes it on as the resume count.
    if (stored.version >= kSchemaVersion + 1)
        GiveUp(owner, FormatText(kNewerSchema, kSupportedVersionText, stored.text.c_str()));
    else if (stored.version == kSchemaVersion && stored.exclusive != 0)
        GiveUp(owner, FormatText(kNewerUpgradeUnfinished, kSupportedVersionText));
    else
        return false;
    return true;
}

// A ScriptWindow without a dialog, using Ui()'s progress window. WindowlessHost never looks at
// stopRequested, so DisableStop has nothing to turn off.
class WindowlessScriptWindow : public ScriptWindow
{
  public:
    explicit WindowlessScriptWindow(WindowHandle owner)
        : m_progress(Ui().OpenProgress(owner, u"Aktualizacja bazy danych ...  Zaczekaj"))
    {
    }
    // The progress window closes when Run's local window goes out of scope, after the body has
    // returned.
    ~WindowlessScriptWindow() override { Ui().CloseProgress(m_progress); }
    WindowHandle Handle() override { return m_progress; }
    void SetLine(int controlId, const std::u16string& text) override
    {
        Ui().SetProgressLine(m_progress, controlId, text);
    }
    void DisableStop() override {}
    void PumpMessages() override { Ui().KeepAlive(); }
    void ShowStatementError(const std::u16string& statement) override
    {
        Ui().ShowMessage(m_progress, u"Błąd w instrukcji SQL", statement, MessageIcon::Warning);
    }

  private:
    WindowHandle m_progress;
};

class WindowlessHost : public ScriptDialogHost
{
  public:
    // The body runs to its end before Run returns; RunSchemaUpgrade ignores the return value.
    int Run(WindowHandle owner, bool& /*stopRequested*/,
            const std::function<void(ScriptWindow&)>& body) override
    {
        WindowlessScriptWindow window(owner);
        body(window);
        return 2;
    }
};

// Reads the Firebird system catalogue. The result is Unreadable only when this first query fails;
// a failing second query still gives Present, and the version reading then shows why.
ConfigTable ProbeConfigTable()
{
    DbConnection db = CompanyConnection();
    WideBuffer rows, columns;
    bool ran = DbQuery(&rows, db,
                       u"SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'JPK_DANE'",
                       &columns, false);
    ConfigTable state = ConfigTable::Unreadable;
    if (ran && DbRowCount(rows, columns) == 0) {
        state = ConfigTable::Missing;
    } else if (ran) {
        // Creating the table and inserting its record are two commits (DDL
        // must be committed before the table takes rows); a failure between
        // them leaves the table empty. Only a table still as the creation
        // leaves it (before 1.1 guards the record) is taken for that.
        ran = DbQuery(&rows, db,
                      u"select (select count(*) from JPK_DANE) as \"Records\", (select count(*) from "
                      u"RDB$TRIGGERS where RDB$TRIGGER_NAME = 'JPK_DANE_1') as \"Guards\" from RDB$DATABASE",
                      &columns, false);
        // When that cannot be told (no right to read the table, say) the
        // reading of the version reports why.
        state = ConfigTable::Present;
        // The -1 defaults keep the state at Present unless both counts are read and both are zero.
        int64_t records = -1, guards = -1;
        if (ran && DbRowCount(rows, columns) == 1) {
            const DbRow* row = DbRowAt(rows, columns, 0);
            if (DbColumnInteger(u"Records", columns, row, records) &&
                DbColumnInteger(u"Guards", columns, row, guards) && records == 0 && guards == 0)
                state = ConfigTable::WithoutRecord;
        }
    }
    Globals().companyDb = static_cast<int>(db);
    return state;
}

} // namespace

void SetScriptDialogHost(ScriptDialogHost* host)
{
    g_host = host;
}

// For Missing, the table is created and then the record is inserted; for WithoutRecord, only the
// insert runs. The || short-circuits, so the create statement is skipped when the table already
// exists.
bool EnsureConfigTable()
{
    const ConfigTable state = ProbeConfigTable();
    if (state == ConfigTable::Unreadable)
        return false;
    if (state == ConfigTable::Present)
        return true;
    DbConnection db = CompanyConnection();
    const bool ok = (state == ConfigTable::WithoutRecord || DbExecute(db, kCreateConfigTable, true)) &&
                    DbExecute(db, kInsertConfigRecord, true);
    Globals().companyDb = static_cast<int>(db);
    return ok;
}

bool ReadSchemaVersion(int& version, int& exclusive)
{
    StoredVersion stored;
    // Checks for an open connection before any query; report is false, so nothing is shown.
    if (Globals().companyDb == 0 || !ReadVersion(false, stored))
        return false;
    version = stored.version;
    exclusive = stored.exclusive;
    return true;
}

bool RunSchemaUpgrade(WindowHandle owner, int fromVersion, int resumeCount)
{
    // Below 10 means below 1.0, where no script chain starts.
    if (fromVersion <= 9) {
        Show(owner, u"Wersja bazy danych nie może być niższa niż 1.0 ...", MessageIcon::Warning);
        return false;
    }
    ScriptRun run;
    run.connection = CompanyConnection();
    run.fromVersion = fromVersion;
    run.toVersion = kSchemaVersion;
    // The first statements of the first script are skipped, as many as resumeCount; these were
    // already done by an interrupted run.
    run.resumeCount = resumeCount;
    run.reachedVersion = fromVersion;
    static WindowlessHost windowless;
    ScriptDialogHost& host = g_host ? *g_host : windowless;
    // run.window points at the window only while the body runs; RunScripts must not be called
    // outside it.
    host.Run(owner, run.stopRequested, [&run](ScriptWindow& window) {
        run.window = &window;
        RunScripts(run);
        run.window = nullptr;
    });
    // RunScripts can replace the connection between scripts, so the handle in run is the one to
    // keep.
    Globals().companyDb = static_cast<int>(run.connection);
    // What counts is what the database says, not what the runner believes:
    // a script whose version statement did not take effect must not pass
    // for done.
    StoredVersion after;
    const bool read = ReadVersion(false, after);
    // reachedVersion is toVersion + 1 when every script ran, or the version of the last script
    // that completed before a stop. Above kSchemaVersion - 1 means the final script completed, and
    // only then can the result be true.
    if (run.reachedVersion > kSchemaVersion - 1)
        return read && after.version == kSchemaVersion && after.exclusive == 0;
    // If the read-back fails, the runner's own figure is used.
    const int reached = read ? after.version : run.reachedVersion;
    if (reached > fromVersion) {
        // Example: 13 is shown as "1.3" through the division by 10 and the remainder of 10.
        Show(owner,
             FormatText(u"Baza danych została podniesiona do wersji: %d.%d", reached / 10, reached % 10),
             MessageIcon::Information);
    }
    return false;
}

bool CheckSchemaVersion(WindowHandle owner)
{
    AppGlobals& g = Globals();
    // Returns false with no message and leaves closing to the caller, as it does for an Unreadable
    // probe.
    if (g.companyDb == 0)
        return false;
    const ConfigTable table = ProbeConfigTable();
    if (table == ConfigTable::Unreadable)
        return false;

    StoredVersion stored;
    if (table == ConfigTable::Present) {
        if (!ReadVersion(true, stored))
            return GiveUp(owner, kCannotCheck);
        if (RefusedAsNewer(owner, stored))
            return false;
        // The current version is accepted without any question.
        if (stored.version == kSchemaVersion)
            return true;
    } else {
        // No own tables yet (or a table left without its record): they are
        // made at 1.0 once the person has agreed to the upgrade, not before.
        stored.version = 10;
        stored.exclusive = 0;
        stored.text = u"1.0";
    }

    // An older schema: upgrade with the database closed while the person decides.
    const std::u16string oldText = stored.text;
    CloseDatabase();
    // If either answer is No, the exit message is shown and the database stays closed.
    if (!Ui().AskYesNo(owner, g.caption, FormatText(kFirstQuestion, kSupportedVersionText, oldText.c_str()),
                       MessageIcon::Question) ||
        !Ui().AskYesNo(owner, g.caption, FormatText(kSecondQuestion, oldText.c_str(), kSupportedVersionText),
                       MessageIcon::Question)) {
        Show(owner, u"Wyjście z bazy danych ...", MessageIcon::Information);
        return false;
    }
    if (!ConnectCompany()) {
        Show(owner, kCannotConnect, MessageIcon::Warning);
        return false;
    }

    DbConnection db = CompanyConnection();
    WideBuffer users(sizeof(AttachedUser));
    DbListAttachedUsers(db, &users);
    // The list includes this program's own attachment, so two or more entries means someone else
    // is attached too.
    if (Count(users) >= 2)
        return GiveUp(owner, kOthersAttached);
    TablePrivileges rights;
    // Rights are checked only when JPK_DANE exists. If DbTablePrivileges itself fails, nothing is
    // refused here, and the later ReadVersion reports the problem.
    if (ProbeConfigTable() != ConfigTable::Missing &&
        DbTablePrivileges(u"JPK_DANE", db, g.systemUser.c_str(), &rights) && !rights.select)
        return GiveUp(owner, kNoReadRight);
    if (!EnsureConfigTable())
        return GiveUp(owner, kUpgradeFailed);

    // Read again: another program may have worked on the database while the
    // questions were open.
    if (!ReadVersion(true, stored))
        return GiveUp(owner, kCannotCheck);
    if (RefusedAsNewer(owner, stored))
        return false;
    if (stored.version != kSchemaVersion) {
        // A nonzero "Exclusive" below the current version is the number of statements an
        // interrupted run finished, so the upgrade resumes after them.
        if (!RunSchemaUpgrade(owner, stored.version, stored.exclusive))
            return GiveUp(owner, kUpgradeFailed);
        // Closing and reconnecting gives the caller a fresh company connection after the upgrade.
        CloseDatabase();
        Show(owner, u"Zmiana wersji bazy danych zakończona sukcesem ...", MessageIcon::Information);
        if (!ConnectCompany()) {
            Show(owner, kCannotConnect, MessageIcon::Warning);
            return false;
        }
    }
    return true;
}

SchemaUpgradeOutcome UpgradeCompanySchema(WindowHandle owner)
{
    SchemaUpgradeOutcome outcome;
    if (Globals().companyDb != 0) {
        // An Unreadable probe falls through to ReadSchemaVersion, whose failure leaves before at
        // -1.
        const ConfigTable table = ProbeConfigTable();
        int exclusive = 0;
        if (table == ConfigTable::Missing || table == ConfigTable::WithoutRecord)
            outcome.before = 0;
        else if (!ReadSchemaVersion(outcome.before, exclusive))
            outcome.before = -1;
    }
    outcome.accepted = CheckSchemaVersion(owner);
    int exclusive = 0;
    if (outcome.accepted && !ReadSchemaVersion(outcome.after, exclusive))
        outcome.after = -1;
    return outcome;
}

} // namespace kmjpk
