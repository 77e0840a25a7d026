#include "db/ServerInfo.h"

#include "base/Text.h"
#include "db/DbStatement.h"

#include <cstring>
#include <utility>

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

// The monitoring tables show a snapshot taken at their first use in a
// transaction and kept until that transaction ends, and a connection's own
// transaction lasts as long as the connection. So they are asked in a short
// read-only transaction of their own, put in the slot for the one query:
// every call sees who is attached now.
class SnapshotTransaction
{
  public:
    explicit SnapshotTransaction(ConnectionSlot& slot) : m_slot(slot)
    {
        static const char kBlock[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                                      isc_tpb_rec_version, isc_tpb_nowait};
        ISC_STATUS_ARRAY status{};
        Client().isc_start_transaction(status, &m_own, 1, &slot.database,
                                       static_cast<unsigned short>(sizeof kBlock), kBlock);
        if (status[0] == 1 && status[1] > 0) {
            m_own = 0;
            return;
        }
        std::swap(m_slot.transaction, m_own);
    }
    ~SnapshotTransaction()
    {
        if (!m_own)
            return;
        std::swap(m_slot.transaction, m_own);
        ISC_STATUS_ARRAY status{};
        Client().isc_commit_transaction(status, &m_own);
        // A transaction left open would keep its snapshot and make the
        // connection's detach fail: end it either way.
        if (status[0] == 1 && status[1] > 0) {
            ISC_STATUS_ARRAY ignored{};
            Client().isc_rollback_transaction(ignored, &m_own);
        }
    }
    SnapshotTransaction(const SnapshotTransaction&) = delete;
    SnapshotTransaction& operator=(const SnapshotTransaction&) = delete;

  private:
    ConnectionSlot& m_slot;
    isc_tr_handle m_own = 0;
};

// A value for the inside of an SQL string literal: quotes doubled, so a name
// holding a quote is looked up as it is instead of changing the query.
std::u16string QuotedText(const char16_t* text)
{
    std::u16string quoted;
    for (const char16_t* p = text; *p; ++p) {
        quoted += *p;
        if (*p == u'\'')
            quoted += u'\'';
    }
    return quoted;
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
    // The engine's own attachments (garbage collector, cache writer) are no
    // users, whatever client is loaded; a server whose monitoring tables lack
    // the flag (or the tables) answers through the information call below.
    const char16_t* sql = u"select MON$USER from MON$ATTACHMENTS where coalesce(MON$SYSTEM_FLAG,0) = 0";
    WideBuffer rows, columns;
    bool ran;
    {
        SnapshotTransaction snapshot(*FindConnection(connection));
        ran = DbQuerySilent(&rows, connection, sql, &columns);
    }
    if (ran) {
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
    const std::u16string user = QuotedText(userName);
    const std::u16string relation = QuotedText(relationName);
    const std::u16string sql =
        FormatText(u"SELECT RDB$PRIVILEGE FROM RDB$USER_PRIVILEGES WHERE (RDB$USER = '%s' OR "
                   u"RDB$USER = 'PUBLIC') AND RDB$RELATION_NAME = '%s'",
                   user.c_str(), relation.c_str());
    WideBuffer rows, columns;
    if (!DbQuery(&rows, connection, sql.c_str(), &columns, true))
        return false;
    const DbColumn* first = DbColumnAt(columns, 0);
    for (int32_t i = 0; first && i < DbRowCount(rows, columns); ++i) {
        std::u16string right;
        if (!DbColumnText(first->name, columns, DbRowAt(rows, columns, i), right) || right.empty())
            continue;
        switch (right[0]) {
        case u'S':
            privileges->select = 1;
            break;
        case u'D':
            privileges->deleteRight = 1;
            break;
        case u'I':
            privileges->insert = 1;
            break;
        case u'U':
            privileges->update = 1;
            break;
        case u'R':
            privileges->references = 1;
            break;
        case u'X':
            privileges->execute = 1;
            break;
        case u'M':
            privileges->member = 1;
            break;
        default:
            break;
        }
    }
    return true;
}

} // namespace kmjpk
