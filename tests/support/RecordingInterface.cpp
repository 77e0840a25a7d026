/*
 * Stands in for the program's user interface in tests. Each dialog call is appended to one event
 * log. Questions and folder choices are answered from two queues that the test fills beforehand,
 * and progress windows are counted as they open and close. Construction installs the object
 * through SetUserInterface and destruction removes it, so the object's scope bounds what it
 * records. The query methods filter the log by kind and keep the order of the calls.
 */
#include "support/RecordingInterface.h"

#include "platform/CodePage.h"

namespace kmjpk::test {

RecordingInterface::RecordingInterface()
{
    SetUserInterface(this);
}

RecordingInterface::~RecordingInterface()
{
    // Uninstalls by setting null rather than by restoring whatever was installed before, so an
    // instance nested inside another leaves none installed when it ends.
    SetUserInterface(nullptr);
}

void RecordingInterface::AnswerYes(int times)
{
    for (int i = 0; i < times; ++i)
        m_answers.push_back(true);
}

void RecordingInterface::AnswerNo(int times)
{
    for (int i = 0; i < times; ++i)
        m_answers.push_back(false);
}

void RecordingInterface::ChooseFolderResult(const std::u16string& folder)
{
    m_folders.emplace_back(true, folder);
}

void RecordingInterface::CancelFolderChoice()
{
    m_folders.emplace_back(false, std::u16string());
}

void RecordingInterface::ShowMessage(WindowHandle owner, const std::u16string& caption,
                                     const std::u16string& text, MessageIcon icon)
{
    m_events.push_back({RecordedEvent::Message, owner, caption, text, icon, 0});
}

bool RecordingInterface::AskYesNo(WindowHandle owner, const std::u16string& caption,
                                  const std::u16string& text, MessageIcon icon)
{
    m_events.push_back({RecordedEvent::Question, owner, caption, text, icon, 0});
    // An exhausted script never blocks: the answer is No and the shortfall is counted, so a test
    // can assert that every question was answered.
    if (m_answers.empty()) {
        ++m_unanswered;
        return false;
    }
    const bool a = m_answers.front();
    m_answers.pop_front();
    return a;
}

bool RecordingInterface::AskYesNoAbout(WindowHandle owner, const std::u16string& caption,
                                       const std::u16string& text, const std::vector<std::u16string>& items,
                                       MessageIcon icon)
{
    const bool answer = AskYesNo(owner, caption, text, icon);
    // AskYesNo has just pushed the Question event, so back() is that event and the items attach to
    // it; Questions() still reports only its text.
    m_events.back().items = items;
    return answer;
}

bool RecordingInterface::ChooseFolder(WindowHandle owner, const std::u16string& start, std::u16string& result)
{
    // The start folder goes in the text field and the caption stays empty; the start is also kept
    // in a separate list that Clear does not reset.
    m_events.push_back({RecordedEvent::Folder, owner, u"", start, MessageIcon::Information, 0});
    m_folderStarts.push_back(start);
    if (m_folders.empty())
        return false;
    auto [ok, folder] = m_folders.front();
    m_folders.pop_front();
    // On a cancelled or unscripted choice, result keeps whatever the caller passed in.
    if (ok)
        result = folder;
    return ok;
}

WindowHandle RecordingInterface::OpenProgress(WindowHandle owner, const std::u16string& title)
{
    m_events.push_back({RecordedEvent::ProgressOpen, owner, title, u"", MessageIcon::Information, 0});
    ++m_openProgress;
    // A distinct fake handle per window, never dereferenced.
    return reinterpret_cast<WindowHandle>(static_cast<uintptr_t>(0x1000 + (++m_progressSerial)));
}

void RecordingInterface::SetProgressLine(WindowHandle progress, int lineId, const std::u16string& text)
{
    m_events.push_back({RecordedEvent::ProgressLine, progress, u"", text, MessageIcon::Information, lineId});
}

void RecordingInterface::CloseProgress(WindowHandle progress)
{
    m_events.push_back({RecordedEvent::ProgressClose, progress, u"", u"", MessageIcon::Information, 0});
    --m_openProgress;
}

std::vector<std::u16string> RecordingInterface::Messages() const
{
    std::vector<std::u16string> out;
    for (const auto& e : m_events)
        if (e.kind == RecordedEvent::Message)
            out.push_back(e.text);
    return out;
}

std::vector<std::u16string> RecordingInterface::Questions() const
{
    std::vector<std::u16string> out;
    for (const auto& e : m_events)
        if (e.kind == RecordedEvent::Question)
            out.push_back(e.text);
    return out;
}

std::vector<std::u16string> RecordingInterface::ProgressLines() const
{
    std::vector<std::u16string> out;
    for (const auto& e : m_events)
        if (e.kind == RecordedEvent::ProgressLine)
            out.push_back(e.text);
    return out;
}

void RecordingInterface::Clear()
{
    m_events.clear();
    // Only the log and the unanswered count reset; queued answers and folders, the start list, the
    // open-progress count and the handle serial carry over.
    m_unanswered = 0;
}

std::string U8(const std::u16string& s)
{
    return Utf16ToUtf8(s);
}

} // namespace kmjpk::test
