#pragma once
// Questions about the server side of a connection, asked before the program
// changes its own tables: who is attached to the database now, and which
// rights a user has on one table.

#include "base/WideBuffer.h"
#include "db/ConnectionTable.h"

#include <cstdint>

namespace kmjpk {

// One entry of the attached-users list: a user name of at most 63 UTF-16
// characters, NUL-terminated and zero-padded (element size 128 bytes).
struct AttachedUser
{
    char16_t name[64];
};
static_assert(sizeof(AttachedUser) == 128);

// Each flag 1 when granted, else 0; `spare` stays 0.
struct TablePrivileges
{
    uint16_t select = 0;
    uint16_t deleteRight = 0;
    uint16_t insert = 0;
    uint16_t update = 0;
    uint16_t references = 0;
    uint16_t execute = 0;
    uint16_t member = 0;
    uint16_t spare = 0;
};

// Empties `users` (element size sizeof(AttachedUser)) and fills it with the
// user names of all attachments of the connection's database, the caller's
// own included; the engine's own attachments (MON$SYSTEM_FLAG = 1) never
// count. The monitoring tables are asked first, in a short transaction of
// their own; when they cannot be read the database information call answers
// (its error is shown). An empty
// list means nothing could be learned. Nothing is done when `users` is null.
void DbListAttachedUsers(DbConnection& connection, WideBuffer* users);

// The rights of `userName` (directly or through PUBLIC) on the table
// `relationName`. SYSDBA, in any letter case, has every right without a
// query. True when the rights could be determined; `privileges` is filled in
// every case (all 0 on failure; a failed query shows its error). Both names
// are looked up exactly as given (a quote in a name is doubled in the SQL
// text, so it cannot change the query).
bool DbTablePrivileges(const char16_t* relationName, DbConnection& connection, const char16_t* userName,
                       TablePrivileges* privileges);

} // namespace kmjpk
