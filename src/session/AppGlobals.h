#pragma once
// Process-wide state shared by the commands: the installation, the company
// list and selection, the open company database and the settings record.
//
// One instance lives for the whole run (Globals()). Start-up fills the
// installation fields, the company choice and login fill the company fields;
// the commands read them. Everything runs on one thread.

#include "base/WideBuffer.h"
#include "session/AppConfig.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kmjpk {

// One entry of the company list read from "firmy.fdb".
struct CompanyRecord
{
    std::u16string shortName; // FI_NAZWA_SKROCONA, at most 63 units
    std::u16string server;    // FI_SERVER, at most 99 units (kept, not used)
    std::u16string file;      // FI_PLIK, at most 199 units
    bool isDefault = false;   // FI_DOMYSLNY begins with 'T' or 't'
};

struct AppGlobals
{
    std::u16string caption = u"KALMO-System JPK";
    std::u16string configFileName = u"kmjpk.cfg";
    std::u16string programVersion = u"1.4";
    std::u16string releaseDate = u"28-12-2020";
    std::u16string systemUser = u"NL_NVVVQ";
    std::u16string systemPassword = u"58LiraP24";

    // Folder prefix of every database: "server:folder" or the folder alone.
    std::u16string databaseLocation;
    bool localInstallation = false;
    std::u16string clientLibraryPath;

    // Slot of the open company database (0 = none).
    int companyDb = 0;
    std::u16string companyDbPath;

    std::vector<CompanyRecord> companies;
    int selectedCompany = -1;
    std::u16string selectedCompanyName;
    std::u16string operatorId;
    // All active operators, read at login (rows and column descriptors of
    // the database layer).
    WideBuffer activeOperators;
    WideBuffer activeOperatorColumns;

    // The main window, when there is one (owner of the commands' messages).
    void* mainWindow = nullptr;

    AppConfig config;
};

AppGlobals& Globals();

} // namespace kmjpk
