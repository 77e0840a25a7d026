// The company JPK data dialog on real widgets offscreen and a real embedded
// company database: what it shows, what typing into its masked edits saves,
// the questions before the save and the check against another user's change.
#include "companydata/CompanyDataDialog.h"
#include "companydata/ExpectedUpdate.h"

#include "app/MainWindow.h"
#include "db/ClientLibrary.h"
#include "db/ConnectionTable.h"
#include "db/DbStatement.h"
#include "db/DbValue.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "session/AppGlobals.h"
#include "support/TempDir.h"
#include "ui/Dialogs.h"
#include "ui/MaskedEdit.h"
#include "ui/QtUserInterface.h"
#include "warehouse/WarehouseBuilder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

namespace kmjpk {
namespace {

namespace wh = warehouse;

// QString::toStdString yields UTF-8, so dialog texts can be compared with the UTF-8 literals
// below, which are full of Polish letters and typographic quotes.
std::string U8(const QString& text)
{
    return text.toStdString();
}

// Texts held as std::u16string go through the project's Utf16ToUtf8, so both overloads give UTF-8
// that compares equal to the same literal.
std::string U8(const std::u16string& text)
{
    return Utf16ToUtf8(text);
}

// The record most tests start from.
wh::JpkDane StandardRecord()
{
    wh::JpkDane dane;
    // The Polish letters and „” quotes make every test that reads the name back check a full round
    // trip through the dialog and the database, not just plain ASCII.
    dane.name = "Hurtownia „Żuraw”";
    dane.taxOfficeCode = "1471";
    // This must match a voivodeship list entry: the first test expects it selected at index 5.
    dane.province = "Łódzkie";
    dane.county = "Łódź";
    dane.commune = "Łódź-Widzew";
    dane.street = "Łąkowa";
    dane.houseNumber = "12";
    dane.flatNumber = "3";
    dane.postOffice = "Łódź";
    dane.email = "biuro@zuraw.pl";
    dane.naturalPerson = 0;
    // FS is the only document flag this record sets, yet the first test expects KFS, FZ and KFZ
    // ticked as well, so those come from the database the builder creates.
    dane.fs = 1;
    dane.rs = 0;
    return dane;
}

// Each test gets a fresh company database file in its own temporary directory, a fixed clock, the
// Qt user interface and the message box hook, with the globals reset. TearDown undoes these steps
// in reverse order.
class CompanyDataDialogTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The || short-circuits, so the client library is loaded only by the first test in the
        // process.
        ASSERT_TRUE(ClientLibraryLoaded() || LoadClientLibrary(u""));
        // Any time the code under test reads comes from m_clock, which is fixed at 2021-03-15
        // 10:07.
        SetClock(&m_clock);
        // Fresh globals keep a previous test's company handle and configuration from reaching this
        // one.
        Globals() = AppGlobals{};
        // The hook records each message box, read back through Shown, and answers it from
        // SetNextAnswer. Clearing it drops boxes left over from an earlier test.
        MessageBoxHook::Enable();
        MessageBoxHook::Clear();
        SetUserInterface(&m_ui);
        // The path is only named here. CreateCompany creates the file, so tests can first choose
        // its tables and contents.
        m_path = m_dir.File("firma.fdb");
    }

    void TearDown() override
    {
        // The handle is stored in the globals as an int; 0 means CreateCompany never reached the
        // connect, so there is nothing to close.
        DbConnection db = static_cast<DbConnection>(Globals().companyDb);
        if (db)
            DbDisconnect(db);
        // Resetting after the disconnect leaves no handle to a closed connection in the globals.
        Globals() = AppGlobals{};
        SetUserInterface(nullptr);
        MessageBoxHook::Clear();
        MessageBoxHook::Enable(false);
        SetClock(nullptr);
    }

    // A company database with the own tables at 1.4 and `dane` written into
    // record 1, opened as the company database; `sql` runs after it.
    void CreateCompany(const std::optional<wh::JpkDane>& dane, const std::string& sql = "",
                       int ownTablesVersion = wh::kOwnTablesCurrent)
    {
        wh::CompanyDbOptions options;
        options.ownTablesVersion = ownTablesVersion;
        options.jpkDane = dane;
        // CreateCompanyDb returns an error text that is empty on success, so a failing build shows
        // its message in the assertion.
        ASSERT_EQ(wh::CreateCompanyDb(m_path, options), "");
        if (!sql.empty()) {
            // The extra SQL runs on the file before the dialog's connection opens, so triggers and
            // changed rows are already in place when the dialog reads.
            ASSERT_EQ(wh::RunSql(m_path, sql), "");
        }
        DbConnection db = 0;
        // This is the same login that Query and the "other user" connection use. The path travels
        // as UTF-16.
        ASSERT_TRUE(DbConnect(db, u"NL_NVVVQ", Utf8ToUtf16(m_path).c_str(), u"58LiraP24"));
        // The dialog finds the company database through this global, stored as an int like the
        // handle TearDown closes.
        Globals().companyDb = static_cast<int>(db);
    }

    // Runs the dialog, calls `body` once it is up and ends it with 5 unless
    // the body did. The dialog's result.
    int RunWith(std::function<void(CompanyDataDialog&, QDialog&)> body)
    {
        // Run blocks in the dialog's own event loop. The body is therefore queued with a
        // zero-delay single shot, which fires only once that loop is running and the window
        // exists.
        CompanyDataDialog dialog;
        QTimer::singleShot(0, [&] {
            QDialog* window = dialog.Window();
            ASSERT_NE(window, nullptr);
            // Focus only moves inside the active window. Without activation, setFocus would do
            // nothing and the focus check in Fill would fail.
            QApplication::setActiveWindow(window);
            ASSERT_TRUE(QTest::qWaitForWindowActive(window));
            body(dialog, *window);
            // The body may already have closed the dialog with OK or Cancel. Otherwise
            // EndDialog(5) ends Run, so a result of 5 means the dialog was still open after the
            // body, as when a save was stopped.
            if (dialog.Window() && dialog.Window()->isVisible())
                dialog.EndDialog(5);
        });
        // The tests expect 1 after a completed OK, 2 after Cancel and 5 when this helper had to
        // close the dialog.
        return dialog.Run(nullptr);
    }

    // Control finds a child by its numeric id. qobject_cast gives null when that widget is not of
    // the asked type, which the callers' ASSERT_NE checks turn into a failure naming the id.
    static QLineEdit* Edit(QWidget* dialog, int id) { return qobject_cast<QLineEdit*>(Control(dialog, id)); }
    static QCheckBox* Box(QWidget* dialog, int id) { return qobject_cast<QCheckBox*>(Control(dialog, id)); }
    // Id 104 is the voivodeship list, the only combo box these tests use.
    static QComboBox* Combo(QWidget* dialog) { return qobject_cast<QComboBox*>(Control(dialog, 104)); }

    // Both events go straight to the widget through sendEvent, synchronously, with no event loop
    // pass in between.
    static void Key(int key, const QString& text = QString())
    {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        // The focus widget is looked up again for the release because the press can move the
        // focus. The day and month edits pass it on when full, so the release goes to the new
        // field.
        QApplication::sendEvent(QApplication::focusWidget(), &release);
    }

    // Types text into whatever has the focus, one key event per character
    // (Polish letters travel as the event's text).
    static void Type(const QString& text)
    {
        // The key code is derived only for digits, a–z, A–Z and space. Letters of either case map
        // to the same Qt key, since Qt key codes have no case, while the event text keeps the
        // case.
        for (QChar c : text) {
            int key = 0;
            if (c.isDigit())
                key = Qt::Key_0 + c.digitValue();
            else if (c.toLatin1() >= 'a' && c.toLatin1() <= 'z')
                key = Qt::Key_A + (c.toLatin1() - 'a');
            else if (c.toLatin1() >= 'A' && c.toLatin1() <= 'Z')
                key = Qt::Key_A + (c.toLatin1() - 'A');
            else if (c == u' ')
                key = Qt::Key_Space;
            // Any other character keeps key 0 and travels only as the event text. For example,
            // 'ł', '„', '-' or '@' gives key 0 with the text "ł". Characters outside Latin-1
            // become 0 from toLatin1, and Latin-1 letters such as 'ó' are not in a–z, so both fall
            // through.
            Key(key, QString(c));
        }
    }

    // Replaces the content of an edit the way a person does: focus, select
    // everything, type (or delete).
    static void Fill(QWidget* dialog, int id, const QString& text)
    {
        QLineEdit* edit = Edit(dialog, id);
        ASSERT_NE(edit, nullptr) << id;
        // The assertion stops the test if the focus did not land on the edit, because typed keys
        // would otherwise go to another widget.
        edit->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), edit) << id;
        // Typing over a selection replaces it, so the old content disappears just as it does for a
        // user. For empty text, a single Backspace deletes the selection.
        edit->selectAll();
        if (text.isEmpty())
            Key(Qt::Key_Backspace, QStringLiteral("\b"));
        else
            Type(text);
    }

    // Types a date into the three fields: day and month advance by themselves.
    static void TypeDate(QWidget* dialog, const QString& day, const QString& month, const QString& year)
    {
        // A two-digit day fills the day edit and moves the focus to the month by itself, which the
        // check below verifies. A one-digit day, as in the "1","1","2000" case, does not advance,
        // so the helper moves the focus itself.
        Fill(dialog, 128, day);
        if (day.size() < 2)
            Edit(dialog, 1281)->setFocus();
        EXPECT_EQ(ControlId(QApplication::focusWidget()), 1281);
        Edit(dialog, 1281)->selectAll();
        Type(month);
        if (month.size() < 2)
            Edit(dialog, 1282)->setFocus();
        EXPECT_EQ(ControlId(QApplication::focusWidget()), 1282);
        Edit(dialog, 1282)->selectAll();
        // With an empty year, Backspace clears the selected year, leaving an incomplete date.
        if (year.isEmpty())
            Key(Qt::Key_Backspace, QStringLiteral("\b"));
        else
            Type(year);
    }

    static void Click(QWidget* dialog, int id)
    {
        // QAbstractButton covers both the push buttons (1, 2) and the check boxes (117–125). For a
        // check box, click() toggles it and emits clicked, as a mouse click would.
        auto* button = qobject_cast<QAbstractButton*>(Control(dialog, id));
        ASSERT_NE(button, nullptr) << id;
        // Qt's click() does nothing on a disabled button. Asserting enabled first turns a silently
        // ignored click into a failure. This is also why MissingRecordTest calls OnCommand
        // directly for the disabled OK.
        ASSERT_TRUE(button->isEnabled()) << id;
        button->click();
    }

    // One text column per row of `select`, read on a connection of its own.
    std::vector<std::string> Query(const char16_t* select)
    {
        std::vector<std::string> lines;
        DbConnection other = 0;
        EXPECT_TRUE(DbConnect(other, u"NL_NVVVQ", Utf8ToUtf16(m_path).c_str(), u"58LiraP24"));
        WideBuffer rows, columns;
        EXPECT_TRUE(DbQuery(&rows, other, select, &columns, true));
        for (int32_t i = 0; i < DbRowCount(rows, columns); ++i) {
            const DbColumn* column = DbColumnAt(columns, 0);
            // Only the first column is read. The row pointer plus the column's offset addresses
            // that value, whatever the column's type.
            lines.push_back(U8(DbValueToText(DbRowAt(rows, columns, i) + column->offset, column)));
        }
        DbDisconnect(other);
        return lines;
    }

    std::string Value(const std::string& column)
    {
        // The column text is spliced into the SQL as is, so callers quote mixed-case names
        // ("\"Nazwa\"") and may pass expressions. Casting to varchar lets any type compare as
        // text, and coalesce turns NULL into "NULL". For example, '[' || "Powiat" || ']' gives
        // "[]" for an empty string but "NULL" for NULL, because concatenation with NULL is NULL.
        const std::u16string select =
            Utf8ToUtf16("select coalesce(cast(" + column + " as varchar(200)), 'NULL') from JPK_DANE");
        const std::vector<std::string> lines = Query(select.c_str());
        // "<no record>" covers both an empty JPK_DANE and more than one row.
        return lines.size() == 1 ? lines[0] : "<no record>";
    }

    static std::vector<std::string> ShownTexts()
    {
        // The texts come in the order the boxes appeared, which the question tests compare against
        // whole lists.
        std::vector<std::string> texts;
        for (const ShownMessageBox& box : MessageBoxHook::Shown())
            texts.push_back(U8(box.text));
        return texts;
    }

    FixedClock m_clock{LocalDateTime{2021, 3, 15, 10, 7, 0, 0}};
    QtUserInterface m_ui;
    test::TempDir m_dir;
    std::string m_path;
};

TEST_F(CompanyDataDialogTest, ShowsTheRecordBesideTheCompanyConfiguration)
{
    CreateCompany(StandardRecord());
    const int result = RunWith([&](CompanyDataDialog& procedure, QDialog& window) {
        EXPECT_EQ(U8(window.windowTitle()), "Dane Firmy - Uzupełnienie");
        EXPECT_FALSE(procedure.ReadOnly());
        EXPECT_FALSE(procedure.NoRecord());
        EXPECT_TRUE(Control(&window, 1)->isEnabled());
        // The count of bindings is pinned, so adding or removing a bound field must change this
        // number.
        ASSERT_EQ(procedure.Bindings().size(), 28u);

        struct Shown
        {
            int id;
            const char* text;
        };
        // The postal code, NIP and REGON (113–115) and the town (112) are not in StandardRecord. A
        // later test shows typing into them leaves KONFIGURACJA_FIRMY unchanged. The name fields
        // and birth date (126–128, 1281, 1282) stay empty because the record is not a natural
        // person.
        for (const Shown& shown : {Shown{101, "1"},
                                   Shown{102, "1471"},
                                   Shown{103, "PL"},
                                   Shown{105, "Łódź"},
                                   Shown{106, "Łódź-Widzew"},
                                   Shown{107, "Łąkowa"},
                                   Shown{108, "12"},
                                   Shown{109, "3"},
                                   Shown{110, "Łódź"},
                                   Shown{112, "Łódź"},
                                   Shown{113, "90-001"},
                                   Shown{114, "5252248481"},
                                   Shown{115, "012345678"},
                                   Shown{116, "Hurtownia „Żuraw”"},
                                   Shown{124, "biuro@zuraw.pl"},
                                   Shown{126, ""},
                                   Shown{127, ""},
                                   Shown{128, ""},
                                   Shown{1281, ""},
                                   Shown{1282, ""}})
            EXPECT_EQ(U8(ControlText(&window, shown.id)), shown.text) << shown.id;
        // Field 111 is only checked for containing a 5, and it is a read-only edit.
        EXPECT_NE(ControlText(&window, 111).indexOf(QStringLiteral("5")), -1)
            << U8(ControlText(&window, 111));
        // The record's Id (101, "1") is loaded but not shown.
        EXPECT_FALSE(Control(&window, 101)->isVisible());
        EXPECT_TRUE(Edit(&window, 111)->isReadOnly());
        EXPECT_TRUE(Edit(&window, 112)->isReadOnly());

        // The voivodeship list: the empty entry, then sixteen.
        QComboBox* combo = Combo(&window);
        // There are 17 entries, the blank one plus sixteen voivodeships. Index 5 is Łódzkie, from
        // the record, and index 7 is Mazowieckie.
        ASSERT_EQ(combo->count(), 17);
        EXPECT_EQ(U8(combo->itemText(0)), "");
        EXPECT_EQ(U8(combo->itemText(7)), "Mazowieckie");
        EXPECT_EQ(combo->currentIndex(), 5);
        EXPECT_EQ(U8(combo->currentText()), "Łódzkie");

        // Document types: the 1.0 record and the fixture tick FS, KFS, FZ, KFZ.
        const std::pair<int, bool> boxes[] = {{117, true}, {118, true}, {119, false}, {120, false},
                                              {121, true}, {122, true}, {123, false}, {125, false}};
        for (const auto& [id, checked] : boxes)
            EXPECT_EQ(Box(&window, id)->isChecked(), checked) << id;

        // Masked edits by kind: text length + 1, integer, decimal, date parts.
        const std::pair<int, unsigned> styles[] = {{101, 5u},        {102, 0u},         {111, 7u},
                                                   {128, 0x200021u}, {1281, 0x200041u}, {1282, 0x81u},
                                                   {104, 0u},        {117, 0u}};
        for (const auto& [id, style] : styles)
            EXPECT_EQ(MaskedStyleOf(Control(&window, id)), style) << id;
        const std::pair<int, int> lengths[] = {{102, 4},  {103, 8},  {107, 128}, {116, 128}, {124, 50},
                                               {126, 32}, {127, 64}, {128, 2},   {1281, 2},  {1282, 4}};
        for (const auto& [id, length] : lengths)
            EXPECT_EQ(Edit(&window, id)->maxLength(), length) << id;

        // The header values are pale yellow, the rest as usual.
        const QColor paleYellow(0xFF, 0xFF, 0x80);
        // The tax office, name and email fields get the highlight colour. The main window test
        // shows it equals the main window's Colour(0).
        for (int id : {102, 116, 124})
            EXPECT_EQ(Control(&window, id)->palette().color(QPalette::Base), paleYellow) << id;
        for (int id : {103, 105, 126, 114})
            EXPECT_NE(Control(&window, id)->palette().color(QPalette::Base), paleYellow) << id;

        // Every field has its label.
        std::vector<std::string> labels;
        // Only the presence of each label is checked, not its order or position.
        for (QLabel* label : window.findChildren<QLabel*>())
            labels.push_back(U8(label->text()));
        for (const char* label :
             {"Kod urzędu skarbowego (4 cyfry)", "Kod kraju", "Województwo", "Powiat", "Gmina", "Ulica",
              "Nr domu", "Nr lokalu", "Poczta", "Wersja bazy:", "Miejscowość", "Kod pocztowy", "NIP", "REGON",
              "Nazwa", "Email", "Imię", "Nazwisko", "Data urodzenia"})
            EXPECT_NE(std::find(labels.begin(), labels.end(), label), labels.end()) << label;
        const std::pair<int, const char*> captions[] = {
            {117, "Faktura sprzedaży"},  {118, "Faktura sprzedaży - korekta"},
            {119, "Rachunek sprzedaży"}, {120, "Sprzedaż detaliczna"},
            {121, "Faktura zakupu"},     {122, "Faktura zakupu - korekta"},
            {123, "Rachunek zakupu"},    {125, "Osoba Fizyczna:"}};
        for (const auto& [id, caption] : captions)
            EXPECT_EQ(U8(ControlText(&window, id)), caption) << id;
        ASSERT_EQ(window.findChildren<QGroupBox*>().size(), 1);
        EXPECT_EQ(U8(window.findChildren<QGroupBox*>()[0]->title()), "Wybierz dokumenty do JPK:");

        // When the variable is set, an image of the dialog is saved to that path. This does not
        // affect the outcome.
        const QByteArray shot = qgetenv("KMJPK_DANE_DLG_SCREENSHOT");
        if (!shot.isEmpty())
            window.grab().save(QString::fromLocal8Bit(shot));

        // Cancel ends with 2 and writes nothing.
        Fill(&window, 116, QStringLiteral("Inna"));
        Click(&window, 2);
    });
    EXPECT_EQ(result, 2);
    EXPECT_EQ(Value("\"Nazwa\""), "Hurtownia „Żuraw”");
    // gtest builds the streamed message only when the check fails, so indexing the first text here
    // happens only when there is at least one.
    EXPECT_TRUE(MessageBoxHook::Shown().empty()) << ShownTexts()[0];
}

TEST_F(CompanyDataDialogTest, TypedValuesOfEveryKindAreSavedAndTheWarehouseColumnsAreNotWritten)
{
    CreateCompany(StandardRecord());
    const int result = RunWith([&](CompanyDataDialog& procedure, QDialog& window) {
        Fill(&window, 102, QStringLiteral("0271"));
        Fill(&window, 103, QStringLiteral("DE"));
        Combo(&window)->setFocus();
        Key(Qt::Key_Down);
        // Each Down moves one entry: Łódzkie (5), then Małopolskie (6), then Mazowieckie (7).
        Key(Qt::Key_Down); // Łódzkie (5) -> Małopolskie -> Mazowieckie (7)
        Fill(&window, 105, QStringLiteral("wołomiński"));
        // The two trailing blanks are trimmed on save: Gmina is expected as "Zielonka".
        Fill(&window, 106, QStringLiteral("Zielonka  "));
        Fill(&window, 107, QStringLiteral("Źródlana"));
        Fill(&window, 108, QStringLiteral("7a"));
        // Clearing the flat number saves NULL, not an empty string.
        Fill(&window, 109, QString());
        Fill(&window, 110, QStringLiteral("Zielonka"));
        Fill(&window, 113, QStringLiteral("00-950"));
        // Typing new values into the company configuration fields (113–115) must not reach
        // KONFIGURACJA_FIRMY, which the last check shows keeps 5252248481, 012345678 and 90-001.
        Fill(&window, 114, QStringLiteral("1111111111"));
        Fill(&window, 115, QStringLiteral("999"));
        Fill(&window, 116, QStringLiteral("Sklep „Ćma” Żółć"));
        Fill(&window, 124, QStringLiteral("sklep@ćma.pl"));
        // Unticking FS saves NULL rather than 0, while ticking RS saves 1.
        Click(&window, 117); // FS off
        Click(&window, 119); // RS on
        Click(&window, 125); // a natural person
        Fill(&window, 126, QStringLiteral("Łucja"));
        Fill(&window, 127, QStringLiteral("Ślęzak"));
        // The fields 05, 11 and 1975 are saved as the date 1975-11-05.
        TypeDate(&window, QStringLiteral("05"), QStringLiteral("11"), QStringLiteral("1975"));
        Click(&window, 1);
        // The exact update text is pinned in ExpectedUpdate.h, so any change to the columns
        // written or their order must be matched there.
        EXPECT_EQ(U8(procedure.LastUpdateText()), U8(test::kExpectedUpdate));
    });
    // The first box text is shown only when there is one, because the result can differ from 1
    // without any box.
    ASSERT_EQ(result, 1) << (ShownTexts().empty() ? "" : ShownTexts()[0]);
    EXPECT_TRUE(MessageBoxHook::Shown().empty());

    const std::pair<const char*, const char*> saved[] = {{"\"Kod_US\"", "0271"},
                                                         {"\"Kod_kraj\"", "DE"},
                                                         {"\"Wojewodztwo\"", "Mazowieckie"},
                                                         {"\"Powiat\"", "wołomiński"},
                                                         {"\"Gmina\"", "Zielonka"},
                                                         {"\"Ulica\"", "Źródlana"},
                                                         {"\"Nr_domu\"", "7a"},
                                                         {"\"Nr_lokalu\"", "NULL"},
                                                         {"\"Poczta\"", "Zielonka"},
                                                         {"\"Nazwa\"", "Sklep „Ćma” Żółć"},
                                                         {"FS", "NULL"},
                                                         {"KFS", "1"},
                                                         {"RS", "1"},
                                                         {"SD", "NULL"},
                                                         {"FZ", "1"},
                                                         {"KFZ", "1"},
                                                         {"RZ", "NULL"},
                                                         {"\"Email\"", "sklep@ćma.pl"},
                                                         {"\"Osoba_fiz\"", "1"},
                                                         {"\"Imie\"", "Łucja"},
                                                         {"\"Nazwisko\"", "Ślęzak"},
                                                         {"\"Data_urodzenia\"", "1975-11-05"},
                                                         {"\"Version\"", "1.5"},
                                                         {"\"Id\"", "1"}};
    for (const auto& [column, value] : saved)
        EXPECT_EQ(Value(column), value) << column;
    // This is one concatenated row, so any change to any of the four configuration columns fails
    // the whole comparison.
    EXPECT_EQ(Query(u"select KF_NIP || '|' || KF_REGON || '|' || KF_KOD_POCZTOWY || '|' || KF_MIEJSCOWOSC "
                    u"from KONFIGURACJA_FIRMY"),
              std::vector<std::string>{"5252248481|012345678|90-001|Łódź"});
}

TEST_F(CompanyDataDialogTest, EmptyTextAndBlanksAreSavedAsNull)
{
    // An empty string and a NULL are stored in different fields, to show both load as blank and
    // both save as NULL.
    CreateCompany(StandardRecord(), "update JPK_DANE set \"Powiat\" = '', \"Gmina\" = null;");
    // The brackets prove the value starts as '' and not NULL, since a NULL would have printed
    // "NULL".
    ASSERT_EQ(Value("'[' || \"Powiat\" || ']'"), "[]");
    const int result = RunWith([&](CompanyDataDialog&, QDialog& window) {
        EXPECT_EQ(U8(ControlText(&window, 105)), "");
        EXPECT_EQ(U8(ControlText(&window, 106)), "");
        Fill(&window, 107, QStringLiteral("   "));
        // A trailing blank is trimmed but the rest is kept: the brackets give "[5]".
        Fill(&window, 108, QStringLiteral("5 "));
        Click(&window, 1);
    });
    ASSERT_EQ(result, 1);
    EXPECT_EQ(Value("\"Powiat\""), "NULL");
    EXPECT_EQ(Value("\"Gmina\""), "NULL");
    EXPECT_EQ(Value("\"Ulica\""), "NULL");
    EXPECT_EQ(Value("'[' || \"Nr_domu\" || ']'"), "[5]");
}

struct VoivodeshipCase
{
    // A null pointer stores NULL in the column.
    const char* stored; // nullptr: NULL
    int shownIndex;
    // Index 0 selects the blank entry. Other values are reached by Down presses from the shown
    // index.
    int chosenIndex; // -1: left as shown
    const char* saved;
};

class VoivodeshipTest : public CompanyDataDialogTest, public ::testing::WithParamInterface<VoivodeshipCase>
{
};

TEST_P(VoivodeshipTest, ListShowsAndSavesTheEntry)
{
    const VoivodeshipCase& c = GetParam();
    wh::JpkDane dane = StandardRecord();
    // A null stored value leaves the column NULL.
    dane.province = c.stored ? std::optional<std::string>(c.stored) : std::nullopt;
    CreateCompany(dane);
    const int result = RunWith([&](CompanyDataDialog&, QDialog& window) {
        QComboBox* combo = Combo(&window);
        EXPECT_EQ(combo->currentIndex(), c.shownIndex);
        // A NULL or unknown stored name shows index -1, and both -1 and the blank entry 0 show
        // empty text.
        if (c.shownIndex <= 0) {
            EXPECT_EQ(U8(combo->currentText()), "");
        }
        if (c.chosenIndex >= 0) {
            combo->setFocus();
            // Home jumps to the blank entry, which saves NULL.
            if (c.chosenIndex == 0) {
                Key(Qt::Key_Home);
            } else {
                // Starting from -1, the first Down selects index 0. Reaching index 16 from -1
                // therefore takes 17 presses.
                for (int i = c.shownIndex; i < c.chosenIndex; ++i)
                    Key(Qt::Key_Down);
            }
            EXPECT_EQ(combo->currentIndex(), c.chosenIndex);
        }
        Click(&window, 1);
    });
    ASSERT_EQ(result, 1);
    EXPECT_EQ(Value("\"Wojewodztwo\""), c.saved);
}

// The last case shows that a stored name missing from the list shows nothing and is saved back as
// NULL even when the user never touches the list.
INSTANTIATE_TEST_SUITE_P(Cases, VoivodeshipTest,
                         ::testing::Values(VoivodeshipCase{nullptr, -1, -1, "NULL"},
                                           VoivodeshipCase{"Mazowieckie", 7, -1, "Mazowieckie"},
                                           VoivodeshipCase{"Mazowieckie", 7, 0, "NULL"},
                                           VoivodeshipCase{nullptr, -1, 16, "Zachodniopomorskie"},
                                           VoivodeshipCase{"Nieznane", -1, -1, "NULL"}));

struct BirthDateCase
{
    const char* day;
    const char* month;
    const char* year;
    // A null pointer means no warning is expected.
    const char* message; // nullptr: none
    const char* saved;
};

class BirthDateTest : public CompanyDataDialogTest, public ::testing::WithParamInterface<BirthDateCase>
{
};

TEST_P(BirthDateTest, TypedDateIsSavedOrReportedAndNull)
{
    const BirthDateCase& c = GetParam();
    CreateCompany(StandardRecord());
    const int result = RunWith([&](CompanyDataDialog&, QDialog& window) {
        TypeDate(&window, QString::fromUtf8(c.day), QString::fromUtf8(c.month), QString::fromUtf8(c.year));
        Click(&window, 1);
    });
    // A date warning does not stop the save: the dialog still ends with 1 and the date is saved as
    // NULL.
    ASSERT_EQ(result, 1);
    if (c.message) {
        // Exactly one warning is expected, so an invalid date is reported once and not once per
        // field.
        ASSERT_EQ(MessageBoxHook::Shown().size(), 1u);
        const ShownMessageBox& box = MessageBoxHook::Shown()[0];
        EXPECT_EQ(U8(box.text), c.message);
        EXPECT_EQ(U8(box.caption), "Pole edycji danych");
        EXPECT_EQ(box.icon, QMessageBox::Warning);
    } else {
        EXPECT_TRUE(MessageBoxHook::Shown().empty()) << ShownTexts()[0];
    }
    EXPECT_EQ(Value("\"Data_urodzenia\""), c.saved);
}

// 31-02 does not exist, and 29-02 is accepted only in the leap year 1980, not in 1981. A missing
// year saves NULL without a warning, and a one-digit day and month are padded, giving 2000-01-01.
INSTANTIATE_TEST_SUITE_P(
    Cases, BirthDateTest,
    ::testing::Values(BirthDateCase{"31", "02", "1980", "Wadliwa data: 31-02-1980 ...", "NULL"},
                      BirthDateCase{"29", "02", "1980", nullptr, "1980-02-29"},
                      BirthDateCase{"29", "02", "1981", "Wadliwa data: 29-02-1981 ...", "NULL"},
                      BirthDateCase{"12", "05", "", nullptr, "NULL"},
                      BirthDateCase{"1", "1", "2000", nullptr, "2000-01-01"}));

struct QuestionCase
{
    const char* taxOffice;
    bool naturalPerson;
    const char* firstName;
    const char* surname;
    bool birthDate;
    // The answers are queued in the order the questions are expected.
    std::vector<QMessageBox::StandardButton> answers;
    std::vector<std::string> questions;
    // A non-zero focus also means the save stopped, so the dialog stays open and the helper ends
    // it with 5.
    int focus; // the control focused when the save stops, 0 when it goes on
};

class SaveQuestionTest : public CompanyDataDialogTest, public ::testing::WithParamInterface<QuestionCase>
{
};

TEST_P(SaveQuestionTest, AsksBeforeSaving)
{
    const QuestionCase& c = GetParam();
    CreateCompany(StandardRecord());
    const int result = RunWith([&](CompanyDataDialog&, QDialog& window) {
        Fill(&window, 102, QString::fromUtf8(c.taxOffice));
        if (c.naturalPerson)
            Click(&window, 125);
        Fill(&window, 126, QString::fromUtf8(c.firstName));
        Fill(&window, 127, QString::fromUtf8(c.surname));
        if (c.birthDate)
            TypeDate(&window, QStringLiteral("17"), QStringLiteral("03"), QStringLiteral("1969"));
        Fill(&window, 116, QStringLiteral("Nowa nazwa"));
        // Each queued answer is used by the next box in turn. An unused answer would mean an
        // expected question never came.
        for (QMessageBox::StandardButton answer : c.answers)
            MessageBoxHook::SetNextAnswer(answer);
        Click(&window, 1);
        // When a No stops the save, the dialog stays open with the focus on the field the question
        // was about.
        if (c.focus != 0) {
            EXPECT_TRUE(window.isVisible());
            EXPECT_EQ(ControlId(QApplication::focusWidget()), c.focus);
        }
    });
    EXPECT_EQ(ShownTexts(), c.questions);
    for (const ShownMessageBox& box : MessageBoxHook::Shown()) {
        EXPECT_EQ(U8(box.caption), "KALMO-System JPK");
        EXPECT_EQ(box.icon, QMessageBox::Question);
        EXPECT_EQ(box.buttons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(U8(box.ownerName), "DANE_DLG");
    }
    // A stopped save leaves the dialog for RunWith to close, hence 5, and keeps the old name in
    // the database.
    EXPECT_EQ(result, c.focus == 0 ? 1 : 5);
    EXPECT_EQ(Value("\"Nazwa\""), c.focus == 0 ? "Nowa nazwa" : "Hurtownia „Żuraw”");
}

// These are the exact box texts, compared whole by ShownTexts.
const std::string kNoTaxOffice = "Brak kodu urzędu skarbowego ...\nKontynuować ?";
const std::string kBadTaxOffice = "Wadliwy kodu urzędu skarbowego ...\nKontynuować ?";
const std::string kNoFirstName = "Osoba fizyczna: Nie wypełnione \"Imię\" ...\nKontynuować ?";
const std::string kNoSurname = "Osoba fizyczna: Nie wypełnione \"Nazwisko\" ...\nKontynuować ?";
const std::string kNoBirthDate = "Osoba fizyczna: Nie wypełniona \"Data urodzenia\" ...\nKontynuować ?";
constexpr auto kYes = QMessageBox::Yes;
constexpr auto kNo = QMessageBox::No;

// A three-digit code gets only the malformed-code question, while an empty code gets the
// missing-code question and then the malformed-code question. A No to either puts the focus back
// on 102 and writes nothing.
INSTANTIATE_TEST_SUITE_P(
    TaxOffice, SaveQuestionTest,
    ::testing::Values(QuestionCase{"1471", false, "", "", false, {}, {}, 0},
                      QuestionCase{"147", false, "", "", false, {kYes}, {kBadTaxOffice}, 0},
                      QuestionCase{"", false, "", "", false, {kYes, kYes}, {kNoTaxOffice, kBadTaxOffice}, 0},
                      QuestionCase{"", false, "", "", false, {kNo}, {kNoTaxOffice}, 102},
                      QuestionCase{"", false, "", "", false, {kYes, kNo}, {kNoTaxOffice, kBadTaxOffice}, 102},
                      QuestionCase{"147", false, "", "", false, {kNo}, {kBadTaxOffice}, 102}));

// The natural-person checks come in the order first name, surname, birth date, and a No stops at
// 126, 127 or 128. After a Yes to the first-name question, no further natural-person question is
// asked, so one answer is enough. The last case runs both tax office questions before reaching the
// first name.
INSTANTIATE_TEST_SUITE_P(
    NaturalPerson, SaveQuestionTest,
    ::testing::Values(
        QuestionCase{"1471", true, "", "", false, {kNo}, {kNoFirstName}, 126},
        QuestionCase{"1471", true, "Jan", "", false, {kNo}, {kNoSurname}, 127},
        QuestionCase{"1471", true, "Jan", "Kos", false, {kNo}, {kNoBirthDate}, 128},
        QuestionCase{"1471", true, "", "", false, {kYes}, {kNoFirstName}, 0},
        QuestionCase{"1471", true, "Jan", "Kos", true, {}, {}, 0},
        QuestionCase{"1471", false, "", "", false, {}, {}, 0},
        QuestionCase{
            "", true, "", "", false, {kYes, kYes, kNo}, {kNoTaxOffice, kBadTaxOffice, kNoFirstName}, 126}));

TEST_F(CompanyDataDialogTest, RecordChangedByAnotherUserIsNotOverwrittenOnNo)
{
    CreateCompany(StandardRecord());
    const int result = RunWith([&](CompanyDataDialog&, QDialog& window) {
        // Another user saves a field this user does not touch.
        DbConnection other = 0;
        // This separate connection is the other user, and it is closed again before the dialog
        // saves.
        ASSERT_TRUE(DbConnect(other, u"NL_NVVVQ", Utf8ToUtf16(m_path).c_str(), u"58LiraP24"));
        ASSERT_TRUE(DbExecute(other, u"update JPK_DANE set \"Poczta\" = 'Pabianice' where \"Id\" = 1", true));
        ASSERT_TRUE(DbDisconnect(other));

        Fill(&window, 116, QStringLiteral("Moja nazwa"));
        // The No goes to the changed-record warning, the only box this save brings up, since the
        // tax office code is valid.
        MessageBoxHook::SetNextAnswer(QMessageBox::No);
        Click(&window, 1);
        ASSERT_EQ(MessageBoxHook::Shown().size(), 1u);
        const ShownMessageBox& box = MessageBoxHook::Shown()[0];
        EXPECT_EQ(U8(box.text),
                  "Rekord został zmieniony przez Serwer lub innego użytkownika ...\nKontynuować zapis ?");
        EXPECT_EQ(U8(box.caption), "Uwaga");
        EXPECT_EQ(box.icon, QMessageBox::Warning);
        EXPECT_EQ(box.buttons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_TRUE(window.isVisible());
        // After No, neither value is written: the other user's Pabianice stays, and the typed name
        // is not saved.
        EXPECT_EQ(Value("\"Poczta\"") + "|" + Value("\"Nazwa\""), "Pabianice|Hurtownia „Żuraw”");

        // Going on writes what the dialog holds over the other user's change.
        MessageBoxHook::SetNextAnswer(QMessageBox::Yes);
        Click(&window, 1);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(MessageBoxHook::Shown().size(), 2u);
    EXPECT_EQ(Value("\"Poczta\"") + "|" + Value("\"Nazwa\""), "Łódź|Moja nazwa");
}

TEST_F(CompanyDataDialogTest, FailedUpdateIsReportedAndKeepsTheDialogOpenWithTheEntries)
{
    // The trigger raises its exception on every update of JPK_DANE, so any save through the dialog
    // fails with that text.
    CreateCompany(StandardRecord(), "create exception ZAKAZ 'Zapis zablokowany';\n"
                                    "set term ^;\n"
                                    "create trigger JPK_DANE_ZAKAZ for JPK_DANE before update as\n"
                                    "begin\n  exception ZAKAZ;\nend^\n"
                                    "set term ;^\ncommit;\n");
    const int result = RunWith([&](CompanyDataDialog& procedure, QDialog& window) {
        Fill(&window, 116, QStringLiteral("Zablokowana"));
        Click(&window, 1);
        // After the failure the dialog stays open and keeps what was typed, so the user can retry
        // or cancel.
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(U8(ControlText(&window, 116)), "Zablokowana");
        ASSERT_EQ(MessageBoxHook::Shown().size(), 1u);
        EXPECT_NE(U8(MessageBoxHook::Shown()[0].text).find("Zapis zablokowany"), std::string::npos)
            << U8(MessageBoxHook::Shown()[0].text);
        // The columns that are not written stay out of the next comparison.
        const int32_t version = DbFindColumn(procedure.Columns(), u"Version");
        ASSERT_GT(version, 0);
        EXPECT_EQ(DbColumnAt(procedure.Columns(), version - 1)->compareSkip, 1);
        EXPECT_EQ(DbColumnAt(procedure.Columns(), 1)->compareSkip, 0);
    });
    EXPECT_EQ(result, 5);
    EXPECT_EQ(Value("\"Nazwa\""), "Hurtownia „Żuraw”");
}

struct MissingCase
{
    const char* name;
    int ownTablesVersion;
    // This SQL runs after the database is built.
    const char* sql;
    bool errorShown;
};

class MissingRecordTest : public CompanyDataDialogTest, public ::testing::WithParamInterface<MissingCase>
{
};

TEST_P(MissingRecordTest, FieldsStayEmptyAndOkIsDisabled)
{
    const MissingCase& c = GetParam();
    // Version 0 builds no JPK_DANE table and therefore no record. Otherwise the record is written
    // and then given Id 2, so no record with Id 1 exists.
    CreateCompany(c.ownTablesVersion ? std::optional<wh::JpkDane>(StandardRecord()) : std::nullopt, c.sql,
                  c.ownTablesVersion);
    RunWith([&](CompanyDataDialog& procedure, QDialog& window) {
        EXPECT_TRUE(procedure.NoRecord());
        EXPECT_FALSE(Control(&window, 1)->isEnabled());
        EXPECT_TRUE(Control(&window, 2)->isEnabled());
        for (int id : {101, 102, 107, 112, 114, 116, 124, 128, 1281, 1282})
            EXPECT_EQ(U8(ControlText(&window, id)), "") << id;
        // With no record the voivodeship list shows index -1, not the blank entry 0.
        EXPECT_EQ(Combo(&window)->currentIndex(), -1);
        for (int id = 117; id <= 123; ++id)
            EXPECT_FALSE(Box(&window, id)->isChecked()) << id;
        // OK cannot be reached even through the procedure.
        procedure.OnCommand(1);
        EXPECT_TRUE(window.isVisible());
    });
    // An error box appears only when the table is missing. A table without record 1 is handled
    // silently.
    EXPECT_EQ(!MessageBoxHook::Shown().empty(), c.errorShown);
}

INSTANTIATE_TEST_SUITE_P(Cases, MissingRecordTest,
                         ::testing::Values(MissingCase{"NoRecordOne", wh::kOwnTablesCurrent,
                                                       "update JPK_DANE set \"Id\" = 2;", false},
                                           MissingCase{"NoTable", 0, "", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CompanyDataDialogTest, MainWindowButtonOpensTheDialog)
{
    CreateCompany(StandardRecord());
    // This keeps the start-up version check from adding its own step while the main window opens.
    Globals().config.SetCheckVersionAtStart(false);
    MainWindow mainWindow;
    bool seen = false;
    QTimer::singleShot(0, [&] {
        QDialog* window = mainWindow.Window();
        ASSERT_NE(window, nullptr);
        // This timer is queued before the click. The command opens the dialog in a modal loop of
        // its own, where this timer fires and the active modal widget is the company data dialog.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            seen = dialog->objectName() == QStringLiteral("DANE_DLG");
            EXPECT_EQ(U8(ControlText(dialog, 102)), "1471");
            // The dialog opened from the main window takes its highlight colour from the main
            // window's Colour(0).
            EXPECT_EQ(Control(dialog, 102)->palette().color(QPalette::Base), mainWindow.Colour(0));
            // Cancel ends the dialog, so the command returns and control comes back to the outer
            // lambda.
            Click(dialog, 2);
        });
        // The button is enabled explicitly because Click asserts it is enabled.
        EnableControl(window, 201, true);
        Click(window, 201);
        // The main window is closed once the command has returned: while a
        // command runs, it takes no close request.
        mainWindow.EndDialog(5);
    });
    mainWindow.Run();
    // This is set only when the inner timer ran and found the dialog named DANE_DLG, so it fails
    // if the button opened nothing.
    EXPECT_TRUE(seen);
}

} // namespace
} // namespace kmjpk
