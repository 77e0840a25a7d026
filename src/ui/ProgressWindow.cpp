/*
 * Builds the modeless wait window from its template, registers this object under "MyProp" of the
 * window, and sets its label lines until it is torn down. Each show first closes any window
 * already open, so one object holds at most one window.
 */
#include "ui/ProgressWindow.h"

#include "ui/Dialogs.h"
#include "ui/WindowProperties.h"

#include <QDialog>
#include <QLabel>

namespace kmjpk {

ProgressWindow::ProgressWindow()
    : m_title(QStringLiteral("Zaczekaj ...")), m_template(QStringLiteral("MES_DLG"))
{
}

ProgressWindow::~ProgressWindow()
{
    CloseProgress();
}

QDialog* ProgressWindow::ShowProgress(QWidget* owner)
{
    CloseProgress();
    m_dialog = CreateDialogFromTemplate(m_template.left(255), owner);
    if (!m_dialog)
        return nullptr;
    m_window = m_dialog.get();
    // Lets GetWindowObject<ProgressWindow> find this object from the window.
    SetWindowProperty("MyProp", m_window, reinterpret_cast<PropertyValue>(this));
    if (!m_title.isEmpty())
        m_window->setWindowTitle(m_title.left(255));
    m_window->setModal(false);
    m_window->show();
    m_window->raise();
    // The read that follows blocks the thread: paint the window now.
    PumpMessages(m_window);
    return m_window;
}

void ProgressWindow::SetLine(int lineId, const QString& text)
{
    if (auto* label = qobject_cast<QLabel*>(Control(m_window, lineId))) {
        label->setText(text);
        label->repaint();
    }
}

void ProgressWindow::CloseProgress()
{
    if (!m_window)
        return;
    // The property goes before the dialog is deleted, as the property store requires.
    RemoveWindowProperty("MyProp", m_window);
    m_window = nullptr;
    m_dialog.reset();
}

} // namespace kmjpk
