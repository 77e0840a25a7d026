// The text rules of the upgrade scripts: a table of scripts and what the
// reader makes of them (statements, terminator changes, passed-over items,
// the end), plus the count the upgrade marker relies on.

#include "schema/ScriptReader.h"
#include "support/RecordingInterface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kmjpk {
namespace {

using test::U8;

// One row of the reader table; `name` also becomes the test's name through the lambda below, so it
// has to be unique and usable as a test-name suffix.
struct ReaderCase
{
    const char* name;
    std::u16string script;
    // "S:<text>" statement, "T:<c>" terminator changed, "P:<text>" passed
    // over, then "END" or "UNCLOSED".
    std::vector<std::u16string> items;
};

// Calls Next until it reports End or UnclosedComment and turns each result into a tagged string,
// so a whole script compares as one vector. The same `statement` buffer is reused on every call.
// For a terminator change the new character is read from Terminator() after the call, not from
// `statement`.
std::vector<std::u16string> Read(const std::u16string& script)
{
    ScriptReader reader(script);
    std::vector<std::u16string> items;
    std::u16string statement;
    // 100 calls is far more than any row needs (the longest yields six items). A reader that never
    // reports End therefore ends in "NO END" and a failed comparison instead of a hung test.
    for (int guard = 0; guard < 100; ++guard) {
        switch (reader.Next(statement)) {
        case ScriptItem::Statement:
            items.push_back(u"S:" + statement);
            break;
        case ScriptItem::PassedOver:
            items.push_back(u"P:" + statement);
            break;
        case ScriptItem::TerminatorChanged:
            items.push_back(u"T:" + std::u16string(1, reader.Terminator()));
            break;
        case ScriptItem::End:
            items.push_back(u"END");
            return items;
        case ScriptItem::UnclosedComment:
            items.push_back(u"UNCLOSED");
            return items;
        }
    }
    items.push_back(u"NO END");
    return items;
}

const ReaderCase kCases[] = {
    {"EmptyText", u"", {u"END"}},
    {"OnlyBlanks", u" \t\r\n \r\n", {u"END"}},
    {"TwoStatements",
     u"create table A (x int);\r\ndrop table A;\r\n",
     {u"S:create table A (x int)", u"S:drop table A", u"END"}},
    {"LeadingBlanksCut", u"\r\n\t  select 1 from rdb$database ;", {u"S:select 1 from rdb$database ", u"END"}},
    {"LastStatementWithoutTerminatorIgnored", u"a;\r\nb", {u"S:a", u"END"}},
    {"TextEndsAtNul",
     std::u16string(u"a;\r\nb;", 6) + std::u16string(1, u'\0') + u"c;",
     {u"S:a", u"S:b", u"END"}},
    {"EmptyStatementsPassedOver", u"a;;  ;\r\n;b;", {u"S:a", u"P:", u"P:", u"P:", u"S:b", u"END"}},
    {"CommitPassedOver",
     u"a;\r\nCOMMIT;\r\ncommit work;\r\nb;",
     {u"S:a", u"P:COMMIT", u"P:commit work", u"S:b", u"END"}},
    {"SetTermBothWays",
     u"set term ^;\r\ncreate trigger T as begin x = 1; y = 2; end ^\r\nset term ;^\r\nupdate A set x = 1;",
     {u"T:^", u"S:create trigger T as begin x = 1; y = 2; end ", u"T:;", u"S:update A set x = 1", u"END"}},
    {"SetTermUpperCaseAndTabs",
     u"SET\tTERM  #;\r\na;b#\r\nSeT TeRm ;#\r\nc;",
     {u"T:#", u"S:a;b", u"T:;", u"S:c", u"END"}},
    {"OtherSetStatementsRun",
     u"set generator G to 5;\r\nsetterm x;",
     {u"S:set generator G to 5", u"S:setterm x", u"END"}},
    {"CommentBeforeStatement", u"/* note */ a;", {u"S:a", u"END"}},
    {"AdjacentComments", u"/* one *//* two */\r\n/**/a;", {u"S:a", u"END"}},
    {"NestedComment", u"/* outer /* inner */ still comment */a;", {u"S:a", u"END"}},
    {"CommentHoldsClosingInSingleQuotes", u"/* it says '*/' here */a;", {u"S:a", u"END"}},
    {"CommentHoldsOpeningInDoubleQuotes", u"/* \"/*\" */a;", {u"S:a", u"END"}},
    {"CommentHoldsOtherQuoteInsideQuotes", u"/* \"it's\" and 'say \"hi' */a;", {u"S:a", u"END"}},
    {"CommentLastInScript", u"a;\r\n/*----------*/", {u"S:a", u"END"}},
    {"CommentLastInScriptAfterBlanks", u"a;\r\n/* x */\r\n \r\n", {u"S:a", u"END"}},
    {"UnclosedComment", u"a;\r\n/* never closed", {u"S:a", u"UNCLOSED"}},
    {"NestedCommentNotClosedOften", u"/* /* */ a;", {u"UNCLOSED"}},
    {"QuoteInCommentNeverClosed", u"/* don't */ a;", {u"UNCLOSED"}},
    {"TerminatorInsideQuotesOfStatementEndsIt",
     u"insert into A values('x;y');",
     {u"S:insert into A values('x", u"S:y')", u"END"}},
    {"CommentInsideStatementKept", u"a /* ; */ b;", {u"S:a /* ", u"S:*/ b", u"END"}},
};

class ScriptReaderTable : public ::testing::TestWithParam<ReaderCase>
{
};

// Every item is printed in brackets, so a mismatch shows the whole sequence the reader produced.
TEST_P(ScriptReaderTable, YieldsTheStatements)
{
    const ReaderCase& c = GetParam();
    const std::vector<std::u16string> got = Read(c.script);
    std::string shown;
    for (const auto& item : got)
        shown += "[" + U8(item) + "] ";
    EXPECT_EQ(got, c.items) << shown;
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptReaderTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ReaderCase>& info) {
                             return std::string(info.param.name);
                         });

// Only Statement items are counted. In the second script, commit and both set term lines add
// nothing, so a, b and c give 3. In "a;b;c" the unterminated c is dropped, giving 2. An unclosed
// comment gives -1 even after a counted statement.
TEST(ScriptReaderCount, CountsOnlyStatements)
{
    struct
    {
        std::u16string script;
        int count;
    } cases[] = {
        {u"", 0},
        {u"a;\r\ncommit;\r\nset term ^;\r\nb^\r\nset term ;^\r\nc;", 3},
        {u"a;b;c", 2},
        {u"a;/* open", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CountScriptStatements(c.script), c.count) << U8(c.script);
}

} // namespace
} // namespace kmjpk
