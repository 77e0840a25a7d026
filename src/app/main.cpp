// kmjpk: the window program.

#include "app/Desktop.h"
#include "app/MainWindow.h"
#include "app/Startup.h"
#include "db/ClientLibrary.h"
#include "db/DbValue.h"
#include "reports/ReportEngine.h"
#include "ui/MaskedEdit.h"
#include "ui/QtUserInterface.h"

#include <QApplication>

int main(int argc, char** argv)
{
    using namespace kmjpk;
    QApplication app(argc, argv);
    QtUserInterface ui;
    SetUserInterface(&ui);

    // Amount fields accept the separators amounts are shown with.
    const MonetaryFormat& money = SystemMonetaryFormat();
    SetMonetarySeparators(QString::fromStdU16String(money.decimalSeparator + money.groupSeparator));

    // The report engine: loaded before any database work, set up once the
    // client library is known, asked before the main window closes.
    SetReportEngineSteps({[] { return tabulo_load() != nullptr; },
                          [] {
                              TabuSetFbClient(ClientLibraryPath());
                              TabuInit();
                              TabuSetDialogFonts(2);
                              TabuSetLogo(u"KALMO-System (www.kalmo-soft.pl)", 1);
                          },
                          [] { TabuExit(); }, [] { UnloadReportEngine(); }});
    MainWindow::SetReportExitCheck(MainWindow::EngineExitCheck());
    // The standard dialogs (folder chooser, print, save) speak Polish.
    LoadQtTranslations();

    const int result =
        RunProgram(DefaultStartupOptions(QCoreApplication::applicationFilePath().toStdString()));
    SetUserInterface(nullptr);
    return result;
}
