#pragma once
// The "BREAK_DLG" window of the online update: the progress line of the
// download (control 100) and the button "Przerwij" (control 200), which is
// the only way to stop it: Esc and the close box do nothing.
//
// The main window wires the update through the two calls below; they
// install this window for downloads and run the update's commands
// (update/OnlineUpdate.h):
//
//   button "Pobierz nową wersję" (control 203):  DownloadNewVersion(this dialog);
//   F11 pressed in the main window:              AskAndDownloadNewVersion(this dialog);

#include "ui/Dialogs.h"
#include "update/DownloadWindow.h"

class QWidget;

namespace kmjpk {

class BreakDialog : public DialogProcedure, public DownloadWindow
{
  public:
    void Run(WindowHandle owner, const std::u16string& title, DownloadTransfer& transfer) override;
    WindowHandle Handle() const override;
    void SetLine(const std::u16string& text) override;
    void PumpMessages() override;
    void Close() override;

    void OnInitDialog() override;
    void OnCommand(int controlId) override;
    void OnCloseRequest() override {}

  private:
    DownloadTransfer* m_transfer = nullptr;
    std::u16string m_title;
    bool m_started = false;
};

// Makes every download with progress run in a BreakDialog.
void InstallBreakDialog();

// The button: "Nowa wersja została już pobrana ..." when a new version
// waits for the restart, otherwise the whole check, download and swap.
void DownloadNewVersion(QWidget* mainWindow);
// F11: asks whether to look for a newer version first.
void AskAndDownloadNewVersion(QWidget* mainWindow);

} // namespace kmjpk
