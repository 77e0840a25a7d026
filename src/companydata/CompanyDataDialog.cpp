/*
 * Edits the single company-data record in a dialog. OnInitDialog queries the record with
 * m_statement and binds column i to control 101+i, then shows the first row. It disables Save
 * (control 1) when the query fails, when there is no row, or when the user lacks update privilege.
 * Save copies the loaded row, reads the controls into the copy and asks about a missing or
 * malformed tax-office code and missing natural-person fields. It then re-reads the record to
 * detect changes made meanwhile, and writes the copy with a parameterised UPDATE. m_rows keeps the
 * loaded row as both the base of the edit and the reference for that comparison.
 */
#include "companydata/CompanyDataDialog.h"

#include "base/UserInterface.h"
#include "companydata/CompanyDataRecord.h"
#include "db/DbValue.h"
#include "db/ServerInfo.h"
#include "session/AppGlobals.h"
#include "ui/WindowProperties.h"

#include <QDialog>
#include <QLineEdit>
#include <QPalette>

#include <cstring>
#include <memory>

namespace kmjpk {

namespace {

// Control ids follow column index plus 101: column 3 is control 104, and control 102 is column 1.
constexpr int kFirstControl = 101;
constexpr int kVoivodeshipColumn = 3;
constexpr int kTaxOfficeControl = 102;
constexpr int kFirstNameControl = 126;
constexpr int kSurnameControl = 127;
constexpr int kBirthDateControl = 128;
// The values every JPK header needs: tax-office code, name, e-mail.
constexpr int kHeaderControls[] = {102, 116, 124};

DbConnection CompanyConnection()
{
    return static_cast<DbConnection>(Globals().companyDb);
}

bool IsNullColumn(const char16_t* name, const WideBuffer& columns, const DbRow* row)
{
    // A column counts as empty only when it has no value at all; an empty text is not null.
    return DbColumnValue(name, columns, row) == nullptr;
}

} // namespace

CompanyDataDialog::CompanyDataDialog(QColor headerColour)
    : m_headerColour(headerColour), m_statement(kCompanyDataSelect)
{
}

CompanyDataDialog::~CompanyDataDialog()
{
    for (FieldBinding& binding : m_bindings)
        ReleaseFieldBinding(binding);
}

int CompanyDataDialog::Run(QWidget* owner)
{
    return RunDialog(u"DANE_DLG", owner, this);
}

void CompanyDataDialog::OnInitDialog()
{
    QDialog* window = Window();
    // The header fields are tinted with the colour passed in.
    for (int id : kHeaderControls) {
        if (QWidget* control = Control(window, id)) {
            QPalette palette = control->palette();
            palette.setColor(QPalette::Base, m_headerColour);
            control->setPalette(palette);
        }
    }

    DbConnection db = CompanyConnection();
    // On a failed query nothing is bound and Save stays disabled.
    if (!DbQuery(&m_rows, db, m_statement.c_str(), &m_columns, true)) {
        m_noRecord = true;
        EnableControl(window, 1, false);
        return;
    }
    // An empty table gets a blank row so the controls show empty values, while m_noRecord keeps
    // Save from writing it.
    if (DbRowCount(m_rows, m_columns) <= 0) {
        m_noRecord = true;
        DbNewRow(m_columns, m_rows);
        EnableControl(window, 1, false);
    }

    const int32_t count = Count(m_columns);
    m_bindings.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        BindField(DbColumnAt(m_columns, i), m_bindings[static_cast<size_t>(i)], window, kFirstControl + i,
                  i == kVoivodeshipColumn ? kVoivodeshipList : nullptr);
    }
    const DbRow* first = DbRowAt(m_rows, m_columns, 0);
    for (const FieldBinding& binding : m_bindings)
        ShowFieldValue(first, binding);

    TablePrivileges privileges;
    // If the privilege lookup itself fails, the dialog stays editable; only a definite lack of
    // update right makes it read-only.
    if (DbTablePrivileges(kCompanyDataTable, db, Globals().systemUser.c_str(), &privileges) &&
        !privileges.update) {
        EnableControl(window, 1, false);
        m_readOnly = true;
    }
}

void CompanyDataDialog::OnCommand(int controlId)
{
    // Control 1 is Save and closes with 1 only on success; control 2 closes with 2.
    if (controlId == 1)
        Save();
    else if (controlId == 2)
        EndDialog(2);
}

void CompanyDataDialog::OnDestroy()
{
    for (FieldBinding& binding : m_bindings)
        ReleaseFieldBinding(binding);
}

void CompanyDataDialog::Focus(int controlId)
{
    if (QWidget* control = Item(controlId))
        control->setFocus();
}

bool CompanyDataDialog::Ask(const char16_t* text, int focusControl)
{
    if (Ui().AskYesNo(Window(), kProgramCaption, text, MessageIcon::Question))
        return true;
    // On No, the cursor moves to the field the question was about.
    Focus(focusControl);
    return false;
}

void CompanyDataDialog::Save()
{
    if (m_readOnly || m_noRecord)
        return;
    const DbRow* loaded = DbRowAt(m_rows, m_columns, 0);
    if (!loaded)
        return;

    WideBuffer edited;
    if (!DbNewRow(m_columns, edited))
        return;
    DbRow* row = DbRowAt(edited, m_columns, 0);
    // The whole loaded row is copied first, so columns without a control keep their loaded values
    // before ReadFieldValue overwrites the bound ones.
    std::memcpy(row, loaded, DbRowSize(m_columns));
    for (const FieldBinding& binding : m_bindings)
        ReadFieldValue(binding, row);

    std::u16string taxOffice;
    // An unreadable code counts as empty. An empty code then triggers both questions, since its
    // length 0 also differs from 4; "143" gets only the second.
    if (!DbColumnText(u"Kod_US", m_columns, row, taxOffice))
        taxOffice.clear();
    if (taxOffice.empty() && !Ask(u"Brak kodu urzędu skarbowego ...\nKontynuować ?", kTaxOfficeControl))
        return;
    if (taxOffice.size() != 4 &&
        !Ask(u"Wadliwy kodu urzędu skarbowego ...\nKontynuować ?", kTaxOfficeControl))
        return;

    int64_t naturalPerson = 0;
    // The else-if chain asks only about the first missing field, in the order first name, surname,
    // birth date.
    if (DbColumnInteger(u"Osoba_fiz", m_columns, row, naturalPerson) && naturalPerson != 0) {
        if (IsNullColumn(u"Imie", m_columns, row)) {
            if (!Ask(u"Osoba fizyczna: Nie wypełnione \"Imię\" ...\nKontynuować ?", kFirstNameControl))
                return;
        } else if (IsNullColumn(u"Nazwisko", m_columns, row)) {
            if (!Ask(u"Osoba fizyczna: Nie wypełnione \"Nazwisko\" ...\nKontynuować ?", kSurnameControl))
                return;
        } else if (IsNullColumn(u"Data_urodzenia", m_columns, row)) {
            if (!Ask(u"Osoba fizyczna: Nie wypełniona \"Data urodzenia\" ...\nKontynuować ?",
                     kBirthDateControl))
                return;
        }
    }

    DbConnection db = CompanyConnection();
    WideBuffer current;
    // The re-query binds no columns and is read with the layout from initialisation, then compared
    // with the loaded row.
    if (!DbQuery(&current, db, m_statement.c_str(), nullptr, true))
        return;
    // A record that is gone counts as changed too.
    const DbRow* now = DbRowAt(current, m_columns, 0);
    if (!now || DbRowChanged(m_columns, loaded, now)) {
        if (!Ui().AskYesNo(
                Window(), u"Uwaga",
                u"Rekord został zmieniony przez Serwer lub innego użytkownika ...\nKontynuować zapis ?",
                MessageIcon::Warning))
            return;
    }

    MarkWrittenColumns(m_columns, kCompanyDataTable, CompanyDataExcluded(), nullptr);
    // The UPDATE text is kept in m_lastUpdate, built for the columns marked above and keyed by
    // CompanyDataKeys.
    if (!BuildUpdateStatement(m_columns, kCompanyDataTable, m_lastUpdate, &CompanyDataKeys()))
        return;
    std::unique_ptr<DbStatement> statement;
    if (!DbAllocateStatement(statement, db))
        return;
    bool saved = false;
    const std::u16string sql = PlaceholdersToMarkers(m_lastUpdate);
    // Both the edited row and the loaded row are passed to the parameter binding.
    if (DbPrepare(sql.c_str(), statement, true) &&
        BindUpdateParameters(m_lastUpdate, m_columns, row, loaded, statement.get()))
        saved = DbExecuteWithParams(statement, nullptr);
    // The statement is freed whether or not it ran; a failed save leaves the dialog open.
    DbFreeStatement(true, statement);
    if (saved)
        EndDialog(1);
}

void OpenCompanyDataDialog(QWidget* mainWindow, QColor headerColour)
{
    // The dialog object lives until Run returns and is destroyed when this function ends.
    auto context = std::make_unique<CompanyDataDialog>(headerColour);
    context->Run(mainWindow);
}

} // namespace kmjpk
