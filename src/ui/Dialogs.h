#pragma once
// Dialogs from templates, found by name, with controls found by number.
//
// Every window of the program is built from a Qt Designer template stored
// among the resources as ":/ui/<NAME>.ui" ("MAIN_DLG", "FIRMY_DLG" ...).
// Each control of a template is named "ctl_<id>" after its numeric id, so
// code and tests address "control 104" the way the dialogs were designed.
//
// A dialog's behaviour lives in a DialogProcedure: RunDialog builds the
// window, ties the procedure to it as its "MyProp" property, forwards the
// button commands, the close request and Esc to it, and runs the dialog
// modally until the procedure ends it. The result is 1 for OK, 2 for Cancel
// or refusal, or whatever the procedure ends with.

#include <QString>

#include <memory>
#include <string>

class QDialog;
class QWidget;

namespace kmjpk {

class DialogProcedure
{
  public:
    virtual ~DialogProcedure();

    // The dialog has been built; controls can be filled.
    virtual void OnInitDialog() {}
    // A button with this id was pressed (1 = OK, 2 = Cancel or Esc).
    virtual void OnCommand(int /*controlId*/) {}
    // The close box or Alt+F4. The default acts as Cancel.
    virtual void OnCloseRequest() { OnCommand(2); }
    // The dialog is about to go; its controls still exist.
    virtual void OnDestroy() {}

    // The window of the running dialog, nullptr outside RunDialog.
    QDialog* Window() const { return m_window; }
    QWidget* Item(int controlId) const;
    void EndDialog(int result);

  private:
    friend class DialogRunner;
    QDialog* m_window = nullptr;
};

// True while DialogProcedure::EndDialog ends a dialog (its close is the
// program's, not a request of the person's).
bool DialogBeingEnded();

// The dialog template `name` built with `owner` as its parent; nullptr when
// there is no such template or it does not describe a dialog. The font-size
// setting applies. Used directly for modeless windows and by RunDialog.
std::unique_ptr<QDialog> CreateDialogFromTemplate(const QString& name, QWidget* owner);

// Runs template `name` modally with `procedure`. 2 without a template name
// or procedure; 2 when the template cannot be built.
int RunDialog(const std::u16string& templateName, QWidget* owner, DialogProcedure* procedure);

// The control `controlId` of a dialog (any descendant named "ctl_<id>").
QWidget* Control(const QWidget* dialog, int controlId);
// The id of a control, 0 when it has none.
int ControlId(const QWidget* control);

// The text of an edit, static, button or combo box; SetControlText sets it.
QString ControlText(const QWidget* dialog, int controlId);
void SetControlText(QWidget* dialog, int controlId, const QString& text);
void EnableControl(QWidget* dialog, int controlId, bool enable);

// 0: templates as they stand; 1: an 8-point template font becomes 10
// points; any other value: 12 points. The program keeps it at 0.
void SetDialogFontSize(int setting);
int DialogFontSize();

// The next or previous control in the dialog's tab order that can take the
// focus (enabled, visible, reached by Tab), nullptr when there is none.
QWidget* NextTabItem(QWidget* control, bool forward);

// The digits-only edit style: a template edit with the property
// "digitsOnly" set takes nothing but digits.
bool HasDigitsOnlyStyle(const QWidget* control);

// The default beep; counted, so tests can see a refused key.
void Beep();
int BeepCount();

// Handles everything waiting in the event queue and returns when it is
// empty. Long operations call it between steps so their windows stay alive.
void PumpMessages(QWidget* dialog = nullptr);

} // namespace kmjpk
