// Draws the main window and the company dialogs offscreen and saves them as
// PNG files: main_window.png, firmy_dlg.png, connect_dlg.png, mes_dlg.png.
// The company list is a made-up one; no database is opened.

#include "app/MainWindow.h"
#include "session/AppGlobals.h"
#include "ui/Dialogs.h"
#include "ui/ProgressWindow.h"
#include "ui/QtUserInterface.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QListWidget>
#include <QTimer>

#include <cstdio>

using namespace kmjpk;

namespace {

bool SaveTemplate(const QDir& out, const char* name, const char* file, void (*fill)(QDialog&))
{
    std::unique_ptr<QDialog> dialog = CreateDialogFromTemplate(QString::fromLatin1(name), nullptr);
    if (!dialog)
        return false;
    fill(*dialog);
    dialog->show();
    QApplication::processEvents();
    return dialog->grab().save(out.filePath(QString::fromLatin1(file)));
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: kmjpk-screenshot <folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QtUserInterface ui;
    SetUserInterface(&ui);
    MessageBoxHook::Enable();
    Globals().config.SetCheckVersionAtStart(false);

    bool saved = false;
    MainWindow mainWindow;
    QTimer::singleShot(0, [&] {
        QDialog* window = mainWindow.Window();
        SetControlText(window, 100, QStringLiteral("Hurtownia „Żuraw” Sp. z o.o."));
        SetControlText(window, 90, QStringLiteral("Klient DLL:  /usr/lib/x86_64-linux-gnu/libfbclient.so.2"));
        window->setWindowTitle(QStringLiteral("KALMO-System JPK  ( Zalogowany:  demo )"));
        for (int id : {201, 390, 400, 391, 401, 402, 403, 500})
            EnableControl(window, id, true);
        QApplication::processEvents();
        saved = window->grab().save(out.filePath(QStringLiteral("main_window.png")));
        mainWindow.EndDialog(2);
    });
    mainWindow.Run();

    saved = SaveTemplate(out, "FIRMY_DLG", "firmy_dlg.png", [](QDialog& d) {
                auto* list = qobject_cast<QListWidget*>(Control(&d, 100));
                list->addItems({QStringLiteral("Hurtownia Żuraw"), QStringLiteral("Sklep Łąkowa"),
                                QStringLiteral("Piekarnia Źródło")});
                list->setCurrentRow(0);
            }) && saved;
    saved = SaveTemplate(out, "CONNECT_DLG", "connect_dlg.png", [](QDialog& d) {
                SetControlText(&d, 101, QStringLiteral("Hurtownia Żuraw"));
                SetControlText(&d, 102, QStringLiteral("demo"));
                SetControlText(&d, 103, QStringLiteral("demo"));
            }) && saved;
    saved = SaveTemplate(out, "MES_DLG", "mes_dlg.png", [](QDialog& d) {
                d.setWindowTitle(QStringLiteral("Zaczekaj ..."));
                SetControlText(&d, 100, QStringLiteral("Odczyt danych: Sprzedaże"));
            }) && saved;
    SetUserInterface(nullptr);
    return saved ? 0 : 1;
}
