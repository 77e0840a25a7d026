// Draws the main window and the company dialogs offscreen and saves them as
// PNG files: main_window.png, firmy_dlg.png, connect_dlg.png, mes_dlg.png.
//
//   kmjpk-screenshot <folder>             a made-up company, no database
//   kmjpk-screenshot <folder> <registry>  the installation of the registry
//       file (the demo one): the default company logged into as "demo" /
//       "demo", March 2021 chosen and its carry-over amount fetched

#include "app/MainWindow.h"
#include "db/ClientLibrary.h"
#include "session/AppGlobals.h"
#include "session/Installation.h"
#include "session/Login.h"
#include "ui/Dialogs.h"
#include "ui/ProgressWindow.h"
#include "ui/QtUserInterface.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <functional>

using namespace kmjpk;

namespace {

bool SaveTemplate(const QDir& out, const char* name, const char* file, void (*fill)(QDialog&))
{
    // Null when no template has this name, which is reported as a failed screenshot.
    std::unique_ptr<QDialog> dialog = CreateDialogFromTemplate(QString::fromLatin1(name), nullptr);
    if (!dialog)
        return false;
    fill(*dialog);
    dialog->show();
    // Lets the shown dialog lay itself out and paint before grab captures it.
    QApplication::processEvents();
    return dialog->grab().save(out.filePath(QString::fromLatin1(file)));
}

// Runs `action` on the modal dialog that comes up next.
void OnNextModal(std::function<void(QDialog&)> action)
{
    // The zero timer fires only once an event loop runs, i.e. after the caller's next step has
    // opened a modal dialog and entered its loop; if no modal dialog is active then, the action is
    // dropped.
    QTimer::singleShot(0, [action] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            action(*dialog);
    });
}

void Click(QWidget* dialog, int id)
{
    // Does nothing when the id is not a push button of the dialog.
    if (auto* button = qobject_cast<QPushButton*>(Control(dialog, id)))
        button->click();
}

// Logs into the selected company of the installation through the dialogs.
void LogIn(QDialog& window)
{
    // Each handler is queued before the click that opens its dialog: the list handler before
    // button 200, the login handler before the list's button 1. If a dialog is still shown after
    // button 1, button 2 is clicked so the run cannot wait on it.
    OnNextModal([](QDialog& list) {
        OnNextModal([](QDialog& login) {
            SetControlText(&login, 102, QStringLiteral("demo"));
            SetControlText(&login, 103, QStringLiteral("demo"));
            Click(&login, 1);
            if (login.isVisible())
                Click(&login, 2);
        });
        Click(&list, 1);
        if (list.isVisible())
            Click(&list, 2);
    });
    Click(&window, 200);
    SetControlText(&window, 101, QStringLiteral("2021"));
    // Index 2 is the third entry of combo 102; the cast result is used without a check.
    qobject_cast<QComboBox*>(Control(&window, 102))->setCurrentIndex(2);
    Click(&window, 801);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The offscreen platform is set above, before QApplication is built, so no display is needed.
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: kmjpk-screenshot <folder> [<registry file>]\n");
        return 2;
    }
    const bool installed = argc == 3;
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QtUserInterface ui;
    SetUserInterface(&ui);
    MessageBoxHook::Enable();
    Globals().config.SetCheckVersionAtStart(false);
    // Checked in order and stopped at the first failure: the registry read, the client library
    // from the path it sets, the company list, which must also be non-empty.
    if (installed &&
        (!ReadInstallation(std::string(argv[2])) || !LoadClientLibrary(Globals().clientLibraryPath) ||
         !ReadCompanies() || Globals().companies.empty())) {
        // Texts gathered by MessageBoxHook are the only account of why setup failed.
        for (const QString& text : MessageBoxHook::Texts())
            std::fprintf(stderr, "%s\n", qPrintable(text));
        return 1;
    }

    bool saved = false;
    MainWindow mainWindow;
    // Runs once mainWindow.Run() starts its loop; after the grab, EndDialog(2) ends Run so the
    // dialog screenshots below can follow. `saved` is captured by reference.
    QTimer::singleShot(0, [&] {
        QDialog* window = mainWindow.Window();
        if (installed) {
            LogIn(*window);
        } else {
            SetControlText(window, 100, QStringLiteral("Hurtownia „Żuraw” Sp. z o.o."));
            SetControlText(window, 90,
                           QStringLiteral("Klient DLL:  /usr/lib/x86_64-linux-gnu/libfbclient.so.2"));
            window->setWindowTitle(QStringLiteral("KALMO-System JPK  ( Zalogowany:  demo )"));
            // Enabling these controls makes the made-up view look like a logged-in session.
            for (int id : {201, 390, 400, 391, 401, 402, 403, 500})
                EnableControl(window, id, true);
        }
        QApplication::processEvents();
        saved = window->grab().save(out.filePath(QStringLiteral("main_window.png")));
        mainWindow.EndDialog(2);
    });
    mainWindow.Run();

    // The template is saved before `saved` is tested, so an earlier failure still lets every later
    // screenshot be written; any failure gives exit code 1.
    saved =
        SaveTemplate(out, "FIRMY_DLG", "firmy_dlg.png",
                     [](QDialog& d) {
                         auto* list = qobject_cast<QListWidget*>(Control(&d, 100));
                         list->addItems({QStringLiteral("Hurtownia Żuraw"), QStringLiteral("Sklep Łąkowa"),
                                         QStringLiteral("Piekarnia Źródło")});
                         list->setCurrentRow(0);
                     }) &&
        saved;
    saved = SaveTemplate(out, "CONNECT_DLG", "connect_dlg.png",
                         [](QDialog& d) {
                             SetControlText(&d, 101, QStringLiteral("Hurtownia Żuraw"));
                             SetControlText(&d, 102, QStringLiteral("demo"));
                             SetControlText(&d, 103, QStringLiteral("demo"));
                         }) &&
            saved;
    saved = SaveTemplate(out, "MES_DLG", "mes_dlg.png",
                         [](QDialog& d) {
                             d.setWindowTitle(QStringLiteral("Zaczekaj ..."));
                             SetControlText(&d, 100, QStringLiteral("Odczyt danych: Sprzedaże"));
                         }) &&
            saved;
    // Runs in both modes, after every screenshot is taken.
    CloseCompanyDatabase();
    UnloadClientLibrary();
    for (const QString& text : MessageBoxHook::Texts())
        std::fprintf(stderr, "%s\n", qPrintable(text));
    // Unregistered before `ui` leaves scope at the end of main.
    SetUserInterface(nullptr);
    return saved ? 0 : 1;
}
