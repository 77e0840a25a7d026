/*
 * Builds every dialog from a Qt Designer template in the resources and runs it modally under a
 * DialogProcedure. DialogRunner is the link for one run: it points the procedure's m_window at the
 * dialog, stores the procedure's address as the dialog's "MyProp" property, and connects each
 * button named "ctl_<id>" to a command. It also filters the dialog's own events so that the close
 * box and Esc reach the procedure rather than closing the dialog. The free helpers address
 * controls through the same "ctl_<id>" names, walk the tab order, and hold the font-size setting
 * and the beep counter.
 */
#include "ui/Dialogs.h"

#include "platform/CodePage.h"
#include "ui/WindowProperties.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QUiLoader>

namespace kmjpk {
namespace {

// Read only by CreateDialogFromTemplate, so changing it affects dialogs built afterwards, never
// ones already open.
int g_dialogFontSize = 0;
int g_beepCount = 0;

// Control and ControlId both depend on this prefix; templates whose control names lack it expose
// no ids.
const QString kControlPrefix = QStringLiteral("ctl_");

} // namespace

// Ties a procedure to its running dialog: forwards commands and the close
// request, and keeps Qt's own Esc and close handling from ending the dialog
// behind the procedure's back.
class DialogRunner : public QObject
{
  public:
    // Buttons are connected once, here, so a button added to the dialog later sends no commands. A
    // button whose name gives id 0 is left unconnected.
    DialogRunner(QDialog& dialog, DialogProcedure& procedure) : m_dialog(dialog), m_procedure(procedure)
    {
        m_procedure.m_window = &dialog;
        // Procedure() reads this property back on every event, so commands go to whichever object
        // the property names at that moment.
        SetWindowProperty("MyProp", &dialog, reinterpret_cast<PropertyValue>(&procedure));
        const auto buttons = dialog.findChildren<QAbstractButton*>();
        for (QAbstractButton* button : buttons) {
            const int id = ControlId(button);
            if (id != 0)
                connect(button, &QAbstractButton::clicked, this, [this, id] { Command(id); });
        }
        dialog.installEventFilter(this);
    }

    // Undoes the constructor in reverse order; clearing m_window is what makes Window() return
    // nullptr again once RunDialog is over.
    ~DialogRunner() override
    {
        m_dialog.removeEventFilter(this);
        RemoveWindowProperty("MyProp", &m_dialog);
        m_procedure.m_window = nullptr;
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &m_dialog)
            return false;
        // The close request is always consumed and ignored, so the dialog never closes by itself.
        // Without a procedure in the property nothing happens at all.
        if (event->type() == QEvent::Close) {
            event->ignore();
            if (Procedure())
                Procedure()->OnCloseRequest();
            return true;
        }
        // Esc becomes command 2 and is consumed even when no procedure is found, so QDialog's own
        // reject never runs.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            Command(2);
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            // Enter on a push button that has the focus presses that button,
            // never the dialog's default one ("Anuluj" focused means Cancel).
            const int key = static_cast<QKeyEvent*>(event)->key();
            auto* button = qobject_cast<QPushButton*>(m_dialog.focusWidget());
            // Any other key, or Return while the focus is not on an enabled, visible push button,
            // falls through to Qt's usual handling.
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && button && button->isEnabled() &&
                button->isVisibleTo(&m_dialog)) {
                button->click();
                return true;
            }
        }
        return false;
    }

  private:
    // The procedure as the window property finds it: without one, commands
    // are left alone.
    DialogProcedure* Procedure() const
    {
        // This also re-points m_window, so a procedure installed later through the property still
        // gets a working Item() and EndDialog().
        auto* procedure = GetWindowObject<DialogProcedure>(&m_dialog);
        if (procedure)
            procedure->m_window = &m_dialog;
        return procedure;
    }

    void Command(int id)
    {
        if (DialogProcedure* procedure = Procedure())
            procedure->OnCommand(id);
    }

    // These are references: RunDialog keeps the runner in an inner scope, so it is destroyed
    // before both the dialog and the procedure.
    QDialog& m_dialog;
    DialogProcedure& m_procedure;
};

DialogProcedure::~DialogProcedure() = default;

// nullptr whenever no dialog is running, because m_window is set only while a DialogRunner exists.
QWidget* DialogProcedure::Item(int controlId) const
{
    return m_window ? Control(m_window, controlId) : nullptr;
}

// done() makes exec() in RunDialog return this value; outside a run the call does nothing.
void DialogProcedure::EndDialog(int result)
{
    if (m_window)
        m_window->done(result);
}

std::unique_ptr<QDialog> CreateDialogFromTemplate(const QString& name, QWidget* owner)
{
    if (name.isEmpty())
        return nullptr;
    QFile file(QStringLiteral(":/ui/") + name + QStringLiteral(".ui"));
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    QUiLoader loader;
    QWidget* widget = loader.load(&file, owner);
    // The loaded root must be a QDialog; any other widget is deleted and treated as a missing
    // template.
    auto* dialog = qobject_cast<QDialog*>(widget);
    if (!dialog) {
        delete widget;
        return nullptr;
    }
    const auto edits = dialog->findChildren<QLineEdit*>();
    for (QLineEdit* edit : edits) {
        // The validator's pattern allows an empty text, so a digits-only field can still be
        // cleared.
        if (HasDigitsOnlyStyle(edit))
            edit->setValidator(
                new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    }
    // Only an exact 8-point template font is scaled: with setting 1 it becomes 10 points, with 2
    // it becomes 12; a 9-point template keeps its size.
    if (g_dialogFontSize != 0 && dialog->font().pointSize() == 8) {
        QFont font = dialog->font();
        font.setPointSize(g_dialogFontSize == 1 ? 10 : 12);
        dialog->setFont(font);
    }
    return std::unique_ptr<QDialog>(dialog);
}

int RunDialog(const std::u16string& templateName, QWidget* owner, DialogProcedure* procedure)
{
    if (templateName.empty() || !procedure)
        return 2;
    std::unique_ptr<QDialog> dialog =
        CreateDialogFromTemplate(QString::fromStdU16String(templateName), owner);
    if (!dialog)
        return 2;
    int result = 2;
    {
        DialogRunner runner(*dialog, *procedure);
        procedure->OnInitDialog();
        result = dialog->exec();
        procedure->OnDestroy();
    }
    return result;
}

QWidget* Control(const QWidget* dialog, int controlId)
{
    if (!dialog)
        return nullptr;
    // findChild searches the whole subtree, so controls inside group boxes or layouts are found
    // too.
    return dialog->findChild<QWidget*>(kControlPrefix + QString::number(controlId));
}

int ControlId(const QWidget* control)
{
    if (!control)
        return 0;
    const QString name = control->objectName();
    if (!name.startsWith(kControlPrefix))
        return 0;
    bool ok = false;
    // For example, "ctl_104" gives 104, while "ctl_x" or "okButton" give 0; "ctl_0" also gives 0,
    // so id 0 cannot be told apart from no id.
    const int id = name.mid(kControlPrefix.size()).toInt(&ok);
    return ok ? id : 0;
}

QString ControlText(const QWidget* dialog, int controlId)
{
    // A missing control, or one of another kind, yields an empty string.
    QWidget* control = Control(dialog, controlId);
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit->text();
    if (auto* label = qobject_cast<QLabel*>(control))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        return button->text();
    if (auto* combo = qobject_cast<QComboBox*>(control))
        return combo->currentText();
    return QString();
}

void SetControlText(QWidget* dialog, int controlId, const QString& text)
{
    QWidget* control = Control(dialog, controlId);
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->setText(text);
    else if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(text);
    else if (auto* combo = qobject_cast<QComboBox*>(control))
        combo->setCurrentText(text);
}

void EnableControl(QWidget* dialog, int controlId, bool enable)
{
    if (QWidget* control = Control(dialog, controlId))
        control->setEnabled(enable);
}

void SetDialogFontSize(int setting)
{
    g_dialogFontSize = setting;
}

int DialogFontSize()
{
    return g_dialogFontSize;
}

QWidget* NextTabItem(QWidget* control, bool forward)
{
    if (!control)
        return nullptr;
    QWidget* window = control->window();
    QWidget* w = control;
    for (;;) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == control)
            return nullptr;
        if (w->window() != window || w == window)
            continue;
        // A candidate must accept Tab focus, be enabled, be visible within the window even if its
        // own parent is hidden, and have no focus proxy.
        if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled() && w->isVisibleTo(window) &&
            !w->focusProxy())
            return w;
    }
}

bool HasDigitsOnlyStyle(const QWidget* control)
{
    return control && control->property("digitsOnly").toBool();
}

void Beep()
{
    ++g_beepCount;
    QApplication::beep();
}

int BeepCount()
{
    return g_beepCount;
}

void PumpMessages(QWidget* /*dialog*/)
{
    // Qt routes every event to its own window, so there is nothing the
    // dialog would have to take first.
    QCoreApplication::sendPostedEvents();
    // The dialog argument is unused; posted events are flushed first, and then everything pending
    // is processed once.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace kmjpk
