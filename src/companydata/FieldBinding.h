#pragma once
// The window half of the record-binding layer: one column of a select tied
// to its dialog control(s), values carried between a DbRow and the controls
// by the column's kind.
//
// Text and numbers go through one masked edit, a date through three (day,
// month, year: controls id, id×10+1, id×10+2), a time through two (hour,
// minute), a timestamp through five. A check box or a drop-down list gets no
// masked edit. The binding owns its masked edits; ReleaseFieldBinding
// detaches them.
#include "companydata/RecordUpdate.h"
#include "db/DbStatement.h"
#include "ui/MaskedEdit.h"

#include <array>
#include <memory>

class QWidget;

namespace kmjpk {

struct FieldBinding
{
    std::array<std::unique_ptr<MaskedEdit>, 5> edits;
    QWidget* window = nullptr;
    int controlId = 0;
    DbColumn column{};
    int listKind = kListNone;
    bool checkBox = false;
};

// Ties `column` to control `controlId` of `window`. Without a column,
// "Brak pola ..." is shown and the binding stays empty. `listSpecification`
// ("Lib:...", may be null) fills a drop-down list. A date or time part whose
// control id is missing takes the control that follows the previous part in
// the tab order.
void BindField(const DbColumn* column, FieldBinding& binding, QWidget* window, int controlId,
               const char16_t* listSpecification);
// Puts the column's value of `row` (none: a missing value) into the control(s).
void ShowFieldValue(const DbRow* row, const FieldBinding& binding);
// Stores the control's content into `row` as the column's value. An
// impossible date of three non-zero numbers is reported ("Wadliwa data:
// ...") and stored as NULL.
void ReadFieldValue(const FieldBinding& binding, DbRow* row);
// Detaches the masked edits of the binding.
void ReleaseFieldBinding(FieldBinding& binding);

// The number of masked edits a column kind takes (0 for lists and check boxes
// is decided by the control, not the kind).
int MaskedEditCount(uint16_t kind);

} // namespace kmjpk
