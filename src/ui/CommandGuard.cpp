#include "ui/CommandGuard.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace kmjpk {
namespace {

int g_running = 0;
int g_dropped = 0;

bool IsUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

} // namespace

CommandGuard::CommandGuard(QWidget* window) : m_window(window)
{
    ++g_running;
    qApp->installEventFilter(this);
}

CommandGuard::~CommandGuard()
{
    // What was clicked while the command ran is still queued: deliver it
    // now, while it is dropped, so it never runs as a new command. Timers
    // are no input and keep their turn.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::X11ExcludeTimers);
    qApp->removeEventFilter(this);
    --g_running;
}

bool CommandGuard::Running()
{
    return g_running > 0;
}

int CommandGuard::DroppedCount()
{
    return g_dropped;
}

bool CommandGuard::Guarded(const QObject* target) const
{
    // The window system's events reach the widgets through their windows;
    // the widgets are where they act, so that is where they are stopped.
    if (!target->isWidgetType())
        return false;
    const QWidget* top = static_cast<const QWidget*>(target)->window();
    if (top == m_window)
        return true;
    // The command's own dialogs, message boxes and choosers are modal, and
    // their pop-ups belong to them; every window without modality - the
    // progress window, report windows - waits until the command is over.
    const Qt::WindowType type = top->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip)
        return false;
    return !top->isModal() && top->windowModality() == Qt::NonModal;
}

bool CommandGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (!IsUserInput(event->type()) || !watched || !Guarded(watched))
        return false;
    ++g_dropped;
    event->ignore();
    return true;
}

} // namespace kmjpk
