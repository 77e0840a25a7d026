/*
 * Tests the dialog layer. It covers building dialogs from named templates, finding controls by
 * numeric id, scaling template fonts, running modal dialogs through a DialogProcedure, and showing
 * a modeless progress window. Templates are built with CreateDialogFromTemplate and probed with
 * Control, ControlId and ControlText. RunDialog blocks until the dialog ends, so each test acts on
 * the open dialog from a zero-delay timer (WhenModal). Several tests compare WindowPropertyCount
 * before and after, to check that the count of window properties returns to its earlier value once
 * a dialog or progress window is gone.
 */
#include "ui/Dialogs.h"
#include "ui/ProgressWindow.h"
#include "ui/WindowProperties.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

namespace kmjpk {
namespace {

// One expected control of a template: the template name, the control id, the Qt class name the
// control must have, and the text it must show. A null text skips the text check; the combo box,
// the group box and one label rely on this.
struct ControlCase
{
    const char* dialog;
    int id;
    const char* className;
    const char* text; // nullptr: not checked
};

class TemplateControl : public ::testing::TestWithParam<ControlCase>
{
};

// Builds the named template with no parent and finds the control by id. It then checks the class
// through the meta-object, checks that ControlId maps the widget back to the same id, and, where a
// text is given, compares what ControlText reports.
TEST_P(TemplateControl, IsFoundByIdWithItsKindAndText)
{
    const ControlCase& c = GetParam();
    std::unique_ptr<QDialog> dialog = CreateDialogFromTemplate(QString::fromLatin1(c.dialog), nullptr);
    ASSERT_TRUE(dialog);
    QWidget* control = Control(dialog.get(), c.id);
    ASSERT_NE(control, nullptr) << c.dialog << " " << c.id;
    EXPECT_STREQ(control->metaObject()->className(), c.className);
    EXPECT_EQ(ControlId(control), c.id);
    if (c.text) {
        EXPECT_EQ(ControlText(dialog.get(), c.id), QString::fromUtf8(c.text));
    }
}

// Instance names join the template and the id, for example MAIN_DLG_200, so ids within one
// template must stay distinct or gtest rejects the duplicate names.
INSTANTIATE_TEST_SUITE_P(
    Templates, TemplateControl,
    ::testing::Values(
        ControlCase{"MAIN_DLG", 200, "QPushButton", "Firma"}, ControlCase{"MAIN_DLG", 100, "QLineEdit", ""},
        ControlCase{"MAIN_DLG", 201, "QPushButton", "Uzupełnienie informacji"},
        ControlCase{"MAIN_DLG", 101, "QLineEdit", ""}, ControlCase{"MAIN_DLG", 102, "QComboBox", nullptr},
        ControlCase{"MAIN_DLG", 103, "QCheckBox", "Korekta"},
        ControlCase{"MAIN_DLG", 801, "QPushButton", "Kwota przeniesienia -->"},
        ControlCase{"MAIN_DLG", 104, "QLineEdit", ""},
        ControlCase{"MAIN_DLG", 390, "QPushButton", "Utwórz JPK 2"},
        ControlCase{"MAIN_DLG", 400, "QPushButton", "Utwórz JPK 3"},
        ControlCase{"MAIN_DLG", 391, "QPushButton", "Utwórz JPK V7M"},
        ControlCase{"MAIN_DLG", 401, "QPushButton", "Raport"},
        ControlCase{"MAIN_DLG", 500, "QPushButton", "Utwórz JPK Faktura"},
        ControlCase{"MAIN_DLG", 402, "QPushButton", "Raport 1"},
        ControlCase{"MAIN_DLG", 403, "QPushButton", "Raport 2"},
        ControlCase{"MAIN_DLG", 800, "QLabel", nullptr}, ControlCase{"MAIN_DLG", 202, "QPushButton", "Info"},
        ControlCase{"MAIN_DLG", 203, "QPushButton", "Pobierz nową wersję"},
        ControlCase{"MAIN_DLG", 300, "QGroupBox", nullptr},
        ControlCase{"MAIN_DLG", 90, "QLabel", "Klient DLL:"},
        ControlCase{"FIRMY_DLG", 100, "QListWidget", nullptr},
        ControlCase{"FIRMY_DLG", 1, "QPushButton", "OK"},
        ControlCase{"FIRMY_DLG", 2, "QPushButton", "Anuluj"},
        ControlCase{"CONNECT_DLG", 101, "QLineEdit", ""}, ControlCase{"CONNECT_DLG", 102, "QLineEdit", ""},
        ControlCase{"CONNECT_DLG", 103, "QLineEdit", ""}, ControlCase{"CONNECT_DLG", 1, "QPushButton", "OK"},
        ControlCase{"CONNECT_DLG", 2, "QPushButton", "Anuluj"}, ControlCase{"MES_DLG", 100, "QLabel", ""},
        ControlCase{"MES_DLG", 101, "QLabel", ""}, ControlCase{"MES_DLG", 102, "QLabel", ""}),
    [](const auto& info) { return std::string(info.param.dialog) + "_" + std::to_string(info.param.id); });

// Checks properties that apply to a whole template. These are the window titles (MES_DLG has
// none), the 10-point font of MAIN_DLG, read-only and password edits, the hidden group box 300,
// and the digits-only marking of edit 101. It also checks centred alignment on edits 101 and 104
// and on all three MES_DLG labels.
TEST(Templates, CarryTheirTitlesAndControlStyles)
{
    auto main = CreateDialogFromTemplate(QStringLiteral("MAIN_DLG"), nullptr);
    auto firmy = CreateDialogFromTemplate(QStringLiteral("FIRMY_DLG"), nullptr);
    auto connect = CreateDialogFromTemplate(QStringLiteral("CONNECT_DLG"), nullptr);
    auto mes = CreateDialogFromTemplate(QStringLiteral("MES_DLG"), nullptr);
    ASSERT_TRUE(main && firmy && connect && mes);
    EXPECT_EQ(firmy->windowTitle(), QStringLiteral("Wybierz firmę"));
    EXPECT_EQ(connect->windowTitle(), QStringLiteral("KALMO System JPK"));
    EXPECT_TRUE(mes->windowTitle().isEmpty());
    EXPECT_EQ(main->font().pointSize(), 10);
    EXPECT_TRUE(qobject_cast<QLineEdit*>(Control(main.get(), 100))->isReadOnly());
    EXPECT_TRUE(qobject_cast<QLineEdit*>(Control(connect.get(), 101))->isReadOnly());
    EXPECT_EQ(qobject_cast<QLineEdit*>(Control(connect.get(), 103))->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(Control(main.get(), 300)->isHidden());
    EXPECT_TRUE(HasDigitsOnlyStyle(Control(main.get(), 101)));
    // The alignment is masked with Qt::AlignHCenter, so vertical alignment flags do not affect the
    // comparison.
    EXPECT_EQ(qobject_cast<QLineEdit*>(Control(main.get(), 101))->alignment() & Qt::AlignHCenter,
              Qt::AlignHCenter);
    EXPECT_EQ(qobject_cast<QLineEdit*>(Control(main.get(), 104))->alignment() & Qt::AlignHCenter,
              Qt::AlignHCenter);
    for (int id : {100, 101, 102})
        EXPECT_EQ(qobject_cast<QLabel*>(Control(mes.get(), id))->alignment() & Qt::AlignHCenter,
                  Qt::AlignHCenter);
}

// The year edit carries a validator. A single letter among digits makes the whole string Invalid
// rather than Intermediate, while four digits are Acceptable.
TEST(Templates, DigitsOnlyEditRefusesOtherCharacters)
{
    auto main = CreateDialogFromTemplate(QStringLiteral("MAIN_DLG"), nullptr);
    auto* year = qobject_cast<QLineEdit*>(Control(main.get(), 101));
    ASSERT_NE(year, nullptr);
    QString text = QStringLiteral("20a1");
    int pos = 0;
    EXPECT_EQ(year->validator()->validate(text, pos), QValidator::Invalid);
    text = QStringLiteral("2021");
    EXPECT_EQ(year->validator()->validate(text, pos), QValidator::Acceptable);
}

// An unknown or empty template name yields a null pointer rather than an empty dialog.
TEST(Templates, UnknownNameBuildsNothing)
{
    EXPECT_EQ(CreateDialogFromTemplate(QStringLiteral("NO_SUCH_DLG"), nullptr), nullptr);
    EXPECT_EQ(CreateDialogFromTemplate(QString(), nullptr), nullptr);
}

// The font setting passed to SetDialogFontSize, and the point size the built dialog must end up
// with.
struct FontCase
{
    const char* dialog;
    int setting;
    int pointSize;
};

class DialogFontSetting : public ::testing::TestWithParam<FontCase>
{
};

// The font setting is global, so it is reset to 0 right after building and before any assertion;
// an early return from ASSERT_TRUE therefore cannot leave it set for later tests.
TEST_P(DialogFontSetting, RaisesOnlyEightPointTemplates)
{
    SetDialogFontSize(GetParam().setting);
    auto dialog = CreateDialogFromTemplate(QString::fromLatin1(GetParam().dialog), nullptr);
    SetDialogFontSize(0);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->font().pointSize(), GetParam().pointSize);
}

// Worked values: an 8-point template becomes 8, 10 and 12 points for settings 0, 1 and 2, and
// setting 7 also gives 12. MAIN_DLG is already 10 points and keeps 10 for every setting.
INSTANTIATE_TEST_SUITE_P(Settings, DialogFontSetting,
                         ::testing::Values(FontCase{"TEST8_DLG", 0, 8}, FontCase{"TEST8_DLG", 1, 10},
                                           FontCase{"TEST8_DLG", 2, 12}, FontCase{"TEST8_DLG", 7, 12},
                                           FontCase{"MAIN_DLG", 0, 10}, FontCase{"MAIN_DLG", 1, 10},
                                           FontCase{"MAIN_DLG", 2, 10}));

// A procedure that records what reaches it and ends as a script says.
class ScriptedProcedure : public DialogProcedure
{
  public:
    // Records whether the dialog's window object already points back at this procedure when
    // initialisation runs, and which window was given.
    void OnInitDialog() override
    {
        initSawItself = GetWindowObject<DialogProcedure>(Window()) == this;
        initWindow = Window();
    }
    // Logs every command id. Ids 1 and 2, the OK and Cancel buttons in these templates, end the
    // dialog with that id as its result.
    void OnCommand(int id) override
    {
        commands.push_back(id);
        if (id == 1 || id == 2)
            EndDialog(id);
    }
    // Counts close-box requests. The dialog ends, with result 7, only when closeEnds is set;
    // otherwise the request is left unanswered and the dialog stays open.
    void OnCloseRequest() override
    {
        ++closeRequests;
        if (closeEnds)
            EndDialog(7);
    }
    // Records whether control 1 can still be found while OnDestroy runs.
    void OnDestroy() override { destroyedWithControls = Item(1) != nullptr; }

    // These flags are read by the RunDialog tests after the dialog has ended.
    bool initSawItself = false;
    QDialog* initWindow = nullptr;
    std::vector<int> commands;
    int closeRequests = 0;
    bool closeEnds = false;
    bool destroyedWithControls = false;
};

// Runs `action` on the modal dialog once it is up.
void WhenModal(std::function<void(QDialog&)> action)
{
    // A zero-delay single shot fires once an event loop runs, and that loop is the modal one
    // RunDialog enters, so the active modal widget is then the dialog under test. The ASSERT_NE
    // inside the lambda only returns from the lambda.
    QTimer::singleShot(0, [action] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        action(*dialog);
    });
}

// RunDialog returns the value the procedure passed to EndDialog. Afterwards the procedure no
// longer has a window, and the property count is back where it started.
TEST(RunDialog, ButtonsReachTheProcedureWhichEndsTheDialog)
{
    ScriptedProcedure procedure;
    const int before = WindowPropertyCount();
    WhenModal([](QDialog& dialog) { qobject_cast<QPushButton*>(Control(&dialog, 1))->click(); });
    EXPECT_EQ(RunDialog(u"FIRMY_DLG", nullptr, &procedure), 1);
    EXPECT_TRUE(procedure.initSawItself);
    EXPECT_NE(procedure.initWindow, nullptr);
    EXPECT_EQ(procedure.commands, std::vector<int>{1});
    EXPECT_TRUE(procedure.destroyedWithControls);
    EXPECT_EQ(procedure.Window(), nullptr);
    EXPECT_EQ(WindowPropertyCount(), before);
}

// A close request is routed to OnCloseRequest instead of closing the dialog, and this procedure
// refuses it. Escape then arrives as command 2, which ends the dialog with 2.
TEST(RunDialog, EscapeIsCancelAndTheCloseBoxAsksTheProcedure)
{
    ScriptedProcedure procedure;
    bool stayedOpen = false;
    WhenModal([&stayedOpen](QDialog& dialog) {
        // Closing is only a request; this procedure refuses it.
        dialog.close();
        stayedOpen = dialog.isVisible();
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &esc);
    });
    EXPECT_EQ(RunDialog(u"CONNECT_DLG", nullptr, &procedure), 2);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(procedure.closeRequests, 1);
    EXPECT_EQ(procedure.commands, std::vector<int>{2});

    // With closeEnds set, one close request ends the dialog with the procedure's 7 and produces no
    // command.
    ScriptedProcedure closing;
    closing.closeEnds = true;
    WhenModal([](QDialog& dialog) { dialog.close(); });
    EXPECT_EQ(RunDialog(u"CONNECT_DLG", nullptr, &closing), 7);
    EXPECT_EQ(closing.closeRequests, 1);
    EXPECT_TRUE(closing.commands.empty());
}

// A null procedure, an empty name and an unknown template each give 2 without showing a dialog or
// calling OnInitDialog.
TEST(RunDialog, RefusesWithoutNameProcedureOrTemplate)
{
    ScriptedProcedure procedure;
    EXPECT_EQ(RunDialog(u"FIRMY_DLG", nullptr, nullptr), 2);
    EXPECT_EQ(RunDialog(u"", nullptr, &procedure), 2);
    EXPECT_EQ(RunDialog(u"NO_SUCH_DLG", nullptr, &procedure), 2);
    EXPECT_EQ(procedure.initWindow, nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// done(2) ends the modal loop directly, bypassing the procedure, and RunDialog still returns 2.
TEST(RunDialog, OwnerIsTheParentOfTheDialog)
{
    QWidget owner;
    ScriptedProcedure procedure;
    QWidget* parent = nullptr;
    WhenModal([&parent](QDialog& dialog) {
        parent = dialog.parentWidget();
        dialog.done(2);
    });
    EXPECT_EQ(RunDialog(u"FIRMY_DLG", &owner, &procedure), 2);
    EXPECT_EQ(parent, &owner);
}

// Two queued calls are pending. PumpMessages must run both and then return, rather than wait for
// further events.
TEST(PumpMessages, RunsWhatIsWaitingAndReturns)
{
    int ran = 0;
    QMetaObject::invokeMethod(
        qApp, [&ran] { ++ran; }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        qApp, [&ran] { ++ran; }, Qt::QueuedConnection);
    PumpMessages();
    EXPECT_EQ(ran, 2);
}

// ProgressWindow shows MES_DLG as a visible, modeless child of the owner, with its own title.
// CloseProgress does nothing before ShowProgress or when called a second time.
TEST(ProgressWindow, ShowsTitleAndLineAndClosesOnce)
{
    QWidget owner;
    ProgressWindow progress;
    EXPECT_EQ(progress.Title(), QStringLiteral("Zaczekaj ..."));
    EXPECT_EQ(progress.TemplateName(), QStringLiteral("MES_DLG"));
    progress.CloseProgress(); // never shown: nothing happens
    EXPECT_EQ(progress.Window(), nullptr);

    const int before = WindowPropertyCount();
    // QPointer tracks deletion, so the later isNull check shows that the dialog was destroyed, not
    // merely hidden.
    QPointer<QDialog> window = progress.ShowProgress(&owner);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Zaczekaj ..."));
    EXPECT_EQ(window->parentWidget(), &owner);
    EXPECT_FALSE(window->isModal());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(GetWindowObject<ProgressWindow>(window.data()), &progress);
    progress.SetLine(100, QStringLiteral("Odczyt danych: Sprzedaże"));
    EXPECT_EQ(ControlText(window, 100), QStringLiteral("Odczyt danych: Sprzedaże"));
    // Only the label passed to SetLine changes; label 101 stays empty.
    EXPECT_EQ(ControlText(window, 101), QString());

    progress.CloseProgress();
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(progress.Window(), nullptr);
    EXPECT_EQ(WindowPropertyCount(), before);
    progress.CloseProgress(); // twice: nothing happens
}

} // namespace
} // namespace kmjpk
