#pragma once
// The text rules of the upgrade scripts: how a script is cut into statements.
//
// Between statements, blanks (tab, line feed, carriage return, space) and
// comments are skipped. A comment opens with "/*" and closes with "*/";
// comments nest, and inside a comment quoted text ('...' or "...") is not
// searched for "/*" or "*/" (a quote of the other kind inside quoted text is
// an ordinary character). A statement is the text up to the next terminator
// character, whatever quotes or comments it holds; the terminator starts as
// ';' and "SET TERM x" makes it x. Text after the last terminator is not a
// statement. Empty statements and those beginning with "COMMIT" are passed
// over, as is "SET TERM" itself; neither is counted as a statement of the
// script (the upgrade marker counts statements, so these rules must never
// change for a script that has been shipped).
//
//     ScriptReader reader(text);
//     std::u16string statement;
//     for (;;) {
//         ScriptItem item = reader.Next(statement);
//         if (item == ScriptItem::Statement) ... run it ...
//         else if (item == ScriptItem::End || item == ScriptItem::UnclosedComment) break;
//     }

#include <cstddef>
#include <string>
#include <string_view>

namespace kmjpk {

enum class ScriptItem {
    Statement,         // a statement to run (or to skip when resuming)
    PassedOver,        // an empty statement or a COMMIT
    TerminatorChanged, // SET TERM
    End,               // the end of the text; anything after the last terminator is dropped
    UnclosedComment,   // a comment without its "*/": the script is broken
};

class ScriptReader
{
  public:
    explicit ScriptReader(std::u16string_view text) : m_text(text) {}

    // The next item. For Statement, PassedOver and TerminatorChanged,
    // `statement` receives the statement text without its leading blanks
    // and without the terminator; otherwise it is emptied.
    ScriptItem Next(std::u16string& statement);

    char16_t Terminator() const { return m_terminator; }

  private:
    // Skips blanks and comments; false when a comment does not close.
    bool SkipBlanksAndComments();
    // Skips one comment starting at m_position ("/*"); false when it does not close.
    bool SkipComment();

    std::u16string_view m_text;
    size_t m_position = 0;
    char16_t m_terminator = u';';
};

// The number of statements a script counts (what the upgrade marker counts),
// or -1 when a comment does not close.
int CountScriptStatements(std::u16string_view text);

// True for tab, line feed, carriage return and space.
bool IsScriptBlank(char16_t c);

// True when `statement` (already without leading blanks) begins with the
// upper-case `keyword`, letter case ignored.
bool StatementBeginsWith(std::u16string_view statement, std::u16string_view keyword);

} // namespace kmjpk
