// The report buttons of the main window with the real engine, offscreen:
// 401 and 403 open two report windows owned by the main window, and the
// exit check refuses while they are open, counting them through the engine.
#include "app/MainWindow.h"
#include "db/ClientLibrary.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "reports/ReportEngine.h"
#include "reports/ReportFixture.h"
#include "session/AppGlobals.h"
#include "support/TempDir.h"
#include "ui/Dialogs.h"
#include "ui/QtUserInterface.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

namespace kmjpk::test {
namespace {

class ReportButtonsTest : public ::testing::Test
{
  protected:
    // The client library and report engine are loaded only when not loaded yet, then the engine is
    // pointed at that same client library. The working directory moves to the temporary folder, so
    // any report template written to the current folder lands there, where the tests expect it to
    // be empty.
    void SetUp() override
    {
        ASSERT_TRUE(ClientLibraryLoaded() || LoadClientLibrary(u""));
        if (!ReportEngineLoaded()) {
            ASSERT_NE(tabulo_load(KMJPK_TABULO_PATH), nullptr);
        }
        TabuSetFbClient(ClientLibraryPath());
        TabuInit();
        SetClock(&m_clock);
        Globals() = AppGlobals{};
        // The version check is turned off so starting the main window asks nothing extra.
        Globals().config.SetCheckVersionAtStart(false);
        Globals().companyDbPath = Utf8ToUtf16(ReportFixtureDatabase());
        MessageBoxHook::Enable();
        MessageBoxHook::Clear();
        SetUserInterface(&m_ui);
        // The same question the program asks before it closes.
        MainWindow::SetReportExitCheck(MainWindow::EngineExitCheck());
        m_previous = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString(m_dir.Path()));
    }
    // TearDown undoes SetUp, so the next test starts with the system clock, default globals and no
    // hooked message boxes.
    void TearDown() override
    {
        QDir::setCurrent(m_previous);
        MainWindow::SetReportExitCheck({});
        SetUserInterface(nullptr);
        MessageBoxHook::Clear();
        MessageBoxHook::Enable(false);
        SetClock(nullptr);
        Globals() = AppGlobals{};
    }

    // Run blocks until the window ends, so body is queued first on a zero-delay timer and runs
    // from inside Run's event loop. If body leaves the window visible, it is ended with 5. A
    // failed ASSERT inside the lambda returns only from the lambda.
    int WithMainWindow(std::function<void(MainWindow&, QDialog&)> body)
    {
        MainWindow mainWindow;
        QTimer::singleShot(0, [&] {
            QDialog* window = mainWindow.Window();
            ASSERT_NE(window, nullptr);
            QApplication::setActiveWindow(window);
            ASSERT_TRUE(QTest::qWaitForWindowActive(window));
            // As after a login.
            for (int id : {401, 402, 403})
                EnableControl(window, id, true);
            body(mainWindow, *window);
            if (mainWindow.Window() && mainWindow.Window()->isVisible())
                mainWindow.EndDialog(5);
        });
        return mainWindow.Run();
    }

    static void Click(QWidget* dialog, int id)
    {
        auto* button = qobject_cast<QPushButton*>(Control(dialog, id));
        ASSERT_NE(button, nullptr) << id;
        button->click();
    }

    // Counts visible top-level widgets owned by the given window, leaving out dialogs, so that
    // only report windows are counted.
    static QWidgetList ReportWindows(QWidget* owner)
    {
        QWidgetList windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->parentWidget() == owner && !qobject_cast<QDialog*>(w))
                windows << w;
        return windows;
    }

    // Fixed at 15 March 2021, the month of the fixture database.
    FixedClock m_clock{LocalDateTime{2021, 3, 15, 10, 0, 0}};
    QtUserInterface m_ui;
    TempDir m_dir;
    QString m_previous;
};

TEST_F(ReportButtonsTest, ExitRefusedWhileTwoReportWindowsAreOpen)
{
    bool stayedOpen = false;
    const int result = WithMainWindow([&](MainWindow&, QDialog& window) {
        Click(&window, 401);
        Click(&window, 403);
        EXPECT_EQ(TabuGetOpenCount(), 2);
        const QWidgetList reports = ReportWindows(&window);
        ASSERT_EQ(reports.size(), 2);
        // The templates were written beside the program and are gone.
        EXPECT_TRUE(std::filesystem::is_empty(m_dir.Path()));

        // With two reports open, the exit check refuses with a warning and the window stays
        // visible.
        window.close();
        stayedOpen = window.isVisible();
        ASSERT_EQ(MessageBoxHook::Shown().size(), 1u);
        EXPECT_EQ(MessageBoxHook::Shown()[0].text,
                  QStringLiteral("Liczba otwartych okien raportów: 2.\nNajpierw zamknij raporty ..."));
        EXPECT_EQ(MessageBoxHook::Shown()[0].icon, QMessageBox::Warning);

        for (QWidget* report : reports)
            report->close();
        // Closing defers deletion; flushing the DeferredDelete events destroys the report windows
        // so the engine's count falls to 0.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(TabuGetOpenCount(), 0);
        // With no reports left, the close asks whether to end work, and the hooked box answers
        // Yes.
        MessageBoxHook::SetNextAnswer(QMessageBox::Yes);
        window.close();
    });
    EXPECT_TRUE(stayedOpen);
    // The window ended through its accepted close with 2, not the fallback 5 of WithMainWindow.
    EXPECT_EQ(result, 2);
    ASSERT_EQ(MessageBoxHook::Shown().size(), 2u);
    EXPECT_EQ(MessageBoxHook::Shown()[1].text, QStringLiteral("Zakończyć pracę ?"));
}

TEST_F(ReportButtonsTest, BadPeriodOpensNothing)
{
    WithMainWindow([&](MainWindow&, QDialog& window) {
        // Control 101 holds the year; emptying it makes button 402 stop at the missing-field
        // message before the engine or any template file is touched.
        qobject_cast<QLineEdit*>(Control(&window, 101))->setText(QString());
        Click(&window, 402);
        EXPECT_EQ(TabuGetOpenCount(), 0);
        ASSERT_EQ(MessageBoxHook::Shown().size(), 1u);
        EXPECT_EQ(MessageBoxHook::Shown()[0].text, QStringLiteral("Nie wypełniony: Rok ..."));
        EXPECT_TRUE(std::filesystem::is_empty(m_dir.Path()));
    });
}

} // namespace
} // namespace kmjpk::test
