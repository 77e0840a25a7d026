#pragma once
// Firebird databases for the database-layer tests: the real client library,
// fresh embedded databases in a temp folder, and the loopback server when the
// test run provides one.

#include "db/ConnectionTable.h"

#include <string>

namespace kmjpk::test {

inline constexpr char16_t kTestUser[] = u"NL_NVVVQ";
inline constexpr char16_t kTestPassword[] = u"58LiraP24";

// Loads the system's client library (once per process); false when it cannot.
bool LoadRealClient();

// Creates an empty database (default character set WIN1250) at `path`,
// which may be a server connection string; owner `user`. False with a
// description in `error` when that fails.
bool CreateDatabase(const std::string& path, const std::string& user, const std::string& password,
                    std::string* error = nullptr);

// Connects without going through the recording of messages; fails the test
// when it cannot.
DbConnection ConnectOrFail(const std::u16string& path, const char16_t* user = kTestUser,
                           const char16_t* password = kTestPassword);

// The loopback server of the test run (KMJPK_FB_HOST, KMJPK_FB_PORT,
// KMJPK_FB_SYSDBA_PASSWORD); Available() is false when they are not set.
struct ServerSettings
{
    std::string host;
    std::string port;
    std::string sysdbaPassword;
    bool Available() const { return !host.empty() && !sysdbaPassword.empty(); }
    // "host/port:path" (or "host:path" without a port).
    std::string ConnectionString(const std::string& path) const;
};
ServerSettings ServerFromEnvironment();

} // namespace kmjpk::test
