#pragma once
// The "Firma" command: the company list "FIRMY_DLG" and, for the chosen
// company, the login "CONNECT_DLG" on top of Login(). A company accepted by
// the check of the program's own tables (CheckSchemaVersion) becomes the main
// window's company and enables the commands that need a company database.

class QWidget;

namespace kmjpk {

// True when a company was logged into and accepted. Cancel anywhere leaves
// title, company name and commands of the main window as they were.
bool ChooseCompany(QWidget* mainWindow);

} // namespace kmjpk
