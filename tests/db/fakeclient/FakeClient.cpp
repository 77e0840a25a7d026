// A stand-in Firebird client library for tests of the client binding: it
// exports the entry points of the real client (forwarding each call to the
// system's libfbclient, opened privately) but not fb_interpret, so error
// texts must be built with isc_interprete. Built a second time with
// KMJPK_FAKE_MISSING_REQUIRED, it also lacks two required entry points
// (isc_dsql_prepare and isc_vax_integer).
//
// isc_start_transaction is forwarded for the one-database form only, which
// is the only form the program uses.

#include <ibase.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

// Opens the system client on the first call from any entry point; the function-local static makes
// the dlopen happen only once. RTLD_LOCAL keeps the real library's symbols out of the global
// namespace, so the program's lookups still resolve to this library's exports. When the open
// fails, the null module is kept and every later lookup gives nullptr.
void* RealClient()
{
    static void* module = dlopen("libfbclient.so.2", RTLD_NOW | RTLD_LOCAL);
    return module;
}

// Looks up `name` in the privately opened client and casts it to the pointer type the caller
// names. Each forwarding function passes the decltype of its own ibase.h declaration, so the
// pointer's signature matches. Gives nullptr when the module or the symbol is missing.
template <typename Function> Function Real(const char* name)
{
    void* module = RealClient();
    return module ? reinterpret_cast<Function>(dlsym(module, name)) : nullptr;
}

// KMJPK_FAKE_FAIL names calls that fail (a comma-separated list): "detach"
// (the next detach only), "commit_retaining", "commit_transaction", "probe"
// (the connection's probe query). KMJPK_FAKE_FETCH_ROWS=n makes the fetch after the n-th row
// of every cursor fail. The failures are the real client's own errors, got by
// calling it with an empty handle.
bool Failing(const char* what)
{
    // The list is searched for `what` as a plain substring, with no splitting at commas. It is
    // read anew on every call, so a test can change the variable between calls. An unset variable
    // means no failure.
    const char* list = std::getenv("KMJPK_FAKE_FAIL");
    return list && std::strstr(list, what);
}

// KMJPK_FAKE_FAIL_NTH="<call>:<n>" makes the n-th call of one kind fail,
// once, counted from the moment the variable took that value: "prepare"
// (isc_dsql_prepare), "execute" (isc_dsql_execute, isc_dsql_execute2,
// isc_dsql_execute_immediate) or "fetch" (isc_dsql_fetch, every fetch of
// every cursor). A test runs a command with n = 1, 2, ... to make each of its
// statements fail in turn.
bool FailingNth(const char* call)
{
    // The count survives between calls and belongs to the current value of the variable. A new
    // value restarts it at zero. Unsetting the variable clears the remembered value, so setting
    // the same value again also starts over.
    static std::string seen;
    static long counted = 0;
    const char* value = std::getenv("KMJPK_FAKE_FAIL_NTH");
    if (!value) {
        seen.clear();
        return false;
    }
    if (seen != value) {
        seen = value;
        counted = 0;
    }
    // Only a value whose part before the colon is exactly `call` counts. Calls of other kinds
    // return before the counter moves, so with "fetch:3" prepares and executes leave it untouched.
    const char* colon = std::strchr(value, ':');
    const size_t length = std::strlen(call);
    if (!colon || static_cast<size_t>(colon - value) != length || std::strncmp(value, call, length) != 0)
        return false;
    // The counter goes on growing after the match. With "fetch:3" only the third fetch fails: the
    // fourth makes it 4, and it never equals 3 again. The counter starts at 1, so a number that
    // atol reads as 0 is never reached.
    return ++counted == std::atol(colon + 1);
}

} // namespace

// Defines an exported C function with the real entry point's name and parameters. On its first
// call it looks up the real function once, then passes every argument through unchanged and
// returns the real result. `parameters` must match the ibase.h declaration, since both declare the
// same C function, and `arguments` must name those parameters in order.
#define KMJPK_FORWARD(result, name, parameters, arguments)                                                   \
    extern "C" __attribute__((visibility("default"))) result name parameters                                 \
    {                                                                                                        \
        static const auto real = Real<decltype(&::name)>(#name);                                             \
        return real arguments;                                                                               \
    }

KMJPK_FORWARD(ISC_STATUS, isc_attach_database,
              (ISC_STATUS * s, short l, const ISC_SCHAR* n, isc_db_handle* d, short bl, const ISC_SCHAR* b),
              (s, l, n, d, bl, b))
KMJPK_FORWARD(ISC_STATUS, isc_rollback_transaction, (ISC_STATUS * s, isc_tr_handle* t), (s, t))
KMJPK_FORWARD(ISC_STATUS, isc_rollback_retaining, (ISC_STATUS * s, isc_tr_handle* t), (s, t))
KMJPK_FORWARD(ISC_STATUS, isc_dsql_allocate_statement, (ISC_STATUS * s, isc_db_handle* d, isc_stmt_handle* h),
              (s, d, h))
#ifndef KMJPK_FAKE_MISSING_REQUIRED
// With KMJPK_FAKE_WITHOUT_MONITORING set the client stands for a server
// without monitoring tables: a statement naming MON$ATTACHMENTS fails with
// the engine's own "Table unknown" error.
extern "C" __attribute__((visibility("default"))) ISC_STATUS
isc_dsql_prepare(ISC_STATUS* s, isc_tr_handle* t, isc_stmt_handle* h, unsigned short l, const ISC_SCHAR* q,
                 unsigned short d, XSQLDA* a)
{
    // At most one of the checks below applies per call, tried in this order. A call rewritten for
    // the monitoring or probe case returns before FailingNth, so it does not count toward
    // KMJPK_FAKE_FAIL_NTH="prepare:n".
    static const auto real = Real<decltype(&::isc_dsql_prepare)>("isc_dsql_prepare");
    // The query is replaced by one naming a table the database lacks, so the real engine produces
    // the error. A length of 0 tells the client the replacement text is null-terminated.
    if (std::getenv("KMJPK_FAKE_WITHOUT_MONITORING") && q && std::strstr(q, "MON$ATTACHMENTS"))
        return real(s, t, h, 0, "select MON$USER from NO_MONITORING_TABLES", d, a);
    // The probe is recognised by its CAST('A' AS CHAR(1)) text and swapped for a query on a column
    // RDB$DATABASE does not have, so the connection sees the engine's own error.
    if (Failing("probe") && q && std::strstr(q, "CAST('A' AS CHAR(1))"))
        return real(s, t, h, 0, "select NO_PROBE from RDB$DATABASE", d, a);
    if (FailingNth("prepare")) {
        // The real prepare gets a local zero statement handle, so it fails with its own error for
        // an empty handle and the caller's handle keeps its value.
        isc_stmt_handle none = 0;
        return real(s, t, &none, l, q, d, a);
    }
    return real(s, t, h, l, q, d, a);
}
#endif
KMJPK_FORWARD(ISC_STATUS, isc_dsql_describe,
              (ISC_STATUS * s, isc_stmt_handle* h, unsigned short d, XSQLDA* a), (s, h, d, a))
KMJPK_FORWARD(ISC_STATUS, isc_dsql_describe_bind,
              (ISC_STATUS * s, isc_stmt_handle* h, unsigned short d, XSQLDA* a), (s, h, d, a))
KMJPK_FORWARD(ISC_STATUS, isc_dsql_free_statement, (ISC_STATUS * s, isc_stmt_handle* h, unsigned short o),
              (s, h, o))
extern "C" __attribute__((visibility("default"))) ISC_STATUS
isc_dsql_execute(ISC_STATUS* s, isc_tr_handle* t, isc_stmt_handle* h, unsigned short d, const XSQLDA* a)
{
    static const auto real = Real<decltype(&::isc_dsql_execute)>("isc_dsql_execute");
    // FailingNth runs on every execute, so each one advances the count. Only the counted n-th call
    // hands the real client the zero handle instead of the caller's.
    isc_stmt_handle none = 0;
    return real(s, t, FailingNth("execute") ? &none : h, d, a);
}
extern "C" __attribute__((visibility("default"))) ISC_STATUS
isc_dsql_execute2(ISC_STATUS* s, isc_tr_handle* t, isc_stmt_handle* h, unsigned short d, const XSQLDA* i,
                  const XSQLDA* o)
{
    static const auto real = Real<decltype(&::isc_dsql_execute2)>("isc_dsql_execute2");
    // Counts toward the same "execute" kind as isc_dsql_execute, so a test's n numbers the
    // executes of both functions together.
    isc_stmt_handle none = 0;
    return real(s, t, FailingNth("execute") ? &none : h, d, i, o);
}
extern "C" __attribute__((visibility("default"))) ISC_STATUS
isc_dsql_execute_immediate(ISC_STATUS* s, isc_db_handle* db, isc_tr_handle* t, unsigned short l,
                           const ISC_SCHAR* q, unsigned short d, const XSQLDA* a)
{
    static const auto real = Real<decltype(&::isc_dsql_execute_immediate)>("isc_dsql_execute_immediate");
    // isc_dsql_execute_immediate takes no statement handle, so the emptied handle here is the
    // database one; the call still counts as an "execute".
    isc_db_handle none = 0;
    return real(s, FailingNth("execute") ? &none : db, t, l, q, d, a);
}
KMJPK_FORWARD(void, isc_decode_sql_date, (const ISC_DATE* v, void* t), (v, t))
KMJPK_FORWARD(void, isc_decode_sql_time, (const ISC_TIME* v, void* t), (v, t))
KMJPK_FORWARD(void, isc_decode_timestamp, (const ISC_TIMESTAMP* v, void* t), (v, t))
KMJPK_FORWARD(void, isc_encode_sql_date, (const void* t, ISC_DATE* v), (t, v))
KMJPK_FORWARD(void, isc_encode_sql_time, (const void* t, ISC_TIME* v), (t, v))
KMJPK_FORWARD(void, isc_encode_timestamp, (const void* t, ISC_TIMESTAMP* v), (t, v))
KMJPK_FORWARD(ISC_LONG, isc_sqlcode, (const ISC_STATUS* s), (s))
KMJPK_FORWARD(void, isc_sql_interprete, (short c, ISC_SCHAR* b, short l), (c, b, l))
KMJPK_FORWARD(ISC_LONG, isc_interprete, (ISC_SCHAR * b, ISC_STATUS** v), (b, v))
KMJPK_FORWARD(ISC_STATUS, isc_create_blob2,
              (ISC_STATUS * s, isc_db_handle* d, isc_tr_handle* t, isc_blob_handle* b, ISC_QUAD* i, short l,
               const ISC_SCHAR* p),
              (s, d, t, b, i, l, p))
KMJPK_FORWARD(ISC_STATUS, isc_open_blob2,
              (ISC_STATUS * s, isc_db_handle* d, isc_tr_handle* t, isc_blob_handle* b, ISC_QUAD* i,
               ISC_USHORT l, const ISC_UCHAR* p),
              (s, d, t, b, i, l, p))
KMJPK_FORWARD(ISC_STATUS, isc_get_segment,
              (ISC_STATUS * s, isc_blob_handle* b, unsigned short* g, unsigned short l, ISC_SCHAR* p),
              (s, b, g, l, p))
KMJPK_FORWARD(ISC_STATUS, isc_put_segment,
              (ISC_STATUS * s, isc_blob_handle* b, unsigned short l, const ISC_SCHAR* p), (s, b, l, p))
KMJPK_FORWARD(ISC_STATUS, isc_close_blob, (ISC_STATUS * s, isc_blob_handle* b), (s, b))
KMJPK_FORWARD(ISC_STATUS, isc_cancel_blob, (ISC_STATUS * s, isc_blob_handle* b), (s, b))
KMJPK_FORWARD(ISC_STATUS, isc_blob_info,
              (ISC_STATUS * s, isc_blob_handle* b, short il, const ISC_SCHAR* i, short rl, ISC_SCHAR* r),
              (s, b, il, i, rl, r))
#ifndef KMJPK_FAKE_MISSING_REQUIRED
KMJPK_FORWARD(ISC_LONG, isc_vax_integer, (const ISC_SCHAR* p, short l), (p, l))
#endif
KMJPK_FORWARD(int, isc_get_client_major_version, (), ())
KMJPK_FORWARD(int, isc_get_client_minor_version, (), ())

// KMJPK_FAKE_CLIENT_VERSION, when set, is the version string the stand-in
// reports of itself (a client of another version); otherwise the real one's.
extern "C" __attribute__((visibility("default"))) void isc_get_client_version(ISC_SCHAR* text)
{
    static const auto real = Real<decltype(&::isc_get_client_version)>("isc_get_client_version");
    // Any set value is copied as it stands and the real client is not asked. The copy takes no
    // length, so the caller's buffer must hold the value and its terminator.
    if (const char* version = std::getenv("KMJPK_FAKE_CLIENT_VERSION")) {
        std::strcpy(text, version);
        return;
    }
    real(text);
}
KMJPK_FORWARD(ISC_STATUS, isc_dsql_sql_info,
              (ISC_STATUS * s, isc_stmt_handle* h, short il, const ISC_SCHAR* i, short rl, ISC_SCHAR* r),
              (s, h, il, i, rl, r))
KMJPK_FORWARD(ISC_INT64, isc_portable_integer, (const ISC_UCHAR* p, short l), (p, l))
KMJPK_FORWARD(ISC_STATUS, isc_service_attach,
              (ISC_STATUS * s, unsigned short l, const ISC_SCHAR* n, isc_svc_handle* h, unsigned short bl,
               const ISC_SCHAR* b),
              (s, l, n, h, bl, b))
KMJPK_FORWARD(ISC_STATUS, isc_service_detach, (ISC_STATUS * s, isc_svc_handle* h), (s, h))
KMJPK_FORWARD(ISC_STATUS, isc_service_start,
              (ISC_STATUS * s, isc_svc_handle* h, isc_resv_handle* r, unsigned short l, const ISC_SCHAR* b),
              (s, h, r, l, b))
KMJPK_FORWARD(ISC_STATUS, isc_service_query,
              (ISC_STATUS * s, isc_svc_handle* h, isc_resv_handle* r, unsigned short sl, const ISC_SCHAR* sb,
               unsigned short rl, const ISC_SCHAR* rb, unsigned short bl, ISC_SCHAR* b),
              (s, h, r, sl, sb, rl, rb, bl, b))
KMJPK_FORWARD(ISC_STATUS, isc_drop_database, (ISC_STATUS * s, isc_db_handle* d), (s, d))
KMJPK_FORWARD(ISC_STATUS, isc_database_info,
              (ISC_STATUS * s, isc_db_handle* d, short il, const ISC_SCHAR* i, short rl, ISC_SCHAR* r),
              (s, d, il, i, rl, r))

extern "C" __attribute__((visibility("default"))) ISC_STATUS isc_detach_database(ISC_STATUS* s,
                                                                                 isc_db_handle* d)
{
    static const auto real = Real<decltype(&::isc_detach_database)>("isc_detach_database");
    // failedOnce makes the failures alternate while "detach" stays listed. The first detach fails;
    // the next succeeds and clears the flag; the third fails again, and so on. A failed call never
    // passes the caller's handle to the real client, so that attachment remains for a later detach
    // to release.
    static bool failedOnce = false;
    if (Failing("detach") && !failedOnce) {
        failedOnce = true;
        isc_db_handle none = 0;
        return real(s, &none);
    }
    failedOnce = false;
    return real(s, d);
}

extern "C" __attribute__((visibility("default"))) ISC_STATUS isc_commit_transaction(ISC_STATUS* s,
                                                                                    isc_tr_handle* t)
{
    static const auto real = Real<decltype(&::isc_commit_transaction)>("isc_commit_transaction");
    // Unlike detach, every commit fails while the name stays in KMJPK_FAKE_FAIL. The transaction
    // behind the caller's handle is never passed on, so it stays open.
    if (Failing("commit_transaction")) {
        isc_tr_handle none = 0;
        return real(s, &none);
    }
    return real(s, t);
}

extern "C" __attribute__((visibility("default"))) ISC_STATUS isc_commit_retaining(ISC_STATUS* s,
                                                                                  isc_tr_handle* t)
{
    static const auto real = Real<decltype(&::isc_commit_retaining)>("isc_commit_retaining");
    // Every retaining commit fails while listed, and the caller's transaction is neither committed
    // nor ended.
    if (Failing("commit_retaining")) {
        isc_tr_handle none = 0;
        return real(s, &none);
    }
    return real(s, t);
}

extern "C" __attribute__((visibility("default"))) ISC_STATUS isc_dsql_fetch(ISC_STATUS* s, isc_stmt_handle* h,
                                                                            unsigned short d, const XSQLDA* a)
{
    static const auto real = Real<decltype(&::isc_dsql_fetch)>("isc_dsql_fetch");
    // The row count belongs to the cursor fetched last. A fetch on another handle resets it to
    // zero, so two cursors fetched in turn each restart their count.
    static isc_stmt_handle cursor = 0;
    static long fetched = 0;
    // The row limit is checked before the n-th-call failure. A fetch stopped by the limit returns
    // early and does not advance the "fetch" count.
    if (const char* limit = std::getenv("KMJPK_FAKE_FETCH_ROWS")) {
        if (*h != cursor) {
            cursor = *h;
            fetched = 0;
        }
        // Fetches numbered 0 to n−1 on a cursor go through, and every later one on it fails. With
        // KMJPK_FAKE_FETCH_ROWS=2 the third fetch fails, and so does any after it, because the
        // counter grows even on failure.
        if (fetched++ >= std::atol(limit)) {
            isc_stmt_handle none = 0;
            return real(s, &none, d, a);
        }
    }
    if (FailingNth("fetch")) {
        isc_stmt_handle none = 0;
        return real(s, &none, d, a);
    }
    return real(s, h, d, a);
}

// The one-database form: status, transaction, 1, database, block length, block.
extern "C" __attribute__((visibility("default"))) ISC_STATUS
isc_start_transaction(ISC_STATUS* status, isc_tr_handle* transaction, short count, ...)
{
    static const auto real = Real<decltype(&::isc_start_transaction)>("isc_start_transaction");
    va_list arguments;
    va_start(arguments, count);
    // Only the first database, length and block triple is read and passed on, with `count`
    // unchanged. The block length arrives as int because variadic arguments of type short are
    // promoted.
    isc_db_handle* database = va_arg(arguments, isc_db_handle*);
    const int length = va_arg(arguments, int);
    const char* block = va_arg(arguments, const char*);
    va_end(arguments);
    return real(status, transaction, count, database, length, block);
}
