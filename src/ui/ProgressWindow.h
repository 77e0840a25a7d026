#pragma once
// The small "Zaczekaj ..." window a JPK command shows while one read runs.
//
// It lives on the stack of the command: shown once, one line set, closed
// right after the read and before any of the command's messages. Closing a
// window that was never shown, or closing twice, does nothing.

#include <QString>

#include <memory>

class QDialog;
class QWidget;

namespace kmjpk {

class ProgressWindow
{
  public:
    ProgressWindow(); // title "Zaczekaj ...", template "MES_DLG"
    ~ProgressWindow();
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;

    // Opens the modeless window owned by `owner`; its handle, nullptr when
    // the template cannot be built.
    QDialog* ShowProgress(QWidget* owner);
    // Text of line 100, 101 or 102.
    void SetLine(int lineId, const QString& text);
    void CloseProgress();

    QDialog* Window() const { return m_window; }
    const QString& Title() const { return m_title; }
    const QString& TemplateName() const { return m_template; }

  private:
    QDialog* m_window = nullptr;
    std::unique_ptr<QDialog> m_dialog;
    QString m_title;
    QString m_template;
};

} // namespace kmjpk
