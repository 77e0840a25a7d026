#pragma once
// Connections to Firebird databases and the turning of client errors into
// the texts the person sees.
//
// A DbConnection is a slot number 1..512 of the process-wide ConnectionTable;
// 0 means "not connected", and every operation treats 0 or a number outside
// 1..512 (or a free slot) as no connection. Each slot owns one attached
// database and exactly one transaction, started at attach time and kept until
// DbDisconnect: during the connection's life work is made durable with commit
// retaining (after every successful statement, unless manual commit is on) and
// undone with rollback retaining, so the transaction handle never changes.
//
// Typical use (the client library must be loaded, see ClientLibrary.h):
//
//     DbConnection db = 0;
//     if (!DbConnect(db, u"NL_NVVVQ", u"/data/firmy.fdb", u"58LiraP24"))
//         return false;                    // the reason was already shown
//     ... DbQuery / DbExecute (DbStatement.h) ...
//     DbDisconnect(db);                    // commits, detaches, sets db = 0
//
// Single-threaded: everything is called from the user-interface thread.

#include "base/WideBuffer.h"
#include "db/ClientLibrary.h"

#include <cstdint>
#include <string>

namespace kmjpk {

using DbConnection = uint32_t;

inline constexpr int kConnectionSlots = 512;

struct ConnectionSlot
{
    bool inUse = false;
    isc_db_handle database = 0;
    isc_tr_handle transaction = 0;
    // false: every successful statement is followed by commit retaining and a
    // failed one is rolled back; true: nothing is committed or rolled back
    // until DbDisconnect, which then rolls back (the upgrade script runner).
    bool manualCommit = false;
    // Largest number of bytes one character of the connection character set
    // takes; text column lengths are divided by it.
    int32_t bytesPerCharacter = 1;
    // Code page used to convert text for this connection; 0 = the program's
    // ANSI code page (Windows-1250).
    int32_t codePageSelector = 0;
};

// The 512 slots. Cleared when the client library is loaded.
struct ConnectionTable
{
    ConnectionSlot slots[kConnectionSlots];
};

// The slot named by `handle`, or nullptr for 0, a number out of range or a
// free slot.
ConnectionSlot* FindConnection(DbConnection handle);

// Per-connection read access; null/0 (false) for an invalid handle.
isc_db_handle* DbDatabaseHandle(DbConnection handle);
isc_tr_handle* DbTransactionHandle(DbConnection handle);
bool DbManualCommit(DbConnection handle);
int32_t DbBytesPerCharacter(DbConnection handle);
int32_t DbCodePageSelector(DbConnection handle);

// One row of the character-set table: name and maximum bytes per character.
struct CharsetInfo
{
    const char* name;
    int32_t bytesPerCharacter;
};
// Row index (0..50) of a character-set name, matched case-insensitively;
// "UTF-8" is taken as UTF8; an empty, missing or unknown name gives 0.
int CharsetIndex(const char* name);
const CharsetInfo& CharsetRow(int index);

// Attaches `databasePath` (a local file path, or "server:path" /
// "server/port:path") with the user name and password, connection character
// set WIN1250, and starts the connection's transaction (write, read committed,
// record version, no wait). The path goes to the client in UTF-8, the file
// system's encoding, marked as such (isc_dpb_utf8_filename), so folders and
// files with Polish letters open; the user name, the password and all SQL
// keep the connection's code page. On success `handle` holds the new slot
// number (the lowest free one). On every failure `handle` is 0 and the reason
// has been shown (attach/transaction errors with the caption "Firebird: %s",
// a path quoted intact, the 513th connection with "Nie można utworzyć
// połączenia!\nZa dużo połączeń ...", a user name and password together
// longer than 240 bytes with their own message), except for null arguments
// and an unloaded client, which are refused without a message. An empty path
// does nothing, keeps `handle` and answers true.
bool DbConnect(DbConnection& handle, const char16_t* userName, const char16_t* databasePath,
               const char16_t* password);
// Ends the transaction (commit, or rollback when manual commit is on) and
// detaches. True and `handle` = 0 on success; when the detach fails its error
// is shown, the slot stays taken and `handle` keeps its value (try again).
bool DbDisconnect(DbConnection& handle);

// Commit retaining on the connection's transaction. On failure: with
// `rollbackOnError` the work is rolled back (retaining) and, with
// `reportErrors` too, the error is shown; answers false.
bool DbCommitRetaining(DbConnection& handle, bool reportErrors, bool rollbackOnError);
// Rollback retaining; no message.
bool DbRollbackRetaining(DbConnection& handle);
// Manual commit on or off for the connection (see ConnectionSlot).
void DbSetManualCommit(DbConnection handle, bool on);

// True when `status` reports success (anything but entry 0 = 1 and entry 1 >
// 0). On error builds the error text from the status vector: every message of
// the client joined by line feeds; for a user exception raised by a trigger or
// procedure only the exception's own message. With `outText` the text is
// stored there (UTF-16, element size 2) and nothing is shown; without it the
// text is shown at once with the caption "Firebird: <functionName>". `outText`
// is emptied first in every case.
bool DbCheckStatus(const char16_t* functionName, const ISC_STATUS* status, int32_t codePageSelector,
                   WideBuffer* outText);
// Shows a text kept by DbCheckStatus with the caption "Firebird: <functionName>";
// nothing for an empty text.
void DbShowError(const WideBuffer& text, const char16_t* functionName);
void DbShowError(std::u16string_view text, const char16_t* functionName);

// UTF-16 to the client's narrow text: `buffer` (element size 1) receives the
// NUL-terminated bytes and the result points at them. Selector 0 = the ANSI
// code page (Windows-1250), any other value = that Windows code page number.
// A null text gives null; a failed conversion empties `buffer` and gives null.
const char* ToClientText(const char16_t* text, WideBuffer& buffer, int32_t codePageSelector);
// The mirror: narrow text into UTF-16 in `buffer` (element size 2,
// NUL-terminated); null when `narrowText` is null or the conversion fails.
const char16_t* FromClientText(const char* narrowText, WideBuffer& buffer, int32_t codePageSelector);

} // namespace kmjpk
