#pragma once
// KSeF numbers of the warehouse documents: matching what KSeF's files tell
// to the company's sales ("FS", "KS") and purchase ("FZ", "KZ") invoices and
// keeping the numbers and markers in the program's own table JPK_KSEF (one
// row per document: a number or a marker, never both; "Zrodlo" says where it
// came from, "ręcznie" for what a person typed).
//
// Every change runs in one transaction on the company connection: it is
// committed whole or, after any failed statement (shown by the database
// layer), rolled back whole.
//
// Matching, for each record read:
//   - the record's seller is the company (KF_NIP, digits only): the sales
//     invoice whose DM_NUMER_CALY, or DM_TYP + ' ' + DM_NUMER_CALY, equals
//     the invoice number compared without case and blanks; among several the
//     issue date decides;
//   - otherwise the purchase invoice of a contractor with the seller's tax
//     number (KI_NIP, digits only) and the same number; among several the
//     issue date decides; with no such number, the contractor's invoice of
//     the same issue date and, when the record has one, the same gross
//     amount (DM_BRUTTO_R);
//   - a match that is not one document is not stored (ambiguous); a number
//     stored for another document is not moved, and a document that has
//     another number keeps it (conflicting); a document that has this number
//     already is "already known"; a marker gives way to the number.
// The same invoice (KSeF number, seller, invoice number) met twice in one
// reading counts once.

#include "db/ConnectionTable.h"
#include "db/DbStatement.h"
#include "ksef/KsefReaders.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kmjpk {

inline constexpr char16_t kKsefHandSource[] = u"ręcznie";

// A sales or purchase invoice of the warehouse with what JPK_KSEF holds for it.
struct KsefDocument
{
    int32_t id = 0;
    std::u16string type;   // FS, KS, FZ, KZ
    std::u16string number; // DM_NUMER_CALY
    DbDate issued{};
    std::string contractorNip; // digits only
    std::u16string contractorName;
    std::optional<int64_t> gross; // DM_BRUTTO_R in hundredths
    std::u16string ksefNumber;    // empty when none
    std::u16string marker;        // OFF, BFK, DI or empty
    std::u16string source;        // "Zrodlo" of the stored row

    bool IsSale() const { return type == u"FS" || type == u"KS"; }
    // "FS 12/2026"
    std::u16string Title() const { return type + u" " + number; }
};

struct KsefImportCounts
{
    int stored = 0;
    int known = 0;
    int ambiguous = 0;
    int conflicting = 0;
    int notFound = 0;
    int invalid = 0;
};

enum class KsefOutcome { Stored, Known, Ambiguous, Conflicting, NotFound };

// One record that could not be stored, with what was found for it.
struct KsefImportProblem
{
    KsefOutcome outcome = KsefOutcome::NotFound;
    KsefRecord record;
    std::u16string detail;
};

struct KsefImportResult
{
    KsefImportCounts counts;
    std::vector<KsefImportProblem> problems; // ambiguous, conflicting, not found, in reading order
};

// Matches the records of `read` (its invalid ones are only counted) and
// stores the new numbers in one transaction. False when a statement failed:
// nothing was changed then (the error was shown).
bool ImportKsefRecords(DbConnection& db, const KsefReadResult& read, KsefImportResult& result);

// Reads `paths` (files, archives, folders) and, only when every one could be
// read, imports their records. False with `read.error` set when a file could
// not be read (nothing stored), or after a failed statement (shown; nothing
// stored).
bool ImportKsefFiles(DbConnection& db, const std::vector<std::string>& paths, KsefReadResult& read,
                     KsefImportResult& result, const KsefLimits& limits = {},
                     const KsefReadProgress& progress = {});

// The month's invoices: sales by issue date, purchases by the date of the
// purchase register (receipt, else issue); sales first, then by type and
// number. False when the statement failed (shown).
bool ReadKsefMonth(DbConnection& db, int year, int month, std::vector<KsefDocument>& documents);

// The invoices called `title` ("FS 12/2026": type and number, compared
// without case and blanks), any date.
bool FindKsefDocuments(DbConnection& db, std::u16string_view title, std::vector<KsefDocument>& documents);

enum class KsefEntryKind { Number, Marker, Clear };

// Sets by hand what a document carries: a KSeF number (checked), a marker
// (OFF, BFK, DI) or nothing; stored with the source "ręcznie". False with
// `problem` set for a refused value ("Nieprawidłowy numer KSeF", a number
// that belongs to another document, an unknown marker) or with `problem`
// empty when a statement failed (shown). Nothing is changed on false.
bool SetKsefEntry(DbConnection& db, int32_t documentId, KsefEntryKind kind, std::u16string_view value,
                  std::u16string& problem);

// The invoice number as matching compares it: blanks removed, upper case.
std::u16string MatchKey(std::u16string_view invoiceNumber);

// Counts as the batch tool and the dialog print them, one "name: number" a line.
std::vector<std::u16string> CountLines(const KsefImportCounts& counts);
// A problem on one line: outcome, KSeF number, invoice number, issue date,
// seller's tax number, source, detail, separated by tabs.
std::u16string ProblemLine(const KsefImportProblem& problem);

} // namespace kmjpk
