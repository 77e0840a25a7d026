#pragma once
// The window implementation of UserInterface: real message boxes, the
// folder browser, the "Zaczekaj ..." progress window and the wait cursor.
//
// Window handles it receives and hands out are QWidget pointers (the main
// window's dialog, a progress window); nullptr means no owner, which makes
// a box application-modal and brings it to the front.
//
// Tests switch on MessageBoxHook: boxes and folder choices are then built
// exactly as they would be shown, recorded, and answered from a queue of
// next answers instead of waiting for a person, so no test ever blocks.

#include "base/UserInterface.h"

#include <QMessageBox>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class QFileDialog;
class QWidget;

namespace kmjpk {

class ProgressWindow;

class QtUserInterface : public UserInterface
{
  public:
    QtUserInterface();
    ~QtUserInterface() override;

    void ShowMessage(WindowHandle owner, const std::u16string& caption, const std::u16string& text,
                     MessageIcon icon) override;
    bool AskYesNo(WindowHandle owner, const std::u16string& caption, const std::u16string& text,
                  MessageIcon icon) override;
    bool ChooseFolder(WindowHandle owner, const std::u16string& start, std::u16string& result) override;
    WindowHandle OpenProgress(WindowHandle owner, const std::u16string& title) override;
    void SetProgressLine(WindowHandle progress, int lineId, const std::u16string& text) override;
    void CloseProgress(WindowHandle progress) override;
    void KeepAlive() override;
    void SetWaitCursor(bool on) override;

  private:
    // Open progress windows by their handle; closing one deletes it.
    std::map<QWidget*, std::unique_ptr<ProgressWindow>> m_progress;
};

// The folder chooser of ChooseFolder, before it is shown.
std::unique_ptr<QFileDialog> MakeFolderDialog(QWidget* owner, const QString& start);

// A box as it was built: what the person would have seen.
struct ShownMessageBox
{
    QWidget* owner = nullptr;
    QString ownerName; // the owner's template name, which outlives it
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    Qt::WindowModality modality = Qt::NonModal;
    QMessageBox::StandardButton answer = QMessageBox::NoButton;
};

// A folder browser as it was opened.
struct ShownFolderChoice
{
    QWidget* owner = nullptr;
    QString start;
};

class MessageBoxHook
{
  public:
    // While enabled, no box or folder browser waits for a person.
    static void Enable(bool on = true);
    static bool Enabled();
    // Next answers to questions (Yes or No), in order; without one a
    // question is answered No. OK boxes take no answer.
    static void SetNextAnswer(QMessageBox::StandardButton answer);
    // Next folder choice; std::nullopt means cancelled. Without one the
    // choice is cancelled.
    static void SetNextFolder(std::optional<QString> folder);

    static const std::vector<ShownMessageBox>& Shown();
    static const std::vector<ShownFolderChoice>& FolderChoices();
    static std::vector<QString> Texts();
    // Forgets everything shown and every answer not taken.
    static void Clear();
};

} // namespace kmjpk
