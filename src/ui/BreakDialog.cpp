#include "ui/BreakDialog.h"

#include "update/OnlineUpdate.h"

#include <QDialog>
#include <QMetaObject>

namespace kmjpk {

void BreakDialog::Run(WindowHandle owner, const std::u16string& title, DownloadTransfer& transfer)
{
    m_transfer = &transfer;
    m_title = title;
    m_started = false;
    RunDialog(u"BREAK_DLG", static_cast<QWidget*>(owner), this);
    m_transfer = nullptr;
}

WindowHandle BreakDialog::Handle() const
{
    return static_cast<QWidget*>(Window());
}

void BreakDialog::SetLine(const std::u16string& text)
{
    if (Window())
        SetControlText(Window(), 100, QString::fromStdU16String(text));
}

void BreakDialog::PumpMessages()
{
    kmjpk::PumpMessages(Window());
}

void BreakDialog::Close()
{
    if (Window())
        EndDialog(1);
}

void BreakDialog::OnInitDialog()
{
    Window()->setWindowTitle(QString::fromStdU16String(m_title));
    // The transfer starts once the window is up and its modal loop runs,
    // so the window can repaint and take the button between reads.
    QMetaObject::invokeMethod(
        Window(),
        [this] {
            if (m_transfer && !m_started) {
                m_started = true;
                m_transfer->Start();
            }
        },
        Qt::QueuedConnection);
}

void BreakDialog::OnCommand(int controlId)
{
    // Only "Przerwij" can stop the transfer; OK, Cancel and Esc are ignored.
    if (controlId == 200 && m_transfer)
        m_transfer->OnBreakPressed();
}

void InstallBreakDialog()
{
    SetDownloadWindowFactory([] { return std::make_unique<BreakDialog>(); });
}

void DownloadNewVersion(QWidget* mainWindow)
{
    InstallBreakDialog();
    RunVersionCommand(mainWindow);
}

void AskAndDownloadNewVersion(QWidget* mainWindow)
{
    InstallBreakDialog();
    AskAndRunVersionCommand(mainWindow);
}

} // namespace kmjpk
