/*
 * Keeps the process-wide table of Firebird attachments and turns client status vectors into
 * messages for the person. DbConnect takes the lowest free slot, attaches, starts the slot's
 * single transaction and probes bytes per character; the commit, rollback and disconnect calls
 * then work on that slot through FindConnection. Every client call goes through Client(), so the
 * client library must be loaded first, and loading it clears the table. Text crosses the client
 * boundary through ToClientText and FromClientText, whose selector picks the code page: 0 for
 * Windows-1250, any other value taken as a code page number.
 */
#include "db/ConnectionTable.h"

#include "base/Text.h"
#include "base/UserInterface.h"
#include "db/DbStatement.h"
#include "platform/CodePage.h"

#include <cstring>
#include <memory>

namespace kmjpk {

namespace {

ConnectionTable& Table()
{
    // A function-local static, built on first use with every slot free; DbConnect, FindConnection
    // and ClearConnectionTable all share this one instance.
    static ConnectionTable table;
    return table;
}

// Maximum bytes per character of each server character set, searched by name in CharsetIndex. The
// two-byte and wider rows matter because text column lengths are divided by this value.
constexpr CharsetInfo kCharsets[] = {
    {"ASCII", 1},      {"BIG_5", 2},     {"CYRL", 1},        {"DOS437", 1},    {"DOS737", 1},
    {"DOS775", 1},     {"DOS850", 1},    {"DOS852", 1},      {"DOS857", 1},    {"DOS858", 1},
    {"DOS860", 1},     {"DOS861", 1},    {"DOS862", 1},      {"DOS863", 1},    {"DOS864", 1},
    {"DOS865", 1},     {"DOS866", 1},    {"DOS869", 1},      {"EUCJ_0208", 2}, {"GBK", 2},
    {"GB_2312", 2},    {"ISO8859_1", 1}, {"ISO8859_2", 1},   {"ISO8859_3", 1}, {"ISO8859_4", 1},
    {"ISO8859_5", 1},  {"ISO8859_6", 1}, {"ISO8859_7", 1},   {"ISO8859_8", 1}, {"ISO8859_9", 1},
    {"ISO8859_13", 1}, {"KSC_5601", 2},  {"NEXT", 1},        {"NONE", 1},      {"OCTETS", 1},
    {"SJIS_0208", 2},  {"TIS620", 1},    {"UNICODE_FSS", 3}, {"UTF8", 4},      {"WIN1250", 1},
    {"WIN1251", 1},    {"WIN1252", 1},   {"WIN1253", 1},     {"WIN1254", 1},   {"WIN1255", 1},
    {"WIN1256", 1},    {"WIN1257", 1},   {"WIN1258", 1},     {"GB18030", 4},   {"KOI8R", 1},
    {"KOI8U", 1},
};
// CharsetIndex and CharsetRow loop and clamp with the literal 51, so the table's size must stay in
// step with them.
static_assert(sizeof(kCharsets) / sizeof(kCharsets[0]) == 51);

// The connection character set sent to the server.
constexpr char kConnectionCharset[] = "WIN1250";
// Parameter block of one attachment: version, user name, password, character
// set, the mark that the path is UTF-8; each value behind a one-byte length.
constexpr size_t kParameterBlockSize = 256;
// Everything but the user name and password: the version byte, four tags
// with their lengths and the character set's name.
constexpr size_t kParameterBlockFixedBytes = 1 + 4 * 2 + (sizeof kConnectionCharset - 1);

std::u16string Caption(const char16_t* functionName)
{
    return FormatText(u"Firebird: %s", functionName ? functionName : u"");
}

int CodePageOf(int32_t selector)
{
    // Selector 0 means the program's ANSI code page; e.g. 65001 passes through unchanged and 0
    // becomes kCodePage1250.
    return selector == 0 ? kCodePage1250 : selector;
}

// True when the bytes are well-formed UTF-8 (shortest forms, no surrogates,
// nothing past U+10FFFF).
bool IsUtf8Text(const char* text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        const unsigned char lead = *p;
        int follow;
        uint32_t code;
        // ASCII bytes need no follow bytes; lead bytes 0xC0, 0xC1 and 0xF5 up are refused because
        // they could only start overlong or out-of-range forms.
        if (lead < 0x80) {
            ++p;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            follow = 1;
            code = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            follow = 2;
            code = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            follow = 3;
            code = lead & 0x07u;
        } else {
            return false;
        }
        ++p;
        for (int i = 0; i < follow; ++i, ++p) {
            // The terminating NUL fails this test, so a sequence cut short by the end of the
            // string returns false before anything past it is read.
            if ((*p & 0xC0u) != 0x80u)
                return false;
            // Worked example: C5 81 gives (0x05 << 6) | 0x01 = 0x141, the letter Ł, accepted as a
            // two-byte form.
            code = (code << 6) | (*p & 0x3Fu);
        }
        // Three-byte forms below 0x800 are overlong and 0xD800..0xDFFF are surrogates; four-byte
        // forms must lie in 0x10000..0x10FFFF.
        if ((follow == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (follow == 3 && (code < 0x10000 || code > 0x10FFFF)))
            return false;
    }
    return true;
}

// The error text of a failed call: the client's messages joined by line
// feeds, reduced to a user exception's own message when one was raised.
std::u16string ErrorText(const ISC_STATUS* status, int32_t codePageSelector)
{
    const ClientEntryPoints& client = Client();
    const bool modern = client.fb_interpret != nullptr;
    std::u16string joined;
    // isc_interprete wants a writable vector: walk a copy.
    ISC_STATUS_ARRAY copy;
    // The whole fixed-size vector is copied, so `status` must point at a full ISC_STATUS_ARRAY.
    std::memcpy(copy, status, sizeof copy);
    const ISC_STATUS* cursor = copy;
    ISC_STATUS* writableCursor = copy;
    char message[1024];
    bool first = true;
    for (;;) {
        message[0] = '\0';
        ISC_LONG length = 0;
        if (modern) {
            // fb_interpret advances `cursor` past the message it formats; a zero length means the
            // vector is used up and ends the loop.
            length = client.fb_interpret(message, sizeof message, &cursor);
        } else if (client.isc_interprete) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
            // The optional fb_interpret is preferred; isc_interprete is required once the library
            // is loaded, so one of the two always runs.
            length = client.isc_interprete(message, &writableCursor);
#pragma GCC diagnostic pop
        }
        if (length == 0)
            break;
        // Forces a terminator in case the client filled the whole buffer.
        message[sizeof message - 1] = '\0';
        WideBuffer converted;
        // Asked for UTF-8 (the path of an attach), a line that is not UTF-8
        // came from the server in the connection's code page.
        const int32_t selector =
            codePageSelector == kCodePageUtf8 && !IsUtf8Text(message) ? 0 : codePageSelector;
        const char16_t* text = FromClientText(message, converted, selector);
        if (!first)
            joined += u'\n';
        joined += text ? text : u"";
        first = false;
    }

    // A user exception is reduced to its text. Worked example with fb_interpret: "exception
    // 3\nE_X\nBrak towaru\nAt trigger 'T'" loses the first line, then the name line E_X, then
    // everything from "\nAt trigger", leaving "Brak towaru".
    const size_t exception = joined.find(u"exception ");
    if (exception == std::u16string::npos)
        return joined;
    size_t start = joined.find(u'\n', exception);
    // When nothing follows the exception line there is no message to keep, so the full text is
    // answered.
    if (start == std::u16string::npos)
        return joined;
    std::u16string reduced = joined.substr(start + 1);
    if (modern) {
        const size_t nameEnd = reduced.find(u'\n');
        // With isc_interprete the name line is not removed and no trailer is cut.
        reduced = nameEnd == std::u16string::npos ? std::u16string() : reduced.substr(nameEnd + 1);
        for (const char16_t* marker : {u"\nAt trigger", u"\nAt procedure"}) {
            const size_t cut = reduced.find(marker);
            if (cut != std::u16string::npos)
                reduced.resize(cut);
        }
    }
    return reduced;
}

// Appends one parameter-block item (tag, one-byte length, bytes).
void AppendItem(std::string& block, char tag, const char* value)
{
    const size_t length = std::strlen(value);
    block += tag;
    // Callers keep every value at 255 bytes or fewer, so the length fits the single byte.
    block += static_cast<char>(length);
    block.append(value, length);
}

// Reads bytes per character from the declared length of a one-character
// column of the connection character set. Keeps the value when the probe
// cannot run.
void ProbeBytesPerCharacter(DbConnection handle)
{
    DbConnection connection = handle;
    std::unique_ptr<DbStatement> statement;
    // When a statement cannot be allocated or prepared, the slot keeps the value DbConnect took
    // from the character-set table.
    if (!DbAllocateStatement(statement, connection))
        return;
    // A CHAR(1) column's declared byte length is the largest size of one character in the
    // connection character set, e.g. 1 for WIN1250 or 4 for UTF8.
    if (DbPrepare(u"SELECT CAST('A' AS CHAR(1)) FROM RDB$DATABASE", statement, true)) {
        const XSQLDA* area = statement->output;
        if (area && area->sqld > 0 && area->sqlvar[0].sqllen > 0)
            FindConnection(handle)->bytesPerCharacter = area->sqlvar[0].sqllen;
    }
    DbFreeStatement(true, statement);
}

} // namespace

void ClearConnectionTable()
{
    // Resets every slot without detaching, since handles from a previous library are meaningless
    // to a new one.
    for (ConnectionSlot& slot : Table().slots)
        slot = ConnectionSlot{};
}

ConnectionSlot* FindConnection(DbConnection handle)
{
    // Handles are slot numbers offset by one, so 0 and anything above kConnectionSlots are
    // rejected before indexing.
    if (handle < 1 || handle > kConnectionSlots)
        return nullptr;
    ConnectionSlot& slot = Table().slots[handle - 1];
    return slot.inUse ? &slot : nullptr;
}

isc_db_handle* DbDatabaseHandle(DbConnection handle)
{
    ConnectionSlot* slot = FindConnection(handle);
    return slot ? &slot->database : nullptr;
}

isc_tr_handle* DbTransactionHandle(DbConnection handle)
{
    ConnectionSlot* slot = FindConnection(handle);
    return slot ? &slot->transaction : nullptr;
}

bool DbManualCommit(DbConnection handle)
{
    ConnectionSlot* slot = FindConnection(handle);
    return slot && slot->manualCommit;
}

int32_t DbBytesPerCharacter(DbConnection handle)
{
    ConnectionSlot* slot = FindConnection(handle);
    return slot ? slot->bytesPerCharacter : 0;
}

int32_t DbCodePageSelector(DbConnection handle)
{
    ConnectionSlot* slot = FindConnection(handle);
    return slot ? slot->codePageSelector : 0;
}

int CharsetIndex(const char* name)
{
    // Index 0 is also the ASCII row, so an unknown name cannot be told apart from ASCII by the
    // result.
    if (!name || !*name)
        return 0;
    std::string upper;
    for (const char* c = name; *c; ++c)
        upper += (*c >= 'a' && *c <= 'z') ? static_cast<char>(*c - 'a' + 'A') : *c;
    if (upper == "UTF-8")
        upper = "UTF8";
    for (int i = 0; i < 51; ++i) {
        if (upper == kCharsets[i].name)
            return i;
    }
    return 0;
}

const CharsetInfo& CharsetRow(int index)
{
    // An index out of range falls back to row 0 instead of reading past the table.
    return kCharsets[(index >= 0 && index < 51) ? index : 0];
}

bool DbConnect(DbConnection& handle, const char16_t* userName, const char16_t* databasePath,
               const char16_t* password)
{
    // Only an empty path short-circuits; a null path goes on to fail below with `handle` cleared.
    if (databasePath && !*databasePath)
        return true;
    // From here on every failure leaves the caller without a connection.
    handle = 0;
    if (!databasePath || !userName || !password || !ClientLibraryLoaded())
        return false;

    // The path in the file system's encoding, marked as UTF-8 for the client;
    // the user name and password in the connection's code page.
    WideBuffer pathBuffer, userBuffer, passwordBuffer;
    const char* path = ToClientText(databasePath, pathBuffer, kCodePageUtf8);
    const char* user = ToClientText(userName, userBuffer, 0);
    const char* secret = ToClientText(password, passwordBuffer, 0);
    if (!path || !user || !secret)
        return false;
    const size_t userLength = std::strlen(user);
    const size_t passwordLength = std::strlen(secret);
    // The fixed part takes 1 + 8 + 7 = 16 of the 256 bytes, so user name and password together may
    // use up to 240, e.g. 200 + 41 = 241 is refused.
    if (userLength > 255 || passwordLength > 255 ||
        kParameterBlockFixedBytes + userLength + passwordLength > kParameterBlockSize) {
        Ui().ShowMessage(nullptr, kProgramCaption,
                         u"Nie można połączyć się z bazą danych:\nnazwa użytkownika i hasło są za długie.",
                         MessageIcon::Warning);
        return false;
    }
    std::string block(1, static_cast<char>(isc_dpb_version1));
    AppendItem(block, isc_dpb_user_name, user);
    AppendItem(block, isc_dpb_password, secret);
    AppendItem(block, isc_dpb_lc_ctype, kConnectionCharset);
    // An empty value still writes the tag and a zero length; its presence alone tells the client
    // that `path` is UTF-8.
    AppendItem(block, isc_dpb_utf8_filename, "");

    int free = -1;
    for (int i = 0; i < kConnectionSlots; ++i) {
        if (!Table().slots[i].inUse) {
            free = i;
            break;
        }
    }
    if (free < 0) {
        Ui().ShowMessage(nullptr, kProgramCaption, u"Nie można utworzyć połączenia!\nZa dużo połączeń ...",
                         MessageIcon::Warning);
        return false;
    }
    ConnectionSlot& slot = Table().slots[free];
    // Marked in use before the attach so that every failure below can free it by resetting the
    // slot.
    slot = ConnectionSlot{};
    slot.inUse = true;

    const ClientEntryPoints& client = Client();
    ISC_STATUS_ARRAY status{};
    // The slot's own handle field receives the attachment, so the slot must not move until detach.
    client.isc_attach_database(status, 0, path, &slot.database, static_cast<short>(block.size()),
                               block.data());
    // A failed attach quotes the path as the client got it, in UTF-8.
    if (!DbCheckStatus(u"isc_attach_database", status, kCodePageUtf8, nullptr)) {
        slot = ConnectionSlot{};
        return false;
    }
    // The transaction kept for the connection's whole life: read-write, read committed with record
    // versions, failing at once on a lock conflict.
    static const char kTransactionBlock[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                                             isc_tpb_rec_version, isc_tpb_nowait};
    client.isc_start_transaction(status, &slot.transaction, 1, &slot.database,
                                 static_cast<unsigned short>(sizeof kTransactionBlock), kTransactionBlock);
    if (!DbCheckStatus(u"isc_start_transaction", status, 0, nullptr)) {
        ISC_STATUS_ARRAY ignored{};
        // The attach succeeded, so it is detached before the slot is freed; errors of that cleanup
        // are ignored so the start failure stays the one reported.
        client.isc_detach_database(ignored, &slot.database);
        slot = ConnectionSlot{};
        return false;
    }
    // A first value from the table, replaced by the probe below when it succeeds.
    slot.bytesPerCharacter = CharsetRow(CharsetIndex(kConnectionCharset)).bytesPerCharacter;
    slot.codePageSelector = 0;
    slot.manualCommit = false;

    const DbConnection number = static_cast<DbConnection>(free + 1);
    ProbeBytesPerCharacter(number);
    // `handle` is only set after the probe, so the caller never sees a half-prepared connection.
    handle = number;
    return true;
}

bool DbDisconnect(DbConnection& handle)
{
    ConnectionSlot* slot = FindConnection(handle);
    if (!slot)
        return false;
    const ClientEntryPoints& client = Client();
    ISC_STATUS_ARRAY status{};
    if (slot->transaction) {
        if (!slot->manualCommit) {
            client.isc_commit_transaction(status, &slot->transaction);
            // The same error test as DbCheckStatus; a failed commit is rolled back silently so the
            // detach that follows still has no open work.
            if (status[0] == 1 && status[1] > 0) {
                ISC_STATUS_ARRAY ignored{};
                client.isc_rollback_transaction(ignored, &slot->transaction);
            }
        } else {
            client.isc_rollback_transaction(status, &slot->transaction);
        }
    }
    ISC_STATUS_ARRAY detach{};
    client.isc_detach_database(detach, &slot->database);
    // On a failed detach the slot is not reset, so the same handle can be passed again.
    if (!DbCheckStatus(u"isc_detach_database", detach, 0, nullptr))
        return false;
    *slot = ConnectionSlot{};
    handle = 0;
    return true;
}

bool DbCommitRetaining(DbConnection& handle, bool reportErrors, bool rollbackOnError)
{
    ConnectionSlot* slot = FindConnection(handle);
    if (!slot)
        return false;
    ISC_STATUS_ARRAY status{};
    Client().isc_commit_retaining(status, &slot->transaction);
    // Receives the error text instead of it being shown, so the caller's flags decide whether it
    // is displayed.
    WideBuffer text(2);
    if (DbCheckStatus(u"isc_commit_retaining", status, slot->codePageSelector, &text))
        return true;
    if (rollbackOnError) {
        ISC_STATUS_ARRAY ignored{};
        Client().isc_rollback_retaining(ignored, &slot->transaction);
        // Without `rollbackOnError` the error is neither shown nor undone; the caller only gets
        // false.
        if (reportErrors)
            DbShowError(text, u"isc_commit_retaining");
    }
    return false;
}

bool DbRollbackRetaining(DbConnection& handle)
{
    ConnectionSlot* slot = FindConnection(handle);
    if (!slot)
        return false;
    ISC_STATUS_ARRAY status{};
    Client().isc_rollback_retaining(status, &slot->transaction);
    return !(status[0] == 1 && status[1] > 0);
}

void DbSetManualCommit(DbConnection handle, bool on)
{
    if (ConnectionSlot* slot = FindConnection(handle))
        slot->manualCommit = on;
}

bool DbCheckStatus(const char16_t* functionName, const ISC_STATUS* status, int32_t codePageSelector,
                   WideBuffer* outText)
{
    if (outText) {
        Release(*outText);
        outText->SetElementSize(2);
    }
    // A null vector counts as success.
    if (!status || !(status[0] == 1 && status[1] > 0))
        return true;
    const std::u16string text = ErrorText(status, codePageSelector);
    if (outText)
        AppendText(text, *outText);
    else
        Ui().ShowMessage(nullptr, Caption(functionName), text, MessageIcon::Warning);
    return false;
}

void DbShowError(std::u16string_view text, const char16_t* functionName)
{
    if (text.empty())
        return;
    Ui().ShowMessage(nullptr, Caption(functionName), std::u16string(text), MessageIcon::Warning);
}

void DbShowError(const WideBuffer& text, const char16_t* functionName)
{
    std::u16string_view view = text.Text();
    // Terminators stored with the text are dropped, so a buffer holding only NULs counts as empty
    // and shows nothing.
    while (!view.empty() && view.back() == u'\0')
        view.remove_suffix(1);
    DbShowError(view, functionName);
}

const char* ToClientText(const char16_t* text, WideBuffer& buffer, int32_t codePageSelector)
{
    Release(buffer);
    buffer.SetElementSize(1);
    if (!text)
        return nullptr;
    std::string narrow;
    if (!ToCodePage(std::u16string_view(text), CodePageOf(codePageSelector), narrow))
        return nullptr;
    // One byte more than the string so the terminator from c_str() is copied and the result can be
    // passed to the client as a C string.
    if (!buffer.Append(narrow.c_str(), static_cast<int32_t>(narrow.size() + 1))) {
        Release(buffer);
        return nullptr;
    }
    return reinterpret_cast<const char*>(buffer.Data());
}

const char16_t* FromClientText(const char* narrowText, WideBuffer& buffer, int32_t codePageSelector)
{
    Release(buffer);
    buffer.SetElementSize(2);
    if (!narrowText)
        return nullptr;
    std::u16string wide;
    if (!FromCodePage(std::string_view(narrowText), CodePageOf(codePageSelector), wide))
        return nullptr;
    // The buffer holds UTF-16 units here, so the count is in elements, again including the
    // terminator.
    if (!buffer.Append(wide.c_str(), static_cast<int32_t>(wide.size() + 1))) {
        Release(buffer);
        return nullptr;
    }
    return reinterpret_cast<const char16_t*>(buffer.Data());
}

} // namespace kmjpk
