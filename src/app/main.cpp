// kmjpk: the window program.

#include "app/Startup.h"
#include "db/DbValue.h"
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

    const int result = RunProgram(DefaultStartupOptions(QCoreApplication::applicationFilePath().toStdString()));
    SetUserInterface(nullptr);
    return result;
}
