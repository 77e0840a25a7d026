#pragma once
// The record of the company JPK data dialog: its select, the voivodeship list
// of control 104 and which columns the dialog writes back. Kept apart from
// the window so the generated UPDATE can be checked without one.
#include <string>
#include <vector>

namespace kmjpk {

// The select run when the dialog opens and again before it saves: JPK_DANE
// record 1 with four columns of the current KONFIGURACJA_FIRMY record.
extern const char16_t kCompanyDataSelect[];
// Control 104: an empty entry for NULL, then the sixteen voivodeships.
extern const char16_t kVoivodeshipList[];
extern const char16_t kCompanyDataTable[];
// The key of the UPDATE, and the columns of the table it never writes.
const std::vector<std::u16string>& CompanyDataKeys();
const std::vector<std::u16string>& CompanyDataExcluded();

} // namespace kmjpk
