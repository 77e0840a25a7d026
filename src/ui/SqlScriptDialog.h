#pragma once
// The windows of an upgrade of the program's own tables: the progress dialog
// "SQLSCRIPT_DLG" (version line 200, count line 100, stop button 2
// "Przerwij") in which the upgrade runs, and the statement error dialog
// "SQLERR_DLG", always opened close-only.
//
// The application installs the host once:
//
//     static SqlScriptDialogHost scriptDialogs;
//     SetScriptDialogHost(&scriptDialogs);   // schema/SchemaVersion.h
//
// The schema layer then runs every upgrade inside this dialog.

#include "schema/ScriptWindow.h"

#include <string>

class QWidget;

namespace kmjpk {

class SqlScriptDialogHost : public ScriptDialogHost
{
  public:
    // Runs "SQLSCRIPT_DLG" modally, owned by `owner` (a QWidget, or none);
    // `body` runs once the dialog is up, from its own event loop, and the
    // dialog ends with 2 when it returns. Button 2 (and Esc or the close box,
    // which stand for it) sets `stopRequested`.
    int Run(WindowHandle owner, bool& stopRequested, const std::function<void(ScriptWindow&)>& body) override;
};

// "SQLERR_DLG" in close-only mode: edit 100 shows `statement`, button 1
// "Kontynuować" is disabled, button 2 reads "Zamknij". Either button closes
// it; returns the button's id (2 when the template cannot be built).
int ShowSqlErrorDialog(QWidget* owner, const std::u16string& statement);

} // namespace kmjpk
