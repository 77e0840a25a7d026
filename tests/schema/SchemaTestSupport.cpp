/*
 * Builds and inspects company databases for the schema tests and supplies a script dialog the
 * tests can drive. RecordingScriptHost registers itself as the dialog host for its lifetime.
 * During Run it holds the runner's stop flag, and SetLine and PumpMessages work together so that a
 * stop chosen with PressStopAt is set at the first pump after the matching lines. OpenCompany and
 * CloseCompany set and clear the company path and connection in Globals(), which the code under
 * test reads. The other helpers query a database file by its path through the warehouse SQL
 * helpers.
 */
#include "schema/SchemaTestSupport.h"

#include "db/ClientLibrary.h"
#include "db/ConnectionTable.h"
#include "platform/CodePage.h"
#include "schema/SchemaVersion.h"
#include "session/AppGlobals.h"
#include "warehouse/WarehouseBuilder.h"

#include <algorithm>

namespace kmjpk::test {

RecordingScriptHost::RecordingScriptHost()
{
    SetScriptDialogHost(this);
}

RecordingScriptHost::~RecordingScriptHost()
{
    // Sets the host to null rather than restoring an earlier one, so with two hosts alive,
    // destroying either one leaves no host installed.
    SetScriptDialogHost(nullptr);
}

// Counts the run and remembers its owner for the tests to check. The stop flag pointer is held
// only while body runs, so a pump outside a run cannot write through it. Returns 2 whatever the
// body did.
int RecordingScriptHost::Run(WindowHandle owner, bool& stopRequested,
                             const std::function<void(ScriptWindow&)>& body)
{
    ++runs;
    lastOwner = owner;
    m_stop = &stopRequested;
    body(*this);
    m_stop = nullptr;
    return 2;
}

void RecordingScriptHost::SetLine(int controlId, const std::u16string& text)
{
    lines.emplace_back(controlId, text);
    if (controlId == kScriptVersionLine)
        m_versionLine = text;
    // The armed stop fires once, and only when both lines match. With PressStopAt("Aktulna wersja:
    // 1.1", "...  1"), a count of 1 shown under version 1.0 is ignored and the one under 1.1 makes
    // the stop due; the flag itself is set at the next pump.
    if (m_stopArmed && controlId == kScriptCountLine && m_versionLine == m_stopVersion &&
        text == m_stopCount) {
        m_stopArmed = false;
        m_stopDue = true;
    }
    if (onLine)
        onLine(controlId, text);
}

void RecordingScriptHost::PumpMessages()
{
    // A due stop needs a run in progress; outside Run it stays pending until a pump inside one.
    // onPump runs after the flag is set, so it can observe the flag.
    if (m_stopDue && m_stop) {
        m_stopDue = false;
        *m_stop = true;
    }
    if (onPump)
        onPump();
}

void RecordingScriptHost::PressStopAt(const std::u16string& versionLine, const std::u16string& countLine)
{
    m_stopArmed = true;
    m_stopVersion = versionLine;
    m_stopCount = countLine;
}

std::vector<std::u16string> RecordingScriptHost::LinesOf(int controlId) const
{
    std::vector<std::u16string> out;
    for (const auto& [id, text] : lines)
        if (id == controlId)
            out.push_back(text);
    return out;
}

bool LoadClient()
{
    return ClientLibraryLoaded() || LoadClientLibrary(u"");
}

// The marker is written only after a successful creation and only for a nonzero value, so the
// default leaves Exclusive as created, which StoredVersion reads back as <null>. With version 0
// there is no JPK_DANE, so a nonzero marker makes the update fail and its error is returned.
std::string MakeCompanyDb(const std::string& path, int version, int exclusive)
{
    warehouse::CompanyDbOptions options;
    options.ownTablesVersion = version;
    std::string error = warehouse::CreateCompanyDb(path, options);
    if (error.empty() && exclusive != 0)
        error = warehouse::RunSql(path, "update JPK_DANE set \"Exclusive\" = " + std::to_string(exclusive) +
                                            " where \"Id\" = 1;\ncommit;\n");
    return error;
}

// The path is stored before connecting and stays stored on failure. A connect that reports success
// but yields handle 0 also counts as a failure, because 0 in companyDb means no database is open.
bool OpenCompany(const std::string& path)
{
    AppGlobals& g = Globals();
    g.companyDbPath = Utf8ToUtf16(path);
    DbConnection db = 0;
    if (!DbConnect(db, g.systemUser.c_str(), g.companyDbPath.c_str(), g.systemPassword.c_str()) || db == 0)
        return false;
    g.companyDb = static_cast<int>(db);
    return true;
}

// Can be called repeatedly. Once companyDb is 0, only the path is cleared, so a test may close
// early and TearDown can still call it.
void CloseCompany()
{
    AppGlobals& g = Globals();
    if (g.companyDb != 0) {
        DbConnection db = static_cast<DbConnection>(g.companyDb);
        DbDisconnect(db);
        g.companyDb = 0;
    }
    g.companyDbPath.clear();
}

// A query error, or any row count other than one (missing table, deleted record), gives "", so ""
// cannot tell those cases apart.
std::string StoredVersion(const std::string& path)
{
    std::vector<std::string> lines;
    const std::string error = warehouse::QueryLines(path,
                                                    "select cast(\"Version\" as varchar(10)) || '|' || "
                                                    "coalesce(cast(\"Exclusive\" as varchar(10)), '<null>') "
                                                    "from JPK_DANE where \"Id\" = 1",
                                                    lines);
    return error.empty() && lines.size() == 1 ? lines[0] : "";
}

std::string ConfigRecordCount(const std::string& path)
{
    std::vector<std::string> lines;
    const std::string error = warehouse::QueryLines(path, "select count(*) from JPK_DANE", lines);
    return error.empty() && lines.size() == 1 ? lines[0] : error;
}

std::vector<std::string> OwnMetadata(const std::string& path)
{
    // Only these three tables are listed for columns, triggers, indices and constraints.
    // Generators exclude only system ones and exceptions are not filtered at all, so any user
    // generator or exception in the database shows up.
    const char* own = "('JPK_DANE', 'JPK_V7M', 'JPK_KSEF')";
    const std::string queries[] = {
        std::string(
            "select 'column ' || trim(rf.rdb$relation_name) || '.' || trim(rf.rdb$field_name) || ' ' || "
            "f.rdb$field_type || '/' || coalesce(f.rdb$field_length, 0) || '/' || "
            "coalesce(f.rdb$field_scale, 0) || '/' || coalesce(rf.rdb$null_flag, 0) || '/' || "
            "rf.rdb$field_position "
            "from rdb$relation_fields rf join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "
            "where rf.rdb$relation_name in ") +
            own,
        std::string(
            "select 'trigger ' || trim(rdb$trigger_name) || ' ' || trim(rdb$relation_name) || ' ' || "
            "rdb$trigger_type || ' ' || replace(replace(cast(rdb$trigger_source as varchar(2000)), "
            "ascii_char(13), ''), ascii_char(10), ' ') from rdb$triggers where rdb$relation_name in ") +
            own + " and coalesce(rdb$system_flag, 0) = 0",
        std::string(
            "select 'index ' || trim(i.rdb$index_name) || ' ' || trim(i.rdb$relation_name) || ' ' || "
            "coalesce(i.rdb$unique_flag, 0) || ' ' || trim(s.rdb$field_name) || ' ' || s.rdb$field_position "
            "from rdb$indices i join rdb$index_segments s on s.rdb$index_name = i.rdb$index_name "
            "where i.rdb$relation_name in ") +
            own + " and i.rdb$index_name not starting with 'RDB$'",
        "select 'generator ' || trim(rdb$generator_name) from rdb$generators where coalesce(rdb$system_flag, "
        "0) = 0",
        std::string(
            "select 'constraint ' || trim(c.rdb$constraint_name) || ' ' || "
            "trim(c.rdb$relation_name) || ' ' || trim(c.rdb$constraint_type) from rdb$relation_constraints c "
            "where c.rdb$constraint_name not starting with 'INTEG_' and c.rdb$relation_name in ") +
            own,
        "select 'exception ' || trim(rdb$exception_name) || ' ' || rdb$message from rdb$exceptions",
        "select 'record ' || \"Version\" || ' ' || coalesce(\"Exclusive\", -1) from JPK_DANE",
    };
    std::vector<std::string> all;
    // A failing query, such as the record query on a database without JPK_DANE, adds one error
    // line instead of stopping, so such a database can still compare equal before and after a
    // check.
    for (const std::string& q : queries) {
        std::vector<std::string> lines;
        const std::string error = warehouse::QueryLines(path, q, lines);
        // Without the position in isql's temporary input file, which differs
        // from run to run.
        if (!error.empty())
            lines = {"error: " + error.substr(0, error.find("\nAt line "))};
        all.insert(all.end(), lines.begin(), lines.end());
    }
    std::sort(all.begin(), all.end());
    return all;
}

} // namespace kmjpk::test
