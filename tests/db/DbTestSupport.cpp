/*
 * Gives the database tests a loaded client library, new databases created by one execute-immediate
 * statement, connections that fail the test instead of returning an error, and server settings
 * read from the environment. CreateDatabase loads the library itself. ServerFromEnvironment fills
 * a ServerSettings whose ConnectionString output can be passed as the path to CreateDatabase.
 */
#include "db/DbTestSupport.h"

#include "db/ClientLibrary.h"
#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kmjpk::test {

bool LoadRealClient()
{
    // Returns at once when a library is already loaded, so every SetUp can call this without
    // loading it again.
    return ClientLibraryLoaded() || LoadClientLibrary(u"");
}

bool CreateDatabase(const std::string& path, const std::string& user, const std::string& password,
                    std::string* error)
{
    if (!LoadRealClient())
        return false;
    const std::string sql = "CREATE DATABASE '" + path + "' USER '" + user + "' PASSWORD '" + password +
                            "' PAGE_SIZE 8192 DEFAULT CHARACTER SET WIN1250";
    ISC_STATUS_ARRAY status{};
    isc_db_handle database = 0;
    isc_tr_handle transaction = 0;
    // With zero handles and dialect 3, the CREATE DATABASE statement both creates the file and
    // attaches it, leaving the new handle in database.
    Client().isc_dsql_execute_immediate(status, &database, &transaction, 0, sql.c_str(), 3, nullptr);
    if (status[0] == 1 && status[1] > 0) {
        if (error) {
            error->clear();
            const ISC_STATUS* cursor = status;
            char message[1024];
            // Each fb_interpret call writes one message and moves cursor on. The null check skips
            // the text when the loaded library has no such entry point.
            while (Client().fb_interpret && Client().fb_interpret(message, sizeof message, &cursor) > 0)
                *error += std::string(message) + "\n";
        }
        return false;
    }
    ISC_STATUS_ARRAY ignored{};
    // Closes the attachment the create opened; a detach failure is ignored and still counts as
    // success.
    Client().isc_detach_database(ignored, &database);
    return true;
}

DbConnection ConnectOrFail(const std::u16string& path, const char16_t* user, const char16_t* password)
{
    DbConnection handle = 0;
    EXPECT_TRUE(DbConnect(handle, user, path.c_str(), password)) << Utf16ToUtf8(path);
    EXPECT_NE(handle, 0u);
    return handle;
}

std::string ServerSettings::ConnectionString(const std::string& path) const
{
    return port.empty() ? host + ":" + path : host + "/" + port + ":" + path;
}

ServerSettings ServerFromEnvironment()
{
    ServerSettings settings;
    if (const char* host = std::getenv("KMJPK_FB_HOST"))
        settings.host = host;
    if (const char* port = std::getenv("KMJPK_FB_PORT"))
        settings.port = port;
    if (const char* password = std::getenv("KMJPK_FB_SYSDBA_PASSWORD"))
        settings.sysdbaPassword = password;
    return settings;
}

} // namespace kmjpk::test
