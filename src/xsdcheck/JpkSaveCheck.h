#pragma once
// The schema check wired into the JPK writer, running alongside the writing.
//
// Checking a finished 100 000-row month takes seconds of its own. So the
// check does not wait for the file: the JPK writer's device (the file it
// writes through) hands every byte it writes to a validation running on a
// second thread, while the command goes on reading the next rows. When the
// writer's pre-save check comes, the file is complete and so, nearly, is the
// validation; its verdict decides as CheckJpkDocumentBeforeSave would (valid:
// saved without a word; invalid: the problems and "Zapisać plik mimo
// błędów?"). If the streamed bytes do not match the file (another device,
// another document kind), the finished file is checked instead.
//
// The application and the batch tool call InstallJpkSchemaCheck() once at
// start-up; the JPK layer itself knows nothing of the check (it only offers
// the two hooks this uses), so it never links this library.

#include "xsdcheck/JpkSchemaCheck.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace kmjpk {

// What happens to an invalid document: true keeps it. The default asks the
// person (AskToSaveInvalid); the batch tool prints the problems and answers
// from its --save-invalid flag.
using JpkInvalidDocumentDecision = std::function<bool(
    JpkSchemaKind kind, const std::vector<SchemaProblem>& problems, bool moreProblems, WindowHandle owner)>;

// Installs the streaming device and the pre-save check into the JPK writer
// (SetJpkDeviceFactory, SetJpkPreSaveCheck). Replaces whatever was installed.
// An empty `decide` asks the person.
void InstallJpkSchemaCheck(JpkInvalidDocumentDecision decide = {});
// Removes both hooks again.
void UninstallJpkSchemaCheck();

// How the pre-save checks since the last reset reached their verdict (for
// tests and the bench).
struct JpkSaveCheckStats
{
    int streamed = 0; // the verdict of the validation that ran alongside the writing
    int fromFile = 0; // the finished file checked after the writing
};
JpkSaveCheckStats GetJpkSaveCheckStats();
void ResetJpkSaveCheckStats();

} // namespace kmjpk
