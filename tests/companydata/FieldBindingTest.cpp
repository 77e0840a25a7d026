// Field bindings of every column kind on a dialog built here, with the
// columns and values of a real select: which masked edits each kind gets
// (also when a part's control id is missing), what each control shows, and
// that reading the controls back gives the same values.
#include "companydata/FieldBinding.h"

#include "db/ClientLibrary.h"
#include "db/ConnectionTable.h"
#include "db/DbStatement.h"
#include "db/DbValue.h"
#include "platform/CodePage.h"
#include "support/RecordingInterface.h"
#include "support/TempDir.h"
#include "ui/Dialogs.h"
#include "warehouse/WarehouseBuilder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>

#include <cstring>

#include <gtest/gtest.h>

namespace kmjpk {
namespace {

namespace wh = warehouse;

// One column of each kind the binding handles. LS and LT are later given lists, and FLAG, BOXS and
// BOXI are matched to check boxes. The trailing commit makes RunSql keep the table.
constexpr const char* kTable =
    "create table WSZYSTKO (ID integer, TXT varchar(10), D date, S smallint, I integer, AMT numeric(15,2), "
    "DEC3 numeric(9,3), TM time, TS timestamp, FLAG char(1), LS smallint, LT varchar(10), BOXS smallint, "
    "BOXI integer);\ncommit;\n";
// A single row with edge values: non-ASCII text, a leap day, a negative smallint, two- and
// three-decimal numerics, a time and a timestamp, and the box values 't', 2 and 5.
constexpr const char* kRow =
    "insert into WSZYSTKO values (7, 'Żółw', '1980-02-29', -12, 123456, 1234.50, 3.125, '08:05:00', "
    "'2021-03-31 23:59:00', 't', 2, 'y', 2, 5);\ncommit;\n";
// The column order fixes binding index i and control id 101 + i, for example D at index 2 and id
// 103, and TS at index 8 and id 109.
constexpr char16_t kSelect[] =
    u"SELECT ID, TXT, D, S, I, AMT, DEC3, TM, TS, FLAG, LS, LT, BOXS, BOXI FROM WSZYSTKO";

// Control ids: column n on 101 + n; the month of the date (1031) has no id
// of its own and is found by the tab order.
class FieldBindingTest : public ::testing::Test
{
  protected:
    // Any client library already loaded is reused. Otherwise LoadClientLibrary is called with an
    // empty path.
    void SetUp() override
    {
        ASSERT_TRUE(ClientLibraryLoaded() || LoadClientLibrary(u""));
        const std::string path = m_dir.File("pola.fdb");
        ASSERT_EQ(wh::CreateDatabase(path), "");
        ASSERT_EQ(wh::RunSql(path, std::string(kTable) + kRow), "");
        ASSERT_TRUE(DbConnect(m_db, u"NL_NVVVQ", Utf8ToUtf16(path).c_str(), u"58LiraP24"));
        ASSERT_TRUE(DbQuery(&m_rows, m_db, kSelect, &m_columns, true));
        // Exactly one row is required, because every test reads row 0.
        ASSERT_EQ(DbRowCount(m_rows, m_columns), 1);

        m_dialog = std::make_unique<QDialog>();
        // The controls are created in this order, which is also their tab order. The unnamed edit
        // therefore sits between day 103 and year 1032, where the binding of column 2 looks for
        // the month. The timestamp at 109 has all its parts named (1091 to 1094).
        for (const char* name :
             {"ctl_101", "ctl_102", "ctl_103", "", "ctl_1032", "ctl_104", "ctl_105", "ctl_106", "ctl_107",
              "ctl_108", "ctl_1081", "ctl_109", "ctl_1091", "ctl_1092", "ctl_1093", "ctl_1094"}) {
            auto* edit = new QLineEdit(m_dialog.get());
            edit->setObjectName(QString::fromLatin1(name));
        }
        // Check boxes for FLAG (110), BOXS (113) and BOXI (114); combo boxes for LS (111) and LT
        // (112).
        for (const char* name : {"ctl_110", "ctl_113", "ctl_114"})
            (new QCheckBox(m_dialog.get()))->setObjectName(QString::fromLatin1(name));
        for (const char* name : {"ctl_111", "ctl_112"})
            (new QComboBox(m_dialog.get()))->setObjectName(QString::fromLatin1(name));

        // Only LS (i == 10) and LT (i == 11) get a list text. The first test shows that the plain
        // form gives kListPlain with trimmed items, and that the "<NULL>" form gives
        // kListEmptyIsNull.
        m_bindings.resize(static_cast<size_t>(Count(m_columns)));
        for (int32_t i = 0; i < Count(m_columns); ++i) {
            const char16_t* list = i == 10 ? u"Lib: A | B | C" : i == 11 ? u"Lib:<NULL>x|y" : nullptr;
            BindField(DbColumnAt(m_columns, i), m_bindings[static_cast<size_t>(i)], m_dialog.get(), 101 + i,
                      list);
        }
    }

    // The bindings are released while the dialog and its controls still exist; the dialog is
    // destroyed only afterwards.
    void TearDown() override
    {
        for (FieldBinding& binding : m_bindings)
            ReleaseFieldBinding(binding);
        m_dialog.reset();
        if (m_db)
            DbDisconnect(m_db);
    }

    // Collects the messages the bindings report; the tests compare its Events for text, caption,
    // icon and owner.
    test::RecordingInterface m_ui;
    test::TempDir m_dir;
    DbConnection m_db = 0;
    WideBuffer m_rows, m_columns;
    std::unique_ptr<QDialog> m_dialog;
    std::vector<FieldBinding> m_bindings;
};

TEST_F(FieldBindingTest, EachKindGetsItsMaskedEditsAndListsAndBoxesNone)
{
    // The expected masked style and maximum length of each edit. A date splits into day and month
    // of 2 and a year of 4, for example 103, 1031 and 1032. A time gives two 2-character parts,
    // 108 and 1081, and the timestamp at 109 adds hour 1093 and minute 1094.
    struct Expected
    {
        int id;
        unsigned style;
        int maxLength;
    };
    const Expected expected[] = {
        {101, 5, 10},        {102, 0, 10},        {103, 0x200021, 2},   {1031, 0x200041, 2},
        {1032, 0x81, 4},     {104, 5, 5},         {105, 5, 10},         {106, 0x100001, 31},
        {107, 7, 31},        {108, 0x1200001, 2}, {1081, 0x2000001, 2}, {109, 0x200021, 2},
        {1091, 0x200041, 2}, {1092, 0x81, 4},     {1093, 0x1200001, 2}, {1094, 0x2000001, 2}};
    for (const Expected& e : expected) {
        auto* edit = qobject_cast<QLineEdit*>(Control(m_dialog.get(), e.id));
        ASSERT_NE(edit, nullptr) << e.id;
        EXPECT_EQ(MaskedStyleOf(edit), e.style) << e.id;
        EXPECT_EQ(edit->maxLength(), e.maxLength) << e.id;
    }
    // Lists and boxes get no masked style.
    for (int id : {110, 111, 112, 113, 114})
        EXPECT_EQ(MaskedStyleOf(Control(m_dialog.get(), id)), 0u) << id;
    EXPECT_TRUE(m_bindings[9].checkBox);
    EXPECT_EQ(m_bindings[10].listKind, kListPlain);
    EXPECT_EQ(m_bindings[11].listKind, kListEmptyIsNull);
    auto* plain = qobject_cast<QComboBox*>(Control(m_dialog.get(), 111));
    ASSERT_EQ(plain->count(), 3);
    EXPECT_EQ(plain->itemText(0).toStdString() + plain->itemText(2).toStdString(), "AC");
    EXPECT_EQ(qobject_cast<QComboBox*>(Control(m_dialog.get(), 112))->count(), 3);
}

// Every binding shows row 0. The controls are checked against fixed text, then read into a new row
// and compared with the original values.
TEST_F(FieldBindingTest, ShownValuesReadBackAsTheSameValues)
{
    const DbRow* row = DbRowAt(m_rows, m_columns, 0);
    for (const FieldBinding& binding : m_bindings)
        ShowFieldValue(row, binding);

    // TS '2021-03-31 23:59' splits into 31, 03, 2021, 23 and 59. LS holds 2 and shows "B", the
    // middle item of "A | B | C".
    const std::pair<int, const char*> texts[] = {
        {101, "7"},      {102, "Żółw"},  {103, "29"},  {1031, "02"}, {1032, "1980"}, {104, "-12"},
        {105, "123456"}, {107, "3.125"}, {108, "08"},  {1081, "05"}, {109, "31"},    {1091, "03"},
        {1092, "2021"},  {1093, "23"},   {1094, "59"}, {111, "B"},   {112, "y"}};
    for (const auto& [id, text] : texts)
        EXPECT_EQ(ControlText(m_dialog.get(), id).toStdString(), text) << id;
    // AMT is compared with DbValueToText of the same value, so the check does not hard-code a text
    // form for the numeric.
    EXPECT_EQ(ControlText(m_dialog.get(), 106),
              QString::fromStdU16String(
                  DbValueToText(row + DbColumnAt(m_columns, 5)->offset, DbColumnAt(m_columns, 5))));
    // FLAG 't' and BOXI 5 show a ticked box; BOXS 2 shows a partly checked one.
    EXPECT_EQ(qobject_cast<QCheckBox*>(Control(m_dialog.get(), 110))->checkState(), Qt::Checked);
    EXPECT_EQ(qobject_cast<QCheckBox*>(Control(m_dialog.get(), 113))->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(qobject_cast<QCheckBox*>(Control(m_dialog.get(), 114))->checkState(), Qt::Checked);

    WideBuffer read;
    ASSERT_TRUE(DbNewRow(m_columns, read));
    DbRow* copy = DbRowAt(read, m_columns, 0);
    for (const FieldBinding& binding : m_bindings)
        ReadFieldValue(binding, copy);
    for (int32_t i = 0; i < Count(m_columns); ++i) {
        const DbColumn& column = *DbColumnAt(m_columns, i);
        const std::string name = Utf16ToUtf8(column.name);
        // No column may read back as null after a full round trip. FLAG and BOXI are skipped in
        // the comparison only because they read back as "T" and 1.
        ASSERT_FALSE(DbIsNull(column, copy)) << name;
        if (name == "FLAG" || name == "BOXI")
            continue;
        EXPECT_EQ(DbCompareValues(column, row + column.offset, copy + column.offset), 0) << name;
    }
    // A ticked box of a text column reads "T", an integer column 1.
    EXPECT_EQ(Utf16ToUtf8(DbValueToText(copy + DbColumnAt(m_columns, 9)->offset, DbColumnAt(m_columns, 9))),
              "T");
    EXPECT_EQ(Utf16ToUtf8(DbValueToText(copy + DbColumnAt(m_columns, 13)->offset, DbColumnAt(m_columns, 13))),
              "1");
    // A successful round trip reports nothing.
    EXPECT_TRUE(m_ui.Events().empty());
}

// The values are shown first and then cleared with a null row, so the test proves that clearing
// empties controls that were filled.
TEST_F(FieldBindingTest, MissingRowShowsNothingAndEmptyControlsReadAsNull)
{
    const DbRow* row = DbRowAt(m_rows, m_columns, 0);
    for (const FieldBinding& binding : m_bindings)
        ShowFieldValue(row, binding);
    for (const FieldBinding& binding : m_bindings)
        ShowFieldValue(nullptr, binding);
    for (int id : {101, 102, 103, 1031, 1032, 104, 105, 106, 107, 108, 1081, 109, 1091, 1092, 1093, 1094})
        EXPECT_EQ(ControlText(m_dialog.get(), id).toStdString(), "") << id;
    for (int id : {111, 112})
        EXPECT_EQ(qobject_cast<QComboBox*>(Control(m_dialog.get(), id))->currentIndex(), -1) << id;
    for (int id : {110, 113, 114})
        EXPECT_EQ(qobject_cast<QCheckBox*>(Control(m_dialog.get(), id))->checkState(), Qt::Unchecked) << id;

    WideBuffer read;
    ASSERT_TRUE(DbNewRow(m_columns, read));
    DbRow* copy = DbRowAt(read, m_columns, 0);
    // The copy starts out holding the original values, so a column that reads as null shows that
    // ReadFieldValue itself wrote null.
    std::memcpy(copy, row, DbRowSize(m_columns));
    for (const FieldBinding& binding : m_bindings)
        ReadFieldValue(binding, copy);
    for (int32_t i = 0; i < Count(m_columns); ++i) {
        const DbColumn& column = *DbColumnAt(m_columns, i);
        const std::string name = Utf16ToUtf8(column.name);
        // A time is stored without a check; an unticked text box reads "F".
        EXPECT_EQ(DbIsNull(column, copy), name != "TM" && name != "FLAG") << name;
    }
    EXPECT_EQ(Utf16ToUtf8(DbValueToText(copy + DbColumnAt(m_columns, 9)->offset, DbColumnAt(m_columns, 9))),
              "F");
    EXPECT_TRUE(m_ui.Events().empty());
}

// The day and month are put into both the date edits and the timestamp edits, and both bindings
// are read. Across the two reads, 31-04-2021 is reported once. Day 00 and a missing month only
// give null.
TEST_F(FieldBindingTest, ImpossibleDatesAreNullAndOnlyAFullDateIsReported)
{
    struct Case
    {
        const char* day;
        const char* month;
        const char* year;
        bool reported;
    };
    const DbColumn& date = *DbColumnAt(m_columns, 2);
    const DbColumn& stamp = *DbColumnAt(m_columns, 8);
    for (const Case& c :
         {Case{"31", "04", "2021", true}, Case{"00", "04", "2021", false}, Case{"12", "", "2021", false}}) {
        SetControlText(m_dialog.get(), 103, QString::fromLatin1(c.day));
        SetControlText(m_dialog.get(), 1031, QString::fromLatin1(c.month));
        SetControlText(m_dialog.get(), 1032, QString::fromLatin1(c.year));
        SetControlText(m_dialog.get(), 109, QString::fromLatin1(c.day));
        SetControlText(m_dialog.get(), 1091, QString::fromLatin1(c.month));
        SetControlText(m_dialog.get(), 1092, QString::fromLatin1(c.year));
        WideBuffer read;
        ASSERT_TRUE(DbNewRow(m_columns, read));
        DbRow* copy = DbRowAt(read, m_columns, 0);
        const size_t before = m_ui.Events().size();
        ReadFieldValue(m_bindings[2], copy);
        ReadFieldValue(m_bindings[8], copy);
        EXPECT_TRUE(DbIsNull(date, copy)) << c.day;
        EXPECT_TRUE(DbIsNull(stamp, copy)) << c.day;
        ASSERT_EQ(m_ui.Events().size(), before + (c.reported ? 1 : 0)) << c.day;
        if (c.reported) {
            const test::RecordedEvent& event = m_ui.Events().back();
            EXPECT_EQ(Utf16ToUtf8(event.text), "Wadliwa data: 31-04-2021 ...");
            EXPECT_EQ(Utf16ToUtf8(event.caption), "Pole edycji danych");
            EXPECT_EQ(event.icon, MessageIcon::Warning);
            // The warning belongs to the dialog the binding was made for.
            EXPECT_EQ(event.owner, m_dialog.get());
        }
    }
}

// Binding without a column reports "Brak pola ..." with no owner and leaves the binding's window
// and first edit null.
TEST_F(FieldBindingTest, NoColumnIsReportedAndLeavesTheBindingEmpty)
{
    FieldBinding binding;
    BindField(nullptr, binding, m_dialog.get(), 101, nullptr);
    ASSERT_EQ(m_ui.Events().size(), 1u);
    EXPECT_EQ(Utf16ToUtf8(m_ui.Events()[0].text), "Brak pola ...");
    EXPECT_EQ(Utf16ToUtf8(m_ui.Events()[0].caption), "Pole edycji danych");
    EXPECT_EQ(m_ui.Events()[0].owner, nullptr);
    EXPECT_EQ(binding.window, nullptr);
    EXPECT_EQ(binding.edits[0], nullptr);
}

} // namespace
} // namespace kmjpk
