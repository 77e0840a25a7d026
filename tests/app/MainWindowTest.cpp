// The main window on real widgets offscreen, with real embedded databases
// for the carry-over amount, the login and a JPK command.
#include "app/MainWindow.h"

#include "app/Desktop.h"

#include "base/Text.h"
#include "db/ClientLibrary.h"
#include "db/ConnectionTable.h"
#include "db/DbValue.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "session/AppGlobals.h"
#include "session/Login.h"
#include "support/TempDir.h"
#include "support/XmllintCheck.h"
#include "ui/Dialogs.h"
#include "ui/LogoImage.h"
#include "ui/QtUserInterface.h"
#include "warehouse/WarehouseBuilder.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

namespace kmjpk {
namespace {

namespace fs = std::filesystem;
namespace wh = warehouse;
using test::TempDir;

// Control ids that start disabled and are enabled by a successful login. The tests check both
// states, and they switch them on by hand when a database is opened directly and no login takes
// place.
constexpr int kCompanyCommands[] = {201, 390, 400, 391, 401, 402, 403, 500, 404};
// Ids that are enabled even without a company: 200 opens the company list, 202 the information
// box, 203 the version check and 801 the carry-over fetch. 101 to 104 are the year field, the
// month list, the check box and the carry-over field.
constexpr int kAlwaysOn[] = {200, 202, 203, 801, 101, 102, 103, 104};

// Each test starts from the same state: a loaded client library, a fixed clock, fresh globals, a
// message box hook that records every box, and the Qt user interface. TearDown undoes all of this
// in roughly the reverse order.
class MainWindowTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The library stays loaded for the rest of the process. Only the first test that gets here
        // makes the load call; later ones find it loaded and skip it.
        ASSERT_TRUE(ClientLibraryLoaded() || LoadClientLibrary(u""));
        // With the clock fixed, the window always opens on year 2021 and month index 0. The
        // default-period test and the carry-over tests that keep the month rely on this.
        SetClock(&m_clock);
        // Starts from empty globals so that a company handle, path or setting left by an earlier
        // test cannot change this one.
        Globals() = AppGlobals{};
        // Keeps the start-up version question from appearing. Tests that expect no message boxes
        // would otherwise see one; the start-up test switches it back on itself.
        Globals().config.SetCheckVersionAtStart(false);
        // From here on, message boxes are recorded for inspection, and answers queued with
        // SetNextAnswer are handed to them in order. Clear drops whatever an earlier test left
        // behind.
        MessageBoxHook::Enable();
        MessageBoxHook::Clear();
        // The window code reaches the user interface through this global, so it must be set before
        // any MainWindow is built.
        SetUserInterface(&m_ui);
    }

    void TearDown() override
    {
        // Closes a company database opened by OpenCompanyDb or by a login. This has to happen
        // before the globals are reset, because that reset throws away the handle.
        CloseCompanyDatabase();
        Globals() = AppGlobals{};
        // These static hooks are set by single tests: the exit check by ExitCheck and the link
        // opener by InformationBoxAndLink. Resetting them keeps them out of later tests.
        MainWindow::SetReportExitCheck({});
        MainWindow::SetLinkOpener(nullptr);
        SetUserInterface(nullptr);
        MessageBoxHook::Clear();
        MessageBoxHook::Enable(false);
        SetClock(nullptr);
    }

    // Runs the main window, calls `body` once it is up and then ends it
    // (unless the body did). The dialog's result.
    int WithMainWindow(std::function<void(MainWindow&, QDialog&)> body)
    {
        // Run enters the dialog's loop and returns only when the window ends. The body therefore
        // runs from inside that loop, through the timer queued below.
        MainWindow mainWindow;
        // A zero-delay timer fires only once Run's event loop spins, so the body sees a window
        // that is shown and can be activated.
        QTimer::singleShot(0, [&] {
            QDialog* window = mainWindow.Window();
            ASSERT_NE(window, nullptr);
            QApplication::setActiveWindow(window);
            // Focus and key events land only in the active window. Tests that press Enter or check
            // the focused control need this.
            ASSERT_TRUE(QTest::qWaitForWindowActive(window));
            body(mainWindow, *window);
            // If the body ended the window itself (the exit cases), nothing more happens here.
            // Otherwise the window is ended with 5. ExitCheck tells the two apart: 5 means the
            // window stayed open, and 2 means it closed itself.
            if (mainWindow.Window() && mainWindow.Window()->isVisible())
                mainWindow.EndDialog(5);
        });
        return mainWindow.Run();
    }

    // Runs `action` on the next modal dialog that comes up.
    static void OnNextModal(std::function<void(QDialog&)> action)
    {
        // The action is captured by value because OnNextModal returns long before the timer fires.
        // The call must come before the click that opens the dialog, since that click blocks
        // inside the dialog's own loop, and that is where the timer fires.
        QTimer::singleShot(0, [action] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            QApplication::setActiveWindow(dialog);
            ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
            action(*dialog);
        });
    }

    // Asserting that the button is enabled makes a disabled command fail the test, instead of the
    // click silently doing nothing. Streaming the id names the control in the failure message.
    static void Click(QWidget* dialog, int id)
    {
        auto* button = qobject_cast<QPushButton*>(Control(dialog, id));
        ASSERT_NE(button, nullptr) << id;
        ASSERT_TRUE(button->isEnabled()) << id;
        // click() runs the button's slots before it returns, including any modal dialog loops they
        // open. So when Click returns, the whole command has finished.
        button->click();
    }

    void OpenCompanyDb(const std::string& path)
    {
        // Opens the company database directly, without the company list or the login. The control
        // ids in kCompanyCommands therefore stay disabled until a test enables them.
        DbConnection db = 0;
        ASSERT_TRUE(DbConnect(db, u"NL_NVVVQ", Utf8ToUtf16(path).c_str(), u"58LiraP24"));
        // The window code reads the connection as an int from the globals, and reads the file path
        // from companyDbPath.
        Globals().companyDb = static_cast<int>(db);
        Globals().companyDbPath = Utf8ToUtf16(path);
    }

    // Fixed at year 2021, month 1. The window therefore offers "2021" and month index 0, and
    // January's carry-over looks at the previous December.
    FixedClock m_clock{LocalDateTime{2021, 1, 15, 10, 7, 0, 0}};
    QtUserInterface m_ui;
    // Holds the database files, the registry file and the output folders of each test.
    TempDir m_dir;
};

// No company is open, so only the default period, the window's fixed texts and which controls are
// enabled are checked.
TEST_F(MainWindowTest, OpensOnTodaysPeriodWithTheCompanyCommandsDisabled)
{
    WithMainWindow([](MainWindow& main, QDialog& window) {
        EXPECT_EQ(window.windowTitle(), QStringLiteral("KALMO-System JPK"));
        EXPECT_FALSE(window.windowIcon().isNull());
        // Both the year and the month come from the fixed clock, not from a setting.
        EXPECT_EQ(ControlText(&window, 101), QStringLiteral("2021"));
        auto* months = qobject_cast<QComboBox*>(Control(&window, 102));
        ASSERT_EQ(months->count(), 12);
        EXPECT_EQ(months->currentIndex(), 0);
        EXPECT_EQ(months->currentText(), QStringLiteral("01. Styczeń"));
        EXPECT_EQ(months->itemText(9), QStringLiteral("10. Październik"));
        EXPECT_EQ(months->itemText(11), QStringLiteral("12. Grudzień"));
        EXPECT_FALSE(qobject_cast<QCheckBox*>(Control(&window, 103))->isChecked());

        // The carry-over field takes amounts, at most 31 characters.
        ASSERT_NE(main.CarryOverField(), nullptr);
        // Compared as the control reports its style, together with the 31-character limit checked
        // next.
        EXPECT_EQ(main.CarryOverField()->Style(), 0x100001u);
        EXPECT_EQ(qobject_cast<QLineEdit*>(Control(&window, 104))->maxLength(), 31);

        // Either the label shows the line itself or, when the line is too long for it, the tooltip
        // carries it. WindowCanBeMinimisedAndKeepsItsLayout shows the shortened form.
        const QString clientLine =
            QStringLiteral("Klient DLL:  ") + QString::fromStdU16String(ClientLibraryPath());
        auto* client = qobject_cast<QLabel*>(Control(&window, 90));
        EXPECT_TRUE(client->text() == clientLine || client->toolTip() == clientLine);
        EXPECT_EQ(ControlText(&window, 404), QStringLiteral("Numery KSeF"));
        EXPECT_TRUE(ControlText(&window, 800).contains(QStringLiteral(">Kalmo JPK</a>")));
        // Without a login, every company command is off and every always-on control is on.
        for (int id : kCompanyCommands)
            EXPECT_FALSE(Control(&window, id)->isEnabled()) << id;
        for (int id : kAlwaysOn)
            EXPECT_TRUE(Control(&window, id)->isEnabled()) << id;
        // The global points at the window only while Run is active; once Run returns it is null
        // again.
        EXPECT_EQ(Globals().mainWindow, &window);
    });
    EXPECT_EQ(Globals().mainWindow, nullptr);
    // The version question is switched off in SetUp, so opening the window shows no box at all.
    EXPECT_TRUE(MessageBoxHook::Shown().empty());
}

TEST_F(MainWindowTest, PaintsTheBandStripsAndTheLogoInsideItsRectangle)
{
    WithMainWindow([](MainWindow& main, QDialog& window) {
        // Renders the window into an image so that pixels can be sampled. The copy saved next to
        // the test binary is for looking at by eye.
        const QImage shot = window.grab().toImage();
        shot.save(QString::fromStdString(test::BinaryDir() + "/main_window.png"));
        const QRect band = Control(&window, 300)->geometry();
        const int w = band.width();
        // The band is split into 200 vertical strips: strip i runs from w*i/200 to w*(i+1)/200 and
        // has colour (0, (i+56)%256, the same). For example, with w=400, strip 37 covers offsets
        // 74 to 75 and is sampled at offset 74, with level 93; strip 199 has level 255.
        for (int i : {0, 1, 37, 100, 150, 199}) {
            const int from = band.left() + w * i / 200;
            const int to = band.left() + w * (i + 1) / 200;
            const int level = (i + 56) % 256;
            EXPECT_EQ(shot.pixelColor((from + to - 1) / 2, band.top() + 2), QColor(0, level, level))
                << "strip " << i;
        }

        ASSERT_FALSE(main.Logo().isNull());
        // The logo's place starts 5% in from the band's left edge and is 90% of the band's width
        // and height, aligned with its top. For a 400x100 band that gives (left+20, top, 360, 90).
        const QRect logoPlace = MainWindow::LogoRect(band);
        EXPECT_EQ(logoPlace,
                  QRect(band.left() + w * 5 / 100, band.top(), w * 9 / 10, band.height() * 9 / 10));
        // However the image is fitted, the result has to stay inside that place.
        const QRect fitted = FittedImageRect(main.Logo().size(), logoPlace);
        EXPECT_TRUE(logoPlace.contains(fitted));
        // Inside: the logo's own pixels; just beside it: the band.
        for (const QPoint& p :
             {fitted.center(), fitted.topLeft() + QPoint(5, 5), fitted.bottomRight() - QPoint(5, 5)}) {
            // The pixel at the same offset inside the logo image. A tolerance of 6 per channel is
            // allowed when comparing.
            const QColor expected = main.Logo().pixelColor(p - fitted.topLeft());
            const QColor actual = shot.pixelColor(p);
            EXPECT_NEAR(actual.red(), expected.red(), 6);
            EXPECT_NEAR(actual.green(), expected.green(), 6);
            EXPECT_NEAR(actual.blue(), expected.blue(), 6);
        }
        // Three pixels left of the fitted logo. The strip is recovered as (x-left)*200/w, and the
        // green level is given a tolerance of 1 because the pixel may sit on the boundary between
        // two strips.
        const QPoint beside(fitted.left() - 3, fitted.top() + 4);
        const int strip = (beside.x() - band.left()) * 200 / w;
        const QColor besideColour = shot.pixelColor(beside);
        EXPECT_EQ(besideColour.red(), 0);
        EXPECT_NEAR(besideColour.green(), (strip + 56) % 256, 1);
    });
}

// One period check. The year text is typed into 101, and monthIndex -1 leaves no month chosen.
// message is the expected warning and focus the control id that should hold focus after it.
// lastDay is the expected fifth parameter.
struct PeriodCase
{
    const char* name;
    const char* year;
    int monthIndex;
    const char* message; // nullptr: accepted
    int focus;
    const char* lastDay;
};

// Runs the fixture with each PeriodCase below.
class MainWindowPeriod : public MainWindowTest, public ::testing::WithParamInterface<PeriodCase>
{
};

// Only a path is set; no database is opened. Reading the parameters does not connect, and the
// first parameter is simply this path.
TEST_P(MainWindowPeriod, IsCheckedBeforeTheReportParametersAreFilled)
{
    const PeriodCase& c = GetParam();
    Globals().companyDbPath = u"/srv/kalmo/dane/firma.fdb";
    WithMainWindow([&c](MainWindow& main, QDialog& window) {
        SetControlText(&window, 101, QString::fromLatin1(c.year));
        qobject_cast<QComboBox*>(Control(&window, 102))->setCurrentIndex(c.monthIndex);
        // Focus is moved away first, so that the focus check afterwards proves the warning moved
        // it onto the faulty field.
        Control(&window, 104)->setFocus();
        // Seven parameters: company path, month number, year, first day, last day, "0" and an
        // empty text.
        std::array<std::u16string, 7> parameters;
        const bool ok = main.ReadReportParameters(parameters);
        if (!c.message) {
            ASSERT_TRUE(ok);
            EXPECT_TRUE(MessageBoxHook::Shown().empty());
            EXPECT_EQ(parameters[0], u"/srv/kalmo/dane/firma.fdb");
            // The month is written without padding and the first day with two digits. For example,
            // index 3 gives "4" and "2021-04-01".
            EXPECT_EQ(parameters[1], FormatText(u"%d", c.monthIndex + 1));
            EXPECT_EQ(parameters[2], Utf8ToUtf16(c.year));
            EXPECT_EQ(parameters[3],
                      FormatText(u"%s-%02d-01", Utf8ToUtf16(c.year).c_str(), c.monthIndex + 1));
            // The last day follows leap years: 2024 is a leap year, so February ends on the 29th.
            // 2100 is divisible by 100 but not by 400, so it ends on the 28th.
            EXPECT_EQ(Utf16ToUtf8(parameters[4]), c.lastDay);
            EXPECT_EQ(parameters[5], u"0");
            EXPECT_EQ(parameters[6], u"");
            return;
        }
        EXPECT_FALSE(ok);
        ASSERT_EQ(MessageBoxHook::Shown().size(), 1u);
        const ShownMessageBox& box = MessageBoxHook::Shown()[0];
        // Each refusal shows exactly one warning with the window's caption, owned by the main
        // window.
        EXPECT_EQ(box.text.toStdString(), c.message);
        EXPECT_EQ(box.caption, QStringLiteral("KALMO-System JPK"));
        EXPECT_EQ(box.icon, QMessageBox::Warning);
        EXPECT_EQ(box.owner, &window);
        EXPECT_EQ(ControlId(QApplication::focusWidget()), c.focus);
    });
}

// Years 1990 to 2200 inclusive are accepted; 1989 and 2201 get the out-of-range message, and an
// empty year gets its own message. The year is checked before the month, and each refusal puts
// focus back on the field at fault.
INSTANTIATE_TEST_SUITE_P(
    Cases, MainWindowPeriod,
    ::testing::Values(PeriodCase{"EmptyYear", "", 0, "Nie wypełniony: Rok ...", 101, nullptr},
                      PeriodCase{"Year1989", "1989", 0, "Niepoprawny Rok ...", 101, nullptr},
                      PeriodCase{"Year2201", "2201", 0, "Niepoprawny Rok ...", 101, nullptr},
                      PeriodCase{"NoMonth", "2021", -1, "Nie wybrany: Miesiąc ...", 102, nullptr},
                      PeriodCase{"Year1990", "1990", 0, nullptr, 0, "1990-01-31"},
                      PeriodCase{"Year2200", "2200", 11, nullptr, 0, "2200-12-31"},
                      PeriodCase{"LeapFebruary2024", "2024", 1, nullptr, 0, "2024-02-29"},
                      PeriodCase{"February2100", "2100", 1, nullptr, 0, "2100-02-28"},
                      PeriodCase{"April", "2021", 3, nullptr, 0, "2021-04-30"}),
    [](const auto& info) { return std::string(info.param.name); });

// One carry-over record in the company database. p39 and p62 are amounts in hundredths, and
// nullopt writes a null column.
struct CarryOverRow
{
    int year, month;
    std::optional<long long> p39, p62;
};

struct CarryOverCase
{
    const char* name;
    std::vector<CarryOverRow> rows;
    int year, monthIndex;
    // The amount in hundredths that the fetch should put into 104, or nullopt when it should leave
    // 104 empty.
    std::optional<long long> shown; // hundredths shown in 104, nullopt: empty
};

// Runs the fixture with each CarryOverCase below.
class CarryOverFetch : public MainWindowTest, public ::testing::WithParamInterface<CarryOverCase>
{
};

// The fetch first takes the previous month's P62. If that is zero or null, it takes this month's
// P39; if that is zero too, the field stays empty. In January the previous month is December of
// the year before.
TEST_P(CarryOverFetch, ReadsThePreviousP62ThenThisP39)
{
    const CarryOverCase& c = GetParam();
    const std::string db = m_dir.File("firma.fdb");
    wh::CompanyDbOptions options;
    options.ownTablesVersion = wh::kOwnTablesCurrent;
    // The database helpers return an empty text on success and an error text otherwise.
    ASSERT_EQ(wh::CreateCompanyDb(db, options), "");
    wh::WarehouseScript script;
    for (const CarryOverRow& r : c.rows)
        script.CarryOver(r.year, r.month, r.p39, r.p62);
    // The script is run only when there are rows to write.
    if (!c.rows.empty()) {
        ASSERT_EQ(script.Run(db), "");
    }
    OpenCompanyDb(db);

    // What the amount looks like in the field, as the value layer writes it.
    struct Probe : AmountControl
    {
        // The probe starts empty. So when no amount is expected it holds an empty text; otherwise
        // it holds whatever WriteAmountItem writes, and the test never has to spell out the amount
        // format itself.
        std::u16string text;
        std::u16string GetText() const override { return text; }
        void SetText(const std::u16string& t) override { text = t; }
    } probe;
    if (c.shown)
        WriteAmountItem(probe, *c.shown);

    WithMainWindow([&c, &probe](MainWindow&, QDialog& window) {
        SetControlText(&window, 101, QString::number(c.year));
        qobject_cast<QComboBox*>(Control(&window, 102))->setCurrentIndex(c.monthIndex);
        // Pre-filling "77" shows that in the empty cases the fetch cleared the field, rather than
        // just leaving it alone.
        SetControlText(&window, 104, QStringLiteral("77"));
        Click(&window, 801);
        EXPECT_EQ(ControlText(&window, 104).toStdU16String(), probe.text);
    });
    EXPECT_TRUE(MessageBoxHook::Shown().empty());
}

// Month index 2 is March, so February's P62 is taken first. In January, December 2020's 50000
// (500,00) wins over this month's P39 of 700. A February 2020 record does not count for March
// 2021.
INSTANTIATE_TEST_SUITE_P(
    Cases, CarryOverFetch,
    ::testing::Values(
        CarryOverCase{
            "PreviousDecemberInJanuary", {{2020, 12, 100, 50000}, {2021, 1, 700, 0}}, 2021, 0, 50000},
        CarryOverCase{"PreviousMonthP62", {{2021, 2, 0, 123400}, {2021, 3, 900, 0}}, 2021, 2, 123400},
        CarryOverCase{"ZeroP62FallsToThisP39", {{2021, 2, 0, 0}, {2021, 3, 25000, 0}}, 2021, 2, 25000},
        CarryOverCase{
            "NullP62FallsToThisP39", {{2021, 2, 0, std::nullopt}, {2021, 3, 25000, 0}}, 2021, 2, 25000},
        CarryOverCase{"BothZeroLeaveItEmpty", {{2021, 2, 0, 0}, {2021, 3, 0, 0}}, 2021, 2, std::nullopt},
        CarryOverCase{"NoRowsLeaveItEmpty", {}, 2021, 2, std::nullopt},
        CarryOverCase{"OtherYearIsNotTaken", {{2020, 2, 0, 40000}}, 2021, 2, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The fetch checks the period before anything else. "20x" gets the same message as a year out of
// range, focus goes back to the year, and nothing is fetched.
TEST_F(MainWindowTest, CarryOverFetchChecksThePeriodFirst)
{
    WithMainWindow([](MainWindow&, QDialog& window) {
        SetControlText(&window, 101, QStringLiteral("20x"));
        Click(&window, 801);
        ASSERT_EQ(MessageBoxHook::Shown().size(), 1u);
        EXPECT_EQ(MessageBoxHook::Shown()[0].text, QStringLiteral("Niepoprawny Rok ..."));
        EXPECT_EQ(ControlId(QApplication::focusWidget()), 101);
    });
}

// With no company database open the fetch has nothing to read from, so it empties the field.
TEST_F(MainWindowTest, CarryOverFetchWithoutACompanyDatabaseEmptiesTheField)
{
    WithMainWindow([](MainWindow&, QDialog& window) {
        SetControlText(&window, 104, QStringLiteral("77"));
        Click(&window, 801);
        EXPECT_EQ(ControlText(&window, 104), QString());
    });
}

TEST_F(MainWindowTest, VersionCommandRefusesWhenANewVersionWaits)
{
    // The marker file that the second click looks for is created in the temporary directory, which
    // this makes the working directory. The previous working directory is kept so it can be
    // restored.
    const fs::path previous = fs::current_path();
    fs::current_path(m_dir.Path());
    // An update server nobody listens on, so the check fails at once.
    std::ofstream(m_dir.File("registry.ini"))
        << "[Software\\KALMO-Soft\\KALMO-System MG]\nUpdateServer=127.0.0.1:1\n";
    // The previous value of the variable is saved so it can be put back. The variable then points
    // the program at the registry file written just above.
    const QByteArray registry = qgetenv("KMJPK_REGISTRY");
    qputenv("KMJPK_REGISTRY", QByteArray::fromStdString(m_dir.File("registry.ini")));
    const QString waiting =
        QStringLiteral("Nowa wersja została już pobrana ...\nZamknij program i uruchom ponownie.");
    // How many boxes the first press produced, whatever they were.
    size_t afterCheck = 0;
    WithMainWindow([&](MainWindow&, QDialog& window) {
        Click(&window, 203);
        afterCheck = MessageBoxHook::Shown().size();
        // Created between the two presses, this file makes the second press report a waiting
        // version without asking the server.
        std::ofstream(m_dir.File("oldver_kmjpk")) << "x";
        Click(&window, 203);
    });
    // Both are restored before the assertions below, because a failing ASSERT would leave the test
    // early and keep them changed.
    qputenv("KMJPK_REGISTRY", registry);
    fs::current_path(previous);
    // The first press asked the server (and reported that it failed) ...
    ASSERT_GE(afterCheck, 1u);
    // None of the boxes from the first press may be the waiting-version message.
    for (size_t i = 0; i < afterCheck; ++i)
        EXPECT_NE(MessageBoxHook::Shown()[i].text, waiting);
    // ... the second only says a new version waits.
    ASSERT_EQ(MessageBoxHook::Shown().size(), afterCheck + 1);
    EXPECT_EQ(MessageBoxHook::Shown().back().text, waiting);
    EXPECT_EQ(MessageBoxHook::Shown().back().icon, QMessageBox::Warning);
    // The box is owned by the main window, found by its object name.
    EXPECT_EQ(MessageBoxHook::Shown().back().ownerName, QStringLiteral("MAIN_DLG"));
}

// A company list with one company whose operators are demo/demo and a
// few that may not log in.
class LoginFlow : public MainWindowTest
{
  protected:
    // Writes a company list with two entries and creates the second company's database under
    // databaseLocation, with two operators. The check that ReadCompanies selects index 1 pins the
    // list's default choice.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        fs::create_directories(m_dir.File("dane"));
        Globals().databaseLocation = Utf8ToUtf16(m_dir.File("dane"));
        ASSERT_EQ(wh::CreateFirmyDb(m_dir.File("dane/firmy.fdb"),
                                    {{"Alfa", "C:\\KALMO\\dane\\alfa.fdb", "", "N", {}},
                                     {"Żuraw", "zuraw.fdb", "", "T", {}}}),
                  "");
        wh::CompanyDbOptions options;
        options.ownTablesVersion = wh::kOwnTablesCurrent;
        ASSERT_EQ(wh::CreateCompanyDb(m_dir.File("dane/zuraw.fdb"), options), "");
        wh::WarehouseScript operators;
        operators.Add(wh::Operator{.identifier = "demo", .password = "demo"});
        // Valid until the end of 2020, so the fixed clock's 2021 finds this operator expired.
        operators.Add(wh::Operator{.identifier = "stary", .password = "x", .validUntil = "2020-12-31"});
        ASSERT_EQ(operators.Run(m_dir.File("dane/zuraw.fdb")), "");
        ASSERT_TRUE(ReadCompanies());
        ASSERT_EQ(Globals().selectedCompany, 1);
    }

    // Fills the login dialog and presses OK.
    static void TypeLogin(QDialog& login, const char* user, const char* password)
    {
        // 102 is the user name, 103 the password and 1 the OK button of the login dialog.
        SetControlText(&login, 102, QString::fromUtf8(user));
        SetControlText(&login, 103, QString::fromUtf8(password));
        Click(&login, 1);
    }
};

// The two OnNextModal calls are nested. The list's handler is queued before clicking 200, and the
// login's handler before clicking the list's OK, because each click blocks in the loop of the
// dialog it opens.
TEST_F(LoginFlow, LoginEnablesTheCommandsAndShowsTheCompany)
{
    WithMainWindow([](MainWindow&, QDialog& window) {
        OnNextModal([](QDialog& list) {
            EXPECT_EQ(list.windowTitle(), QStringLiteral("Wybierz firmę"));
            auto* companies = qobject_cast<QListWidget*>(Control(&list, 100));
            EXPECT_EQ(companies->count(), 2);
            // The list opens on the company that ReadCompanies selected.
            EXPECT_EQ(companies->currentRow(), 1);
            EXPECT_EQ(companies->item(1)->text(), QStringLiteral("Żuraw"));
            OnNextModal([&list](QDialog& login) {
                // The login dialog is owned by the company list, not by the main window.
                EXPECT_EQ(login.parentWidget(), &list);
                EXPECT_EQ(ControlText(&login, 101), QStringLiteral("Żuraw"));
                EXPECT_EQ(qobject_cast<QLineEdit*>(Control(&login, 102))->maxLength(), 31);
                // Wrong password, then an expired operator: the dialog stays.
                TypeLogin(login, "demo", "zle");
                // Both failures show the same warning, owned by CONNECT_DLG. They are counted
                // after the window ends: two in all.
                TypeLogin(login, "stary", "x");
                EXPECT_TRUE(login.isVisible());
                // No connection is kept after a failed attempt.
                EXPECT_EQ(Globals().companyDb, 0);
                TypeLogin(login, "demo", "demo");
            });
            Click(&list, 1);
        });
        Click(&window, 200);

        // Click(200) returns only after the list and the login have both closed, so the company is
        // already connected here.
        EXPECT_NE(Globals().companyDb, 0);
        EXPECT_EQ(ControlText(&window, 100), QStringLiteral("Żuraw"));
        EXPECT_EQ(window.windowTitle(), QStringLiteral("KALMO-System JPK  ( Zalogowany:  demo )"));
        for (int id : kCompanyCommands)
            EXPECT_TRUE(Control(&window, id)->isEnabled()) << id;
        // A logged-in company gets this background; a company that was later lost shows
        // main.Colour(3) instead.
        EXPECT_EQ(Control(&window, 100)->palette().color(QPalette::Base), QColor(0xFF, 0xFF, 0x80));
    });
    ASSERT_EQ(MessageBoxHook::Shown().size(), 2u);
    for (const ShownMessageBox& box : MessageBoxHook::Shown()) {
        EXPECT_EQ(box.text, QStringLiteral("Wadliwa nazwa użytkownika KALMO-System lub hasło ..."));
        EXPECT_EQ(box.icon, QMessageBox::Warning);
        EXPECT_EQ(box.ownerName, QStringLiteral("CONNECT_DLG"));
    }
    // The operator is remembered in the settings and offered in the login field next time.
    EXPECT_EQ(Globals().config.LastOperator(), u"demo");
}

TEST_F(LoginFlow, ACompanyChangeTakesTheCarryOverWithItAndFetchesTheNewOne)
{
    // The new company carries 500,00 over from December 2020.
    wh::WarehouseScript carried;
    // December 2020 is the month before the fixed clock's January, so its P62 of 50000 is what the
    // fetch after the login should show.
    carried.CarryOver(2020, 12, 0, 50000);
    ASSERT_EQ(carried.Run(m_dir.File("dane/zuraw.fdb")), "");
    struct Probe : AmountControl
    {
        std::u16string text;
        std::u16string GetText() const override { return text; }
        void SetText(const std::u16string& t) override { text = t; }
    } probe;
    // The expected field text, made by the same writer the window uses.
    WriteAmountItem(probe, 50000);

    WithMainWindow([&probe](MainWindow&, QDialog& window) {
        // A value typed before the change has to be replaced by the new company's carry-over.
        SetControlText(&window, 104, QStringLiteral("1500"));
        OnNextModal([](QDialog& list) {
            OnNextModal([](QDialog& login) { TypeLogin(login, "demo", "demo"); });
            Click(&list, 1);
        });
        Click(&window, 200);
        ASSERT_NE(Globals().companyDb, 0);
        EXPECT_EQ(ControlText(&window, 104).toStdU16String(), probe.text);

        // A later login that fails leaves no company: no amount either.
        SetControlText(&window, 104, QStringLiteral("1500"));
        OnNextModal([](QDialog& list) {
            OnNextModal([](QDialog& login) {
                TypeLogin(login, "demo", "zle");
                // 2 is Cancel in both the login dialog and the company list. The list stays open
                // after a cancelled login, so it is cancelled as well.
                Click(&login, 2);
            });
            Click(&list, 1);
            Click(&list, 2);
        });
        Click(&window, 200);
        EXPECT_EQ(Globals().companyDb, 0);
        // A failed change leaves no company, and the amount is cleared along with it.
        EXPECT_EQ(ControlText(&window, 104), QString());
    });
}

// Return on a focused Cancel button presses Cancel and not the dialog's OK, so no login is tried
// and no warning shown.
TEST_F(LoginFlow, EnterOnAFocusedCancelCancelsTheLogin)
{
    WithMainWindow([](MainWindow&, QDialog& window) {
        OnNextModal([](QDialog& list) {
            OnNextModal([](QDialog& login) {
                SetControlText(&login, 102, QStringLiteral("demo"));
                SetControlText(&login, 103, QStringLiteral("demo"));
                QWidget* cancel = Control(&login, 2);
                cancel->setFocus();
                QTest::keyClick(cancel, Qt::Key_Return);
                EXPECT_FALSE(login.isVisible());
            });
            Click(&list, 1);
            // The list stays open after the cancelled login and has to be cancelled too.
            Click(&list, 2);
        });
        Click(&window, 200);
        EXPECT_EQ(Globals().companyDb, 0);
    });
    EXPECT_TRUE(MessageBoxHook::Shown().empty());
}

// After a good login, a failed second one closes the connection. The title and the enabled
// commands from the first login remain, and the company field turns to main.Colour(3).
TEST_F(LoginFlow, FailedSecondLoginClosesTheDatabaseButKeepsTheWindow)
{
    WithMainWindow([](MainWindow& main, QDialog& window) {
        // First a good login ...
        OnNextModal([](QDialog& list) {
            OnNextModal([](QDialog& login) {
                // A fresh configuration remembers no operator, so the user name field starts
                // empty.
                EXPECT_EQ(ControlText(&login, 102), QString()); // no operator remembered yet
                TypeLogin(login, "demo", "demo");
            });
            Click(&list, 1);
        });
        Click(&window, 200);
        ASSERT_NE(Globals().companyDb, 0);
        // ... then a wrong password and Cancel in both dialogs.
        OnNextModal([](QDialog& list) {
            OnNextModal([](QDialog& login) {
                EXPECT_EQ(ControlText(&login, 102), QStringLiteral("demo")); // offered again
                TypeLogin(login, "demo", "zle");
                Click(&login, 2);
            });
            Click(&list, 1);
            Click(&list, 2);
        });
        Click(&window, 200);
        EXPECT_EQ(Globals().companyDb, 0);
        EXPECT_EQ(window.windowTitle(), QStringLiteral("KALMO-System JPK  ( Zalogowany:  demo )"));
        for (int id : kCompanyCommands)
            EXPECT_TRUE(Control(&window, id)->isEnabled()) << id;
        EXPECT_EQ(Control(&window, 100)->palette().color(QPalette::Base), main.Colour(3));
    });
}

// The first company's database has its own tables at version 12, which is not kOwnTablesCurrent.
TEST_F(LoginFlow, CompanyWithOlderTablesIsRefusedWhenTheUpgradeIsDeclined)
{
    wh::CompanyDbOptions options;
    options.ownTablesVersion = 12;
    ASSERT_EQ(wh::CreateCompanyDb(m_dir.File("dane/alfa.fdb"), options), "");
    wh::WarehouseScript operators;
    operators.Add(wh::Operator{.identifier = "demo", .password = "demo"});
    ASSERT_EQ(operators.Run(m_dir.File("dane/alfa.fdb")), "");

    WithMainWindow([](MainWindow&, QDialog& window) {
        OnNextModal([](QDialog& list) {
            // Row 0 is the first company, whose database was created just above.
            qobject_cast<QListWidget*>(Control(&list, 100))->setCurrentRow(0);
            OnNextModal([](QDialog& login) { TypeLogin(login, "demo", "demo"); });
            Click(&list, 1);
        });
        Click(&window, 200);
        // The login itself succeeds, but the company is refused after the schema question, so
        // nothing changes in the window.
        EXPECT_EQ(Globals().companyDb, 0);
        EXPECT_EQ(window.windowTitle(), QStringLiteral("KALMO-System JPK"));
        EXPECT_EQ(ControlText(&window, 100), QString());
        for (int id : kCompanyCommands)
            EXPECT_FALSE(Control(&window, id)->isEnabled()) << id;
    });
    // The schema check asked (and was answered No) before refusing.
    ASSERT_FALSE(MessageBoxHook::Shown().empty());
    // The schema question asks Yes or No and is owned by the main window.
    EXPECT_EQ(MessageBoxHook::Shown()[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(MessageBoxHook::Shown()[0].ownerName, QStringLiteral("MAIN_DLG"));
}

// An empty user name or password gets an information box and focus on the empty field; no
// connection is tried.
TEST_F(LoginFlow, EmptyFieldsAreAskedForAndCancelChangesNothing)
{
    WithMainWindow([](MainWindow&, QDialog& window) {
        OnNextModal([](QDialog& list) {
            OnNextModal([](QDialog& login) {
                TypeLogin(login, "", "demo");
                EXPECT_EQ(ControlId(QApplication::focusWidget()), 102);
                TypeLogin(login, "demo", "");
                EXPECT_EQ(ControlId(QApplication::focusWidget()), 103);
                Click(&login, 2);
            });
            Click(&list, 1);
            EXPECT_TRUE(list.isVisible()); // the list stays after a cancelled login
            Click(&list, 2);
        });
        Click(&window, 200);
        EXPECT_EQ(Globals().companyDb, 0);
        EXPECT_EQ(window.windowTitle(), QStringLiteral("KALMO-System JPK"));
        EXPECT_EQ(ControlText(&window, 100), QString());
        for (int id : kCompanyCommands)
            EXPECT_FALSE(Control(&window, id)->isEnabled()) << id;
    });
    // The two boxes, in the order the fields were left empty, and both use the information icon.
    ASSERT_EQ(MessageBoxHook::Texts(),
              (std::vector<QString>{QStringLiteral("Nie wypełniona: Nazwa użytkownika KALMO-System ..."),
                                    QStringLiteral("Nie wypełnione: Hasło ...")}));
    for (const ShownMessageBox& box : MessageBoxHook::Shown())
        EXPECT_EQ(box.icon, QMessageBox::Information);
}

// The engine's exit answer and its count of open report windows. answer is the reply queued for
// the question, if one is asked. ends says whether the window should close, and message is the
// only expected box.
struct ExitCase
{
    const char* name;
    bool canExit; // the engine's answer
    int openReports;
    std::optional<QMessageBox::StandardButton> answer;
    bool ends;
    const char* message;
};

// Runs the fixture with each ExitCase below.
class ExitCheck : public MainWindowTest, public ::testing::WithParamInterface<ExitCase>
{
};

TEST_P(ExitCheck, RefusesWhileReportsAreOpenAndAsksOtherwise)
{
    const ExitCase& c = GetParam();
    // The hook takes two callables: whether to allow exit, and the count. Only the first decides;
    // the count appears only in the refusal text.
    MainWindow::SetReportExitCheck({[&c] { return c.canExit; }, [&c] { return c.openReports; }});
    if (c.answer)
        MessageBoxHook::SetNextAnswer(*c.answer);
    bool stillOpen = false;
    // close() runs the exit check at once. If the window ends, Run returns 2 and the window is
    // hidden; otherwise WithMainWindow ends it with 5.
    const int result = WithMainWindow([&stillOpen](MainWindow&, QDialog& window) {
        window.close();
        stillOpen = window.isVisible();
    });
    EXPECT_EQ(result, c.ends ? 2 : 5);
    EXPECT_EQ(stillOpen, !c.ends);
    ASSERT_EQ(MessageBoxHook::Shown().size(), 1u);
    const ShownMessageBox& box = MessageBoxHook::Shown()[0];
    EXPECT_EQ(box.text.toStdString(), c.message);
    // A refusal is a warning; when exit is allowed, the user is asked with a question.
    EXPECT_EQ(box.icon, c.canExit ? QMessageBox::Question : QMessageBox::Warning);
    EXPECT_NE(box.owner, nullptr);
}

// Two of the cases show that the decision ignores the count: a refusal with 0 windows, and an
// allowed exit with 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExitCheck,
    ::testing::Values(ExitCase{"TwoReportsOpen", false, 2, std::nullopt, false,
                               "Liczba otwartych okien raportów: 2.\nNajpierw zamknij raporty ..."},
                      // The engine decides, not the count it gives.
                      ExitCase{"EngineRefusesWithoutACount", false, 0, std::nullopt, false,
                               "Liczba otwartych okien raportów: 0.\nNajpierw zamknij raporty ..."},
                      ExitCase{"EngineAllowsDespiteACount", true, 1, QMessageBox::Yes, true,
                               "Zakończyć pracę ?"},
                      ExitCase{"AnsweredNo", true, 0, QMessageBox::No, false, "Zakończyć pracę ?"},
                      ExitCase{"AnsweredYes", true, 0, QMessageBox::Yes, true, "Zakończyć pracę ?"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each pass opens a fresh window with the setting changed. Only with the setting on does one
// Yes/No question appear, and it is not answered.
TEST_F(MainWindowTest, StartUpVersionQuestionFollowsTheSettings)
{
    for (bool check : {false, true}) {
        MessageBoxHook::Clear();
        Globals().config.SetCheckVersionAtStart(check);
        // The question is posted rather than shown directly, so the events are processed before
        // the window is ended.
        WithMainWindow([](MainWindow&, QDialog&) {
            // The question is posted: let it arrive.
            QApplication::processEvents();
        });
        if (!check) {
            EXPECT_TRUE(MessageBoxHook::Shown().empty());
            continue;
        }
        ASSERT_EQ(MessageBoxHook::Shown().size(), 1u);
        EXPECT_EQ(MessageBoxHook::Shown()[0].text,
                  QStringLiteral("Sprawdzić, czy istnieje nowsza wersja programu ?\n"
                                 "(wymagane jest połączenie z Internetem)"));
        EXPECT_EQ(MessageBoxHook::Shown()[0].buttons, QMessageBox::Yes | QMessageBox::No);
    }
}

// The opener is replaced so that the link is recorded instead of opened.
TEST_F(MainWindowTest, InformationBoxAndLink)
{
    QUrl opened;
    MainWindow::SetLinkOpener([&opened](const QUrl& url) { opened = url; });
    WithMainWindow([](MainWindow&, QDialog& window) {
        Click(&window, 202);
        auto* link = qobject_cast<QLabel*>(Control(&window, 800));
        // The label is fed a different address, yet the opener receives kMakerLink: the window
        // opens its own link whatever the label passes.
        Q_EMIT link->linkActivated(QStringLiteral("https://www.kalmo-soft.pl/jpk"));
    });
    ASSERT_EQ(MessageBoxHook::Shown().size(), 1u);
    EXPECT_EQ(MessageBoxHook::Shown()[0].icon, QMessageBox::Information);
    EXPECT_EQ(MessageBoxHook::Shown()[0].caption, QStringLiteral("KALMO-System JPK"));
    // Three line breaks, so the information text has four lines.
    EXPECT_EQ(MessageBoxHook::Shown()[0].text.count(u'\n'), 3);
    EXPECT_EQ(opened, QUrl(QString::fromStdU16String(kMakerLink)));
}

// A company with one sale and one purchase in January 2021. Its e-mail
// address is `email`: one without '@' passes the command but breaks the
// schema.
void CreateV7mCompany(const std::string& db, const char* email = "biuro@zuraw.pl")
{
    // The company's own tables are at the current version, and its tax-file details are filled in.
    // The e-mail is the only field the callers vary.
    wh::CompanyDbOptions options;
    options.ownTablesVersion = wh::kOwnTablesCurrent;
    wh::JpkDane dane;
    dane.taxOfficeCode = "1471";
    dane.countryCode = "PL";
    dane.province = "łódzkie";
    dane.county = "Łódź";
    dane.commune = "Łódź";
    dane.street = "Łąkowa";
    dane.houseNumber = "12";
    dane.postOffice = "Łódź";
    dane.email = email;
    dane.naturalPerson = 0;
    options.jpkDane = dane;
    ASSERT_EQ(wh::CreateCompanyDb(db, options), "");
    wh::WarehouseScript month;
    // One customer, one goods item at the 23% rate, a sale and a purchase. Amounts are in
    // hundredths: 10000 net with 2300 VAT, and 5000 net with 1150 VAT.
    month.Add(wh::Customer{.id = 1,
                           .nip = "5213017228",
                           .name1 = "Klient Sp. z o.o.",
                           .address = "ul. Polna 1, 00-950 Warszawa"});
    month.Add(wh::Goods{.id = 1, .name1 = "Towar A", .rate = wh::kRate23});
    month.Add(
        wh::Document{.id = 1,
                     .type = "FS",
                     .number = 1,
                     .fullNumber = "1/01/2021",
                     .customer = 1,
                     .issued = "2021-01-05",
                     .lines = {wh::DocumentLine{.goods = 1, .unitNet = 10000, .net = 10000, .vat = 2300}}});
    // The purchase is issued on the 4th and received on the 6th, both inside the fixed clock's
    // month.
    month.Add(
        wh::Document{.id = 2,
                     .type = "FZ",
                     .number = 1,
                     .fullNumber = "F/1/2021",
                     .customer = 1,
                     .issued = "2021-01-04",
                     .received = "2021-01-06",
                     .lines = {wh::DocumentLine{.goods = 1, .unitNet = 5000, .net = 5000, .vat = 1150}}});
    ASSERT_EQ(month.Run(db), "");
}

std::string ReadWhole(const std::string& path)
{
    // Binary mode keeps the bytes as they are, so contents are compared exactly. A missing file
    // gives an empty text.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Four Yes answers cover the command's confirmations, and SetNextFolder chooses the output folder
// without a dialog.
TEST_F(MainWindowTest, JpkV7mButtonWritesAValidFile)
{
    const std::string db = m_dir.File("firma.fdb");
    CreateV7mCompany(db);
    OpenCompanyDb(db);
    Globals().selectedCompanyName = u"Hurtownia Testowa";
    const std::string out = m_dir.File("out");
    fs::create_directories(out);
    for (int i = 0; i < 4; ++i)
        MessageBoxHook::SetNextAnswer(QMessageBox::Yes);
    MessageBoxHook::SetNextFolder(QString::fromStdString(out));

    WithMainWindow([](MainWindow&, QDialog& window) {
        // The database was opened directly, not through a login, so the company commands are
        // switched on by hand.
        for (int id : kCompanyCommands)
            EnableControl(&window, id, true);
        Click(&window, 391);
    });
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(out))
        files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    // The name is built from the company name with its space turned into an underscore, then the
    // month with two digits and the year.
    EXPECT_EQ(files[0].filename().string(), "JPK_V7M_Hurtownia_Testowa_01_2021.xml");
    std::string lint;
    // The file is checked against the V7M schema with xmllint, and its output is printed on
    // failure.
    EXPECT_TRUE(test::XmllintValid(test::XsdDocument::V7m1, files[0].string(), &lint)) << lint;
    ASSERT_FALSE(MessageBoxHook::Shown().empty());
    EXPECT_TRUE(MessageBoxHook::Shown().back().text.startsWith(QStringLiteral("Utworzono plik:\n")));
}

// The first fetch proves the connection works. Once another attachment has ended it, the next
// command must notice this and drop it before using it.
TEST_F(MainWindowTest, AConnectionTheEngineShutIsLetGoBeforeAnyCommandUsesIt)
{
    const std::string db = m_dir.File("firma.fdb");
    CreateV7mCompany(db);
    wh::WarehouseScript carried;
    carried.CarryOver(2020, 12, 0, 50000);
    ASSERT_EQ(carried.Run(db), "");
    OpenCompanyDb(db);
    WithMainWindow([&](MainWindow& main, QDialog& window) {
        // Alive: the command runs.
        Click(&window, 801);
        EXPECT_FALSE(ControlText(&window, 104).isEmpty());
        EXPECT_TRUE(MessageBoxHook::Shown().empty());

        // Another attachment ends this one, as an administrator or a
        // shutdown of the database would.
        DbConnection other = 0;
        // A second connection with the same credentials as OpenCompanyDb.
        ASSERT_TRUE(DbConnect(other, u"NL_NVVVQ", Utf8ToUtf16(db).c_str(), u"58LiraP24"));
        // Deleting rows from Firebird's monitoring table MON$ATTACHMENTS ends those attachments.
        // Every user attachment except this one goes, which includes the window's.
        ASSERT_TRUE(DbExecute(other,
                              u"delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                              u"and MON$SYSTEM_FLAG = 0",
                              true));
        DbDisconnect(other);

        // Emptied first, so the check that follows shows the fetch did not fill it again.
        SetControlText(&window, 104, QString());
        Click(&window, 801);
        // The connection has been dropped and the company field shows main.Colour(3), as after a
        // failed login.
        EXPECT_EQ(Globals().companyDb, 0);
        EXPECT_EQ(ControlText(&window, 104), QString());
        EXPECT_EQ(Control(&window, 100)->palette().color(QPalette::Base), main.Colour(3));
        ASSERT_FALSE(MessageBoxHook::Shown().empty());
        EXPECT_TRUE(MessageBoxHook::Shown().back().text.startsWith(
            QStringLiteral("Połączenie z bazą danych firmy zostało zamknięte ...")));
        // The command itself did not run on it: no statement error of its own.
        for (const ShownMessageBox& box : MessageBoxHook::Shown())
            EXPECT_NE(box.caption, QStringLiteral("Firebird: isc_dsql_prepare")) << box.text.toStdString();
    });
}

// One run of the V7M command's save. validData chooses an e-mail with or without '@'. answers are
// queued after the command's two confirmations, and questions holds the expected beginnings of the
// save questions. written says whether the target is replaced or created.
struct SaveCase
{
    const char* name;
    bool validData;
    bool fileThere;                                   // a file of that name exists before
    std::vector<QMessageBox::StandardButton> answers; // to the questions after the confirmations
    std::vector<const char*> questions;               // how those questions begin
    bool written;
};

class WindowSave : public MainWindowTest, public ::testing::WithParamInterface<SaveCase>
{
  protected:
    // The save check is installed only for these cases and removed again before the fixture's own
    // teardown.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        InstallWindowSaveCheck();
    }
    void TearDown() override
    {
        UninstallWindowSaveCheck();
        MainWindowTest::TearDown();
    }
};

TEST_P(WindowSave, ChecksTheSchemaAndAsksBeforeReplacing)
{
    const SaveCase& c = GetParam();
    const std::string db = m_dir.File("firma.fdb");
    // An e-mail without '@' gets through the command but produces a file that fails the schema.
    CreateV7mCompany(db, c.validData ? "biuro@zuraw.pl" : "biuro.zuraw.pl");
    OpenCompanyDb(db);
    Globals().selectedCompanyName = u"Hurtownia Testowa";
    const std::string out = m_dir.File("out");
    fs::create_directories(out);
    const std::string target = out + "/JPK_V7M_Hurtownia_Testowa_01_2021.xml";
    const std::string original = "<złożony oryginał/>";
    // A known earlier file, so the test can see whether it was kept or replaced.
    if (c.fileThere)
        std::ofstream(target, std::ios::binary) << original;
    // The command's own two confirmations (no carry-over, the month), then
    // the questions of the save.
    for (int i = 0; i < 2; ++i)
        MessageBoxHook::SetNextAnswer(QMessageBox::Yes);
    // The case's answers go to the save questions in the order they come: schema first, then
    // replacing.
    for (QMessageBox::StandardButton answer : c.answers)
        MessageBoxHook::SetNextAnswer(answer);
    MessageBoxHook::SetNextFolder(QString::fromStdString(out));
    WithMainWindow([](MainWindow&, QDialog& window) {
        for (int id : kCompanyCommands)
            EnableControl(&window, id, true);
        Click(&window, 391);
    });
    // The questions of the save, in order: schema problems, then replacing.
    std::vector<ShownMessageBox> saveQuestions;
    // Only the save questions are kept, picked out by their texts.
    for (const ShownMessageBox& box : MessageBoxHook::Shown()) {
        if (box.text.contains(QStringLiteral("Zapisać plik mimo błędów?")) ||
            box.text.contains(QStringLiteral("już istnieje")))
            saveQuestions.push_back(box);
    }
    ASSERT_EQ(saveQuestions.size(), c.questions.size());
    for (size_t i = 0; i < c.questions.size(); ++i) {
        // An empty beginning matches any text; the schema question is recognised only by the text
        // it contains.
        EXPECT_TRUE(saveQuestions[i].text.startsWith(QString::fromUtf8(c.questions[i])))
            << saveQuestions[i].text.toStdString();
        EXPECT_EQ(saveQuestions[i].buttons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(saveQuestions[i].ownerName, QStringLiteral("MAIN_DLG"));
    }
    // The exact text and icon are checked only when the last question asked is the one about
    // replacing.
    if (c.fileThere && !c.questions.empty() && QString::fromUtf8(c.questions.back()).startsWith(u"Plik")) {
        EXPECT_EQ(saveQuestions.back().text,
                  QStringLiteral("Plik %1 już istnieje.\nZastąpić go?").arg(QString::fromStdString(target)));
        EXPECT_EQ(saveQuestions.back().icon, QMessageBox::Question);
    }
    // Nothing beside the target, ever.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(out))
        names.push_back(entry.path().filename().string());
    // One file when a file was there or was written, none otherwise. No temporary file may be left
    // beside the target.
    EXPECT_EQ(names.size(), (c.fileThere || c.written) ? 1u : 0u);
    if (!c.written) {
        if (c.fileThere) {
            // Declining keeps the earlier bytes unchanged.
            EXPECT_EQ(ReadWhole(target), original);
        }
        EXPECT_FALSE(MessageBoxHook::Shown().back().text.startsWith(QStringLiteral("Utworzono plik:\n")));
        return;
    }
    ASSERT_TRUE(fs::exists(target));
    EXPECT_NE(ReadWhole(target), original);
    std::string lint;
    // After a Yes to the schema question the invalid file is written anyway, so the file is valid
    // only when the data was.
    EXPECT_EQ(test::XmllintValid(test::XsdDocument::V7m1, target, &lint), c.validData) << lint;
    EXPECT_TRUE(MessageBoxHook::Shown().back().text.startsWith(QStringLiteral("Utworzono plik:\n")));
}

// Saying No to the schema question ends the save before the replace question, so
// "InvalidFileAnsweredNoKeepsTheOldOne" sees only one question.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowSave,
    ::testing::Values(SaveCase{"ValidFileWithoutAQuestion", true, false, {}, {}, true},
                      SaveCase{"InvalidFileAnsweredNo", false, false, {QMessageBox::No}, {""}, false},
                      SaveCase{"InvalidFileAnsweredYes", false, false, {QMessageBox::Yes}, {""}, true},
                      SaveCase{
                          "InvalidFileAnsweredNoKeepsTheOldOne", false, true, {QMessageBox::No}, {""}, false},
                      SaveCase{"ExistingFileAnsweredNo", true, true, {QMessageBox::No}, {"Plik "}, false},
                      SaveCase{"ExistingFileAnsweredYes", true, true, {QMessageBox::Yes}, {"Plik "}, true},
                      SaveCase{"InvalidAndExistingBothYes",
                               false,
                               true,
                               {QMessageBox::Yes, QMessageBox::Yes},
                               {"", "Plik "},
                               true}),
    [](const auto& info) { return std::string(info.param.name); });

// A temporary name is the target followed by "." digits ".part". The number must be all digits and
// non-empty, and something must come before it. So "a.b.1.part" gives "a.b", while "x1", an empty
// number or a bare ".part" give an empty text.
TEST(TemporaryFileName, NamesItsTarget)
{
    EXPECT_EQ(TargetOfTemporaryFile("/out/JPK_V7M_A_01_2021.xml.4711.part"), "/out/JPK_V7M_A_01_2021.xml");
    EXPECT_EQ(TargetOfTemporaryFile("a.b.1.part"), "a.b");
    EXPECT_EQ(TargetOfTemporaryFile("/out/JPK.xml"), "");
    EXPECT_EQ(TargetOfTemporaryFile("/out/JPK.xml.x1.part"), "");
    EXPECT_EQ(TargetOfTemporaryFile("/out/JPK.xml..part"), "");
    EXPECT_EQ(TargetOfTemporaryFile(".part"), "");
}

// Watches for dialogs of a template coming up and cancels each at once, so a
// command that should not have run shows itself instead of waiting.
class DialogWatch : public QObject
{
  public:
    // The filter is installed on the whole application, so it sees the dialog however it is
    // opened; the destructor takes it off again.
    explicit DialogWatch(QString name) : m_name(std::move(name)) { qApp->installEventFilter(this); }
    ~DialogWatch() override { qApp->removeEventFilter(this); }
    int Seen() const { return m_seen; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Counts each time a widget with that object name is shown. The reject is queued so that
        // it runs inside the dialog's own loop, after the show has finished.
        if (event->type() == QEvent::Show && watched->objectName() == m_name) {
            ++m_seen;
            auto* dialog = qobject_cast<QDialog*>(watched);
            QMetaObject::invokeMethod(
                dialog, [dialog] { dialog->reject(); }, Qt::QueuedConnection);
        }
        // Returning false lets the show event carry on as usual.
        return false;
    }

  private:
    QString m_name;
    int m_seen = 0;
};

// A click as the window system delivers it: press and release in the middle
// of the button, queued.
void PostClick(QWidget* button)
{
    // Unlike Click, these events are only posted. They are delivered the next time an event loop
    // processes events, which is how a click made while a command runs reaches the window.
    const QPointF centre = QRectF(button->rect()).center();
    const QPointF global = button->mapToGlobal(centre);
    QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonPress, centre, global,
                                                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonRelease, centre, global,
                                                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}

TEST_F(MainWindowTest, ClicksMadeWhileACommandRunsNeverRun)
{
    const std::string db = m_dir.File("firma.fdb");
    CreateV7mCompany(db);
    OpenCompanyDb(db);
    Globals().selectedCompanyName = u"Hurtownia Testowa";
    const std::string out = m_dir.File("out");
    fs::create_directories(out);
    // Counts company lists and cancels each one, so a click on "Firma" that gets through shows in
    // the count instead of blocking the test.
    DialogWatch companyList(QStringLiteral("FIRMY_DLG"));
    int jpk2Questions = 0;
    bool stillOpen = false;
    WithMainWindow([&](MainWindow&, QDialog& window) {
        for (int id : kCompanyCommands)
            EnableControl(&window, id, true);
        // Without a command running, a queued click on "Firma" opens the
        // company list: the clicks below are real clicks.
        PostClick(Control(&window, 200));
        // Processing the posted click opens the list once, which proves that posted clicks do
        // reach the button.
        QCoreApplication::processEvents();
        ASSERT_EQ(companyList.Seen(), 1);

        // Clicks on "Firma" and "Utwórz JPK 2" and a close request queued
        // while "Utwórz JPK V7M" runs (they arrive at its first pumping).
        for (int i = 0; i < 4; ++i)
            MessageBoxHook::SetNextAnswer(QMessageBox::Yes);
        // Answers and folder for the V7M command that runs next.
        MessageBoxHook::SetNextFolder(QString::fromStdString(out));
        // A click on the company list, a click on the JPK 2 command and a close request, all
        // queued before the V7M command starts, so they are waiting when it first processes
        // events.
        PostClick(Control(&window, 200));
        PostClick(Control(&window, 390));
        QCoreApplication::postEvent(&window, new QCloseEvent);
        const size_t before = MessageBoxHook::Shown().size();
        Click(&window, 391);
        // Boxes that mention JPK_VAT would come from the JPK 2 command, so counting them shows
        // whether it ran.
        for (size_t i = before; i < MessageBoxHook::Shown().size(); ++i) {
            if (MessageBoxHook::Shown()[i].text.contains(QStringLiteral("JPK_VAT")))
                ++jpk2Questions;
        }
        // And nothing of it runs afterwards either.
        QCoreApplication::processEvents();
        // Whether the queued close request ended the window.
        stillOpen = window.isVisible();
    });
    // Still one: the queued click did not open the list a second time.
    EXPECT_EQ(companyList.Seen(), 1);
    EXPECT_EQ(jpk2Questions, 0);
    EXPECT_TRUE(stillOpen);
    for (const QString& text : MessageBoxHook::Texts())
        EXPECT_NE(text, QStringLiteral("Zakończyć pracę ?"));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(out))
        names.push_back(entry.path().filename().string());
    // Only the V7M file is in the folder.
    EXPECT_EQ(names, std::vector<std::string>{"JPK_V7M_Hurtownia_Testowa_01_2021.xml"});
    ASSERT_FALSE(MessageBoxHook::Shown().empty());
    EXPECT_TRUE(MessageBoxHook::Shown().back().text.startsWith(QStringLiteral("Utworzono plik:\n")));
}

TEST_F(MainWindowTest, WindowCanBeMinimisedAndKeepsItsLayout)
{
    WithMainWindow([](MainWindow& main, QDialog& window) {
        EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowSystemMenuHint));
        EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowCloseButtonHint));
        EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        // Equal minimum and maximum sizes fix the window's size, which matches the missing
        // maximise button.
        EXPECT_EQ(window.minimumSize(), window.maximumSize());
        // No control runs under another, and all lie inside the window.
        std::vector<QWidget*> controls;
        // Only the visible direct children of the window count as controls.
        for (QWidget* w : window.findChildren<QWidget*>()) {
            if (w->parentWidget() == &window && w->isVisible())
                controls.push_back(w);
        }
        // Every pair of controls is compared, so overlapping ones are named together in the
        // failure.
        ASSERT_GT(controls.size(), 20u);
        for (size_t i = 0; i < controls.size(); ++i) {
            EXPECT_TRUE(window.rect().contains(controls[i]->geometry()))
                << controls[i]->objectName().toStdString();
            for (size_t j = i + 1; j < controls.size(); ++j)
                EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
                    << controls[i]->objectName().toStdString() << " "
                    << controls[j]->objectName().toStdString();
        }
        // A long client library path is shortened to its line; the tooltip
        // has all of it.
        const QString line = QStringLiteral("Klient DLL:  /opt/firebird/wersja-3.0.11/biblioteki/klienta/") +
                             QString(120, u'x') + QStringLiteral("/libfbclient.so.2");
        // The line is far longer than the label. The label shows a shortened form that fits its
        // width and keeps both the beginning and the end, while the tooltip holds the whole line.
        main.ShowClientLibrary(line);
        auto* client = qobject_cast<QLabel*>(Control(&window, 90));
        EXPECT_LE(client->fontMetrics().horizontalAdvance(client->text()), client->width());
        EXPECT_TRUE(client->text().startsWith(QStringLiteral("Klient DLL:")));
        EXPECT_TRUE(client->text().endsWith(QStringLiteral("libfbclient.so.2")));
        EXPECT_EQ(client->toolTip(), line);
    });
}

TEST_F(MainWindowTest, EnterPressesTheFocusedButton)
{
    WithMainWindow([](MainWindow&, QDialog& window) {
        QWidget* info = Control(&window, 202);
        info->setFocus();
        // Return on a focused button presses it: one information box.
        QTest::keyClick(info, Qt::Key_Return);
        ASSERT_EQ(MessageBoxHook::Shown().size(), 1u);
        EXPECT_EQ(MessageBoxHook::Shown()[0].icon, QMessageBox::Information);
        QWidget* year = Control(&window, 101);
        year->setFocus();
        QTest::keyClick(year, Qt::Key_Return); // in a field Enter presses nothing
        // Return in a field presses no button and does not end the window.
        EXPECT_EQ(MessageBoxHook::Shown().size(), 1u);
        EXPECT_TRUE(window.isVisible());
    });
}

TEST_F(MainWindowTest, StandardDialogsSpeakPolishAndTheFolderChooserListsFiles)
{
    // Loads Qt's own Polish translations, which the standard dialogs use for texts such as "Look
    // in:".
    ASSERT_TRUE(LoadQtTranslations());
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Szukaj w:"));
    std::ofstream(m_dir.File("JPK_V7M_A_01_2021.xml")) << "x";
    // The folder chooser selects directories but lists files as well, since ShowDirsOnly is off.
    std::unique_ptr<QFileDialog> dialog = MakeFolderDialog(nullptr, QString::fromStdString(m_dir.Path()));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    EXPECT_FALSE(dialog->testOption(QFileDialog::ShowDirsOnly));
    auto* lookIn = dialog->findChild<QLabel*>(QStringLiteral("lookInLabel"));
    ASSERT_NE(lookIn, nullptr);
    EXPECT_EQ(lookIn->text(), QStringLiteral("Szukaj w:"));
    // The file is listed beside the folders.
    dialog->show();
    // The view fills in only after the dialog is shown, so the test waits until its root has rows.
    auto* files = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
    ASSERT_NE(files, nullptr);
    QAbstractItemModel* model = files->model();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount(files->rootIndex()) > 0; }));
    bool listed = false;
    // Checks whether the written file is among the rows, by its displayed name.
    for (int row = 0; row < model->rowCount(files->rootIndex()); ++row)
        listed = listed || model->index(row, 0, files->rootIndex()).data().toString() ==
                               QStringLiteral("JPK_V7M_A_01_2021.xml");
    EXPECT_TRUE(listed);
}

} // namespace
} // namespace kmjpk
