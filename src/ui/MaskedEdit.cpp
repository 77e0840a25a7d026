/*
 * Gives a dialog's QLineEdit masked input. Attach records the object and its completed style on
 * the control as "MyProp" and "SnStyleProp" and filters the control's events. On a key press,
 * OnKeyDown first handles Ctrl and the arrows: it fills dates and times from the clock and hops
 * between fields. A typed character then goes through FilterCharacter (case, allowed characters,
 * the two-digit range) and is re-sent to the edit with m_forwarding set. Last, AfterCharacter may
 * move the focus. Day, month, year, hour and minute fields find each other only by tab order and
 * by their neighbours' style properties, so the template's tab order must follow the date.
 */
#include "ui/MaskedEdit.h"

#include "base/Text.h"
#include "platform/Clock.h"
#include "ui/Dialogs.h"
#include "ui/WindowProperties.h"

#include <QApplication>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>

namespace kmjpk {
namespace {

using namespace MaskStyle;

constexpr unsigned kAdvancingStyles = 0x1037560; // day, month, hour and their kin
constexpr unsigned kDigitStyles = 0x2148A82;     // decimal, year, amount, minute and kin
// Fields of these styles step back to the previous field on Backspace or on Left at the start.
constexpr unsigned kBackwardStyles = Month | Year | Minute;
// Both month styles count as a month for the 12 limit, for Ctrl copying and for grouping date
// fields.
constexpr unsigned kMonthStyles = Month | Month2;

QLineEdit* AsEdit(QWidget* w)
{
    return qobject_cast<QLineEdit*>(w);
}

bool HasStyle(const QWidget* w, unsigned bits)
{
    return (MaskedStyleOf(w) & bits) != 0;
}

// The number a C runtime reads from the start of `text`.
int LeadingNumber(const QString& text)
{
    int i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    int value = 0;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9')
        value = value * 10 + (text[i++].unicode() - u'0');
    return negative ? -value : value;
}

void Selection(const QLineEdit* edit, int& start, int& end)
{
    if (edit->hasSelectedText()) {
        start = edit->selectionStart();
        // The end is derived from the selected text's length, so start is never greater than end.
        end = start + static_cast<int>(edit->selectedText().size());
    } else {
        start = end = edit->cursorPosition();
    }
}

// Moves the focus to `target` the way the fields hand it on: all of it
// selected, or the caret at its end.
void FocusField(QWidget* target, bool selectAll)
{
    if (!target)
        return;
    target->setFocus(Qt::OtherFocusReason);
    if (QLineEdit* edit = AsEdit(target)) {
        if (selectAll)
            edit->selectAll();
        else
            edit->setCursorPosition(static_cast<int>(edit->text().size()));
    }
}

void SetFieldText(QWidget* field, const QString& text)
{
    if (QLineEdit* edit = AsEdit(field))
        edit->setText(text);
}

bool FieldFilled(QWidget* field)
{
    QLineEdit* edit = AsEdit(field);
    return edit && !edit->text().isEmpty();
}

QString TwoDigits(int value)
{
    return QString::fromStdU16String(FormatText(u"%02d", value));
}

QString FourDigits(int value)
{
    return QString::fromStdU16String(FormatText(u"%04d", value));
}

} // namespace

// For example, a style with any bit of kAdvancingStyles also gets AutoAdvance and Numeric, and one
// in kDigitStyles gets Numeric only. Applying it twice changes nothing more.
unsigned CompleteMaskStyle(unsigned style)
{
    if (style & kAdvancingStyles)
        style |= AutoAdvance | Numeric;
    if (style & kDigitStyles)
        style |= Numeric;
    return style;
}

unsigned MaskedStyleOf(const QWidget* control)
{
    if (!control)
        return 0;
    // HasStyle reads neighbouring fields through this, so a neighbour counts as a date or time
    // field only if it was itself attached.
    return static_cast<unsigned>(GetWindowProperty(const_cast<QWidget*>(control), "SnStyleProp"));
}

namespace {
QString g_monetarySeparators;
}

void SetMonetarySeparators(const QString& characters)
{
    g_monetarySeparators = characters;
}

QString MonetarySeparators()
{
    // With nothing set, the current locale's decimal point and group separator are accepted in
    // amounts.
    if (!g_monetarySeparators.isEmpty())
        return g_monetarySeparators;
    const QLocale locale;
    return locale.decimalPoint() + locale.groupSeparator();
}

MaskedEdit::MaskedEdit() = default;

MaskedEdit::~MaskedEdit()
{
    Detach();
}

bool MaskedEdit::Attach(unsigned style, int length, int controlId, QWidget* dialog)
{
    QLineEdit* edit = AsEdit(Control(dialog, controlId));
    // Fails when the control is not a line edit or when this object is already attached to one.
    if (!edit || m_edit)
        return false;
    m_edit = edit;
    m_style = CompleteMaskStyle(style);
    m_length = length;
    SetWindowProperty("MyProp", edit, reinterpret_cast<PropertyValue>(this));
    SetWindowProperty("SnStyleProp", edit, static_cast<PropertyValue>(m_style));
    edit->installEventFilter(this);
    connect(edit, &QObject::destroyed, this, &MaskedEdit::ControlDestroyed);
    // With length 3, the edit takes 2 characters and AutoAdvance moves on once 2 are there; a
    // length of 0 leaves the maximum length alone.
    if (length != 0)
        edit->setMaxLength(length - 1);
    return true;
}

void MaskedEdit::Detach()
{
    if (!m_edit)
        return;
    // Disconnecting first keeps ControlDestroyed from running for a control that is no longer
    // ours.
    disconnect(m_edit, nullptr, this, nullptr);
    m_edit->removeEventFilter(this);
    RemoveWindowProperty("MyProp", m_edit.data());
    RemoveWindowProperty("SnStyleProp", m_edit.data());
    m_edit = nullptr;
}

void MaskedEdit::ControlDestroyed()
{
    // The control is half gone; its address still keys the properties.
    QObject* control = sender();
    RemoveWindowProperty("MyProp", control);
    RemoveWindowProperty("SnStyleProp", control);
    m_edit = nullptr;
}

bool MaskedEdit::eventFilter(QObject* watched, QEvent* event)
{
    // m_forwarding lets the re-sent character and the composing text pass straight to the edit;
    // without it they would be filtered again.
    if (watched != m_edit || m_forwarding)
        return false;
    // Only an object the control still names acts, as the property says.
    if (GetWindowObject<MaskedEdit>(m_edit.data()) != this)
        return false;

    switch (event->type()) {
    case QEvent::FocusIn:
        OnFocusGained();
        return false;
    case QEvent::FocusOut:
        OnFocusLost(QApplication::focusWidget());
        return false;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // OnKeyDown can move the focus or lead to the control's destruction; if the edit is gone,
        // the key is swallowed.
        QPointer<QLineEdit> edit = m_edit;
        OnKeyDown(key->key());
        if (!edit)
            return true;
        // Tab, Return and Esc belong to the dialog, as they never reach a
        // field as characters. Delete is a key, not a character, although
        // some window systems give it the text U+007F; like the arrows, Home
        // and End it acts as in any edit.
        if (key->key() == Qt::Key_Delete || key->text() == QStringLiteral("\x7f"))
            return false;
        QChar c;
        // Backspace becomes '\b', so the filter lets it through and AfterCharacter can treat it as
        // going back.
        if (key->key() == Qt::Key_Backspace)
            c = QChar(u'\b');
        else if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab || key->key() == Qt::Key_Return ||
                 key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape || key->text().isEmpty())
            return false;
        else
            c = key->text().at(0);

        // The length before the key lets AfterCharacter see a Backspace pressed in an already
        // empty field.
        const int lengthBefore = static_cast<int>(edit->text().size());
        // A refused character is consumed; FilterCharacter has already beeped.
        if (!FilterCharacter(c))
            return true;
        // Hand the (possibly upper-cased) character to the control itself.
        const QString text = c == u'\b' ? key->text() : QString(c);
        QKeyEvent forwarded(QEvent::KeyPress, key->key(), key->modifiers(), text, key->isAutoRepeat(),
                            static_cast<ushort>(key->count()));
        m_forwarding = true;
        QCoreApplication::sendEvent(edit, &forwarded);
        m_forwarding = false;
        if (edit)
            AfterCharacter(c, lengthBefore);
        return true;
    }
    case QEvent::InputMethod: {
        // Text an input method commits is typed text: each character goes
        // to the field that has the focus as a typed character would, and
        // through its filter there. What is still being composed is shown.
        auto* input = static_cast<QInputMethodEvent*>(event);
        const QString committed = input->commitString();
        if (committed.isEmpty())
            return false;
        // Focus is looked up again for each character because AutoAdvance can move it mid-string.
        // With a day field of length 3, committing "1203" would put "12" in the day and "03" in
        // the month.
        for (const QChar c : committed) {
            QWidget* target = QApplication::focusWidget();
            if (!target)
                break;
            QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(target, &typed);
        }
        if (m_edit && !input->preeditString().isEmpty()) {
            QInputMethodEvent composing(input->preeditString(), input->attributes());
            m_forwarding = true;
            QCoreApplication::sendEvent(m_edit, &composing);
            m_forwarding = false;
        }
        return true;
    }
    default:
        return false;
    }
}

// First applies Upper, or FirstUpper when the field is empty or wholly selected. Amount fields
// accept digits, control characters, minus and the monetary separators. Non-numeric fields accept
// everything. Numeric fields accept digits, space and control characters, plus comma or dot with
// Decimal and minus with Minus.
bool MaskedEdit::FilterCharacter(QChar& c) const
{
    if (m_style & Upper)
        c = QString::fromStdU16String(UpperCase(std::u16string(1, c.unicode()))).at(0);
    if (m_style & FirstUpper) {
        int start = 0;
        int end = 0;
        Selection(m_edit, start, end);
        if (m_edit->text().isEmpty() || (start == 0 && end == m_edit->text().size()))
            c = QString::fromStdU16String(UpperCase(std::u16string(1, c.unicode()))).at(0);
    }

    const bool passThrough = c.isDigit() || c == u'\b' || c == u'\t' || c == u'\r';
    if (m_style & Amount) {
        if (passThrough || c == u'-')
            return true;
        if (MonetarySeparators().contains(c))
            return true;
        Beep();
        return false;
    }
    if (!(m_style & Numeric))
        return true;

    bool rangeCheck = false;
    if ((c >= u'0' && c <= u'9') || c == u'\b' || c == u'\t' || c == u'\r' || c == u' ')
        rangeCheck = true;
    else if ((c == u',' || c == u'.') && (m_style & Decimal))
        rangeCheck = true;
    else if (c == u'-' && (m_style & Minus))
        rangeCheck = true;
    if (!rangeCheck) {
        Beep();
        return false;
    }

    // Only the first style in Day, month, Hour, Minute order sets the limit.
    int limit = 0;
    if (m_style & Day)
        limit = 31;
    else if (m_style & kMonthStyles)
        limit = 12;
    else if (m_style & Hour)
        limit = 24;
    else if (m_style & Minute)
        limit = 59;
    if (limit == 0)
        return true;
    int start = 0;
    int end = 0;
    Selection(m_edit, start, end);
    // Replacing a selection of two or more characters skips the range check.
    if (end - start > 1)
        return true;
    const QString text = m_edit->text();
    // Only the field's first character is combined with the new one, wherever the caret is. A
    // month holding "1" refuses "3" (13 > 12) and accepts "2"; an empty month accepts "9".
    const QString candidate = (text.isEmpty() ? QString() : text.left(1)) + c;
    if (LeadingNumber(candidate) > limit) {
        Beep();
        return false;
    }
    return true;
}

void MaskedEdit::AfterCharacter(QChar c, int lengthBefore)
{
    // Backspace in an empty field goes to the previous field with all of it selected; a Backspace
    // that leaves the caret at 0 with text remaining goes there with the caret at its end.
    if ((m_style & kBackwardStyles) && c == u'\b') {
        if (lengthBefore == 0) {
            FocusField(NextTabItem(m_edit, false), true);
            return;
        }
        if (!m_edit->text().isEmpty() && m_edit->cursorPosition() == 0 && !m_edit->hasSelectedText()) {
            FocusField(NextTabItem(m_edit, false), false);
            return;
        }
    }
    // With length 3, typing the second character in a day field moves the focus to the month, all
    // of it selected.
    if ((m_style & AutoAdvance) && c != u'\b' && m_length > 0 && m_edit->text().size() >= m_length - 1)
        FocusField(NextTabItem(m_edit, true), true);
}

// The branches are tried in order, and the first one whose key and style match returns even when
// its caret condition fails. So the Year-to-Day and Day-to-Year arrow hops only act on fields
// without AutoAdvance or backward styles.
void MaskedEdit::OnKeyDown(int key)
{
    QLineEdit* edit = m_edit;
    if (!edit)
        return;
    const int caret = edit->cursorPosition();

    // Key_Control is the Ctrl key on its own. In a day field it fills the following month and
    // year, and the day itself unless it is read-only, from the local clock. If the next two
    // fields are hour and minute, they are filled too and the focus ends on the minute.
    if (key == Qt::Key_Control && (m_style & Day)) {
        QWidget* month = NextTabItem(edit, true);
        QWidget* year = month ? NextTabItem(month, true) : nullptr;
        const LocalDateTime now = LocalNow();
        SetFieldText(year, FourDigits(now.year));
        SetFieldText(month, TwoDigits(now.month));
        if (!edit->isReadOnly())
            edit->setText(TwoDigits(now.day));
        FocusField(year, true);
        QWidget* hour = year ? NextTabItem(year, true) : nullptr;
        QWidget* minute = hour ? NextTabItem(hour, true) : nullptr;
        if (HasStyle(hour, Hour) && HasStyle(minute, Minute)) {
            SetFieldText(hour, TwoDigits(now.hour));
            SetFieldText(minute, TwoDigits(now.minute));
            FocusField(minute, true);
        }
        return;
    }
    if (key == Qt::Key_Control && (m_style & Hour)) {
        QWidget* minute = NextTabItem(edit, true);
        const LocalDateTime now = LocalNow();
        edit->setText(TwoDigits(now.hour));
        SetFieldText(minute, TwoDigits(now.minute));
        FocusField(minute, true);
        return;
    }
    // Ctrl in a year field copies the date it ends, day and month before it plus this year, into
    // the next three fields. This happens only when all three source fields are filled and the
    // next three have day, month and year styles.
    if (key == Qt::Key_Control && (m_style & Year)) {
        QWidget* month = NextTabItem(edit, false);
        QWidget* day = month ? NextTabItem(month, false) : nullptr;
        QWidget* nextDay = NextTabItem(edit, true);
        QWidget* nextMonth = nextDay ? NextTabItem(nextDay, true) : nullptr;
        QWidget* nextYear = nextMonth ? NextTabItem(nextMonth, true) : nullptr;
        if (FieldFilled(day) && FieldFilled(month) && !edit->text().isEmpty() && HasStyle(nextDay, Day) &&
            HasStyle(nextMonth, kMonthStyles) && HasStyle(nextYear, Year)) {
            SetFieldText(nextDay, AsEdit(day)->text());
            SetFieldText(nextMonth, AsEdit(month)->text());
            SetFieldText(nextYear, edit->text());
            FocusField(nextYear, true);
        }
        return;
    }
    if (key == Qt::Key_Right && (m_style & AutoAdvance)) {
        // Right at the last allowed position, m_length - 1, hands the focus on; the arrow itself
        // still reaches the edit, since its text is empty.
        if (caret == m_length - 1)
            FocusField(NextTabItem(edit, true), true);
        return;
    }
    if (key == Qt::Key_Left && (m_style & kBackwardStyles)) {
        if (caret == 0)
            FocusField(NextTabItem(edit, false), true);
        return;
    }
    if (key == Qt::Key_Right && (m_style & Year) && HasStyle(NextTabItem(edit, true), Day)) {
        if (caret == m_length - 1)
            FocusField(NextTabItem(edit, true), true);
        return;
    }
    if (key == Qt::Key_Left && (m_style & Day) && HasStyle(NextTabItem(edit, false), Year)) {
        if (caret == 0)
            FocusField(NextTabItem(edit, false), true);
        return;
    }
}

namespace {

// The day, month and year fields of the date a field belongs to.
void DateFields(QWidget* field, unsigned style, QWidget*& day, QWidget*& month, QWidget*& year)
{
    // A day looks forward for month and year, a month looks both ways, and a year looks back;
    // neighbours that are missing stay nullptr.
    day = month = year = nullptr;
    if (style & Day) {
        day = field;
        month = NextTabItem(day, true);
        year = month ? NextTabItem(month, true) : nullptr;
    } else if (style & kMonthStyles) {
        month = field;
        day = NextTabItem(month, false);
        year = NextTabItem(month, true);
    } else if (style & Year) {
        year = field;
        month = NextTabItem(year, false);
        day = month ? NextTabItem(month, false) : nullptr;
    }
}

} // namespace

void MaskedEdit::OnFocusGained()
{
    // The parent is told nothing of focus changes: no dialog of the program
    // would act on it.
    if (!m_edit || !(m_style & (Day | kMonthStyles | Year)))
        return;
    QWidget* day = nullptr;
    QWidget* month = nullptr;
    QWidget* year = nullptr;
    DateFields(m_edit, m_style, day, month, year);
    QLineEdit* yearEdit = AsEdit(year);
    // Entering any field of a date fills an empty year with the current year, unless that year
    // edit is digits-only.
    if (yearEdit && yearEdit->text().isEmpty() && !HasDigitsOnlyStyle(yearEdit))
        yearEdit->setText(FourDigits(LocalNow().year));
}

void MaskedEdit::OnFocusLost(QWidget* newFocus)
{
    if (!m_edit || !(m_style & (Day | kMonthStyles | Year)))
        return;
    QWidget* day = nullptr;
    QWidget* month = nullptr;
    QWidget* year = nullptr;
    DateFields(m_edit, m_style, day, month, year);
    // A year field without its day and month is no date to look after.
    if (!AsEdit(day) || !AsEdit(month))
        return;
    // Moving within the same day, month and year fields keeps everything as it is.
    if (newFocus && (newFocus == day || newFocus == month || newFocus == year))
        return;
    QLineEdit* yearEdit = AsEdit(year);
    // Leaving the date with day and month both empty clears the year, undoing the automatic fill
    // done on focus.
    if (yearEdit && !FieldFilled(day) && !FieldFilled(month) && !yearEdit->text().isEmpty())
        yearEdit->clear();
}

std::unique_ptr<MaskedEdit> AttachMaskedEdit(unsigned style, int length, int controlId, QWidget* dialog)
{
    auto object = std::make_unique<MaskedEdit>();
    // nullptr when the control is not a line edit, so callers can test the result.
    if (!object->Attach(style, length, controlId, dialog))
        return nullptr;
    return object;
}

void DetachMaskedEdit(std::unique_ptr<MaskedEdit>& object)
{
    // Detaching before the reset removes the filter and properties before the object is deleted;
    // an empty pointer is only reset.
    if (object)
        object->Detach();
    object.reset();
}

} // namespace kmjpk
