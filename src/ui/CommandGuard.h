#pragma once
// One command at a time.
//
// The main window is the program's main loop and every command runs from
// one of its buttons. A command blocks the thread while it reads, and some
// of its steps keep their own windows alive (PumpMessages, message boxes,
// the folder browser). A click on the main window made meanwhile must never
// start a second command inside the first one (a company change in the
// middle of a JPK read would mix two companies in one file), nor run after
// it as if the person had just made it.
//
// While a CommandGuard lives, every piece of user input (mouse, keys, input
// method, wheel, touch, context menu) and every close request aimed at the
// guarded window or at a window without modality (the progress window,
// report windows) is dropped. The command's own dialogs and message boxes
// are modal windows of their own and take input as usual. When the guard ends, what the window system queued
// during the command is delivered first, and dropped, before input counts again.

#include <QObject>
#include <QPointer>

class QWidget;

namespace kmjpk {

class CommandGuard : public QObject
{
  public:
    explicit CommandGuard(QWidget* window);
    ~CommandGuard() override;
    CommandGuard(const CommandGuard&) = delete;
    CommandGuard& operator=(const CommandGuard&) = delete;

    // True while any command of the program runs.
    static bool Running();
    // How many pieces of input were dropped so far (for tests).
    static int DroppedCount();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool Guarded(const QObject* target) const;

    QPointer<QWidget> m_window;
};

} // namespace kmjpk
