#include "db/ServerInfo.h"

#include "base/Text.h"
#include "db/DbStatement.h"

#include <cstring>

namespace kmjpk {

namespace {

constexpr size_t kInfoAnswerSize = 8192;

void AppendUser(WideBuffer& users, std::u16string_view name, size_t limit)
{
    AttachedUser entry{};
    const size_t n = std::min({name.size(), limit, size_t(63)});
    std::memcpy(entry.name, name.data(), n * 2);
    users.Append(&entry, 1);
}

void UsersFromDatabaseInfo(DbConnection connection, WideBuffer& users)
{
    isc_db_handle* database = DbDatabaseHandle(connection);
    if (!database)
        return;
    const ISC_SCHAR items[] = {isc_info_user_names};
    std::vector<ISC_SCHAR> answer(kInfoAnswerSize, 0);
    ISC_STATUS_ARRAY status{};
    Client().isc_database_info(status, database, sizeof items, items, static_cast<short>(answer.size()),
                               answer.data());
    if (!DbCheckStatus(u"isc_database_info", status, 0, nullptr))
        return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(answer.data());
    size_t at = 0;
    while (at + 4 <= answer.size() && bytes[at] == isc_info_user_names) {
        const size_t length = bytes[at + 3];
        if (at + 4 + length > answer.size())
            break;
        // The scratch area holds at most 63 bytes of a name plus its NUL.
        char name[64] = {};
        std::memcpy(name, bytes + at + 4, std::min(length, sizeof name - 1));
        WideBuffer converted;
        if (const char16_t* wide = FromClientText(name, converted, 0))
            AppendUser(users, wide, 60);
        at += length + 4;
    }
}

} // namespace

void DbListAttachedUsers(DbConnection& connection, WideBuffer* users)
{
    if (!users)
        return;
    Release(*users);
    users->SetElementSize(static_cast<uint16_t>(sizeof(AttachedUser)));
    if (!FindConnection(connection))
        return;
    const char16_t* sql = ClientVersion3To5()
                              ? u"select MON$USER from MON$ATTACHMENTS where coalesce(MON$SYSTEM_FLAG,0) = 0"
                              : u"select MON$USER from MON$ATTACHMENTS";
    WideBuffer rows, columns;
    if (DbQuerySilent(&rows, connection, sql, &columns)) {
        const DbColumn* first = DbColumnAt(columns, 0);
        for (int32_t i = 0; first && i < DbRowCount(rows, columns); ++i) {
            std::u16string name;
            if (DbColumnText(first->name, columns, DbRowAt(rows, columns, i), name) && !name.empty())
                AppendUser(*users, name, 63);
        }
        return;
    }
    UsersFromDatabaseInfo(connection, *users);
}

bool DbTablePrivileges(const char16_t* relationName, DbConnection& connection, const char16_t* userName,
                       TablePrivileges* privileges)
{
    if (!privileges)
        return false;
    if (userName && UpperCase(userName) == u"SYSDBA") {
        *privileges = TablePrivileges{1, 1, 1, 1, 1, 1, 1, 0};
        return true;
    }
    *privileges = TablePrivileges{};
    if (!FindConnection(connection) || !userName || !relationName)
        return false;
    const std::u16string sql = FormatText(u"SELECT RDB$PRIVILEGE FROM RDB$USER_PRIVILEGES WHERE (RDB$USER = '%s' OR "
                                          u"RDB$USER = 'PUBLIC') AND RDB$RELATION_NAME = '%s'",
                                          userName, relationName);
    WideBuffer rows, columns;
    if (!DbQuery(&rows, connection, sql.c_str(), &columns, true))
        return false;
    const DbColumn* first = DbColumnAt(columns, 0);
    for (int32_t i = 0; first && i < DbRowCount(rows, columns); ++i) {
        std::u16string right;
        if (!DbColumnText(first->name, columns, DbRowAt(rows, columns, i), right) || right.empty())
            continue;
        switch (right[0]) {
        case u'S': privileges->select = 1; break;
        case u'D': privileges->deleteRight = 1; break;
        case u'I': privileges->insert = 1; break;
        case u'U': privileges->update = 1; break;
        case u'R': privileges->references = 1; break;
        case u'X': privileges->execute = 1; break;
        case u'M': privileges->member = 1; break;
        default: break;
        }
    }
    return true;
}

} // namespace kmjpk
