#pragma once
// Masked edits: an edit control that takes only what its style allows.
//
// A MaskedEdit watches one QLineEdit of a dialog (an event filter stands in
// for the replaced window procedure). It filters typed characters by its
// style bits, limits the length, keeps day, month and year (and hour and
// minute) fields that stand side by side in the tab order working as one
// date, and moves the focus between those fields by itself. Values are not
// interpreted: the fields only hold text.
//
// The attachment is reachable from the control: the window property
// "MyProp" of the edit holds the object and "SnStyleProp" its effective
// style, so a field reads the style of its neighbours. Whoever attaches one
// owns it (a field binding of the company data dialog, the main window for
// its carry-over amount). Destroying the control undoes the attachment by
// itself; destroying the object detaches it.

#include <QLineEdit>
#include <QObject>
#include <QPointer>

#include <memory>

class QWidget;

namespace kmjpk {

namespace MaskStyle {
constexpr unsigned Numeric = 0x1;
constexpr unsigned Decimal = 0x2; // ',' or '.' may be typed
constexpr unsigned Minus = 0x4;   // '-' may be typed
constexpr unsigned FirstUpper = 0x10;
constexpr unsigned Day = 0x20;
constexpr unsigned Month = 0x40;
constexpr unsigned Year = 0x80;
constexpr unsigned Month2 = 0x100; // checked like Month; no field uses it
constexpr unsigned Upper = 0x80000;
constexpr unsigned Amount = 0x100000;
constexpr unsigned AutoAdvance = 0x200000;
constexpr unsigned Hour = 0x1000000;
constexpr unsigned Minute = 0x2000000;
} // namespace MaskStyle

// The effective style of a given one: the range styles add numeric and
// automatic advance, the others that imply digits add numeric.
unsigned CompleteMaskStyle(unsigned style);

class MaskedEdit : public QObject
{
  public:
    MaskedEdit();
    ~MaskedEdit() override;

    // Attaches to the line edit `controlId` of `dialog`: completes the style,
    // sets the two properties and, when `length` is not 0, limits the
    // control to length - 1 characters. False when there is no such edit or
    // this object is attached already.
    bool Attach(unsigned style, int length, int controlId, QWidget* dialog);
    // Removes the properties and the filter while the control exists.
    void Detach();

    QLineEdit* Edit() const { return m_edit; }
    unsigned Style() const { return m_style; }
    int Length() const { return m_length; }

    virtual void OnKeyDown(int key);
    virtual void OnFocusGained();
    virtual void OnFocusLost(QWidget* newFocus);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // False when the character is refused (after the beep).
    bool FilterCharacter(QChar& c) const;
    void AfterCharacter(QChar c, int lengthBefore);
    void ControlDestroyed();

    QPointer<QLineEdit> m_edit;
    unsigned m_style = 0;
    int m_length = 0;
    bool m_forwarding = false;
};

// The attachment as the system makes it: a new object attached to control
// `controlId`, nullptr when the control is not an edit.
std::unique_ptr<MaskedEdit> AttachMaskedEdit(unsigned style, int length, int controlId, QWidget* dialog);
// Detaches (when the control still exists) and frees the object.
void DetachMaskedEdit(std::unique_ptr<MaskedEdit>& object);

// The effective masked style of a control, 0 for one that is not masked.
unsigned MaskedStyleOf(const QWidget* control);

// The characters of the monetary decimal and group separators that an
// amount field accepts besides digits and '-': those set for the program
// (it sets the conventions amounts are shown with), else the locale's.
QString MonetarySeparators();
void SetMonetarySeparators(const QString& characters);

} // namespace kmjpk
