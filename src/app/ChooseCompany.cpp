/*
 * Lets the user pick a company and log into it. ChooseCompany runs the company list dialog, whose
 * OK or double click opens a login dialog for the selected row. Only a successful Login closes
 * both dialogs with 1 and stores that row in Globals().selectedCompany. The program's tables must
 * then pass CheckSchemaVersion, or the company database is closed. After that the company's short
 * name goes into the main window's control 100 and its title, and the company commands are
 * enabled. The dialogs share state only through Globals(): the company records, the selected
 * index, the remembered operator and the caption.
 */
#include "app/ChooseCompany.h"

#include "base/Text.h"
#include "base/UserInterface.h"
#include "schema/SchemaVersion.h"
#include "session/AppGlobals.h"
#include "session/Login.h"
#include "ui/Dialogs.h"

#include <QDialog>
#include <QLineEdit>
#include <QListWidget>

namespace kmjpk {
namespace {

// Control ids of the main window that are enabled once a company is accepted; nothing in this file
// disables them again.
constexpr int kCompanyCommands[] = {201, 390, 400, 391, 401, 402, 403, 500, 404};
// Both login fields are capped at 31 characters in the editor, and the text read back is cut to
// the same length again.
constexpr int kFieldLimit = 31;

// "CONNECT_DLG": the operator's identifier and password for one company.
class ConnectDialog : public DialogProcedure
{
  public:
    // The index is passed unchanged to Login; when it is out of range, it only leaves control 101
    // without a company name here.
    explicit ConnectDialog(int companyIndex) : m_company(companyIndex) {}

    void OnInitDialog() override
    {
        const auto& companies = Globals().companies;
        if (m_company >= 0 && m_company < static_cast<int>(companies.size()))
            SetControlText(Window(), 101, QString::fromStdU16String(companies[m_company].shortName));
        auto* user = qobject_cast<QLineEdit*>(Item(102));
        auto* password = qobject_cast<QLineEdit*>(Item(103));
        if (user)
            user->setMaxLength(kFieldLimit);
        if (password)
            password->setMaxLength(kFieldLimit);
        const std::u16string last = Globals().config.LastOperator();
        // With a remembered operator, the user field is filled in and focus goes to the password,
        // so only the password needs typing; otherwise focus starts at the user field.
        if (user && !last.empty()) {
            user->setText(QString::fromStdU16String(last));
            if (password)
                password->setFocus();
        } else if (user) {
            user->setFocus();
        }
    }

    void OnCommand(int id) override
    {
        // Id 2 is Cancel and ends the dialog with 2; any id other than 1 and 2 is ignored.
        if (id == 2) {
            EndDialog(2);
            return;
        }
        if (id != 1)
            return;
        const std::u16string user = ControlText(Window(), 102).left(kFieldLimit).toStdU16String();
        // The user field is checked before the password, each with its own message and focus, and
        // Login is tried only when both are filled.
        if (user.empty()) {
            Ui().ShowMessage(Window(), Globals().caption,
                             u"Nie wypełniona: Nazwa użytkownika KALMO-System ...", MessageIcon::Information);
            Focus(102);
            return;
        }
        const std::u16string password = ControlText(Window(), 103).left(kFieldLimit).toStdU16String();
        if (password.empty()) {
            Ui().ShowMessage(Window(), Globals().caption, u"Nie wypełnione: Hasło ...",
                             MessageIcon::Information);
            Focus(103);
            return;
        }
        // The operator is remembered only after a successful login, so a failed attempt keeps the
        // earlier name and leaves the dialog open for another try.
        if (Login(m_company, user, Window(), password)) {
            Globals().config.SetLastOperator(user);
            EndDialog(1);
            return;
        }
        Ui().ShowMessage(Window(), Globals().caption, u"Wadliwa nazwa użytkownika KALMO-System lub hasło ...",
                         MessageIcon::Warning);
    }

  private:
    void Focus(int id)
    {
        if (QWidget* control = Item(id))
            control->setFocus();
    }

    int m_company;
};

// "FIRMY_DLG": the company list; OK or a double click logs in.
class CompanyListDialog : public DialogProcedure
{
  public:
    void OnInitDialog() override
    {
        auto* list = qobject_cast<QListWidget*>(Item(100));
        if (!list)
            return;
        for (const CompanyRecord& company : Globals().companies)
            list->addItem(QString::fromStdU16String(company.shortName));
        const int selected = Globals().selectedCompany;
        // A stored selection outside the list leaves no row current, so OK does nothing until the
        // user picks one.
        if (selected >= 0 && selected < list->count())
            list->setCurrentRow(selected);
        list->setFocus();
        // A double click goes through OnCommand(1), so it gets the same selection check and login
        // as OK; Window() as the context object ends the connection with the dialog.
        QObject::connect(list, &QListWidget::itemDoubleClicked, Window(), [this] { OnCommand(1); });
    }

    void OnCommand(int id) override
    {
        if (id == 2) {
            EndDialog(2);
            return;
        }
        if (id != 1)
            return;
        auto* list = qobject_cast<QListWidget*>(Item(100));
        // OK without a selected current row is ignored silently rather than reported.
        if (!list || !list->currentItem() || !list->currentItem()->isSelected())
            return;
        const int row = list->currentRow();
        ConnectDialog login(row);
        // Only a login ending with 1 stores the row and closes the list; a cancelled login returns
        // to the list.
        if (RunDialog(u"CONNECT_DLG", Window(), &login) == 1) {
            Globals().selectedCompany = row;
            EndDialog(1);
        }
    }
};

} // namespace

bool ChooseCompany(QWidget* mainWindow)
{
    CompanyListDialog companies;
    // Cancel or close returns false before anything in the main window has changed.
    if (RunDialog(u"FIRMY_DLG", mainWindow, &companies) != 1)
        return false;
    // The program's own tables are checked (and upgraded, after asking)
    // before the company is accepted.
    if (!CheckSchemaVersion(mainWindow)) {
        // The company database is closed before returning false, so a company whose tables were
        // rejected does not stay attached.
        CloseCompanyDatabase();
        return false;
    }
    AppGlobals& globals = Globals();
    // The index is checked before it is used; out of range returns false and leaves the window
    // untouched.
    if (globals.selectedCompany < 0 || globals.selectedCompany >= static_cast<int>(globals.companies.size()))
        return false;
    globals.selectedCompanyName = globals.companies[globals.selectedCompany].shortName;
    SetControlText(mainWindow, 100, QString::fromStdU16String(globals.selectedCompanyName));
    if (mainWindow) {
        // With caption C and operator O, the title reads "C  ( Zalogowany:  O )"; the company name
        // itself appears only in control 100.
        mainWindow->setWindowTitle(QString::fromStdU16String(
            FormatText(u"%s  ( Zalogowany:  %s )", globals.caption.c_str(), globals.operatorId.c_str())));
    }
    for (int id : kCompanyCommands)
        EnableControl(mainWindow, id, true);
    return true;
}

} // namespace kmjpk
