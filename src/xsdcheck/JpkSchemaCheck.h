#pragma once
// The official-schema check of a finished JPK document, before it is saved.
//
// A JPK file that the tax authority's gateway rejects is worth nothing, and
// the person would learn it days later. So each command checks the complete
// temporary file against the Ministry of Finance schema of its document
// (compiled in, resolved offline: EmbeddedSchemas.h) right before it replaces
// the target:
//   - valid: nothing is shown, the file is saved;
//   - not valid: the first few problems are shown in plain words, each with
//     the register row and the element, and the person decides whether the
//     file is saved anyway ("Zapisać plik mimo błędów?").
// The batch tool gets the same question through its UserInterface, which
// prints the problems and answers Yes only when told to save invalid files.
//
// The check streams the file (libxml2 text reader with the schema attached),
// so its memory does not grow with the number of rows.

#include "base/UserInterface.h"
#include "xsdcheck/EmbeddedSchemas.h"

#include <cstddef>
#include <string>
#include <vector>

namespace kmjpk {

// One place where the document breaks its schema.
struct SchemaProblem
{
    int line = 0;           // line of the file (1-based), 0 when unknown
    std::u16string section; // part of the document: u"Sprzedaż", u"Zakupy", u"Faktura",
                            // u"Pozycja faktury", u"Nagłówek", u"Podmiot", u"Deklaracja" ...
                            // empty for the document as a whole
    int row = 0;            // register row: LpSprzedazy / LpZakupu, or the 1-based
                            // position of the Faktura / FakturaWiersz; 0 outside rows
    std::u16string element; // local name of the element at fault (no prefix), may be empty
    std::u16string text;    // what is wrong, in plain Polish words
};

// Checks the file at `path` (UTF-8 path) against the schema of `kind`.
// True when the file is valid. False otherwise, with up to `maxProblems`
// problems in `problems` (replaced, not appended); `moreProblems` (optional)
// says whether the check stopped with further problems left unlisted. A file
// that cannot be read or is not well-formed XML is reported as a problem too,
// and so is a schema that cannot be compiled (a fault of the program).
// Thread-safe (checks run one at a time).
bool CheckJpkFile(JpkSchemaKind kind, const std::string& path, std::vector<SchemaProblem>& problems,
                  size_t maxProblems = 5, bool* moreProblems = nullptr);

// The same check on bytes from any source: `read` is called with `context`
// for up to `len` bytes at a time and returns how many it gave (0 at the
// end, -1 on failure). Used by the check that runs alongside the writer
// (JpkSaveCheck.h); may run on any thread.
using JpkInputRead = int (*)(void* context, char* buffer, int len);
bool CheckJpkInput(JpkSchemaKind kind, JpkInputRead read, void* context, std::vector<SchemaProblem>& problems,
                   size_t maxProblems = 5, bool* moreProblems = nullptr);

// How many problems the pre-save question lists.
inline constexpr size_t kDefaultShownProblems = 5;

// One problem as a line of text, for example
// "Sprzedaż, wiersz 12: element NrKontrahenta: wartość jest pusta".
std::u16string DescribeSchemaProblem(const SchemaProblem& problem);

// The message for an invalid document: what is wrong with it, the problems
// one per line ("..." after them when there are more), and the closing
// question "Zapisać plik mimo błędów?".
std::u16string FormatSchemaProblems(JpkSchemaKind kind, const std::vector<SchemaProblem>& problems,
                                    bool moreProblems);

// The pre-save check of the JPK commands: checks the complete temporary file
// `tempPath`; a valid file gives true without a word; an invalid one asks
// the person (owner `owner`, caption "KALMO-System JPK", warning icon) with
// FormatSchemaProblems and answers whether the file is to be saved anyway.
bool CheckJpkDocumentBeforeSave(JpkSchemaKind kind, const std::u16string& tempPath, WindowHandle owner);

// The question of CheckJpkDocumentBeforeSave for problems found elsewhere;
// true for Yes.
bool AskToSaveInvalid(JpkSchemaKind kind, const std::vector<SchemaProblem>& problems, bool moreProblems,
                      WindowHandle owner);

} // namespace kmjpk
