// kmjpk: the window program. Reads the settings and the installation, binds
// the Firebird client, reads the company list and runs the main window;
// afterwards closes the company database and writes the settings.

#include "app/MainWindow.h"
#include "db/ClientLibrary.h"
#include "db/DbValue.h"
#include "platform/RegistryFile.h"
#include "session/AppGlobals.h"
#include "session/Installation.h"
#include "session/Login.h"
#include "ui/MaskedEdit.h"
#include "ui/QtUserInterface.h"

#include <QApplication>

int main(int argc, char** argv)
{
    using namespace kmjpk;
    QApplication app(argc, argv);
    QtUserInterface ui;
    SetUserInterface(&ui);

    const MonetaryFormat& money = SystemMonetaryFormat();
    SetMonetarySeparators(QString::fromStdU16String(money.decimalSeparator + money.groupSeparator));

    AppGlobals& globals = Globals();
    globals.config.Load(globals.configFileName);

    if (!ReadInstallation(RegistryFile::DefaultPath())) {
        Ui().ShowMessage(nullptr, globals.caption, u"Prawdopodobnie KALMO-System nie jest zainstalowany ...",
                         MessageIcon::Warning);
        return 0;
    }
    if (!LoadClientLibrary(globals.clientLibraryPath)) {
        Ui().ShowMessage(nullptr, globals.caption, u"Nie jest zainstalowany poprawny Firebird Client ...",
                         MessageIcon::Warning);
        return 0;
    }
    if (!ReadCompanies()) {
        UnloadClientLibrary();
        return 0;
    }

    {
        MainWindow mainWindow;
        mainWindow.Run();
    }

    CloseCompanyDatabase();
    globals.config.Save(globals.configFileName);
    UnloadClientLibrary();
    SetUserInterface(nullptr);
    return 0;
}
