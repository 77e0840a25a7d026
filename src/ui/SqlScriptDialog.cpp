/*
 * Drives two modal dialogs through DialogProcedure subclasses: the upgrade dialog, which also
 * serves as the ScriptWindow the upgrade body writes to, and the close-only statement error dialog
 * it can open on top of itself. Both procedures live on the stack of the function that runs their
 * dialog and hold references to its arguments, which stay valid because RunDialog returns only
 * when the dialog ends.
 */
#include "ui/SqlScriptDialog.h"

#include "ui/Dialogs.h"

#include <QDialog>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QString>

namespace kmjpk {

namespace {

class ScriptDialogProcedure : public DialogProcedure, public ScriptWindow
{
  public:
    ScriptDialogProcedure(bool& stopRequested, const std::function<void(ScriptWindow&)>& body)
        : m_stopRequested(stopRequested), m_body(body)
    {
    }

    void OnInitDialog() override
    {
        Window()->setWindowTitle(QStringLiteral("Aktualizacja bazy danych ...  Zaczekaj"));
        // The work starts once the dialog runs its own loop, so it is shown
        // and its stop button answers while the scripts run.
        QMetaObject::invokeMethod(
            Window(),
            [this] {
                // The body gets this procedure as its ScriptWindow; the dialog ends with 2 once
                // the body returns, however it ended.
                m_body(*this);
                EndDialog(2);
            },
            Qt::QueuedConnection);
    }

    void OnCommand(int controlId) override
    {
        // The stop button only raises the flag; the dialog stays open until the body returns.
        if (controlId == kScriptStopButton)
            m_stopRequested = true;
    }

    WindowHandle Handle() override { return Window(); }
    void SetLine(int controlId, const std::u16string& text) override
    {
        SetControlText(Window(), controlId, QString::fromStdU16String(text));
    }
    void DisableStop() override { EnableControl(Window(), kScriptStopButton, false); }
    // Lets a click on the stop button be handled while the body runs, since the body holds up the
    // dialog's own loop.
    void PumpMessages() override { kmjpk::PumpMessages(Window()); }
    void ShowStatementError(const std::u16string& statement) override
    {
        ShowSqlErrorDialog(Window(), statement);
    }

  private:
    bool& m_stopRequested;
    const std::function<void(ScriptWindow&)>& m_body;
};

class SqlErrorProcedure : public DialogProcedure
{
  public:
    explicit SqlErrorProcedure(const std::u16string& statement) : m_statement(statement) {}

    void OnInitDialog() override
    {
        // The statement keeps the script's CR LF line ends.
        if (auto* edit = qobject_cast<QPlainTextEdit*>(Item(100)))
            edit->setPlainText(
                QString::fromStdU16String(m_statement).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        EnableControl(Window(), 1, false);
        SetControlText(Window(), 2, QStringLiteral("Zamknij"));
    }

    void OnCommand(int controlId) override
    {
        // Either button ends the dialog with its own id as the result.
        if (controlId == 1 || controlId == 2)
            EndDialog(controlId);
    }

  private:
    const std::u16string& m_statement;
};

} // namespace

int SqlScriptDialogHost::Run(WindowHandle owner, bool& stopRequested,
                             const std::function<void(ScriptWindow&)>& body)
{
    ScriptDialogProcedure procedure(stopRequested, body);
    return RunDialog(u"SQLSCRIPT_DLG", static_cast<QWidget*>(owner), &procedure);
}

int ShowSqlErrorDialog(QWidget* owner, const std::u16string& statement)
{
    SqlErrorProcedure procedure(statement);
    return RunDialog(u"SQLERR_DLG", owner, &procedure);
}

} // namespace kmjpk
