#include "schema/ScriptRunner.h"

#include "base/ResourceData.h"
#include "base/Text.h"
#include "db/DbStatement.h"
#include "schema/ScriptReader.h"
#include "schema/ScriptResource.h"
#include "session/AppGlobals.h"

#include <QThread>

#include <string_view>

namespace kmjpk {

namespace {

constexpr int kSilentCommitRounds = 5;

void Warn(ScriptRun& run, const std::u16string& text)
{
    Ui().ShowMessage(run.window->Handle(), Globals().caption, text, MessageIcon::Warning);
}

// "1.3" for 13.
std::u16string VersionText(int version)
{
    return FormatText(u"%d.%d", version / 10, version % 10);
}

void ShowCount(ScriptRun& run, int count)
{
    run.window->SetLine(kScriptCountLine,
                        run.stopConfirmed
                            ? FormatText(u"Liczba wykonanych poleceń SQL:  %d ... kończenie", count)
                            : FormatText(u"Liczba wykonanych poleceń SQL:  %d", count));
}

// Asks about a pending stop request once.
void HandleStopRequest(ScriptRun& run, int count)
{
    if (!run.stopRequested || run.stopConfirmed)
        return;
    if (Ui().AskYesNo(run.window->Handle(), Globals().caption, u"Przerwać aktualizację bazy danych ?",
                      MessageIcon::Question)) {
        run.window->DisableStop();
        run.stopConfirmed = true;
        ShowCount(run, count);
    } else {
        run.stopRequested = false;
    }
}

// The marker written with statement `done` (1-based) of a script of `total`
// statements: the count, or NULL with the last one, so that the statement
// moving "Version" and the cleared marker are made durable by one commit.
// `total` is -1 for a script that cannot be read to its end.
std::u16string MarkerUpdate(int done, int total)
{
    if (total > 0 && done >= total)
        return u"update JPK_DANE set \"Exclusive\" = null where \"Id\" = 1";
    return FormatText(u"update JPK_DANE set \"Exclusive\" = %d where \"Id\" = 1", done);
}

bool IsDml(std::u16string_view statement)
{
    return StatementBeginsWith(statement, u"INSERT") || StatementBeginsWith(statement, u"UPDATE") ||
           StatementBeginsWith(statement, u"DELETE");
}

// Commit after a DDL statement: a few silent rounds (another attachment may
// briefly hold the metadata), then one that reports.
bool CommitWithRetries(ScriptRun& run)
{
    for (int round = 0; round < kSilentCommitRounds; ++round) {
        run.window->PumpMessages();
        if (DbCommitRetaining(run.connection, false, false))
            return true;
        QThread::sleep(1);
    }
    return DbCommitRetaining(run.connection, true, true);
}

// Runs statement `index` (0-based) with its marker in manual-commit mode.
bool RunStatement(ScriptRun& run, const std::u16string& statement, int index, int total)
{
    const std::u16string marker = MarkerUpdate(index + 1, total);
    if (IsDml(statement)) {
        // A failing DML statement is passed over, except the last one, which
        // moves "Version": passed over, the script would count as done at
        // the old version and a rerun would start it anew. It fails the
        // script instead (with its error shown), and the marker keeps
        // pointing at it, so that a rerun runs just that statement again.
        const bool last = total > 0 && index + 1 >= total;
        if (!DbExecute(run.connection, statement.c_str(), last) && last) {
            DbRollbackRetaining(run.connection);
            return false;
        }
        if (!DbExecute(run.connection, marker.c_str(), true)) {
            DbRollbackRetaining(run.connection);
            return false;
        }
        return DbCommitRetaining(run.connection, true, true);
    }
    if (!DbExecute(run.connection, statement.c_str(), true)) {
        DbRollbackRetaining(run.connection);
        return false;
    }
    if (!DbExecute(run.connection, marker.c_str(), true)) {
        DbRollbackRetaining(run.connection);
        return false;
    }
    if (CommitWithRetries(run))
        return true;
    run.window->ShowStatementError(statement);
    return false;
}

bool Reconnect(ScriptRun& run)
{
    const AppGlobals& g = Globals();
    if (run.connection != 0)
        DbDisconnect(run.connection);
    DbConnection db = 0;
    if (!DbConnect(db, g.systemUser.c_str(), g.companyDbPath.c_str(), g.systemPassword.c_str()) || db == 0)
        return false;
    run.connection = db;
    return true;
}

} // namespace

int RunScript(ScriptRun& run, const char16_t* scriptText)
{
    if (!scriptText)
        return 0;
    const std::u16string_view text(scriptText);
    if (text.empty())
        return 1;
    // Counted first, so the last statement can clear the marker; a comment
    // that does not close is reported where the reading reaches it.
    const int total = CountScriptStatements(text);
    ScriptReader reader(text);
    std::u16string statement;
    int i = 0;
    bool failed = false;
    for (;;) {
        ShowCount(run, i);
        run.window->PumpMessages();
        HandleStopRequest(run, i);
        const ScriptItem item = reader.Next(statement);
        if (item == ScriptItem::End)
            break;
        if (item == ScriptItem::UnclosedComment) {
            Warn(run, u"Brak końca komentarza ...");
            failed = true;
            break;
        }
        if (item != ScriptItem::Statement)
            continue;
        if (i >= run.resumeCount) {
            DbSetManualCommit(run.connection, true);
            const bool ok = RunStatement(run, statement, i, total);
            DbSetManualCommit(run.connection, false);
            if (!ok) {
                failed = true;
                break;
            }
        }
        ++i;
    }
    ShowCount(run, i);
    if (failed)
        return 0;
    DbExecute(run.connection,
              u"update JPK_DANE set \"Exclusive\" = null where \"Id\" = 1 and \"Exclusive\" is not null",
              true);
    return run.stopConfirmed ? -1 : 1;
}

void RunScripts(ScriptRun& run)
{
    InitUpgradeScriptResources();
    int v = run.fromVersion;
    int n = v + 1;
    while (n <= run.toVersion) {
        const std::string name = UpgradeScriptName(n);
        const std::u16string wideName(name.begin(), name.end());
        WideBuffer resource;
        if (!LoadResourceData(resource, name)) {
            Warn(run, FormatText(u"Nie można odczytać zasobu: %s ...", wideName.c_str()));
            --n;
            break;
        }
        run.window->PumpMessages();
        WideBuffer packed;
        const bool unpacked = UncompressResourceScript(resource, packed);
        run.window->PumpMessages();
        if (!unpacked) {
            Warn(run, FormatText(u"Błąd podczas dekompresji zasobu: %s ...", wideName.c_str()));
            --n;
            break;
        }
        // The stored text ends with its NUL.
        WideBuffer text(2);
        if (packed.Data()[packed.Size() - 1] != 0 ||
            !FromClientText(reinterpret_cast<const char*>(packed.Data()), text, 0)) {
            --n;
            break;
        }
        run.window->SetLine(kScriptVersionLine, u"Aktulna wersja: " + VersionText(v));
        const int result = RunScript(run, reinterpret_cast<const char16_t*>(text.Data()));
        run.resumeCount = 0;
        if (result == 0) {
            --n;
            break;
        }
        if (result == -1)
            break;
        if (n < run.toVersion && !Reconnect(run)) {
            Warn(run, u"Nie można ponownie otworzyć bazy danych ...");
            break;
        }
        ++v;
        ++n;
    }
    run.reachedVersion = n;
}

} // namespace kmjpk
