#pragma once
// The company database of the KSeF tests, February 2026: sales and purchase
// invoices laid out so that one import of the records below meets every
// outcome (stored, already known, ambiguous, conflicting, not found,
// invalid), and the records themselves.

#include "ksef/KsefTestFiles.h"

#include <string>
#include <vector>

namespace kmjpk::test {

// The company's tax number (KONFIGURACJA_FIRMY) and the contractors'.
std::string KsefCompanyNip();
std::string KsefSupplierNip(int which); // 1 or 2
std::string KsefBuyerNip();

// Document ids of the fixture.
enum KsefDocumentId {
    kFs1 = 1,
    kFs2 = 2,
    kFs3Known = 3,
    kFs4Marker = 4,
    kKs1 = 5,
    kFs5 = 6,
    kKs5 = 7,
    kFz1 = 8,
    kFz2ByAmount = 9,
    kFz3 = 10,
    kFz4 = 11,
    kFz5 = 12,
    kKz1Numbered = 13,
    kFs6 = 14,
};

// Builds the company database at `path`: own tables with JPK_KSEF, the
// documents, KSeF numbers already stored for kFs3Known and kKz1Numbered
// and the marker OFF for kFs4Marker. "" or the error.
std::string CreateKsefTestDb(const std::string& path);

// Creates JPK_KSEF in a company database that does not have it yet.
std::string AddKsefTable(const std::string& path);

// The numbers already stored in the fixture.
std::string KnownNumberFs3();
std::string KnownNumberKz1();

// The records of one import and the document each must end on (0: none).
struct ExpectedRecord
{
    TestInvoice invoice;
    int document;     // where the number is stored after the import, 0 when it is not
    bool needsAmount; // matched by date and amount: ambiguous without an amount
};
std::vector<ExpectedRecord> KsefImportRecords();
std::vector<TestInvoice> Invoices(const std::vector<ExpectedRecord>& records);

} // namespace kmjpk::test
