// The upgrade's windows offscreen: "SQLSCRIPT_DLG" runs the work from its own
// loop, shows the lines in controls 200 and 100, passes "Przerwij" on as a
// stop request when events are pumped, disables it on request, and opens
// "SQLERR_DLG" close-only; a whole upgrade runs inside it.

#include "ui/SqlScriptDialog.h"
#include "schema/SchemaTestSupport.h"
#include "schema/SchemaVersion.h"
#include "session/AppGlobals.h"
#include "support/RecordingInterface.h"
#include "support/TempDir.h"
#include "ui/Dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace kmjpk {
namespace {

// Holds what the timer read from the error box while it was open. `continueEnabled` starts true,
// so the later false check proves it was read.
struct SeenErrorDialog
{
    QString name, title, text, closeText;
    bool continueEnabled = true;
};

TEST(SqlScriptDialog, RunsTheWorkInsideTheDialog)
{
    SqlScriptDialogHost host;
    bool stop = false;
    bool ran = false;
    SeenErrorDialog seen;
    // The body runs while the dialog is shown and gets the dialog as its ScriptWindow; `stop` is
    // passed by reference so the Przerwij button can set it.
    const int result = host.Run(nullptr, stop, [&](ScriptWindow& window) {
        ran = true;
        auto* dialog = static_cast<QDialog*>(window.Handle());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->objectName(), QStringLiteral("SQLSCRIPT_DLG"));
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Aktualizacja bazy danych ...  Zaczekaj"));
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(ControlText(dialog, 2), QStringLiteral("Przerwij"));

        window.SetLine(kScriptVersionLine, u"Aktulna wersja: 1.2");
        window.SetLine(kScriptCountLine, u"Liczba wykonanych poleceń SQL:  3");
        EXPECT_EQ(ControlText(dialog, 200), QStringLiteral("Aktulna wersja: 1.2"));
        EXPECT_EQ(ControlText(dialog, 100), QStringLiteral("Liczba wykonanych poleceń SQL:  3"));

        // A click waiting in the queue reaches the run only when events are pumped.
        QMetaObject::invokeMethod(Control(dialog, 2), "click", Qt::QueuedConnection);
        // The queued click has not been delivered yet, so no stop request exists until
        // PumpMessages runs the queue.
        EXPECT_FALSE(stop);
        window.PumpMessages();
        EXPECT_TRUE(stop);
        window.DisableStop();
        EXPECT_FALSE(Control(dialog, 2)->isEnabled());

        // ShowStatementError blocks in the error box's modal loop. This zero-delay timer, queued
        // first, fires inside that loop, reads the box and closes it through control 2.
        QTimer::singleShot(0, [&seen] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box)
                return;
            seen.name = box->objectName();
            seen.title = box->windowTitle();
            if (auto* edit = qobject_cast<QPlainTextEdit*>(Control(box, 100)))
                seen.text = edit->toPlainText();
            seen.continueEnabled = Control(box, 1)->isEnabled();
            seen.closeText = ControlText(box, 2);
            static_cast<QPushButton*>(Control(box, 2))->click();
        });
        window.ShowStatementError(u"create table X\r\n(a int)");
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(result, 2);
    EXPECT_EQ(seen.name, QStringLiteral("SQLERR_DLG"));
    EXPECT_EQ(seen.title, QStringLiteral("Błąd w instrukcji SQL"));
    // The CR LF in the statement appears as a plain LF in the text control.
    EXPECT_EQ(seen.text, QStringLiteral("create table X\n(a int)"));
    EXPECT_FALSE(seen.continueEnabled);
    EXPECT_EQ(seen.closeText, QStringLiteral("Zamknij"));
}

TEST(SqlScriptDialog, UpgradeRunsInTheDialog)
{
    ASSERT_TRUE(test::LoadClient());
    test::TempDir dir;
    const std::string path = dir.File("firma.fdb");
    // A database at version 12 is upgraded through scripts inside the real dialog. AnswerYes(2)
    // answers the next two questions Yes. The host is cleared afterwards so nothing later uses it,
    // and the file ends at 1.5.
    ASSERT_EQ(test::MakeCompanyDb(path, 12), "");
    ASSERT_TRUE(test::OpenCompany(path));
    SqlScriptDialogHost host;
    SetScriptDialogHost(&host);
    test::RecordingInterface ui;
    ui.AnswerYes(2);
    EXPECT_TRUE(CheckSchemaVersion(nullptr));
    SetScriptDialogHost(nullptr);
    EXPECT_EQ(ui.Messages(),
              std::vector<std::u16string>{u"Zmiana wersji bazy danych zakończona sukcesem ..."});
    test::CloseCompany();
    EXPECT_EQ(test::StoredVersion(path), "1.5|<null>");
}

} // namespace
} // namespace kmjpk
