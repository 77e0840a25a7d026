#pragma once
// The batch tool's way of talking to the person: every message goes to
// stderr, one per line, in the program's own words. A question is answered
// Yes only when the operator said --yes; otherwise it is printed, answered
// No (which stops the command, as in the window) and remembered so the tool
// can exit with 3. The folder choice returns the folder given with --out.

#include "base/UserInterface.h"

#include <string>

namespace kmjpk {

class CliInterface : public UserInterface
{
  public:
    CliInterface(bool answerYes, std::u16string outputFolder);

    void ShowMessage(WindowHandle owner, const std::u16string& caption, const std::u16string& text,
                     MessageIcon icon) override;
    bool AskYesNo(WindowHandle owner, const std::u16string& caption, const std::u16string& text,
                  MessageIcon icon) override;
    // The question, then the items it is about, one a line.
    bool AskYesNoAbout(WindowHandle owner, const std::u16string& caption, const std::u16string& text,
                       const std::vector<std::u16string>& items, MessageIcon icon) override;
    bool ChooseFolder(WindowHandle owner, const std::u16string& start, std::u16string& result) override;
    WindowHandle OpenProgress(WindowHandle owner, const std::u16string& title) override;
    void SetProgressLine(WindowHandle progress, int lineId, const std::u16string& text) override;
    void CloseProgress(WindowHandle progress) override;

    // A question was asked and not answered because --yes was missing.
    bool QuestionRefused() const { return m_questionRefused; }
    // Whether an error or refusal was reported (warning icon).
    bool WarningShown() const { return m_warningShown; }

  private:
    void Print(const std::u16string& text);

    bool m_answerYes;
    std::u16string m_outputFolder;
    bool m_questionRefused = false;
    bool m_warningShown = false;
    bool m_progressOnTerminal;
    bool m_progressLineOpen = false;
};

} // namespace kmjpk
