// A process of its own for one client library file: loads it, prints the
// major version it reports and the users attached to a database, one line:
//
//     kmjpk_client_probe LIBRARY DATABASE   ->   "3 1 NL_NVVVQ"
//
// (major version, 1 when of version 3 to 5, user names joined by ','). Each
// copy of the client runs in a fresh process, since one process keeps the
// first client's engine for good.

#include "db/ClientLibrary.h"
#include "db/ConnectionTable.h"
#include "db/ServerInfo.h"
#include "platform/CodePage.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    using namespace kmjpk;
    if (argc != 3)
        return 2;
    if (!LoadClientLibrary(Utf8ToUtf16(argv[1])))
        return 3;
    std::string names;
    DbConnection db = 0;
    if (!DbConnect(db, u"NL_NVVVQ", Utf8ToUtf16(argv[2]).c_str(), u"58LiraP24"))
        return 4;
    WideBuffer users;
    DbListAttachedUsers(db, &users);
    for (int32_t i = 0; i < Count(users); ++i)
        names += (i ? "," : "") + Utf16ToUtf8(users.AtAs<AttachedUser>(i)->name);
    if (!DbDisconnect(db))
        return 5;
    std::printf("%d %d %s\n", ClientMajorVersion(), ClientVersion3To5() ? 1 : 0, names.c_str());
    UnloadClientLibrary();
    return 0;
}
