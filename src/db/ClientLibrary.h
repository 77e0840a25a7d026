#pragma once
// The Firebird client library, loaded at run time.
//
// The program never links the client library: LoadClientLibrary opens it with
// dlopen (libfbclient.so.2, then libfbclient.so, or a path the caller prefers)
// and resolves every entry point the database layer may call into one table
// of function pointers. Everything in src/db calls the client only through
// Client(); nothing else in the program talks to the library.
//
// Types and constants come from the client's own declarations (ibase.h); the
// table's pointer types are taken from those declarations, so a wrong
// signature cannot compile.

#include <ibase.h>

#include <string>

namespace kmjpk {

// Every entry point in the order it is resolved (the order decides which
// missing name is reported first). Second field: required (true) or optional.
#define KMJPK_CLIENT_ENTRY_POINTS(X)                                                                         \
    X(isc_attach_database, true)                                                                             \
    X(isc_start_transaction, true)                                                                           \
    X(isc_commit_transaction, true)                                                                          \
    X(isc_rollback_transaction, true)                                                                        \
    X(isc_commit_retaining, true)                                                                            \
    X(isc_rollback_retaining, true)                                                                          \
    X(isc_detach_database, true)                                                                             \
    X(isc_dsql_allocate_statement, true)                                                                     \
    X(isc_dsql_prepare, true)                                                                                \
    X(isc_dsql_describe, true)                                                                               \
    X(isc_dsql_describe_bind, true)                                                                          \
    X(isc_dsql_free_statement, true)                                                                         \
    X(isc_dsql_fetch, true)                                                                                  \
    X(isc_dsql_execute, true)                                                                                \
    X(isc_dsql_execute2, true)                                                                               \
    X(isc_dsql_execute_immediate, true)                                                                      \
    X(isc_decode_sql_date, true)                                                                             \
    X(isc_decode_sql_time, true)                                                                             \
    X(isc_decode_timestamp, true)                                                                            \
    X(isc_encode_sql_date, true)                                                                             \
    X(isc_encode_sql_time, true)                                                                             \
    X(isc_encode_timestamp, true)                                                                            \
    X(isc_sqlcode, true)                                                                                     \
    X(isc_sql_interprete, true)                                                                              \
    X(isc_interprete, true)                                                                                  \
    X(fb_interpret, false)                                                                                   \
    X(isc_create_blob2, true)                                                                                \
    X(isc_open_blob2, true)                                                                                  \
    X(isc_get_segment, true)                                                                                 \
    X(isc_put_segment, true)                                                                                 \
    X(isc_close_blob, true)                                                                                  \
    X(isc_cancel_blob, true)                                                                                 \
    X(isc_blob_info, true)                                                                                   \
    X(isc_vax_integer, true)                                                                                 \
    X(isc_get_client_major_version, false)                                                                   \
    X(isc_get_client_minor_version, false)                                                                   \
    X(isc_get_client_version, false)                                                                         \
    X(isc_dsql_sql_info, true)                                                                               \
    X(isc_portable_integer, true)                                                                            \
    X(isc_service_attach, true)                                                                              \
    X(isc_service_detach, true)                                                                              \
    X(isc_service_start, true)                                                                               \
    X(isc_service_query, true)                                                                               \
    X(isc_drop_database, true)                                                                               \
    X(isc_database_info, true)

// isc_interprete is declared deprecated by the client headers; the program
// still calls it when a client lacks fb_interpret.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
// One pointer per entry point; an optional one that the library lacks stays
// null, a required one is never null once the library is loaded.
struct ClientEntryPoints
{
#define KMJPK_CLIENT_POINTER(name, required) decltype(&::name) name = nullptr;
    KMJPK_CLIENT_ENTRY_POINTS(KMJPK_CLIENT_POINTER)
#undef KMJPK_CLIENT_POINTER
};
#pragma GCC diagnostic pop

// Loads the client library once per run. File names reach the client in
// UTF-8, the file system's encoding, and the client converts them to the
// codeset of LC_CTYPE (once, at its first use), so a process whose LC_CTYPE
// is not UTF-8 (the batch tool never sets a locale, LANG may be unset) gets
// C.UTF-8 for LC_CTYPE here first. Candidates in order: `preferredPath`
// when it is not empty and the file exists, then "libfbclient.so.2", then
// "libfbclient.so". False, after a message through Ui(), when none loads
// ("Nie można załadować biblioteki klienckiej Firebird:\n%s") or a required
// entry point is missing ("Nie można znaleźć funkcji Firebird client",
// caption = the missing name; the library is then closed again). A second
// call while loaded does nothing and succeeds. On success the connection table
// is cleared and the version flag set.
bool LoadClientLibrary(const std::u16string& preferredPath);
// Closes the library (nothing when none is loaded). Connections still open
// are forgotten, not detached: call DbDisconnect first.
void UnloadClientLibrary();

bool ClientLibraryLoaded();
// The resolved entry points; only meaningful while ClientLibraryLoaded().
const ClientEntryPoints& Client();
// Full file path of the loaded library (shown as "Klient DLL:  %s"); empty
// when none is loaded.
std::u16string ClientLibraryPath();
// The major version of the loaded library as the library itself tells it:
// the number after "Firebird " in its version string ("LI-V6.3.11.33637
// Firebird 3.0" gives 3), whatever the file is called. A client without that
// string answers isc_get_client_major_version (6 for the InterBase-compatible
// numbering); 0 when none is loaded or nothing can be learned.
int ClientMajorVersion();
// True when ClientMajorVersion() is 3, 4 or 5.
bool ClientVersion3To5();

} // namespace kmjpk
