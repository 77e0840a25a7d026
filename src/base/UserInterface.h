#pragma once
// The one way the core talks to the person.
//
// Commands (JPK files, schema check and upgrade, update, login) never show a
// window themselves: they warn, inform, ask, let the person choose a folder
// and show a progress line through the installed UserInterface. The Qt
// application installs real message boxes, the batch tool prints to stderr
// and answers from its flags, tests answer from a script and record what was
// asked. Texts, captions, icons and owners are the system's own.

#include <string>
#include <vector>

namespace kmjpk {

// An opaque window: the owner of a message box or progress window. nullptr
// means no owner (a task-modal box before the main window exists).
using WindowHandle = void*;

enum class MessageIcon { Warning, Information, Question, Error };

class UserInterface
{
  public:
    virtual ~UserInterface() = default;

    // A message box with an OK button.
    virtual void ShowMessage(WindowHandle owner, const std::u16string& caption, const std::u16string& text,
                             MessageIcon icon) = 0;
    // A question with Yes and No (question icon unless told otherwise); true
    // only for Yes.
    virtual bool AskYesNo(WindowHandle owner, const std::u16string& caption, const std::u16string& text,
                          MessageIcon icon = MessageIcon::Question) = 0;
    // A question about a list of things (documents ...), one item a line. A
    // message box asks the question alone; the batch tool prints the list
    // under it, so the operator sees what the --yes would stand for.
    virtual bool AskYesNoAbout(WindowHandle owner, const std::u16string& caption, const std::u16string& text,
                               const std::vector<std::u16string>& /*items*/,
                               MessageIcon icon = MessageIcon::Question)
    {
        return AskYesNo(owner, caption, text, icon);
    }
    // The folder browser, starting at `start`. False when cancelled (result
    // untouched); true with the chosen folder, or an empty text when the
    // chosen item is not a folder of the file system.
    virtual bool ChooseFolder(WindowHandle owner, const std::u16string& start, std::u16string& result) = 0;

    // The "Zaczekaj ..." progress window: opened owned by `owner`, one text
    // line set, closed. The returned handle owns message boxes raised while
    // it is open.
    virtual WindowHandle OpenProgress(WindowHandle owner, const std::u16string& title) = 0;
    virtual void SetProgressLine(WindowHandle progress, int lineId, const std::u16string& text) = 0;
    virtual void CloseProgress(WindowHandle progress) = 0;

    // Lets windows repaint during long work (drains pending events).
    virtual void KeepAlive() {}
    // The wait cursor around blocking calls.
    virtual void SetWaitCursor(bool /*on*/) {}
};

// The installed interface; a stderr one until something else is installed.
UserInterface& Ui();
// Installs `ui` (not owned; nullptr restores the stderr one).
void SetUserInterface(UserInterface* ui);

// Writes every message to stderr, one per line, and answers every question
// with a fixed answer (No unless told otherwise). Folder choice is refused.
class StderrInterface : public UserInterface
{
  public:
    explicit StderrInterface(bool answerYes = false) : m_answerYes(answerYes) {}
    void ShowMessage(WindowHandle owner, const std::u16string& caption, const std::u16string& text,
                     MessageIcon icon) override;
    bool AskYesNo(WindowHandle owner, const std::u16string& caption, const std::u16string& text,
                  MessageIcon icon) override;
    bool ChooseFolder(WindowHandle owner, const std::u16string& start, std::u16string& result) override;
    WindowHandle OpenProgress(WindowHandle owner, const std::u16string& title) override;
    void SetProgressLine(WindowHandle progress, int lineId, const std::u16string& text) override;
    void CloseProgress(WindowHandle progress) override;

  private:
    bool m_answerYes;
};

// The caption of the program's own message boxes.
inline constexpr char16_t kProgramCaption[] = u"KALMO-System JPK";

} // namespace kmjpk
