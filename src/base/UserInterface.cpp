/*
 * Holds the process-wide UserInterface pointer and the stderr fallback used while none is
 * installed. The stderr version prints messages and questions as UTF-8 lines and flushes after
 * each one. It answers questions with its fixed answer and makes progress calls do nothing.
 */
#include "base/UserInterface.h"

#include "platform/CodePage.h"

#include <cstdio>

namespace kmjpk {
namespace {

StderrInterface g_stderrInterface;
UserInterface* g_ui = nullptr;

void PrintLine(const std::u16string& text)
{
    const std::string utf8 = Utf16ToUtf8(text);
    std::fprintf(stderr, "%s\n", utf8.c_str());
    std::fflush(stderr);
}

} // namespace

UserInterface& Ui()
{
    // The fallback is a default-constructed StderrInterface, so questions are answered No until an
    // interface is installed.
    return g_ui ? *g_ui : g_stderrInterface;
}

void SetUserInterface(UserInterface* ui)
{
    g_ui = ui;
}

void StderrInterface::ShowMessage(WindowHandle, const std::u16string&, const std::u16string& text,
                                  MessageIcon)
{
    PrintLine(text);
}

bool StderrInterface::AskYesNo(WindowHandle, const std::u16string&, const std::u16string& text, MessageIcon)
{
    PrintLine(text);
    return m_answerYes;
}

bool StderrInterface::ChooseFolder(WindowHandle, const std::u16string&, std::u16string&)
{
    return false;
}

WindowHandle StderrInterface::OpenProgress(WindowHandle, const std::u16string&)
{
    // Returns itself so that callers get a non-null handle to pass back to SetProgressLine and
    // CloseProgress.
    return this;
}

void StderrInterface::SetProgressLine(WindowHandle, int, const std::u16string&) {}

void StderrInterface::CloseProgress(WindowHandle) {}

} // namespace kmjpk
