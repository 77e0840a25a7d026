/*
 * Carries one select column's value between a DbRow and the dialog control(s) bound to it.
 * BindField decides how a binding works and must run first: a "Lib:" list specification makes it a
 * drop-down list, a button control makes it a check box, and anything else gets masked edits, one
 * per part of the column's kind. ShowFieldValue and ReadFieldValue then take the same three
 * branches in the same order. Part 0 is the control itself and part n is control id×10+n.
 * ReleaseFieldBinding detaches the edits that BindField attached.
 */
#include "companydata/FieldBinding.h"

#include "base/Text.h"
#include "base/UserInterface.h"
#include "db/DbValue.h"
#include "ui/Dialogs.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <cstring>

namespace kmjpk {
namespace {

constexpr char16_t kFieldCaption[] = u"Pole edycji danych";

// The style and maximum length that AttachMaskedEdit receives for one part. The date and time
// lengths are one above the widths ReadFieldValue reads: 2 for day, month, hour and minute, and 4
// for the year.
struct EditPart
{
    unsigned style;
    int length;
};

constexpr EditPart kDay{MaskStyle::Day, 3};
constexpr EditPart kMonth{MaskStyle::Month, 3};
constexpr EditPart kYear{MaskStyle::Year, 5};
constexpr EditPart kHour{MaskStyle::Hour, 3};
constexpr EditPart kMinute{MaskStyle::Minute, 3};

// The masked edits of a column kind, in the order of their control ids.
std::vector<EditPart> EditParts(const DbColumn& column)
{
    // The order here is also the part order that ShowFieldValue and ReadFieldValue use. Kinds that
    // reach the default case, such as kKindRawVarying, get no masked edit, so their part 0 text is
    // read and written through the control found by its id.
    switch (column.kind) {
    case kKindText:
        return {{0, column.characterLength + 1}};
    case kKindDate:
        return {kDay, kMonth, kYear};
    case kKindShort:
        return {{5, 6}};
    case kKindInteger:
        return {{5, 11}};
    case kKindNumber:
        // Only number columns that DbIsAmountStyle accepts get the amount mask. Other number
        // columns get style 6.
        return {DbIsAmountStyle(column) ? EditPart{MaskStyle::Amount, 32} : EditPart{6, 32}};
    case kKindTime:
        return {kHour, kMinute};
    case kKindTimestamp:
        return {kDay, kMonth, kYear, kHour, kMinute};
    default:
        return {};
    }
}

int PartId(int controlId, int part)
{
    // For example, control 105 has its part 2 at 1052, while part 0 stays 105. Part ids therefore
    // only collide with other controls if the template uses such ids.
    return part == 0 ? controlId : controlId * 10 + part;
}

// Prefers the line edit that the attached masked edit reports. Otherwise it falls back to looking
// up a QLineEdit under the part id, which may give null. The part must be below 5, the size of
// `edits`.
QLineEdit* PartEdit(const FieldBinding& binding, int part)
{
    const auto& edit = binding.edits[static_cast<size_t>(part)];
    if (edit && edit->Edit())
        return edit->Edit();
    return qobject_cast<QLineEdit*>(Control(binding.window, PartId(binding.controlId, part)));
}

QString PartText(const FieldBinding& binding, int part)
{
    if (QLineEdit* edit = PartEdit(binding, part))
        return edit->text();
    return ControlText(binding.window, PartId(binding.controlId, part));
}

void SetPartText(const FieldBinding& binding, int part, const QString& text)
{
    if (QLineEdit* edit = PartEdit(binding, part))
        edit->setText(text);
    else
        SetControlText(binding.window, PartId(binding.controlId, part), text);
}

// The leading digits of at most `width` characters as a number (0 for none).
int PartNumber(const FieldBinding& binding, int part, int width)
{
    // Cuts to `width` before trimming and stops at the first non-digit. For example, " 7x" with
    // width 2 gives " 7", then "7", so 7; "ab" gives 0, the same value as an empty part.
    const QString text = PartText(binding, part).left(width).trimmed();
    int value = 0;
    for (QChar c : text) {
        if (!c.isDigit())
            break;
        value = value * 10 + c.digitValue();
    }
    return value;
}

QString Two(int value)
{
    // Zero-pads to two digits, so 7 becomes "07".
    return QString::fromStdU16String(FormatText(u"%02d", value));
}

QString Four(int value)
{
    return QString::fromStdU16String(FormatText(u"%04d", value));
}

// The text of a kind-1 slot (NUL-terminated UTF-16, not aligned).
std::u16string SlotText(const DbColumn& column, const DbRow* row)
{
    // Steps through the slot two bytes at a time, taking at most storageSize/2 characters. It
    // stops early at a zero character. Copying each character with memcpy avoids an unaligned
    // read.
    std::u16string text;
    const uint8_t* slot = row + column.offset;
    for (uint32_t i = 0; i + 1 < column.storageSize; i += 2) {
        char16_t c;
        std::memcpy(&c, slot + i, 2);
        if (c == 0)
            break;
        text += c;
    }
    return text;
}

// Bit 0 or 2 of a Windows button style: the automatic and three-state check
// boxes, which Qt's check boxes all are.
bool HasThirdState(const QAbstractButton* button)
{
    // Any QCheckBox counts, whatever its tristate setting. Other buttons, such as radio buttons,
    // show a stored 2 as plain checked.
    return qobject_cast<const QCheckBox*>(button) != nullptr;
}

template <typename T> void StoreValue(DbRow* row, const DbColumn& column, T value)
{
    DbSetValue(row, &value, column);
}

void StoreInteger(DbRow* row, const DbColumn& column, int value)
{
    // Converts to the width of the column's kind before DbSetValue takes its address: 16 bits for
    // short columns and 32 bits otherwise.
    if (column.kind == kKindShort)
        StoreValue(row, column, static_cast<int16_t>(value));
    else
        StoreValue(row, column, static_cast<int32_t>(value));
}

} // namespace

int MaskedEditCount(uint16_t kind)
{
    // Only the kind is set, so a text column always counts as one edit whatever its length.
    DbColumn column;
    column.kind = kind;
    return static_cast<int>(EditParts(column).size());
}

void BindField(const DbColumn* column, FieldBinding& binding, QWidget* window, int controlId,
               const char16_t* listSpecification)
{
    // The binding keeps a null window here, which makes ReadFieldValue return without writing
    // anything.
    if (!column) {
        Ui().ShowMessage(nullptr, kFieldCaption, u"Brak pola ...", MessageIcon::Warning);
        return;
    }
    binding.window = window;
    binding.controlId = controlId;
    // The descriptor is copied into the binding, not referenced.
    binding.column = *column;
    QWidget* control = Control(window, controlId);
    // Any QAbstractButton is treated as a check box, push buttons included.
    binding.checkBox = qobject_cast<QAbstractButton*>(control) != nullptr;

    // A list specification wins over the control type: the binding becomes a list even on a
    // non-combo control. It then returns before any masked edit is attached. A specification
    // without "Lib:" is ignored.
    if (listSpecification) {
        const std::u16string_view text(listSpecification);
        if (text.substr(0, 4) == u"Lib:") {
            const ListSpecification list = ParseListSpecification(text);
            binding.listKind = list.kind;
            if (auto* combo = qobject_cast<QComboBox*>(control)) {
                combo->clear();
                for (const std::u16string& entry : list.entries)
                    combo->addItem(QString::fromStdU16String(entry));
                // Leaves no entry selected until ShowFieldValue picks one.
                combo->setCurrentIndex(-1);
            }
            return;
        }
    }
    if (binding.checkBox)
        return;

    const std::vector<EditPart> parts = EditParts(*column);
    QWidget* previous = nullptr;
    // Stops at five parts, the size of `edits`, even if a kind listed more.
    for (size_t part = 0; part < parts.size() && part < binding.edits.size(); ++part) {
        int id = PartId(controlId, static_cast<int>(part));
        QWidget* partControl = Control(window, id);
        // Part 0 never uses this fallback, because `previous` is still null for it. A part with
        // neither its own id nor a tab successor is still attached under its computed id.
        if (!partControl && previous) {
            // A template without the part's own id: the next control in the
            // tab order stands in for it.
            partControl = NextTabItem(previous, true);
            if (partControl) {
                if (ControlId(partControl) != 0)
                    id = ControlId(partControl);
                else
                    partControl->setObjectName(QStringLiteral("ctl_%1").arg(id));
            }
        }
        binding.edits[part] = AttachMaskedEdit(parts[part].style, parts[part].length, id, window);
        // The next part's fallback starts from this control. A null here ends the tab-order chain
        // for the remaining parts.
        previous = partControl;
    }
}

void ShowFieldValue(const DbRow* row, const FieldBinding& binding)
{
    const DbColumn& column = binding.column;
    QWidget* control = Control(binding.window, binding.controlId);
    // A date or timestamp that is not a calendar date (for example all zeros) is also treated as
    // missing. It then shows as empty parts rather than "00-00-0000".
    bool missing = !row || DbIsNull(column, row) || column.kind == kKindNone;
    const uint8_t* slot = row ? row + column.offset : nullptr;
    DbDate date{};
    DbTime time{};
    DbTimestamp stamp{};
    if (!missing && column.kind == kKindDate) {
        std::memcpy(&date, slot, sizeof date);
        missing = !IsCalendarDate(date.year, date.month, date.day);
    }
    if (!missing && column.kind == kKindTimestamp) {
        std::memcpy(&stamp, slot, sizeof stamp);
        missing = !IsCalendarDate(stamp.year, stamp.month, stamp.day);
    }
    // Time values are shown without any range check.
    if (!missing && column.kind == kKindTime)
        std::memcpy(&time, slot, sizeof time);

    // A list binding on a control that is not a QComboBox leaves the control as it is.
    if (binding.listKind != kListNone) {
        auto* combo = qobject_cast<QComboBox*>(control);
        if (!combo)
            return;
        if (missing) {
            combo->setCurrentIndex(-1);
        } else if (column.kind == kKindShort || column.kind == kKindInteger) {
            int32_t value = 0;
            if (column.kind == kKindShort) {
                int16_t shortValue;
                std::memcpy(&shortValue, slot, 2);
                value = shortValue;
            } else {
                std::memcpy(&value, slot, 4);
            }
            // For a plain list, value 3 selects index 2. For a list with an empty first entry,
            // value 3 selects index 3, and index 0 is the NULL entry. Values outside the list
            // select nothing.
            const int index = binding.listKind == kListPlain ? value - 1 : value;
            combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
        } else {
            // Other kinds select the entry whose text equals the value's text exactly. With no
            // match, nothing is selected.
            const QString text = QString::fromStdU16String(DbValueToText(slot, &column));
            int found = -1;
            for (int i = 0; i < combo->count(); ++i) {
                if (combo->itemText(i) == text) {
                    found = i;
                    break;
                }
            }
            combo->setCurrentIndex(found);
        }
        return;
    }

    if (binding.checkBox) {
        auto* button = qobject_cast<QAbstractButton*>(control);
        if (!button)
            return;
        // A missing value, or a kind not handled below, shows as unchecked.
        Qt::CheckState state = Qt::Unchecked;
        if (!missing) {
            if (column.kind == kKindText) {
                const std::u16string text = SlotText(column, row);
                // Only a first character 'T' or 't' checks the box, so "F", "N" or any other text
                // shows unchecked.
                if (!text.empty() && (text[0] == u'T' || text[0] == u't'))
                    state = Qt::Checked;
            } else if (column.kind == kKindShort) {
                int16_t value;
                std::memcpy(&value, slot, 2);
                // Value 2 shows as partially checked only on a QCheckBox. Every other non-zero
                // value, negatives included, shows as checked.
                if (value == 0)
                    state = Qt::Unchecked;
                else if (value == 2 && HasThirdState(button))
                    state = Qt::PartiallyChecked;
                else
                    state = Qt::Checked;
            } else if (column.kind == kKindInteger) {
                int32_t value;
                std::memcpy(&value, slot, 4);
                state = value != 0 ? Qt::Checked : Qt::Unchecked;
            }
        }
        // Only a QCheckBox can show the third state. Other buttons get plain checked or unchecked.
        if (auto* box = qobject_cast<QCheckBox*>(button))
            box->setCheckState(state);
        else
            button->setChecked(state != Qt::Unchecked);
        return;
    }

    // A missing value clears every part of the kind, keeping all parts consistent.
    switch (column.kind) {
    case kKindText:
        SetPartText(binding, 0, missing ? QString() : QString::fromStdU16String(SlotText(column, row)));
        break;
    case kKindDate:
        SetPartText(binding, 0, missing ? QString() : Two(date.day));
        SetPartText(binding, 1, missing ? QString() : Two(date.month));
        SetPartText(binding, 2, missing ? QString() : Four(date.year));
        break;
    case kKindTime:
        SetPartText(binding, 0, missing ? QString() : Two(time.hour));
        SetPartText(binding, 1, missing ? QString() : Two(time.minute));
        break;
    case kKindTimestamp:
        SetPartText(binding, 0, missing ? QString() : Two(stamp.day));
        SetPartText(binding, 1, missing ? QString() : Two(stamp.month));
        SetPartText(binding, 2, missing ? QString() : Four(stamp.year));
        SetPartText(binding, 3, missing ? QString() : Two(stamp.hour));
        SetPartText(binding, 4, missing ? QString() : Two(stamp.minute));
        break;
    // Numbers and other kinds get their text from DbValueToText into part 0.
    default:
        SetPartText(binding, 0,
                    missing ? QString() : QString::fromStdU16String(DbValueToText(slot, &column)));
        break;
    }
}

void ReadFieldValue(const FieldBinding& binding, DbRow* row)
{
    const DbColumn& column = binding.column;
    // A binding that BindField never completed has a null window and is skipped here.
    if (!row || column.kind == kKindNone || !binding.window)
        return;
    QWidget* control = Control(binding.window, binding.controlId);

    if (binding.listKind != kListNone) {
        auto* combo = qobject_cast<QComboBox*>(control);
        const int index = combo ? combo->currentIndex() : -1;
        // No selection, or the empty first entry of a NULL-capable list, stores NULL. For a plain
        // list, index i stores i + 1, mirroring ShowFieldValue. A missing combo gives index -1, so
        // `combo` is non-null in the branches below.
        if (index < 0 || (binding.listKind == kListEmptyIsNull && index == 0)) {
            DbSetValue(row, nullptr, column);
        } else if (column.kind == kKindShort || column.kind == kKindInteger) {
            StoreInteger(row, column, binding.listKind == kListPlain ? index + 1 : index);
        } else {
            DbSetValueFromText(column, row, combo->itemText(index).toStdU16String().c_str());
        }
        return;
    }

    if (binding.checkBox) {
        auto* button = qobject_cast<QAbstractButton*>(control);
        if (!button)
            return;
        auto* box = qobject_cast<QCheckBox*>(button);
        const Qt::CheckState state =
            box ? box->checkState() : (button->isChecked() ? Qt::Checked : Qt::Unchecked);
        // A partially checked box stores "T" in a text column. An unchecked box stores NULL, not
        // 0, in a numeric column. Columns of other kinds are left unchanged.
        if (column.kind == kKindText) {
            DbSetValueFromText(column, row, state != Qt::Unchecked ? u"T" : u"F");
        } else if (column.kind == kKindShort || column.kind == kKindInteger) {
            if (state == Qt::PartiallyChecked && HasThirdState(button))
                StoreInteger(row, column, 2);
            else if (state != Qt::Unchecked)
                StoreInteger(row, column, 1);
            else
                DbSetValue(row, nullptr, column);
        }
        return;
    }

    switch (column.kind) {
    case kKindDate: {
        // "31", "02", "2024" is not a calendar date, so it is reported and stored as NULL. Empty
        // parts give 0, 0, 0, which is stored as NULL without a message. The same happens whenever
        // any part is zero.
        const int day = PartNumber(binding, 0, 2);
        const int month = PartNumber(binding, 1, 2);
        const int year = PartNumber(binding, 2, 4);
        if (IsCalendarDate(year, month, day)) {
            const DbDate date{static_cast<uint16_t>(year), static_cast<uint16_t>(month),
                              static_cast<uint16_t>(day)};
            DbSetValue(row, &date, column);
        } else {
            if (day != 0 && month != 0 && year != 0)
                Ui().ShowMessage(binding.window, kFieldCaption,
                                 FormatText(u"Wadliwa data: %02d-%02d-%04d ...", day, month, year),
                                 MessageIcon::Warning);
            DbSetValue(row, nullptr, column);
        }
        break;
    }
    case kKindTime: {
        // Hour and minute are stored without a range check. The last two fields are zero.
        const DbTime time{static_cast<uint16_t>(PartNumber(binding, 0, 2)),
                          static_cast<uint16_t>(PartNumber(binding, 1, 2)), 0, 0};
        DbSetValue(row, &time, column);
        break;
    }
    case kKindTimestamp: {
        const int day = PartNumber(binding, 0, 2);
        const int month = PartNumber(binding, 1, 2);
        const int year = PartNumber(binding, 2, 4);
        // Unlike a date, an impossible timestamp date is stored as NULL without a message. The
        // hour and minute parts are not checked.
        if (IsCalendarDate(year, month, day)) {
            const DbTimestamp stamp{static_cast<uint16_t>(year),
                                    static_cast<uint16_t>(month),
                                    static_cast<uint16_t>(day),
                                    static_cast<uint16_t>(PartNumber(binding, 3, 2)),
                                    static_cast<uint16_t>(PartNumber(binding, 4, 2)),
                                    0,
                                    0};
            DbSetValue(row, &stamp, column);
        } else {
            DbSetValue(row, nullptr, column);
        }
        break;
    }
    case kKindText:
    case kKindShort:
    case kKindInteger:
    case kKindNumber:
    // Only trailing spaces are dropped, so "12  " stores "12", while leading spaces reach
    // DbSetValueFromText. Text that becomes empty stores NULL.
    case kKindRawVarying: {
        QString text = PartText(binding, 0);
        while (!text.isEmpty() && text.back() == QLatin1Char(' '))
            text.chop(1);
        if (text.isEmpty())
            DbSetValue(row, nullptr, column);
        else
            DbSetValueFromText(column, row, text.toStdU16String().c_str());
        break;
    }
    // Other kinds leave the row's value as it was.
    default:
        break;
    }
}

void ReleaseFieldBinding(FieldBinding& binding)
{
    // Called for all five slots, including those BindField never attached.
    for (auto& edit : binding.edits)
        DetachMaskedEdit(edit);
}

} // namespace kmjpk
