/*
 * Tests MaskedEdit, which is attached to a QLineEdit by control id. It filters and rewrites typed
 * input according to a style (day, month, year, hour, minute, amount, integer, decimal, plain,
 * upper, first-upper), moves focus between the parts of a date or time, and fills the current date
 * or time on Ctrl. The fixture builds a dialog of edits named ctl_<id> and attaches one MaskedEdit
 * to each. It also fixes the clock and sets a Polish locale, then drives the fields with synthetic
 * key and input-method events. Refusals are counted through BeepCount, and detaching or deleting
 * is checked to remove the window properties that an attachment adds.
 */
#include "ui/MaskedEdit.h"

#include "platform/Clock.h"
#include "ui/Dialogs.h"
#include "ui/WindowProperties.h"

#include <QApplication>
#include <QDialog>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <QVBoxLayout>

#include <map>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace kmjpk {
namespace {

using namespace MaskStyle;

// CompleteMaskStyle adds implied bits to a given style, and these pairs are its expected results.
// For example, 6 becomes 7 and 32 becomes 0x200021, while 0x80000 and 0x10 stay as given.
// MaskedStyleOf later reports the completed value.
TEST(MaskStyle, CompletedAsTheFieldsUseThem)
{
    const struct
    {
        unsigned given, effective;
    } cases[] = {
        {0, 0},
        {5, 5},
        {6, 7},
        {32, 0x200021},
        {64, 0x200041},
        {128, 0x81},
        {0x100000, 0x100001},
        {0x1000000, 0x1200001},
        {0x2000000, 0x2000001},
        {0x80000, 0x80000},
        {0x10, 0x10},
        {0x100, 0x200101},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompleteMaskStyle(c.given), c.effective) << std::hex << c.given;
}

// A dialog laid out like a record-edit dialog: two dates, a time and single
// fields, in this tab order.
struct FieldSpec
{
    // Control id, the style given to AttachMaskedEdit, and the length passed with it; the edit's
    // maxLength ends up one below that length.
    int id;
    unsigned style;
    int length;
};

// This order is both the creation order, and so Qt's default tab order, and the order of m_masked.
// So m_masked[9] belongs to field 32 and m_masked[11] to field 34.
constexpr FieldSpec kFields[] = {
    {11, Day, 3},     {12, Month, 3},  {13, Year, 5}, // first date
    {21, Day, 3},     {22, Month, 3},  {23, Year, 5}, // second date
    {14, Hour, 3},    {15, Minute, 3},                // time
    {31, Amount, 32}, {32, 5, 10},     {33, 6, 10},   // amount, integer, decimal
    {34, 0, 5},       {35, Upper, 10}, {36, FirstUpper, 10},
};

// Each test gets a shown, active dialog holding one edit per kFields entry, each with a MaskedEdit
// attached.
class MaskedEditDialog : public ::testing::Test
{
  protected:
    // The clock and the default locale are global, and TearDown restores both. The edits are named
    // ctl_<id>, the name under which Control later finds them, and all of them exist before the
    // first attachment.
    void SetUp() override
    {
        m_clock = std::make_unique<FixedClock>(LocalDateTime{2021, 1, 15, 10, 7, 0, 0});
        SetClock(m_clock.get());
        QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
        m_properties = WindowPropertyCount();
        m_dialog = std::make_unique<QDialog>();
        auto* layout = new QVBoxLayout(m_dialog.get());
        for (const FieldSpec& f : kFields) {
            auto* edit = new QLineEdit(m_dialog.get());
            edit->setObjectName(QStringLiteral("ctl_%1").arg(f.id));
            layout->addWidget(edit);
        }
        for (const FieldSpec& f : kFields) {
            auto masked = AttachMaskedEdit(f.style, f.length, f.id, m_dialog.get());
            ASSERT_TRUE(masked);
            m_masked.push_back(std::move(masked));
        }
        // The window is shown and made active first, because QApplication::focusWidget, which Type
        // and FocusId read, only follows focus in the active window.
        m_dialog->show();
        QApplication::setActiveWindow(m_dialog.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_dialog.get()));
        // Start outside every date, so no date field is left behind.
        Field(34)->setFocus(Qt::OtherFocusReason);
        // Whatever the initial focus may have written, the year of the first date starts empty.
        Field(13)->clear();
    }

    // The MaskedEdits are released while their edits still exist, and only then is the dialog
    // destroyed. After that the property count must be back at its SetUp value.
    void TearDown() override
    {
        m_masked.clear();
        m_dialog.reset();
        EXPECT_EQ(WindowPropertyCount(), m_properties);
        SetClock(nullptr);
        QLocale::setDefault(QLocale::c());
    }

    QLineEdit* Field(int id) const { return qobject_cast<QLineEdit*>(Control(m_dialog.get(), id)); }
    int FocusId() const { return ControlId(QApplication::focusWidget()); }

    // Types `keys` into whatever has the focus. Tokens in angle brackets are
    // keys: <BS> <TAB> <LEFT> <RIGHT> <CTRL> <HOME> <END> <SELALL>; anything
    // else is typed as text, one character at a time.
    void Type(const QString& keys)
    {
        // Besides the tokens listed above, <DEL> and <IME:text> are accepted.
        int i = 0;
        while (i < keys.size()) {
            // The target is read again for every key, because keys such as Tab, or a completed
            // field, move the focus.
            QWidget* target = QApplication::focusWidget();
            ASSERT_NE(target, nullptr);
            if (keys[i] == u'<') {
                const int close = static_cast<int>(keys.indexOf(u'>', i));
                const QString token = keys.mid(i + 1, close - i - 1);
                i = close + 1;
                if (token == QLatin1String("SELALL")) {
                    qobject_cast<QLineEdit*>(target)->selectAll();
                    continue;
                }
                if (token.startsWith(QLatin1String("IME:"))) {
                    // Text an input method commits.
                    QInputMethodEvent commit;
                    commit.setCommitString(token.mid(4));
                    QApplication::sendEvent(target, &commit);
                    continue;
                }
                static const std::map<QString, std::pair<int, QString>> keyOf = {
                    {QStringLiteral("BS"), {Qt::Key_Backspace, QStringLiteral("\b")}},
                    {QStringLiteral("TAB"), {Qt::Key_Tab, QStringLiteral("\t")}},
                    {QStringLiteral("LEFT"), {Qt::Key_Left, QString()}},
                    {QStringLiteral("RIGHT"), {Qt::Key_Right, QString()}},
                    {QStringLiteral("HOME"), {Qt::Key_Home, QString()}},
                    {QStringLiteral("END"), {Qt::Key_End, QString()}},
                    {QStringLiteral("CTRL"), {Qt::Key_Control, QString()}},
                    // X11 and Wayland give Delete the text U+007F.
                    {QStringLiteral("DEL"), {Qt::Key_Delete, QStringLiteral("\x7f")}},
                };
                // map::at throws for a token that is not in the table, which fails the test.
                const auto& [key, text] = keyOf.at(token);
                // Only the press of Control itself carries ControlModifier. The release goes to
                // whatever has focus after the press, since the press may have moved it.
                const Qt::KeyboardModifiers mods =
                    key == Qt::Key_Control ? Qt::ControlModifier : Qt::NoModifier;
                QKeyEvent press(QEvent::KeyPress, key, mods, text);
                QApplication::sendEvent(target, &press);
                QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
                QApplication::sendEvent(QApplication::focusWidget(), &release);
                continue;
            }
            // Only digits and a to z get a Qt key code. Any other character, such as a comma or ż,
            // is sent with key 0 and only its text, and no release follows.
            const QChar c = keys[i++];
            const int key =
                c.isDigit()
                    ? Qt::Key_0 + (c.unicode() - u'0')
                    : (c.toLatin1() >= 'a' && c.toLatin1() <= 'z' ? Qt::Key_A + (c.toLatin1() - 'a') : 0);
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
            QApplication::sendEvent(target, &press);
        }
    }

    // m_properties is the window-property count taken before the dialog exists, and TearDown
    // compares against it.
    std::unique_ptr<FixedClock> m_clock;
    std::unique_ptr<QDialog> m_dialog;
    std::vector<std::unique_ptr<MaskedEdit>> m_masked;
    int m_properties = 0;
};

struct KeyCase
{
    const char* name;
    int start;                                       // field focused first
    std::vector<std::pair<int, const char*>> before; // texts set before typing
    const char* caret;                               // "end", "0", "1" or "all"
    const char* keys;
    std::vector<std::pair<int, const char*>> after; // expected texts
    int focus;                                      // field holding the focus at the end
    const char* selected;                           // its selected text, nullptr: not checked
    // Each refused key or committed character adds one beep; for example, "a+" in a day field
    // gives 2.
    int beeps;
};

class MaskedEditKeys : public MaskedEditDialog, public ::testing::WithParamInterface<KeyCase>
{
};

// The preset texts are written before the focus moves, so any filling done on entering a field
// already sees them.
TEST_P(MaskedEditKeys, TypedKeysGiveTextAndFocus)
{
    const KeyCase& c = GetParam();
    for (const auto& [id, text] : c.before)
        Field(id)->setText(QString::fromUtf8(text));
    Field(c.start)->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(FocusId(), c.start);
    const std::string caret = c.caret;
    // "end" puts the caret after the text, a number sets the caret index, and "all" selects the
    // whole text.
    if (caret == "all")
        Field(c.start)->selectAll();
    else if (caret == "end")
        Field(c.start)->setCursorPosition(static_cast<int>(Field(c.start)->text().size()));
    else
        Field(c.start)->setCursorPosition(std::stoi(caret));

    // BeepCount is read just before typing, so beeps caused during setup are not counted.
    const int beeps = BeepCount();
    Type(QString::fromUtf8(c.keys));
    for (const auto& [id, text] : c.after)
        EXPECT_EQ(Field(id)->text().toStdString(), std::string(text)) << "field " << id;
    EXPECT_EQ(FocusId(), c.focus);
    if (c.selected) {
        EXPECT_EQ(Field(c.focus)->selectedText().toStdString(), std::string(c.selected));
    }
    EXPECT_EQ(BeepCount() - beeps, c.beeps);
}

// Traces: month "1" with 3 typed would give 13, so it beeps and is dropped; 2 then makes "12",
// which completes the month and moves focus to the year, selected. In "12" with the caret at index
// 1, backspace removes the 1 and leaves the caret at the start, so focus goes to the end of the
// day. Under the Polish locale a full stop in an amount is refused while the comma is taken. A
// length of 5 takes four characters.
INSTANTIATE_TEST_SUITE_P(
    Cases, MaskedEditKeys,
    ::testing::Values(
        KeyCase{"MonthOneRefusesThreeTakesTwo",
                12,
                {{12, "1"}, {11, "05"}},
                "end",
                "32",
                {{12, "12"}},
                13,
                "2021",
                1},
        KeyCase{"EmptyMonthTakesAnyDigit", 12, {}, "end", "9", {{12, "9"}}, 12, nullptr, 0},
        KeyCase{
            "MonthWhollySelectedTakesAnyDigit", 12, {{12, "12"}}, "all", "9", {{12, "9"}}, 12, nullptr, 0},
        KeyCase{
            "DayThreeOneAdvancesToMonthSelected", 11, {{12, "06"}}, "end", "31", {{11, "31"}}, 12, "06", 0},
        KeyCase{"DayRefusesTwoAfterThree", 11, {}, "end", "32", {{11, "3"}}, 11, nullptr, 1},
        KeyCase{"DayRefusesLetters", 11, {}, "end", "a+", {{11, ""}}, 11, nullptr, 2},
        KeyCase{"YearNeverAdvances", 13, {}, "all", "2021", {{13, "2021"}}, 13, nullptr, 0},
        KeyCase{"BackspaceInEmptyMonthGoesToDay",
                12,
                {{11, "15"}, {12, ""}},
                "end",
                "<BS>",
                {{11, "15"}},
                11,
                "15",
                0},
        KeyCase{"BackspaceLeavingCaretAtStartGoesToDayEnd",
                12,
                {{11, "15"}, {12, "12"}},
                "1",
                "<BS>",
                {{12, "2"}, {11, "15"}},
                11,
                "",
                0},
        KeyCase{"AmountTakesPolishDecimalComma", 31, {}, "end", "-12,50", {{31, "-12,50"}}, 31, nullptr, 0},
        KeyCase{"AmountRefusesFullStop", 31, {}, "end", "12.50", {{31, "1250"}}, 31, nullptr, 1},
        KeyCase{"AmountTakesNoBreakSpaceGroup",
                31,
                {},
                "end",
                "1\xc2\xa0"
                "000",
                {{31, "1\xc2\xa0"
                      "000"}},
                31,
                nullptr,
                0},
        KeyCase{"IntegerRefusesSeparatorsAndPlus", 32, {}, "end", "-1,2.+3", {{32, "-123"}}, 32, nullptr, 3},
        KeyCase{"DecimalTakesSeparatorsNotPlus", 33, {}, "end", "1,5.2+", {{33, "1,5.2"}}, 33, nullptr, 1},
        KeyCase{"TextOfLengthFiveTakesFour", 34, {}, "end", "abcdef", {{34, "abcd"}}, 34, nullptr, 0},
        KeyCase{"UpperTurnsPolishLettersUp", 35, {}, "end", "zażółć", {{35, "ZAŻÓŁĆ"}}, 35, nullptr, 0},
        KeyCase{"FirstUpperOnlyTheFirst", 36, {}, "end", "łódź", {{36, "Łódź"}}, 36, nullptr, 0},
        KeyCase{
            "FirstUpperWhenAllSelected", 36, {{36, "abc"}}, "all", "żaba", {{36, "Żaba"}}, 36, nullptr, 0},
        KeyCase{"HourRefusesTwentyFive", 14, {}, "end", "25", {{14, "2"}}, 14, nullptr, 1},
        KeyCase{"HourAdvancesToMinute", 14, {{15, "30"}}, "end", "24", {{14, "24"}}, 15, "30", 0},
        KeyCase{"MinuteRefusesSixty", 15, {}, "end", "60", {{15, "6"}}, 15, nullptr, 1},
        KeyCase{"MinuteTakesFiftyNineAndStays", 15, {}, "end", "59", {{15, "59"}}, 15, nullptr, 0},
        KeyCase{"CtrlOnDayFillsToday",
                11,
                {},
                "end",
                "<CTRL>",
                {{11, "15"}, {12, "01"}, {13, "2021"}, {14, ""}},
                13,
                "2021",
                0},
        KeyCase{"CtrlOnDayBeforeTimeFillsTimeToo",
                21,
                {},
                "end",
                "<CTRL>",
                {{21, "15"}, {22, "01"}, {23, "2021"}, {14, "10"}, {15, "07"}},
                15,
                "07",
                0},
        KeyCase{"CtrlOnHourFillsTime", 14, {}, "end", "<CTRL>", {{14, "10"}, {15, "07"}}, 15, "07", 0},
        KeyCase{"CtrlOnYearCopiesTheDateToTheNext",
                13,
                {{11, "05"}, {12, "06"}, {13, "2020"}},
                "end",
                "<CTRL>",
                {{21, "05"}, {22, "06"}, {23, "2020"}},
                23,
                "2020",
                0},
        KeyCase{"CtrlOnYearOfAnIncompleteDateDoesNothing",
                13,
                {{11, "05"}, {13, "2020"}},
                "end",
                "<CTRL>",
                {{21, ""}, {22, ""}},
                13,
                nullptr,
                0},
        KeyCase{
            "RightAtTheEndOfDayGoesToMonth", 11, {{11, "12"}, {12, "03"}}, "end", "<RIGHT>", {}, 12, "03", 0},
        KeyCase{"RightInsideDayStays", 11, {{11, "12"}}, "0", "<RIGHT>", {}, 11, nullptr, 0},
        KeyCase{
            "DeleteIsAKeyInAnIntegerField", 32, {{32, "123"}}, "0", "<DEL>", {{32, "23"}}, 32, nullptr, 0},
        KeyCase{"DeleteIsAKeyInAnAmountField",
                31,
                {{31, "12,50"}},
                "2",
                "<DEL><DEL>",
                {{31, "120"}},
                31,
                nullptr,
                0},
        KeyCase{"DeleteIsAKeyInADayField", 11, {{11, "12"}}, "0", "<DEL>", {{11, "2"}}, 11, nullptr, 0},
        KeyCase{
            "DeleteOfASelectionInAMonthField", 12, {{12, "12"}}, "all", "<DEL>", {{12, ""}}, 12, nullptr, 0},
        KeyCase{"InputMethodLettersIntoAnIntegerFieldAreRefused",
                32,
                {},
                "end",
                "<IME:1ab2>",
                {{32, "12"}},
                32,
                nullptr,
                2},
        KeyCase{"InputMethodDigitsFillTheDateAndAdvance",
                11,
                {},
                "end",
                "<IME:1203>",
                {{11, "12"}, {12, "03"}},
                13,
                nullptr,
                0},
        KeyCase{"InputMethodDayIsRangeChecked", 11, {}, "end", "<IME:35>", {{11, "3"}}, 11, nullptr, 1},
        KeyCase{
            "LeftAtTheStartOfMonthGoesToDay", 12, {{11, "12"}, {12, "03"}}, "0", "<LEFT>", {}, 11, "12", 0},
        KeyCase{"LeftAtTheStartOfDayAfterAYearGoesToIt",
                21,
                {{13, "2020"}, {21, "01"}},
                "0",
                "<LEFT>",
                {},
                13,
                "2020",
                0},
        KeyCase{"RightAtTheEndOfYearBeforeADayGoesToIt",
                13,
                {{13, "2020"}, {21, "01"}},
                "end",
                "<RIGHT>",
                {},
                21,
                "01",
                0},
        KeyCase{"TabbingThroughAnEmptyDateLeavesTheYearEmpty",
                11,
                {},
                "end",
                "<TAB><TAB><TAB>",
                {{11, ""}, {12, ""}, {13, ""}},
                21,
                nullptr,
                0},
        KeyCase{"TabbingThroughADateWithADayKeepsTheYear",
                11,
                {},
                "end",
                "7<TAB><TAB><TAB>",
                {{11, "7"}, {13, "2021"}},
                21,
                nullptr,
                0}),
    [](const auto& info) { return std::string(info.param.name); });

// Focusing any of the three first-date parts puts the clock's year into an empty year field. Field
// 34 is focused between rounds, so each entry comes from outside the date.
TEST_F(MaskedEditDialog, EnteringADateFieldFillsTheCurrentYear)
{
    for (int id : {11, 12, 13}) {
        Field(13)->clear();
        Field(34)->setFocus();
        Field(id)->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(Field(13)->text(), QStringLiteral("2021")) << id;
    }
    // Leaving to a field outside the date with day and month empty takes it back.
    Field(34)->setFocus();
    EXPECT_EQ(Field(13)->text(), QString());
}

// A read-only day keeps its text, yet Ctrl still fills month and year from the clock and moves the
// focus to the year.
TEST_F(MaskedEditDialog, CtrlOnAReadOnlyDayFillsOnlyMonthAndYear)
{
    Field(11)->setText(QStringLiteral("03"));
    Field(11)->setReadOnly(true);
    Field(11)->setFocus();
    Type(QStringLiteral("<CTRL>"));
    EXPECT_EQ(Field(11)->text(), QStringLiteral("03"));
    EXPECT_EQ(Field(12)->text(), QStringLiteral("01"));
    EXPECT_EQ(Field(13)->text(), QStringLiteral("2021"));
    EXPECT_EQ(FocusId(), 13);
}

// A year edit with the digitsOnly property set is left empty on entry. Once the property is
// cleared, entering the month from outside the date fills the year again.
TEST_F(MaskedEditDialog, DigitsOnlyYearIsNotFilledOnEntry)
{
    Field(13)->setProperty("digitsOnly", true);
    Field(11)->setFocus();
    EXPECT_EQ(Field(13)->text(), QString());
    Field(13)->setProperty("digitsOnly", false);
    Field(34)->setFocus();
    Field(12)->setFocus();
    EXPECT_EQ(Field(13)->text(), QStringLiteral("2021"));
}

// Each field reports the completed style, has its MaskedEdit as window object, and gets a
// maxLength one below the given length; for example, 32 gives 31.
TEST_F(MaskedEditDialog, PropertiesTellTheStyleOfEachField)
{
    for (const FieldSpec& f : kFields) {
        EXPECT_EQ(MaskedStyleOf(Field(f.id)), CompleteMaskStyle(f.style)) << f.id;
        EXPECT_NE(GetWindowObject<MaskedEdit>(Field(f.id)), nullptr);
        EXPECT_EQ(Field(f.id)->maxLength(), f.length - 1);
    }
}

// Detaching nulls the caller's pointer and removes the two properties of that one attachment. The
// field then reports style 0 and accepts letters again.
TEST_F(MaskedEditDialog, DetachingGivesTheFieldBackUnfiltered)
{
    const int before = WindowPropertyCount();
    DetachMaskedEdit(m_masked[9]); // the integer field 32
    EXPECT_EQ(m_masked[9], nullptr);
    EXPECT_EQ(WindowPropertyCount(), before - 2);
    EXPECT_EQ(MaskedStyleOf(Field(32)), 0u);
    Field(32)->setFocus();
    Type(QStringLiteral("1a"));
    EXPECT_EQ(Field(32)->text(), QStringLiteral("1a"));
}

// Deleting the edit itself already removes both properties and clears the MaskedEdit's edit
// pointer, so the later detach changes no count.
TEST_F(MaskedEditDialog, DestroyedControlUndoesTheAttachment)
{
    const int before = WindowPropertyCount();
    delete Field(34);
    EXPECT_EQ(WindowPropertyCount(), before - 2);
    EXPECT_EQ(m_masked[11]->Edit(), nullptr);
    DetachMaskedEdit(m_masked[11]); // only frees the object now
    EXPECT_EQ(WindowPropertyCount(), before - 2);
}

// Id 6 names no control in this dialog, so nothing is attached to it.
TEST(MaskedEdit, AttachRefusesWhatIsNoEdit)
{
    QDialog dialog;
    auto* edit = new QLineEdit(&dialog);
    edit->setObjectName(QStringLiteral("ctl_5"));
    EXPECT_EQ(AttachMaskedEdit(Day, 3, 6, &dialog), nullptr);
    auto masked = AttachMaskedEdit(0, 0, 5, &dialog);
    ASSERT_NE(masked, nullptr);
    EXPECT_FALSE(masked->Attach(0, 0, 5, &dialog)); // attached already
    EXPECT_EQ(edit->maxLength(), 32767);            // length 0: no limit set
}

} // namespace
} // namespace kmjpk
