/*
 * Reads the company list and logs an operator into one company's database, keeping the results in
 * Globals(). ReadCompanies fills the list and chooses a selection, and CompanyDatabasePath turns a
 * list index into a path. Login closes the open company connection and opens the chosen one under
 * the system account. It then checks the operator in OPERATORZY and stores the connection and path
 * only when every query succeeded. Every open goes through OpenWarehouseDatabase.
 */
#include "session/Login.h"

#include "base/Text.h"
#include "db/ConnectionTable.h"
#include "db/DbStatement.h"
#include "platform/CodePage.h"
#include "platform/SharedFile.h"
#include "session/AppGlobals.h"

namespace kmjpk {
namespace {

// Appended only in the local-installation case that OpenFailureText picks out.
constexpr char16_t kLongFormTail[] =
    u"\n\nPrawdopodobnie jednostanowiskowa wersja KALMO-System jest aktualnie uruchomiona.\n"
    u"Program nie może pracować jednocześnie z tą wersją.\n\nNajpierw zamknij KALMO-System, a potem uruchom "
    u"Program ...";

// Doubles every apostrophe so a value can never end its SQL literal.
std::u16string SqlQuoted(const std::u16string& text)
{
    std::u16string out;
    out.reserve(text.size() + 2);
    // Example: O'Brien becomes O''Brien.
    for (char16_t c : text) {
        out.push_back(c);
        if (c == u'\'')
            out.push_back(u'\'');
    }
    return out;
}

std::u16string Cut(std::u16string s, size_t units)
{
    if (s.size() > units)
        s.resize(units);
    return s;
}

// The last element of a company's file field: the text after its last '\'
// or '/', or all of it.
std::u16string FileNamePart(const std::u16string& file)
{
    // Both separators are searched, so "dir\a.fdb" and "dir/a.fdb" both give "a.fdb"; a field
    // ending in a separator gives an empty name.
    const auto slash = file.find_last_of(u"\\/");
    return slash == std::u16string::npos ? file : file.substr(slash + 1);
}

// With a local installation whose database file exists, the open most likely
// failed because the single-user warehouse program holds the file.
std::u16string OpenFailureText(const char16_t* firstLine, const std::u16string& path)
{
    std::u16string text = FormatText(u"%s\n%s ...", firstLine, path.c_str());
    // The long text is added only for a local installation whose database file is present; for a
    // remote one the path is not checked.
    if (Globals().localInstallation && PathExists(Utf16ToUtf8(path)))
        text += kLongFormTail;
    return text;
}

// Opens a warehouse database under the system account, with the wait cursor.
bool OpenWarehouseDatabase(DbConnection& db, const std::u16string& path)
{
    const AppGlobals& g = Globals();
    Ui().SetWaitCursor(true);
    // The open counts only when DbConnect reports success and also leaves a non-zero handle; the
    // cursor is reset either way.
    const bool ok = DbConnect(db, g.systemUser.c_str(), path.c_str(), g.systemPassword.c_str()) && db != 0;
    Ui().SetWaitCursor(false);
    return ok;
}

} // namespace

std::u16string CompanyListPath()
{
    return Globals().databaseLocation + u"/firmy.fdb";
}

std::u16string CompanyDatabasePath(int companyIndex)
{
    const AppGlobals& g = Globals();
    // An index outside the list gives an empty path.
    if (companyIndex < 0 || companyIndex >= static_cast<int>(g.companies.size()))
        return {};
    return g.databaseLocation + u"/" + FileNamePart(g.companies[static_cast<size_t>(companyIndex)].file);
}

bool ReadCompanies()
{
    AppGlobals& g = Globals();
    const std::u16string path = CompanyListPath();
    DbConnection db = 0;
    if (!OpenWarehouseDatabase(db, path)) {
        Ui().ShowMessage(nullptr, g.caption,
                         OpenFailureText(u"Nie można połączyć się z bazą danych firm:", path),
                         MessageIcon::Warning);
        return false;
    }
    WideBuffer rows, columns;
    const bool ok = DbQuery(
        &rows, db, u"select FI_NAZWA_SKROCONA, FI_SERVER, FI_PLIK, FI_DOMYSLNY from FIRMY", &columns, true);
    // The connection is closed right after the query, while the rows stay in the buffers. The old
    // list is cleared only after the query succeeded, so a failed read keeps it.
    DbDisconnect(db);
    if (!ok)
        return false;

    g.companies.clear();
    g.selectedCompany = -1;
    g.selectedCompanyName.clear();
    const int32_t count = DbRowCount(rows, columns);
    // With no rows, the list stays empty and the selection stays at -1.
    if (count == 0) {
        Ui().ShowMessage(nullptr, g.caption, u"Brak firm w systemie KALMO ...", MessageIcon::Warning);
        return true;
    }
    const std::u16string wanted = UpperCase(g.config.StartupCompany());
    int matched = -1;
    for (int32_t i = 0; i < count; ++i) {
        const DbRow* row = DbRowAt(rows, columns, i);
        CompanyRecord rec;
        std::u16string shortName, flag;
        const bool hasName = DbColumnText(u"FI_NAZWA_SKROCONA", columns, row, shortName);
        // These widths match CompanyRecord's limits of 63, 99 and 199 units.
        rec.shortName = Cut(shortName, 63);
        DbColumnText(u"FI_SERVER", columns, row, rec.server);
        rec.server = Cut(rec.server, 99);
        DbColumnText(u"FI_PLIK", columns, row, rec.file);
        rec.file = Cut(rec.file, 199);
        if (DbColumnText(u"FI_DOMYSLNY", columns, row, flag) && !flag.empty() &&
            (flag[0] == u'T' || flag[0] == u't')) {
            rec.isDefault = true;
            // Each default row overwrites the selection, so the last one marked wins; its name is
            // taken only when the row had one.
            g.selectedCompany = i;
            if (hasName)
                g.selectedCompanyName = rec.shortName;
        }
        // A later matching row replaces an earlier match, so the last one wins here too.
        if (hasName && UpperCase(rec.shortName) == wanted)
            matched = i;
        g.companies.push_back(std::move(rec));
    }
    if (matched >= 0) {
        g.selectedCompany = matched;
        g.selectedCompanyName = g.companies[static_cast<size_t>(matched)].shortName;
    } else if (g.selectedCompanyName.empty()) {
        g.selectedCompany = 0;
        g.selectedCompanyName = g.companies[0].shortName;
    }
    return true;
}

void CloseCompanyDatabase()
{
    AppGlobals& g = Globals();
    if (g.companyDb != 0) {
        // The handle is written back after the disconnect, so the slot holds whatever value the
        // call leaves in it.
        DbConnection db = g.companyDb;
        DbDisconnect(db);
        g.companyDb = static_cast<int>(db);
    }
}

bool Login(int companyIndex, const std::u16string& identifier, WindowHandle owner,
           const std::u16string& password)
{
    AppGlobals& g = Globals();
    // These early failures show no message and leave any open company database untouched.
    if (identifier.empty() || password.empty())
        return false;
    if (companyIndex < 0 || companyIndex >= static_cast<int>(g.companies.size()))
        return false;
    const std::u16string path = CompanyDatabasePath(companyIndex);
    // The previous company database is closed and its path cleared before the new one is tried, so
    // a failed login never falls back to it.
    CloseCompanyDatabase();
    g.companyDbPath.clear();

    DbConnection db = 0;
    if (!OpenWarehouseDatabase(db, path)) {
        Ui().ShowMessage(owner, g.caption,
                         OpenFailureText(u"Nie można połączyć się z bazą danych firmy:", path),
                         MessageIcon::Warning);
        return false;
    }
    const std::u16string check = FormatText(
        u"select OP_ADMINISTRATOR from OPERATORZY where OP_IDENTYFIKATOR = '%s' and OP_HASLO = '%s' and "
        u"upper(OP_AKTUALNY) = 'T' and upper(OP_USUNIETY) = 'N' and OP_WAZNOSC >= current_date",
        SqlQuoted(identifier).c_str(), SqlQuoted(password).c_str());
    WideBuffer rows, columns;
    // A failed query and a wrong identifier or password are treated alike: both close the
    // connection and return false without a message.
    if (!DbQuery(&rows, db, check.c_str(), &columns, true) || DbRowCount(rows, columns) == 0) {
        DbDisconnect(db);
        return false;
    }
    // The identifier and the released operator buffers are already changed if the next query
    // fails.
    g.operatorId = Cut(identifier, 31);
    g.activeOperators.Release();
    g.activeOperatorColumns.Release();
    if (!DbQuery(&g.activeOperators, db,
                 u"select * from OPERATORZY where upper(OP_AKTUALNY) = 'T' and upper(OP_USUNIETY) = 'N' and "
                 u"OP_WAZNOSC >= current_date order by OP_ID",
                 &g.activeOperatorColumns, true)) {
        DbDisconnect(db);
        return false;
    }
    // Stored only after both queries succeeded; the connection then stays open until the next
    // Login or CloseCompanyDatabase.
    g.companyDb = static_cast<int>(db);
    g.companyDbPath = path;
    return true;
}

int FindCompany(const std::u16string& shortName)
{
    const AppGlobals& g = Globals();
    const std::u16string wanted = UpperCase(shortName);
    // Unlike the matching in ReadCompanies, the first matching company is returned.
    for (size_t i = 0; i < g.companies.size(); ++i)
        if (UpperCase(g.companies[i].shortName) == wanted)
            return static_cast<int>(i);
    return -1;
}

} // namespace kmjpk
