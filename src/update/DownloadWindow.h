#pragma once
// The "BREAK_DLG" window of a download: a progress line (control 100) and
// the button "Przerwij" (control 200).
//
// The update owns the transfer; the window only shows it and hands the
// button on. The Qt application supplies the real dialog (ui/BreakDialog.h),
// tests a scripted one that presses the button when they say.

#include "base/UserInterface.h"

#include <functional>
#include <memory>
#include <string>

namespace kmjpk {

// What the window calls back into.
class DownloadTransfer
{
  public:
    virtual ~DownloadTransfer() = default;
    // Called once, after the window is up: runs the whole transfer and ends
    // with DownloadWindow::Close.
    virtual void Start() = 0;
    // "Przerwij" was pressed. Every other command of the window, Esc and
    // the close box among them, is ignored by the window itself.
    virtual void OnBreakPressed() = 0;
};

class DownloadWindow
{
  public:
    virtual ~DownloadWindow() = default;
    // Shows the window modally, owned by `owner` and titled `title`, calls
    // transfer.Start() once it is up and returns when the window is closed.
    virtual void Run(WindowHandle owner, const std::u16string& title, DownloadTransfer& transfer) = 0;
    // The window itself, the owner of boxes raised while it is up.
    virtual WindowHandle Handle() const = 0;
    // The text of control 100.
    virtual void SetLine(const std::u16string& text) = 0;
    // Lets waiting window events run; a press on "Przerwij" arrives here.
    virtual void PumpMessages() = 0;
    // Ends the modal run.
    virtual void Close() = 0;
};

using DownloadWindowFactory = std::function<std::unique_ptr<DownloadWindow>()>;

// Installs the maker of download windows; an empty factory brings back the
// default, which shows nothing, runs the transfer at once and never breaks.
void SetDownloadWindowFactory(DownloadWindowFactory factory);
std::unique_ptr<DownloadWindow> MakeDownloadWindow();

} // namespace kmjpk
