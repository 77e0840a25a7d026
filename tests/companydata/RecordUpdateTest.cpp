// The widget-free half of the record-binding layer on a real company
// database: list specifications, the UPDATE generated from the columns of
// the company data select, its parameters and what it writes.
#include "companydata/RecordUpdate.h"
#include "companydata/CompanyDataRecord.h"
#include "companydata/ExpectedUpdate.h"

#include "db/ClientLibrary.h"
#include "db/ConnectionTable.h"
#include "db/DbStatement.h"
#include "db/DbValue.h"
#include "platform/CodePage.h"
#include "support/RecordingInterface.h"
#include "support/TempDir.h"
#include "warehouse/WarehouseBuilder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kmjpk {
namespace {

namespace wh = warehouse;
using test::U8;

// ---------------------------------------------------------------- lists

struct ListCase
{
    const char16_t* specification;
    int kind;
    std::vector<std::u16string> entries;
};

// Each case gives the specification text and the kind and entries that ParseListSpecification must
// return for it.
class ListSpecificationTest : public ::testing::TestWithParam<ListCase>
{
};

TEST_P(ListSpecificationTest, ReadsKindAndEntries)
{
    const ListSpecification list = ParseListSpecification(GetParam().specification);
    EXPECT_EQ(list.kind, GetParam().kind);
    EXPECT_EQ(list.entries, GetParam().entries);
}

// "Lib: A | B|C " splits on '|' and trims each piece to A, B, C as a plain list. A leading <NULL>
// after "Lib:" makes the kind kListEmptyIsNull and puts an empty first entry before the rest, so
// "Lib:<NULL>" alone gives one empty entry. Text without the exact, case-sensitive "Lib:" prefix,
// such as "A|B" or "lib:A", gives kListNone and no entries.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListSpecificationTest,
    ::testing::Values(ListCase{u"Lib: A | B|C ", kListPlain, {u"A", u"B", u"C"}},
                      ListCase{u"Lib:<NULL>A", kListEmptyIsNull, {u"", u"A"}},
                      ListCase{u"Lib:  <NULL> Ala ma | kota", kListEmptyIsNull, {u"", u"Ala ma", u"kota"}},
                      ListCase{u"Lib:<NULL>", kListEmptyIsNull, {u""}}, ListCase{u"A|B", kListNone, {}},
                      ListCase{u"lib:A", kListNone, {}}));

TEST(ListSpecification, VoivodeshipListHoldsTheEmptyEntryAndSixteenVoivodeships)
{
    // The empty first entry stands for NULL, so a province can be left unset.
    const ListSpecification list = ParseListSpecification(kVoivodeshipList);
    EXPECT_EQ(list.kind, kListEmptyIsNull);
    // Asserted rather than expected, so the indexed reads below never run past the end.
    ASSERT_EQ(list.entries.size(), 17u);
    EXPECT_EQ(list.entries[0], u"");
    EXPECT_EQ(list.entries[1], u"Dolnośląskie");
    EXPECT_EQ(list.entries[5], u"Łódzkie");
    EXPECT_EQ(list.entries[7], u"Mazowieckie");
    EXPECT_EQ(list.entries[16], u"Zachodniopomorskie");
}

// ---------------------------------------------------------------- markers

struct MarkerCase
{
    const char16_t* text;
    const char16_t* expected;
};

class PlaceholdersTest : public ::testing::TestWithParam<MarkerCase>
{
};

// Each whole bracketed span, spaces included, becomes a single '?' and the rest of the text is
// left as it is.
TEST_P(PlaceholdersTest, BracketedNamesBecomeMarkers)
{
    EXPECT_EQ(U8(PlaceholdersToMarkers(GetParam().text)), U8(GetParam().expected));
}

// "[]" still becomes a marker, and an unclosed '[' becomes a marker that swallows the rest of the
// text: "x = ]y[z" keeps the stray ']' but turns "[z" into '?'.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlaceholdersTest,
    ::testing::Values(MarkerCase{u"a = [A], b = [B b]\nWHERE c = [C]", u"a = ?, b = ?\nWHERE c = ?"},
                      MarkerCase{u"no names", u"no names"}, MarkerCase{u"x = [] + [", u"x = ? + ?"},
                      MarkerCase{u"x = ]y[z", u"x = ]y?"}));

// ---------------------------------------------------------------- the UPDATE

class RecordUpdateTest : public ::testing::Test
{
  protected:
    // Creates a new company database with the current own tables and one JPK_DANE row filled from
    // dane, connects to it and loads the company data select. Every test below depends on that
    // single row and the fixed set of 28 columns.
    void SetUp() override
    {
        // Keeps a client already loaded by an earlier test, or loads the default one (an empty
        // preferred path).
        ASSERT_TRUE(ClientLibraryLoaded() || LoadClientLibrary(u""));
        m_path = m_dir.File("firma.fdb");
        wh::CompanyDbOptions options;
        options.ownTablesVersion = wh::kOwnTablesCurrent;
        wh::JpkDane dane;
        dane.taxOfficeCode = "1471";
        dane.email = "biuro@zuraw.pl";
        dane.province = "Łódzkie";
        dane.naturalPerson = 1;
        dane.firstName = "Jan";
        // 29 February of a leap year; the last test expects it back unchanged.
        dane.birthDate = "1980-02-29";
        options.jpkDane = dane;
        // CreateCompanyDb returns an error text, which is empty on success.
        ASSERT_EQ(wh::CreateCompanyDb(m_path, options), "");
        ASSERT_TRUE(DbConnect(m_db, u"NL_NVVVQ", Utf8ToUtf16(m_path).c_str(), u"58LiraP24"));
        ASSERT_TRUE(DbQuery(&m_rows, m_db, kCompanyDataSelect, &m_columns, true));
        ASSERT_EQ(DbRowCount(m_rows, m_columns), 1);
        ASSERT_EQ(Count(m_columns), 28);
    }

    // SetUp can stop before connecting, and m_db then stays 0.
    void TearDown() override
    {
        if (m_db)
            DbDisconnect(m_db);
    }

    DbColumn& Column(const char16_t* name)
    {
        // DbFindColumn counts from 1, so a missing name gives an index that fails this check, and
        // index - 1 selects the element.
        const int32_t index = DbFindColumn(m_columns, name);
        EXPECT_GT(index, 0) << U8(name);
        return *m_columns.AtAs<DbColumn>(index - 1);
    }

    // One text column per row, read on a connection of its own.
    std::vector<std::string> Query(const char16_t* select)
    {
        std::vector<std::string> lines;
        DbConnection other = 0;
        // A second attachment shows what the UPDATE left in the database as seen from outside
        // m_db's own transaction.
        EXPECT_TRUE(DbConnect(other, u"NL_NVVVQ", Utf8ToUtf16(m_path).c_str(), u"58LiraP24"));
        WideBuffer rows, columns;
        EXPECT_TRUE(DbQuery(&rows, other, select, &columns, true));
        for (int32_t i = 0; i < DbRowCount(rows, columns); ++i) {
            // Only the first column is read, so callers must join everything they check into one
            // text column.
            const DbColumn* column = DbColumnAt(columns, 0);
            lines.push_back(U8(DbValueToText(DbRowAt(rows, columns, i) + column->offset, column)));
        }
        DbDisconnect(other);
        return lines;
    }

    // Records every message shown; the update test expects none.
    test::RecordingInterface m_ui;
    test::TempDir m_dir;
    std::string m_path;
    DbConnection m_db = 0;
    WideBuffer m_rows, m_columns;
};

TEST_F(RecordUpdateTest, DialogUpdateWritesTheTwentyTwoColumnsOfJpkDaneKeyedById)
{
    // Marks as not written the excluded columns and those of other tables, then builds the UPDATE
    // keyed by CompanyDataKeys.
    MarkWrittenColumns(m_columns, kCompanyDataTable, CompanyDataExcluded(), nullptr);
    // The text starts non-empty to show that BuildUpdateStatement replaces it rather than
    // appending to it.
    std::u16string text = u"left over";
    ASSERT_TRUE(BuildUpdateStatement(m_columns, kCompanyDataTable, text, &CompanyDataKeys()));
    EXPECT_EQ(U8(text), U8(test::kExpectedUpdate));
    // The warehouse columns are of another table: skipped without being named.
    EXPECT_EQ(Column(u"KF_NIP").compareSkip, 1);
    EXPECT_EQ(Column(u"KF_REGON").compareSkip, 1);
    EXPECT_EQ(Column(u"Nazwa").compareSkip, 0);
}

TEST_F(RecordUpdateTest, ForcedNamesKeepTheirMarkAndNoKeysMakeEveryWrittenColumnACondition)
{
    // These marks are the opposite of what MarkWrittenColumns would choose, so the checks below
    // show that forced names are not touched.
    Column(u"KF_NIP").compareSkip = 0;
    Column(u"Email").compareSkip = 1;
    const std::vector<std::u16string> forced{u"KF_NIP", u"Email"};
    MarkWrittenColumns(m_columns, kCompanyDataTable, CompanyDataExcluded(), &forced);
    EXPECT_EQ(Column(u"KF_NIP").compareSkip, 0); // unchanged although of another table
    EXPECT_EQ(Column(u"Email").compareSkip, 1);  // unchanged although written otherwise
    EXPECT_EQ(Column(u"KF_REGON").compareSkip, 1);

    // Only two columns left written, no keys: both become conditions too.
    for (int32_t i = 0; i < Count(m_columns); ++i) {
        auto* column = m_columns.AtAs<DbColumn>(i);
        const std::u16string name = column->name;
        column->compareSkip = (name == u"Kod_US" || name == u"KF_NIP") ? 0 : 1;
    }
    std::u16string text;
    // With no keys, each written column is also a WHERE condition, in column order, joined by AND
    // and with the same bracketed name as in SET.
    ASSERT_TRUE(BuildUpdateStatement(m_columns, u"JPK_DANE", text, nullptr));
    EXPECT_EQ(U8(text),
              "UPDATE \"JPK_DANE\" t SET\nt.\"Kod_US\" = [Kod_US],\nt.\"KF_NIP\" = [KF_NIP]\nWHERE\n"
              "t.\"Kod_US\" = [Kod_US]\nAND t.\"KF_NIP\" = [KF_NIP]");

    const std::vector<std::u16string> keys{u"Id", u"Brak"};
    // Brak matches no column, so its condition has an empty quoted column name but keeps [Brak] as
    // its parameter name.
    ASSERT_TRUE(BuildUpdateStatement(m_columns, u"JPK_DANE", text, &keys));
    EXPECT_NE(U8(text).find("\nWHERE\nt.\"Id\" = [Id]\nAND t.\"\" = [Brak]"), std::string::npos) << U8(text);

    WideBuffer none(sizeof(DbColumn));
    // When no statement can be built, the result is false and the text from the previous call is
    // cleared.
    EXPECT_FALSE(BuildUpdateStatement(none, u"JPK_DANE", text, nullptr));
    EXPECT_TRUE(text.empty());
}

TEST_F(RecordUpdateTest, ParametersTakeNewValuesInSetAndLoadedValuesInWhereAndTheUpdateRuns)
{
    MarkWrittenColumns(m_columns, kCompanyDataTable, CompanyDataExcluded(), nullptr);
    std::u16string text;
    ASSERT_TRUE(BuildUpdateStatement(m_columns, kCompanyDataTable, text, &CompanyDataKeys()));

    // The loaded row stays unchanged and supplies the WHERE values, while a copy of it is edited
    // for SET.
    const DbRow* loaded = DbRowAt(m_rows, m_columns, 0);
    WideBuffer edited;
    ASSERT_TRUE(DbNewRow(m_columns, edited));
    DbRow* row = DbRowAt(edited, m_columns, 0);
    // Copying the whole row makes every column that is not edited below keep its loaded value.
    std::memcpy(row, loaded, DbRowSize(m_columns));
    DbSetValueFromText(Column(u"Kod_US"), row, u"0271");
    DbSetValueFromText(Column(u"Ulica"), row, u"Źródlana");
    DbSetValue(row, nullptr, Column(u"Email"));
    DbSetValue(row, nullptr, Column(u"FS"));
    const int32_t otherId = 7; // the new row's key must not be used
    DbSetValue(row, &otherId, Column(u"Id"));

    std::unique_ptr<DbStatement> statement;
    ASSERT_TRUE(DbAllocateStatement(statement, m_db));
    // The server gets '?' markers, while BindUpdateParameters reads the bracketed names from the
    // original text to learn which column fills each marker, in order.
    ASSERT_TRUE(DbPrepare(PlaceholdersToMarkers(text).c_str(), statement, true));
    // The edited row fills the SET parameters and the loaded row fills the WHERE parameters.
    ASSERT_TRUE(BindUpdateParameters(text, m_columns, row, loaded, statement.get()));

    // 23 = the 22 SET columns plus Id in WHERE.
    ASSERT_EQ(Count(statement->parameterColumns), 23);
    const DbRow* parameters = statement->parameterRow.Data();
    ASSERT_NE(parameters, nullptr);
    // The parameter row is sized exactly for its parameter columns.
    EXPECT_EQ(statement->parameterRow.Size(), DbRowSize(statement->parameterColumns));
    const auto* first = statement->parameterColumns.AtAs<DbColumn>(0);
    EXPECT_EQ(U8(first->name), "Kod_US");
    EXPECT_EQ(U8(DbValueToText(parameters + first->offset, first)), "0271");
    const auto* email = statement->parameterColumns.AtAs<DbColumn>(17);
    EXPECT_EQ(U8(email->name), "Email");
    EXPECT_TRUE(DbIsNull(*email, parameters));
    const auto* key = statement->parameterColumns.AtAs<DbColumn>(22);
    EXPECT_EQ(U8(key->name), "Id");
    int32_t keyValue = 0;
    // Copied rather than read through a cast, so the alignment of the offset does not matter; Id
    // is read as a 32-bit integer.
    std::memcpy(&keyValue, parameters + key->offset, 4);
    // 1 comes from the loaded row, not the 7 set in the edited one, so the UPDATE reaches the
    // existing row.
    EXPECT_EQ(keyValue, 1);

    ASSERT_TRUE(DbExecuteWithParams(statement, nullptr));
    // Freed before Query opens its own connection.
    DbFreeStatement(true, statement);
    // coalesce shows the NULLs as 'NULL' and -1, and Imie and Data_urodzenia show that the
    // unedited columns keep their values.
    EXPECT_EQ(Query(u"select \"Kod_US\" || '|' || \"Ulica\" || '|' || coalesce(\"Email\", 'NULL') || '|' || "
                    u"coalesce(FS, -1) || '|' || \"Imie\" || '|' || \"Data_urodzenia\" || '|' || \"Version\" "
                    u"from JPK_DANE"),
              std::vector<std::string>{"0271|Źródlana|NULL|-1|Jan|1980-02-29|1.5"});
    EXPECT_TRUE(m_ui.Events().empty());
}

TEST_F(RecordUpdateTest, ParameterEdgeCases)
{
    const DbRow* row = DbRowAt(m_rows, m_columns, 0);
    DbStatement statement;
    // A missing new row, loaded row or statement is each refused.
    EXPECT_FALSE(BindUpdateParameters(u"x = [Id]", m_columns, nullptr, row, &statement));
    EXPECT_FALSE(BindUpdateParameters(u"x = [Id]", m_columns, row, nullptr, &statement));
    EXPECT_FALSE(BindUpdateParameters(u"x = [Id]", m_columns, row, row, nullptr));
    // No complete bracketed name: nothing to bind.
    EXPECT_TRUE(BindUpdateParameters(u"x = 1", m_columns, row, row, &statement));
    EXPECT_TRUE(BindUpdateParameters(u"", m_columns, row, row, &statement));
    EXPECT_TRUE(BindUpdateParameters(u"x = [Id", m_columns, row, row, &statement));
    // This count covers all three calls above, "[Id" included: an unclosed name binds nothing.
    EXPECT_EQ(Count(statement.parameterColumns), 0);
    // Unknown names add nothing; "where" is found in any letter case.
    EXPECT_TRUE(
        BindUpdateParameters(u"a = [Nic], b = [Kod_US] Where c = [Kod_US]", m_columns, row, row, &statement));
    // [Nic] matches no column and adds nothing, and Kod_US gives one parameter before Where and
    // one after it.
    EXPECT_EQ(Count(statement.parameterColumns), 2);
    EXPECT_EQ(statement.parameterRow.Size(), DbRowSize(statement.parameterColumns));
}

TEST(CalendarDate, RealDatesOnly)
{
    // 1980 is a leap year and 1981 is not, and year 0, month 13 and day 0 are refused while 1-1-1
    // is accepted.
    EXPECT_TRUE(IsCalendarDate(1980, 2, 29));
    EXPECT_TRUE(IsCalendarDate(1, 1, 1));
    EXPECT_FALSE(IsCalendarDate(1980, 2, 31));
    EXPECT_FALSE(IsCalendarDate(1981, 2, 29));
    EXPECT_FALSE(IsCalendarDate(0, 2, 1));
    EXPECT_FALSE(IsCalendarDate(1980, 13, 1));
    EXPECT_FALSE(IsCalendarDate(1980, 4, 0));
}

} // namespace
} // namespace kmjpk
