// The "Numery KSeF" dialog on real widgets offscreen over the KSeF test
// company: the filter, an import, a number typed with the keyboard alone
// (checked), a marker and neither; read-only for a user without the right
// to change JPK_KSEF; and a picture of it for the README.
#include "ksefdialog/KsefDialog.h"
#include "app/MainWindow.h"
#include "db/ClientLibrary.h"
#include "db/ConnectionTable.h"
#include "db/DbStatement.h"
#include "ksef/KsefTestDatabase.h"
#include "ksef/KsefTestFiles.h"
#include "platform/CodePage.h"
#include "session/AppGlobals.h"
#include "support/RecordingInterface.h"
#include "support/TempDir.h"
#include "ui/Dialogs.h"
#include "ui/QtUserInterface.h"
#include "warehouse/WarehouseBuilder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace kmjpk::test {
namespace {

namespace fs = std::filesystem;
namespace wh = kmjpk::warehouse;

class KsefDialogTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Loads the database client library only when no earlier test in the same process has
        // already loaded it.
        ASSERT_TRUE(ClientLibraryLoaded() || LoadClientLibrary(u""));
        m_path = m_dir.File("ksef.fdb");
        // CreateKsefTestDb returns an empty string on success and an error text otherwise, so a
        // failed build prints its reason here and stops the test.
        ASSERT_EQ(CreateKsefTestDb(m_path), "");
    }

    // Connects as the given user and puts the connection and user name into Globals(), where the
    // dialog and TearDown look for them. Each test calls this before RunWith.
    void Open(const char16_t* user = u"NL_NVVVQ")
    {
        DbConnection db = 0;
        ASSERT_TRUE(DbConnect(db, user, Utf8ToUtf16(m_path).c_str(), u"58LiraP24"));
        // The handle is kept as an int in the globals. TearDown and Stored cast it back to
        // DbConnection the same way.
        Globals().companyDb = static_cast<int>(db);
        Globals().systemUser = user;
    }

    // Disconnects and restores the default user with no connection. It also removes the file
    // chooser hook, so a lambda that captured this test's locals can no longer be called once they
    // are gone.
    void TearDown() override
    {
        DbConnection db = static_cast<DbConnection>(Globals().companyDb);
        DbDisconnect(db);
        Globals().companyDb = 0;
        Globals().systemUser = u"NL_NVVVQ";
        SetKsefFileChooser(nullptr);
    }

    // Runs the dialog for February 2026 and calls `body` once it is up.
    void RunWith(std::function<void(KsefDialog&, QDialog&)> body)
    {
        KsefDialog dialog(2026, 2);
        // With zero delay the timer fires only once Run below has started the dialog's event loop,
        // so body sees the dialog up and active. An ASSERT inside the lambda leaves only the
        // lambda. If body did not close the dialog itself (the Esc step does), EndDialog ends it
        // so that Run returns.
        QTimer::singleShot(0, [&] {
            QDialog* window = dialog.Window();
            ASSERT_NE(window, nullptr);
            QApplication::setActiveWindow(window);
            ASSERT_TRUE(QTest::qWaitForWindowActive(window));
            body(dialog, *window);
            if (dialog.Window() && dialog.Window()->isVisible())
                dialog.EndDialog(5);
        });
        // Run blocks in the dialog's own loop until the dialog ends, which is why the timer above
        // has to be queued first.
        dialog.Run(nullptr);
    }

    // Control 101 is the document list. If that id ever named some other widget, the cast would
    // give null and every helper below would dereference it.
    static QTableWidget* List(QWidget* dialog) { return qobject_cast<QTableWidget*>(Control(dialog, 101)); }
    static QString Cell(QWidget* dialog, int row, int column)
    {
        QTableWidgetItem* item = List(dialog)->item(row, column);
        return item ? item->text() : QStringLiteral("<none>");
    }
    // Column 0 holds the document title, such as "FS 3/2026". The result is -1 when no row shows
    // it, which is how the filter checks prove that a row is hidden.
    static int RowOf(QWidget* dialog, const QString& title)
    {
        for (int row = 0; row < List(dialog)->rowCount(); ++row)
            if (Cell(dialog, row, 0) == title)
                return row;
        return -1;
    }
    static void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Keys go to whatever widget has focus, so the steps follow the dialog's real tab order
        // instead of aiming at a control.
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }
    static int FocusId() { return ControlId(QApplication::focusWidget()); }

    // What JPK_KSEF holds for a document, read on the dialog's connection.
    std::vector<std::string> Stored(int document)
    {
        // Uses the same connection as the dialog, taken from Globals(). Each row reads "number
        // marker source", with '-' for a null number or marker. A typed number therefore shows as
        // "<number> - ręcznie" and a marker as "- BFK ręcznie", and an empty vector means there is
        // no row at all.
        DbConnection db = static_cast<DbConnection>(Globals().companyDb);
        WideBuffer rows, columns;
        const std::u16string sql =
            u"select coalesce(\"NumerKSeF\", '-') || ' ' || coalesce(\"Znacznik\", '-') || ' ' "
            u"|| \"Zrodlo\" L from \"JPK_KSEF\" where \"DM_ID\" = " +
            Utf8ToUtf16(std::to_string(document));
        EXPECT_TRUE(DbQuery(&rows, db, sql.c_str(), &columns, true));
        std::vector<std::string> lines;
        for (int32_t i = 0; i < DbRowCount(rows, columns); ++i) {
            std::u16string text;
            DbColumnText(u"L", columns, DbRowAt(rows, columns, i), text);
            lines.push_back(Utf16ToUtf8(text));
        }
        return lines;
    }

    TempDir m_dir;
    std::string m_path;
    RecordingInterface m_ui;
};

TEST_F(KsefDialogTest, FilterImportNumberAndMarker)
{
    Open();
    const std::string json = m_dir.File("_metadata.json");
    ASSERT_TRUE(WriteFileBytes(json, MetadataJson(Invoices(KsefImportRecords()))));
    // Counts how often the import asked for files. The hook hands back the one metadata file
    // written above.
    int chosen = 0;
    SetKsefFileChooser([&](QWidget*) {
        ++chosen;
        return std::vector<std::string>{json};
    });
    RunWith([&](KsefDialog& dialog, QDialog& window) {
        EXPECT_FALSE(dialog.ReadOnly());
        EXPECT_EQ(ControlText(&window, 100), QStringLiteral("Faktury sprzedaży i zakupu: Luty 2026"));
        // Fourteen rows: every sales and purchase document of February 2026 in the test company,
        // the same count that ReadKsefMonth gives in the import tests.
        ASSERT_EQ(List(&window)->rowCount(), 14);
        EXPECT_EQ(FocusId(), 101);
        const int fs3 = RowOf(&window, "FS 3/2026");
        EXPECT_EQ(Cell(&window, fs3, 1), "2026-02-05");
        EXPECT_EQ(Cell(&window, fs3, 2), "Odbiorca Sklep");
        EXPECT_EQ(Cell(&window, fs3, 3), "123,00");
        EXPECT_EQ(Cell(&window, fs3, 4), QString::fromStdString(KnownNumberFs3()));

        // "bez numeru": neither number nor marker (not FS 3, FS 4, KZ K/13).
        qobject_cast<QAbstractButton*>(Control(&window, 102))->click();
        // 14 - 3 = 11: the toggle on control 102 hides the three documents that already carry a
        // number or a marker.
        EXPECT_EQ(List(&window)->rowCount(), 11);
        EXPECT_EQ(RowOf(&window, "FS 4/2026"), -1);

        // Import: the counts are shown, the list follows.
        qobject_cast<QAbstractButton*>(Control(&window, 107))->click();
        EXPECT_EQ(chosen, 1);
        // The import summary is the first and only message so far. It comes through the recording
        // interface rather than a real message box.
        ASSERT_EQ(m_ui.Messages().size(), 1u);
        const std::string message = U8(m_ui.Messages()[0]);
        EXPECT_NE(
            message.find("zapisane: 6\njuż znane: 1\nniejednoznaczne: 2\nsprzeczne: 2\nbrak w magazynie: 2\n"
                         "nieprawidłowe: 1"),
            std::string::npos)
            << message;
        EXPECT_NE(message.find("FS 1/2026, KS 1/2026"), std::string::npos) << message;
        // Control 106 keeps the summary on the dialog after the message has gone.
        EXPECT_NE(ControlText(&window, 106).indexOf("zapisane: 6"), -1);
        EXPECT_EQ(dialog.LastImport().counts.stored, 6);
        // The list is rebuilt after the import with the filter still on. It shows 6 rows, and FS
        // 1/2026 is not among them. A further click on 102 turns the filter off again, giving all
        // 14 rows.
        EXPECT_EQ(List(&window)->rowCount(), 6);
        EXPECT_EQ(RowOf(&window, "FS 1/2026"), -1);
        qobject_cast<QAbstractButton*>(Control(&window, 102))->click();
        EXPECT_EQ(List(&window)->rowCount(), 14);

        // A number typed with the keyboard alone: list, Tab to the kind,
        // Tab to the number, typed in small letters, Enter.
        List(&window)->setFocus();
        List(&window)->setCurrentCell(RowOf(&window, "FS 6/2026"), 0);
        // The tab order goes from the list to the kind (105) and then to the number (103).
        Key(Qt::Key_Tab);
        EXPECT_EQ(FocusId(), 105);
        Key(Qt::Key_Tab);
        EXPECT_EQ(FocusId(), 103);
        // This is a well-formed number for the company's NIP, dated 12 February. Its copy has the
        // fourth character swapped between '1' and '2', so the two differ in one place and the
        // dialog is expected to refuse the copy.
        const std::string number = MakeKsefNumber(KsefCompanyNip(), "20260212", 0xABCDEF);
        std::string wrong = number;
        wrong[3] = wrong[3] == '1' ? '2' : '1';
        // The number is typed in lower case. The check below expects the field to show exactly the
        // generated text.
        QTest::keyClicks(QApplication::focusWidget(), QString::fromStdString(wrong).toLower());
        EXPECT_EQ(ControlText(&window, 103).toStdString(), wrong);
        // Enter in the number field saves. The bad number gives one message, stores nothing and
        // leaves focus in the field so it can be corrected.
        Key(Qt::Key_Return);
        ASSERT_EQ(m_ui.Messages().size(), 2u);
        EXPECT_EQ(U8(m_ui.Messages()[1]), "Nieprawidłowy numer KSeF");
        EXPECT_EQ(Stored(kFs6), std::vector<std::string>{});
        EXPECT_EQ(FocusId(), 103);
        qobject_cast<QLineEdit*>(QApplication::focusWidget())->clear();
        QTest::keyClicks(QApplication::focusWidget(), QString::fromStdString(number).toLower());
        // After the valid number is saved, it is stored with source "ręcznie", the cell shows it,
        // and focus goes back to the list.
        Key(Qt::Key_Return);
        EXPECT_EQ(m_ui.Messages().size(), 2u);
        EXPECT_EQ(Stored(kFs6), std::vector<std::string>{number + " - ręcznie"});
        EXPECT_EQ(Cell(&window, RowOf(&window, "FS 6/2026"), 4), QString::fromStdString(number));
        EXPECT_EQ(FocusId(), 101);

        // A marker: the kind chosen with the arrow keys, "Zapisz" reached with Tab.
        Key(Qt::Key_Tab);
        EXPECT_EQ(FocusId(), 105);
        // Two Down presses land on "BFK" from the kind the row starts with. A different order of
        // the combo's entries would need a different number of presses.
        Key(Qt::Key_Down);
        Key(Qt::Key_Down);
        EXPECT_EQ(ControlText(&window, 105), "BFK");
        EXPECT_FALSE(Control(&window, 103)->isEnabled());
        Key(Qt::Key_Tab); // the number is disabled for a marker
        EXPECT_EQ(FocusId(), 104);
        // Space presses "Zapisz" (104), which stores the marker with no number.
        Key(Qt::Key_Space);
        EXPECT_EQ(Stored(kFs6), std::vector<std::string>{"- BFK ręcznie"});
        EXPECT_EQ(Cell(&window, RowOf(&window, "FS 6/2026"), 4), "BFK");

        // Neither.
        auto* kinds = qobject_cast<QComboBox*>(Control(&window, 105));
        // Saving "brak" removes the row from JPK_KSEF rather than keeping an empty one, so Stored
        // returns nothing and the cell is empty.
        kinds->setCurrentIndex(kinds->findText("brak"));
        qobject_cast<QAbstractButton*>(Control(&window, 104))->click();
        EXPECT_EQ(Stored(kFs6), std::vector<std::string>{});
        EXPECT_EQ(Cell(&window, RowOf(&window, "FS 6/2026"), 4), "");
        EXPECT_EQ(m_ui.Messages().size(), 2u);

        // Esc closes.
        Key(Qt::Key_Escape);
        EXPECT_FALSE(window.isVisible());
    });
}

TEST_F(KsefDialogTest, ReadOnlyWithoutTheRightToChangeTheTable)
{
    // KSIEGOWA may only read the three tables the dialog uses. The dialog has to see that it
    // cannot change JPK_KSEF. RunSql returns an empty string on success.
    ASSERT_EQ(wh::RunSql(m_path, "grant select on DOKUMENTY_MAGAZYNOWE to KSIEGOWA;\n"
                                 "grant select on KLIENCI to KSIEGOWA;\n"
                                 "grant select on \"JPK_KSEF\" to KSIEGOWA;\ncommit;\n"),
              "");
    Open(u"KSIEGOWA");
    // This chooser fails the test if it is ever called: without the right, the import must not get
    // as far as asking for files.
    SetKsefFileChooser([](QWidget*) -> std::vector<std::string> {
        ADD_FAILURE() << "no import without the right";
        return {};
    });
    RunWith([&](KsefDialog& dialog, QDialog& window) {
        EXPECT_TRUE(dialog.ReadOnly());
        EXPECT_EQ(List(&window)->rowCount(), 14);
        // The number, "Zapisz", the kind and the import stay disabled.
        for (int id : {103, 104, 105, 107})
            EXPECT_FALSE(Control(&window, id)->isEnabled()) << id;
        // Choosing a row must not enable the editors, as it would for a user who has the right.
        List(&window)->setCurrentCell(1, 0);
        for (int id : {103, 104, 105, 107})
            EXPECT_FALSE(Control(&window, id)->isEnabled()) << id;
        EXPECT_TRUE(Control(&window, 102)->isEnabled());
    });
    // Opening the dialog read-only shows no message.
    EXPECT_TRUE(m_ui.Messages().empty());
}

// The main window's button "Numery KSeF" (control 404) opens the dialog for
// the month of the window's year and month fields, coloured like the company
// data dialog.
TEST_F(KsefDialogTest, MainWindowButtonOpensTheDialogForItsMonth)
{
    Open();
    // Message boxes are captured by MessageBoxHook, so any that appear are reported as failures
    // once the main window's loop ends.
    Globals().config.SetCheckVersionAtStart(false);
    MessageBoxHook::Enable();
    MessageBoxHook::Clear();
    MainWindow mainWindow;
    bool seen = false;
    QTimer::singleShot(0, [&] {
        QDialog* window = mainWindow.Window();
        ASSERT_NE(window, nullptr);
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        // The year field (101) is set to 2026 and the month combo (102) to index 1, which the
        // dialog then titles "Luty 2026".
        SetControlText(window, 101, "2026");
        qobject_cast<QComboBox*>(Control(window, 102))->setCurrentIndex(1);
        // Runs inside the dialog's own loop, once the click opened it.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            seen = dialog->objectName() == QStringLiteral("KSEF_DLG");
            if (!seen)
                return;
            EXPECT_EQ(ControlText(dialog, 100), QStringLiteral("Faktury sprzedaży i zakupu: Luty 2026"));
            EXPECT_EQ(List(dialog)->rowCount(), 14);
            EXPECT_EQ(List(dialog)->item(RowOf(dialog, "FS 6/2026"), 0)->background().color(),
                      mainWindow.Colour(0));
            // Control 2 closes the dialog, so the click() below returns.
            qobject_cast<QAbstractButton*>(Control(dialog, 2))->click();
        });
        // The button is enabled explicitly, since click() does nothing on a disabled button.
        EnableControl(window, 404, true);
        auto* button = qobject_cast<QAbstractButton*>(Control(window, 404));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QStringLiteral("Numery KSeF"));
        button->click();
        // The command is over: the main window can go.
        mainWindow.EndDialog(5);
    });
    mainWindow.Run();
    // Any captured box fails the test. The hook is then cleared and turned off so later tests are
    // not affected.
    for (const QString& text : MessageBoxHook::Texts())
        ADD_FAILURE() << "message box: " << text.toStdString();
    MessageBoxHook::Clear();
    MessageBoxHook::Enable(false);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(m_ui.Messages().empty());
}

// The dialog draws offscreen with its rows; with KMJPK_SCREENSHOT_DIR set the
// picture is kept there (docs/screenshots/ksef_dialog.png of the README).
TEST_F(KsefDialogTest, Picture)
{
    Open();
    const std::string json = m_dir.File("_metadata.json");
    ASSERT_TRUE(WriteFileBytes(json, MetadataJson(Invoices(KsefImportRecords()))));
    SetKsefFileChooser([&](QWidget*) { return std::vector<std::string>{json}; });
    RunWith([&](KsefDialog&, QDialog& window) {
        // The import comes first so that rows carry numbers, and FS 3/2026 is made the current
        // row.
        qobject_cast<QAbstractButton*>(Control(&window, 107))->click();
        List(&window)->setCurrentCell(RowOf(&window, "FS 3/2026"), 0);
        const QImage image = window.grab().toImage();
        ASSERT_FALSE(image.isNull());
        // grab() works in device pixels, so the image is the window's size times its pixel ratio.
        EXPECT_EQ(image.size(), window.size() * window.devicePixelRatio());
        // The selected row is painted in the selection colour, the rows
        // without a number in the missing colour.
        const QRect selected =
            List(&window)->visualItemRect(List(&window)->item(RowOf(&window, "FS 3/2026"), 2));
        // The sample point lies 40 pixels right of the centre of column 2 in the FS 3/2026 row. It
        // is mapped from the list's viewport into window coordinates.
        const QPoint inside = List(&window)->viewport()->mapTo(&window, selected.center() + QPoint(40, 0));
        EXPECT_EQ(image.pixelColor(inside),
                  List(&window)->palette().color(QPalette::Active, QPalette::Highlight));
        const QRect missing =
            List(&window)->visualItemRect(List(&window)->item(RowOf(&window, "FS 6/2026"), 2));
        const QPoint plain = List(&window)->viewport()->mapTo(&window, missing.center() + QPoint(80, 0));
        // FS 6/2026 has no number, so its row is filled with the light yellow 0xFF, 0xFF, 0x80.
        EXPECT_EQ(image.pixelColor(plain), QColor(0xFF, 0xFF, 0x80));
        const QByteArray folder = qgetenv("KMJPK_SCREENSHOT_DIR");
        // The picture is saved only when the variable is set, so ordinary runs write nothing
        // outside the temporary folder.
        if (!folder.isEmpty()) {
            EXPECT_TRUE(image.save(QString::fromLocal8Bit(folder) + "/ksef_dialog.png"));
        }
    });
}

} // namespace
} // namespace kmjpk::test
