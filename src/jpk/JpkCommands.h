#pragma once
// The four JPK commands of the main window ("Utwórz JPK V7M", "Utwórz JPK 2",
// "Utwórz JPK 3", "Utwórz JPK Faktura"), also run by the batch tool.
//
// Each takes the period the main window read from its controls and the
// window that owns its messages, works on the company database of
// Globals().companyDb, talks to the person only through Ui() (questions,
// folder choice, progress lines, messages with the program caption) and
// keeps the last output folder in Globals().config. The creation time comes
// from LocalNow().

#include "base/UserInterface.h"
#include "jpk/ReportPeriod.h"

#include <string>

namespace kmjpk {

struct JpkCommandResult
{
    // The file is complete and in place (the success message was shown).
    bool written = false;
    // The full path of the file, once the folder was chosen.
    std::u16string path;
    // A main-window control to focus after a refused input (101 year, 102
    // month, 104 carry-over amount), else 0.
    int focusControl = 0;
};

// How the per-document data (GTU codes of the sales rows, invoice lines) is
// read: one statement per document, or one statement for the whole month in
// the same order. Both give the same bytes.
enum class JpkReadStrategy { PerDocument, WholeMonth };

JpkCommandResult CreateJpkV7m(WindowHandle owner, const ReportPeriod& period,
                              JpkReadStrategy strategy = JpkReadStrategy::WholeMonth);
// variant 2 or 3.
JpkCommandResult CreateJpkVat(WindowHandle owner, const ReportPeriod& period, int variant);
JpkCommandResult CreateJpkFa(WindowHandle owner, const ReportPeriod& period,
                             JpkReadStrategy strategy = JpkReadStrategy::WholeMonth);

// The file name part made of the company's short name: blanks, path
// separators and control characters (a line break typed into a name) become
// '_'.
std::u16string CompanyFileName(const std::u16string& shortName);

} // namespace kmjpk
