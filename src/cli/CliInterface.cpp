/*
 * Implements the batch tool's user interface on stderr. Print turns every message, question and
 * question item into one stderr line. Before printing, it erases any progress line still open, so
 * the message takes that line's place. Progress is drawn only when stderr is a terminal, as one
 * line redrawn in place. m_progressLineOpen records whether that line still needs erasing by the
 * next Print or by CloseProgress.
 */
#include "cli/CliInterface.h"

#include "platform/CodePage.h"

#include <cstdio>
#include <unistd.h>

namespace kmjpk {

// Whether stderr is a terminal is checked once, here. With stderr redirected to a file, progress
// is never drawn, so the file gets no carriage returns or escape codes.
CliInterface::CliInterface(bool answerYes, std::u16string outputFolder)
    : m_answerYes(answerYes), m_outputFolder(std::move(outputFolder)), m_progressOnTerminal(isatty(2) != 0)
{
}

void CliInterface::Print(const std::u16string& text)
{
    if (m_progressLineOpen) {
        // A progress line has no newline; carriage return plus erase-to-end-of-line clears it, so
        // the message starts at column 0 on an empty row.
        std::fputs("\r\033[K", stderr);
        m_progressLineOpen = false;
    }
    // One message per line: line breaks inside a message become blanks.
    std::u16string line;
    for (char16_t c : text) {
        if (c == u'\r')
            continue;
        // Carriage returns are dropped and newlines become blanks, so "A\r\nB" turns into "A B".
        line.push_back(c == u'\n' ? u' ' : c);
    }
    // Collapse the runs of blanks that empty lines leave behind.
    std::u16string tidy;
    // Only repeated blanks are merged: "A\n\nB" is "A  B" after the first loop and "A B" here.
    for (char16_t c : line)
        if (!(c == u' ' && !tidy.empty() && tidy.back() == u' '))
            tidy.push_back(c);
    std::fprintf(stderr, "%s\n", Utf16ToUtf8(tidy).c_str());
    std::fflush(stderr);
}

void CliInterface::ShowMessage(WindowHandle, const std::u16string&, const std::u16string& text,
                               MessageIcon icon)
{
    // Only Warning and Error icons set the flag; questions and information messages do not.
    if (icon == MessageIcon::Warning || icon == MessageIcon::Error)
        m_warningShown = true;
    Print(text);
}

bool CliInterface::AskYesNo(WindowHandle, const std::u16string&, const std::u16string& text, MessageIcon)
{
    Print(text);
    if (m_answerYes)
        return true;
    // The refusal is remembered so the caller can exit with 3 instead of treating it as a plain
    // failure.
    m_questionRefused = true;
    return false;
}

bool CliInterface::AskYesNoAbout(WindowHandle, const std::u16string&, const std::u16string& text,
                                 const std::vector<std::u16string>& items, MessageIcon)
{
    Print(text);
    for (const std::u16string& item : items)
        Print(item);
    if (m_answerYes)
        return true;
    m_questionRefused = true;
    return false;
}

bool CliInterface::ChooseFolder(WindowHandle, const std::u16string&, std::u16string& result)
{
    // Without --out there is no folder, and the caller sees the same false as a cancelled choice.
    if (m_outputFolder.empty())
        return false;
    result = m_outputFolder;
    return true;
}

WindowHandle CliInterface::OpenProgress(WindowHandle, const std::u16string&)
{
    // The object itself is the handle. The progress methods ignore the handle and the line id, so
    // all progress shares one terminal row.
    return this;
}

void CliInterface::SetProgressLine(WindowHandle, int, const std::u16string& text)
{
    if (!m_progressOnTerminal)
        return;
    std::fprintf(stderr, "\r\033[K%s", Utf16ToUtf8(text).c_str());
    std::fflush(stderr);
    m_progressLineOpen = true;
}

void CliInterface::CloseProgress(WindowHandle)
{
    if (m_progressLineOpen) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        m_progressLineOpen = false;
    }
}

} // namespace kmjpk
