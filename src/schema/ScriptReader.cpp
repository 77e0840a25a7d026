/*
 * Cuts upgrade script text into statements. Next skips blanks and nested comments, takes the text
 * up to the current terminator and sorts it into Statement, PassedOver or TerminatorChanged,
 * keeping its position and terminator between calls. CountScriptStatements runs a fresh reader
 * over the same text with the same rules, so its count matches the statement indexes that the
 * runner's marker records.
 */
#include "schema/ScriptReader.h"

#include <algorithm>

namespace kmjpk {

namespace {

// Only ASCII letters are raised to upper case, so keywords must be upper-case ASCII.
char16_t AsciiUpper(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

// The at + 1 check lets a "/" or "*" at the very end of the text count as an ordinary character.
bool Opens(std::u16string_view text, size_t at)
{
    return at + 1 < text.size() && text[at] == u'/' && text[at + 1] == u'*';
}

bool Closes(std::u16string_view text, size_t at)
{
    return at + 1 < text.size() && text[at] == u'*' && text[at + 1] == u'/';
}

// The character that "SET TERM x" sets, or 0 when the statement is not one.
char16_t SetTermCharacter(std::u16string_view statement)
{
    // Example: "set term ^" gives '^', and "SETTERM ^" gives 0 because a blank is required after
    // "SET".
    if (!StatementBeginsWith(statement, u"SET"))
        return 0;
    size_t at = 3;
    if (at >= statement.size() || !IsScriptBlank(statement[at]))
        return 0;
    while (at < statement.size() && IsScriptBlank(statement[at]))
        ++at;
    if (!StatementBeginsWith(statement.substr(at), u"TERM"))
        return 0;
    // No blank is required after "TERM": "SET TERM^" also gives '^'.
    at += 4;
    while (at < statement.size() && IsScriptBlank(statement[at]))
        ++at;
    // "SET TERM" with nothing after it keeps the terminator it had.
    return at < statement.size() ? statement[at] : char16_t(1);
}

} // namespace

bool IsScriptBlank(char16_t c)
{
    return c == u'\t' || c == u'\n' || c == u'\r' || c == u' ';
}

bool StatementBeginsWith(std::u16string_view statement, std::u16string_view keyword)
{
    if (statement.size() < keyword.size())
        return false;
    for (size_t i = 0; i < keyword.size(); ++i) {
        if (AsciiUpper(statement[i]) != keyword[i])
            return false;
    }
    return true;
}

bool ScriptReader::SkipComment()
{
    int depth = 0;
    char16_t quote = 0; // the quote character of the quoted text we are in, or 0
    while (m_position < m_text.size()) {
        const char16_t c = m_text[m_position];
        if (quote) {
            if (c == quote)
                quote = 0;
            ++m_position;
        } else if (c == u'\'' || c == u'"') {
            quote = c;
            ++m_position;
        } else if (Opens(m_text, m_position)) {
            ++depth;
            m_position += 2;
        } else if (Closes(m_text, m_position)) {
            m_position += 2;
            if (--depth == 0)
                return true;
        } else {
            ++m_position;
        }
    }
    return false;
}

bool ScriptReader::SkipBlanksAndComments()
{
    // Loops so that several comments and blanks in a row are all skipped before a statement.
    while (m_position < m_text.size()) {
        if (IsScriptBlank(m_text[m_position]))
            ++m_position;
        else if (Opens(m_text, m_position)) {
            if (!SkipComment())
                return false;
        } else
            break;
    }
    return true;
}

ScriptItem ScriptReader::Next(std::u16string& statement)
{
    statement.clear();
    if (!SkipBlanksAndComments())
        return ScriptItem::UnclosedComment;
    // A NUL ends the text as the end of the buffer does.
    const size_t end = std::min(m_text.find(u'\0', m_position), m_text.size());
    if (m_position >= end)
        return ScriptItem::End;
    const size_t stop = m_text.find(m_terminator, m_position);
    // Text after the last terminator is dropped. Moving the position to the end makes every later
    // call return End.
    if (stop == std::u16string_view::npos || stop > end) {
        m_position = m_text.size();
        return ScriptItem::End;
    }
    size_t start = m_position;
    // The position moves past the terminator before the leading blanks are trimmed; trailing
    // blanks stay in the statement.
    m_position = stop + 1;
    while (start < stop && IsScriptBlank(m_text[start]))
        ++start;
    statement.assign(m_text.substr(start, stop - start));
    // Any statement whose first six letters are "COMMIT", in any letter case, is passed over.
    if (statement.empty() || StatementBeginsWith(statement, u"COMMIT"))
        return ScriptItem::PassedOver;
    if (const char16_t term = SetTermCharacter(statement)) {
        // A value of 1 stands for "SET TERM" with nothing after it: the terminator stays, but the
        // item is still TerminatorChanged.
        if (term != 1)
            m_terminator = term;
        return ScriptItem::TerminatorChanged;
    }
    return ScriptItem::Statement;
}

// Returns -1 on an unclosed comment even when statements came before it.
int CountScriptStatements(std::u16string_view text)
{
    ScriptReader reader(text);
    std::u16string statement;
    int count = 0;
    for (;;) {
        switch (reader.Next(statement)) {
        case ScriptItem::Statement:
            ++count;
            break;
        case ScriptItem::End:
            return count;
        case ScriptItem::UnclosedComment:
            return -1;
        default:
            break;
        }
    }
}

} // namespace kmjpk
