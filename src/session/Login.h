#pragma once
// The company list and the operator login.
//
// Every warehouse database is opened under the fixed system account of
// AppGlobals; the operator's own identifier and password are checked against
// the company's table OPERATORZY, they are not a database login. A successful
// login leaves the company database open in Globals().companyDb until the
// next login or the end of the run.

#include "base/UserInterface.h"

#include <string>

namespace kmjpk {

// Reads "firmy.fdb" from the database location into Globals().companies and
// selects a company: the one whose short name equals the settings' start-up
// company (letter case ignored), else the last default one, else the first.
// An empty list shows "Brak firm w systemie KALMO ..." and succeeds. False
// (after a message) when the database cannot be opened or read.
bool ReadCompanies();

// The full path of the company list database and of a company's database
// (the data folder and the last element of the company's file field).
std::u16string CompanyListPath();
std::u16string CompanyDatabasePath(int companyIndex);

// Opens the company's database and checks the operator. Closes any open
// company database first. On success the database stays open, the operator
// identifier and the active operators are kept. Quotes in the identifier and
// password are doubled, so they can never change the statement.
bool Login(int companyIndex, const std::u16string& identifier, WindowHandle owner,
           const std::u16string& password);

// Closes the company database if one is open.
void CloseCompanyDatabase();

// The index of the company with this short name (letter case ignored), or -1.
int FindCompany(const std::u16string& shortName);

} // namespace kmjpk
