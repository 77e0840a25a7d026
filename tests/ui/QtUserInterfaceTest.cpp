/*
 * Drives the Qt user interface through the message box hook, which records each box, question and
 * folder choice instead of showing it and hands back queued answers. The fixture turns the hook
 * on, empties its record and installs a QtUserInterface as the interface Ui() returns. TearDown
 * undoes these steps in reverse order, so no later test sees a stale answer or interface. Each
 * test calls through Ui() and then reads what the hook recorded: the caption, text, icon, buttons,
 * owner and modality of boxes, the start folder and owner of folder choices, and the progress
 * window's title, parent, name and line text.
 */
#include "ui/QtUserInterface.h"

#include "ui/Dialogs.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

namespace kmjpk {
namespace {

class QtUserInterfaceTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        MessageBoxHook::Enable();
        // Clearing drops answers and records left over from an earlier test, so Shown() starts
        // empty and the answers a test queues are the only ones used.
        MessageBoxHook::Clear();
        SetUserInterface(&m_ui);
    }
    void TearDown() override
    {
        // The interface is reset before m_ui is destroyed along with the fixture, so the global
        // setting never points at a dead object.
        SetUserInterface(nullptr);
        MessageBoxHook::Clear();
        MessageBoxHook::Enable(false);
    }

    QtUserInterface m_ui;
};

// One row of the table: a name used as the test's suffix, the interface's icon, whether the box
// gets an owner widget, and the Qt icon the hook must see. The Error row shows that
// MessageIcon::Error becomes QMessageBox::Critical.
struct BoxCase
{
    const char* name;
    MessageIcon icon;
    bool owned;
    QMessageBox::Icon expectedIcon;
};

class MessageBoxKinds : public QtUserInterfaceTest, public ::testing::WithParamInterface<BoxCase>
{
};

TEST_P(MessageBoxKinds, CarryCaptionIconOwnerAndModality)
{
    QWidget owner;
    const BoxCase& c = GetParam();
    // The caption constant and the UTF-16 text must both arrive unchanged as the Qt strings
    // checked below.
    Ui().ShowMessage(c.owned ? &owner : nullptr, kProgramCaption, u"Niepoprawny Rok ...", c.icon);
    ASSERT_EQ(MessageBoxHook::Shown().size(), 1u);
    const ShownMessageBox& box = MessageBoxHook::Shown()[0];
    EXPECT_EQ(box.caption, QStringLiteral("KALMO-System JPK"));
    EXPECT_EQ(box.text, QStringLiteral("Niepoprawny Rok ..."));
    EXPECT_EQ(box.icon, c.expectedIcon);
    // A plain message box offers only the Ok button.
    EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(box.owner, c.owned ? &owner : nullptr);
    // Without an owner the box stands for the whole program.
    EXPECT_EQ(box.modality, c.owned ? Qt::WindowModal : Qt::ApplicationModal);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, MessageBoxKinds,
    ::testing::Values(BoxCase{"WarningOwned", MessageIcon::Warning, true, QMessageBox::Warning},
                      BoxCase{"WarningUnowned", MessageIcon::Warning, false, QMessageBox::Warning},
                      BoxCase{"Information", MessageIcon::Information, true, QMessageBox::Information},
                      BoxCase{"Error", MessageIcon::Error, false, QMessageBox::Critical}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QtUserInterfaceTest, QuestionsTakeTheNextAnswerAndNoWithoutOne)
{
    // Answers form a queue. The first question takes Yes and the second takes No. The third finds
    // the queue empty and is answered No, which is what Shown()[2] records.
    MessageBoxHook::SetNextAnswer(QMessageBox::Yes);
    MessageBoxHook::SetNextAnswer(QMessageBox::No);
    EXPECT_TRUE(Ui().AskYesNo(nullptr, kProgramCaption, u"Zakończyć pracę ?"));
    EXPECT_FALSE(Ui().AskYesNo(nullptr, kProgramCaption, u"Zakończyć pracę ?"));
    EXPECT_FALSE(Ui().AskYesNo(nullptr, kProgramCaption, u"Zakończyć pracę ?"));
    ASSERT_EQ(MessageBoxHook::Shown().size(), 3u);
    const ShownMessageBox& box = MessageBoxHook::Shown()[0];
    EXPECT_EQ(box.icon, QMessageBox::Question);
    EXPECT_EQ(box.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.answer, QMessageBox::Yes);
    EXPECT_EQ(MessageBoxHook::Shown()[2].answer, QMessageBox::No);
}

TEST_F(QtUserInterfaceTest, FolderChoiceStartsAtTheGivenFolder)
{
    QWidget owner;
    // Folder answers queue the same way. nullopt stands for a cancelled dialog, which must leave
    // the out parameter untouched.
    MessageBoxHook::SetNextFolder(QStringLiteral("/tmp/jpk"));
    MessageBoxHook::SetNextFolder(std::nullopt);
    std::u16string chosen = u"untouched";
    EXPECT_TRUE(Ui().ChooseFolder(&owner, u"/home/biuro", chosen));
    EXPECT_EQ(chosen, u"/tmp/jpk");
    chosen = u"untouched";
    EXPECT_FALSE(Ui().ChooseFolder(&owner, u"/tmp/jpk", chosen));
    EXPECT_EQ(chosen, u"untouched");
    EXPECT_FALSE(Ui().ChooseFolder(nullptr, u"", chosen)); // no answer left: cancelled
    ASSERT_EQ(MessageBoxHook::FolderChoices().size(), 3u);
    // The hook records the folder the dialog starts at, not the folder chosen.
    EXPECT_EQ(MessageBoxHook::FolderChoices()[0].start, QStringLiteral("/home/biuro"));
    EXPECT_EQ(MessageBoxHook::FolderChoices()[0].owner, &owner);
    EXPECT_EQ(MessageBoxHook::FolderChoices()[1].start, QStringLiteral("/tmp/jpk"));
}

TEST_F(QtUserInterfaceTest, ProgressWindowOpensOwnedShowsItsLineAndCloses)
{
    QWidget owner;
    // The opaque handle OpenProgress returns is the window widget itself. QPointer follows it, so
    // its deletion by CloseProgress shows as a null pointer.
    auto* handle = static_cast<QWidget*>(Ui().OpenProgress(&owner, u"Zaczekaj ..."));
    ASSERT_NE(handle, nullptr);
    QPointer<QWidget> window = handle;
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Zaczekaj ..."));
    EXPECT_EQ(window->parentWidget(), &owner);
    EXPECT_EQ(window->objectName(), QStringLiteral("MES_DLG"));
    // 100 is the id of the line control, which ControlText looks up in the window.
    Ui().SetProgressLine(handle, 100, u"Odczyt danych: Deklaracja VAT");
    EXPECT_EQ(ControlText(window, 100), QStringLiteral("Odczyt danych: Deklaracja VAT"));
    // A box raised while the window is open is owned by it.
    Ui().ShowMessage(handle, kProgramCaption, u"Brak adresu", MessageIcon::Warning);
    EXPECT_EQ(MessageBoxHook::Shown().back().owner, handle);
    Ui().CloseProgress(handle);
    EXPECT_TRUE(window.isNull());
    Ui().CloseProgress(handle); // closed already: nothing happens
}

} // namespace
} // namespace kmjpk
