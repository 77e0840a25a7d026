// The "BREAK_DLG" window at work: the real dialog offscreen, a real
// download from the local server, and "Przerwij" clicked when the line
// shows 40 %. Esc and the close box must not stop anything.
#include "ui/BreakDialog.h"
#include "LocalHttpServer.h"
#include "PackageBuilder.h"
#include "UpdateTestSupport.h"
#include "ui/Dialogs.h"
#include "ui/QtUserInterface.h"
#include "update/PackageSignature.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace kmjpk {
namespace {

// Gives the same bytes on every run. Each byte is the top 8 bits of a linear congruential state
// after one more step, starting from 12345.
std::string Pattern(size_t size)
{
    std::string s(size, '\0');
    uint32_t x = 12345;
    for (auto& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

// What the timer callback saw of the dialog while it was open, checked after DownloadNewVersion
// returns.
struct Seen
{
    QString title;
    bool modal = false;
    bool survivedEscAndClose = false;
    int clicks = 0;
    int lastPercent = -1;
};

// The parameter is whether the break question is answered Yes.
class BreakDialogTest : public ::testing::TestWithParam<bool>
{
  protected:
    void SetUp() override
    {
        SetUserInterface(&m_ui);
        MessageBoxHook::Enable();
        MessageBoxHook::Clear();
        SetUpdatePublicKeyForTests(test::TestPublicKey());
        m_folder.SetUpdateServer("127.0.0.1:" + std::to_string(m_server.Port()));
        // The old contents let the test tell a swap, where the old program is kept as
        // oldver_kmjpk, from an untouched folder.
        test::WriteFileBytes("kmjpk", "old program");
        test::WriteFileBytes("libtabulo.so", "old engine");
    }
    void TearDown() override
    {
        MessageBoxHook::Clear();
        MessageBoxHook::Enable(false);
        SetUserInterface(nullptr);
        SetUpdatePublicKeyForTests({});
        SetDownloadWindowFactory({});
    }

    QtUserInterface m_ui;
    test::CurrentFolder m_folder;
    test::LocalHttpServer m_server;
};

TEST_P(BreakDialogTest, OnlyPrzerwijStopsTheDownload)
{
    const bool confirm = GetParam();
    const std::string program = Pattern(400000);
    std::string package = updatepkg::BuildUpdatePackage({{u"kmjpk", program}});
    std::string signature;
    // The signature covers the release date together with the package. The date matches the
    // 29-12-2020 the version file announces.
    ASSERT_TRUE(updatepkg::SignPackage(ReleaseSignedText({2020, 12, 29}, package), test::TestPrivateKey(),
                                       signature));
    m_server.Serve("/vorere/version.txt", "29-12-2020");
    m_server.Serve("/vorere/kmjpk_new.bin", package);
    m_server.Serve("/vorere/kmjpk_new.bin.sig", signature);

    QWidget mainWindow;
    mainWindow.setObjectName("MAIN_DLG");
    // The first answer goes to the download question. The second goes to the break question that
    // the click on the button raises.
    MessageBoxHook::SetNextAnswer(QMessageBox::Yes); // download it
    MessageBoxHook::SetNextAnswer(confirm ? QMessageBox::Yes : QMessageBox::No);

    Seen seen;
    QTimer watcher;
    // With interval 0 the callback runs whenever the event loop is idle. That only happens while
    // DownloadNewVersion processes events with the dialog open.
    watcher.setInterval(0);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* dialog = mainWindow.findChild<QDialog*>("BREAK_DLG");
        if (!dialog || !dialog->isVisible())
            return;
        // Esc and the close request are tried once, on the first sighting, and the dialog must
        // still be visible after both.
        if (seen.title.isEmpty()) {
            seen.title = dialog->windowTitle();
            seen.modal = dialog->isModal();
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(dialog, &esc);
            dialog->close();
            seen.survivedEscAndClose = dialog->isVisible();
        }
        // Control 100 holds the progress line. Control 200 is the button clicked below to break
        // the download.
        QString line = static_cast<QLabel*>(Control(dialog, 100))->text();
        seen.lastPercent = test::PercentOfLine(line.toStdU16String());
        // The clicks guard matters when the break is refused: the download goes on, the line stays
        // at 40 % or more, and without the guard the button would be clicked again.
        if (seen.clicks == 0 && seen.lastPercent >= 40) {
            ++seen.clicks;
            static_cast<QPushButton*>(Control(dialog, 200))->click();
        }
    });
    watcher.start();
    DownloadNewVersion(&mainWindow);
    watcher.stop();

    EXPECT_EQ(seen.title, "Pobieranie nowej wersji");
    EXPECT_TRUE(seen.modal);
    EXPECT_TRUE(seen.survivedEscAndClose);
    EXPECT_EQ(seen.clicks, 1);
    const auto& shown = MessageBoxHook::Shown();
    // Three boxes appear: the download question, the break question owned by BREAK_DLG, and the
    // final message owned by the main window.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[1].text, "Przerwać pobieranie nowej wersji ?");
    EXPECT_EQ(shown[1].ownerName, "BREAK_DLG");
    EXPECT_EQ(shown[2].ownerName, "MAIN_DLG");
    auto files = m_folder.Files();
    // A confirmed break ends with the failure warning and the old files in place. A refused break
    // lets the download finish, and the old program is kept as oldver_kmjpk.
    if (confirm) {
        EXPECT_EQ(shown[2].text, "Błąd lub przerwanie podczas pobierania nowej wersji ...");
        EXPECT_EQ(shown[2].icon, QMessageBox::Warning);
        EXPECT_EQ(files, (std::map<std::string, std::string>{{"kmjpk", "old program"},
                                                             {"libtabulo.so", "old engine"}}));
    } else {
        EXPECT_EQ(
            shown[2].text,
            "Aby uruchomić nową wersję należy zrestartować program.\n\nZamknij program i uruchom ponownie.");
        EXPECT_EQ(shown[2].icon, QMessageBox::Information);
        EXPECT_EQ(files["kmjpk"], program);
        EXPECT_EQ(files["oldver_kmjpk"], "old program");
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, BreakDialogTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Confirmed" : "Refused"; });

} // namespace
} // namespace kmjpk
