#pragma once
// The window an upgrade of the program's own tables runs in, seen from the
// core: the modal progress dialog "SQLSCRIPT_DLG" with its two lines, its
// stop button 2 "Przerwij" and the statement error dialog "SQLERR_DLG".
//
// Header only, so the window layer can implement it without linking the
// schema library. The Qt dialog (ui/SqlScriptDialog.h) is one implementation;
// without one installed the upgrade runs windowless, its lines going to the
// installed UserInterface's progress window (the batch tool, tests).

#include "base/UserInterface.h"

#include <functional>
#include <string>

namespace kmjpk {

// Controls of "SQLSCRIPT_DLG".
inline constexpr int kScriptVersionLine = 200; // "Aktulna wersja: 1.2"
inline constexpr int kScriptCountLine = 100;   // "Liczba wykonanych poleceń SQL:  3"
inline constexpr int kScriptStopButton = 2;    // "Przerwij"

class ScriptWindow
{
  public:
    virtual ~ScriptWindow() = default;
    // The owner of the runner's message boxes.
    virtual WindowHandle Handle() = 0;
    virtual void SetLine(int controlId, const std::u16string& text) = 0;
    // Disables the stop button once a stop has been confirmed.
    virtual void DisableStop() = 0;
    // Handles pending events so the window stays alive and the stop button
    // can be pressed.
    virtual void PumpMessages() = 0;
    // "SQLERR_DLG" in close-only mode showing the failing statement; returns
    // when the person closed it.
    virtual void ShowStatementError(const std::u16string& statement) = 0;
};

class ScriptDialogHost
{
  public:
    virtual ~ScriptDialogHost() = default;
    // Shows the progress dialog modally, owned by `owner`, titled "Aktualizacja
    // bazy danych ...  Zaczekaj"; once it is up, calls `body` with it, then
    // closes it. The stop button sets `stopRequested` (the runner clears it
    // again when the person declines). Returns the dialog's result.
    virtual int Run(WindowHandle owner, bool& stopRequested,
                    const std::function<void(ScriptWindow&)>& body) = 0;
};

} // namespace kmjpk
