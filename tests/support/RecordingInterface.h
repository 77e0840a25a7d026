#pragma once
// A UserInterface for tests: records every message, question, folder choice
// and progress line, and answers from a script. Installed for the lifetime
// of the object.

#include "base/UserInterface.h"

#include <deque>
#include <string>
#include <vector>

namespace kmjpk::test {

struct RecordedEvent
{
    enum Kind { Message, Question, Folder, ProgressOpen, ProgressLine, ProgressClose } kind;
    WindowHandle owner = nullptr;
    std::u16string caption;
    std::u16string text;
    MessageIcon icon = MessageIcon::Warning;
    int lineId = 0;
    std::vector<std::u16string> items{}; // what a question is about (AskYesNoAbout)
};

class RecordingInterface : public UserInterface
{
  public:
    RecordingInterface();
    ~RecordingInterface() override;

    // Next answers to questions, in order; when none is left the answer is No
    // and the question is counted as unanswered.
    void AnswerYes(int times = 1);
    void AnswerNo(int times = 1);
    // Next folder choices; an empty optional entry means "cancelled".
    void ChooseFolderResult(const std::u16string& folder);
    void CancelFolderChoice();

    void ShowMessage(WindowHandle owner, const std::u16string& caption, const std::u16string& text,
                     MessageIcon icon) override;
    bool AskYesNo(WindowHandle owner, const std::u16string& caption, const std::u16string& text,
                  MessageIcon icon) override;
    bool AskYesNoAbout(WindowHandle owner, const std::u16string& caption, const std::u16string& text,
                       const std::vector<std::u16string>& items, MessageIcon icon) override;
    bool ChooseFolder(WindowHandle owner, const std::u16string& start, std::u16string& result) override;
    WindowHandle OpenProgress(WindowHandle owner, const std::u16string& title) override;
    void SetProgressLine(WindowHandle progress, int lineId, const std::u16string& text) override;
    void CloseProgress(WindowHandle progress) override;

    const std::vector<RecordedEvent>& Events() const { return m_events; }
    std::vector<std::u16string> Messages() const;  // texts of message boxes
    std::vector<std::u16string> Questions() const; // texts of questions
    std::vector<std::u16string> ProgressLines() const;
    std::vector<std::u16string> FolderStarts() const { return m_folderStarts; }
    int UnansweredQuestions() const { return m_unanswered; }
    int OpenProgressWindows() const { return m_openProgress; }
    void Clear();

  private:
    std::vector<RecordedEvent> m_events;
    std::deque<bool> m_answers;
    std::deque<std::pair<bool, std::u16string>> m_folders;
    std::vector<std::u16string> m_folderStarts;
    int m_unanswered = 0;
    int m_openProgress = 0;
    int m_progressSerial = 0;
};

// Printable UTF-8 for assertion messages.
std::string U8(const std::u16string& s);

} // namespace kmjpk::test
