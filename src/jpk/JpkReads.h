#pragma once
// The reads of the company database behind the JPK documents. Each runs its
// statement on the open company connection (Globals().companyDb) with the
// values formatted into the text, fetches all rows with DbQuery and reads them
// by column name. A statement that cannot be run has been reported by the
// statement layer; the read then delivers its cleared result (empty list,
// zero sums, zero total) and the document is written from what was read.
//
// The one address warning of a register read is owned by `owner` (the
// command passes its progress window).

#include "base/UserInterface.h"
#include "jpk/JpkData.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kmjpk {

// ---- JPK_V7M and the VAT registers ----

// The V7M header values of the first row (all absent without a row). False
// when the statement cannot be run.
bool ReadCompanyHeader(CompanyHeaderData& header);
// The month's declaration sums; the record is cleared first.
void ReadDeclarationSums(int year, int month, DeclarationSums& sums);
// The month's sales register rows in query order; returns the output tax
// total (K_16 + K_18 + K_20 of the rows without FP).
int64_t ReadSalesRows(int year, int month, WindowHandle owner, std::vector<SalesRow>& rows);
// The month's purchase register rows; returns the input tax total (K_46).
int64_t ReadPurchaseRows(int year, int month, WindowHandle owner, std::vector<PurchaseRow>& rows);
// The distinct PM_INNE texts holding "GTU" of one document, ascending, each
// cut to 60 characters; the list is emptied first.
void ReadGtuCodes(std::vector<std::u16string>& codes, int32_t documentId);

// The header query of JPK_VAT (without KF_ADRES) and the seller query of
// JPK_FA (with KF_ADRES). False when the statement fails or yields no row.
bool ReadVatHeader(VatHeaderData& header);
bool ReadSellerHeader(VatHeaderData& header);

// ---- JPK_FA ----

// The month's FS invoices in DM_NUMER order, with the exemption basis of
// those with an exempt amount; returns the sum of their gross totals. With
// `wholeMonth` the bases of all the month's invoices come from one statement
// instead of one per exempt invoice (same texts, same order).
int64_t QuerySalesInvoices(int year, int month, WindowHandle owner, std::vector<SalesInvoice>& invoices,
                           bool wholeMonth = false);
// The descriptions of the exempt goods of one invoice joined by ", ".
void QueryExemptionBasis(int32_t documentId, std::u16string& text);
// The lines of one invoice in PM_ID order; returns the sum of their gross
// values.
int64_t QueryInvoiceLines(int32_t documentId, std::vector<InvoiceLine>& lines);

// ---- the same data for a whole month in one statement ----
//
// A month of many documents would otherwise run one GTU or line statement
// per document. These read the codes or lines of all the month's documents
// at once, in the order the per-document statements give them, so the files
// come out byte for byte the same.

// GTU texts of every sales document of the month, keyed by document id.
struct MonthGtuCodes
{
    std::vector<std::pair<int32_t, std::vector<std::u16string>>> byDocument; // ascending ids
    const std::vector<std::u16string>* Find(int32_t documentId) const;
};
void ReadMonthGtuCodes(int year, int month, MonthGtuCodes& codes);

// Lines of a batch of invoices, keyed by document id.
struct MonthInvoiceLines
{
    struct Document
    {
        int32_t documentId = 0;
        int64_t grossTotal = 0;
        std::vector<InvoiceLine> lines;
    };
    std::vector<Document> byDocument; // ascending ids
    const Document* Find(int32_t documentId) const;
};
// The lines of the month's FS invoices whose DM_ID lies in [firstId, lastId],
// in one statement, each invoice's lines in PM_ID order. The command reads
// the month in such slices so that only one slice is held at a time.
void QueryInvoiceLinesRange(int year, int month, int32_t firstId, int32_t lastId, MonthInvoiceLines& lines);

// The register statements of a month as the reads run them (the benchmark
// times them alone).
std::u16string SalesRowsStatement(int year, int month);
std::u16string PurchaseRowsStatement(int year, int month);
std::u16string SalesInvoicesStatement(int year, int month);
// Every month statement the command runs, each once: V7M (declaration sums,
// sales and purchase rows, the month's GTU codes), VAT (sales and purchase
// rows) or FA (invoices, the month's exemption bases, all invoice lines).
// The per-document statements are not among them.
enum class JpkMonthKind { V7m, Vat, Fa };
std::vector<std::u16string> MonthStatements(JpkMonthKind kind, int year, int month);

} // namespace kmjpk
