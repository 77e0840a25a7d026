#pragma once
// The reads of the company database behind the JPK documents. Each runs its
// statement on the open company connection (Globals().companyDb) with the
// values formatted into the text, fetches all rows with DbQueryWhole and reads them
// by column name. Every read answers false when its statement cannot be
// prepared or run or a fetch fails part-way (a lost connection, a damaged
// page): the statement layer has shown the error, and the command stops
// there, since a document made from part of the month would be wrong.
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
bool ReadDeclarationSums(int year, int month, DeclarationSums& sums);
// The month's sales register rows in query order.
bool ReadSalesRows(int year, int month, WindowHandle owner, std::vector<SalesRow>& rows);
// The month's purchase register rows.
bool ReadPurchaseRows(int year, int month, WindowHandle owner, std::vector<PurchaseRow>& rows);
// The distinct PM_INNE texts holding "GTU" of one document, ascending, whole
// (a code may stand anywhere in the text); the list is emptied first.
bool ReadGtuCodes(std::vector<std::u16string>& codes, int32_t documentId);

// The header query of JPK_VAT (without KF_ADRES) and the seller query of
// JPK_FA (with KF_ADRES). False when the statement fails or yields no row.
bool ReadVatHeader(VatHeaderData& header);
bool ReadSellerHeader(VatHeaderData& header);

// ---- JPK_FA ----

// The month's FS invoices in DM_NUMER order, with the exemption basis of
// those with an exempt amount. With
// `wholeMonth` the bases of all the month's invoices come from one statement
// instead of one per exempt invoice (same texts, same order).
bool QuerySalesInvoices(int year, int month, WindowHandle owner, std::vector<SalesInvoice>& invoices,
                        bool wholeMonth = false);
// The descriptions of the exempt goods of one invoice joined by ", ".
bool QueryExemptionBasis(int32_t documentId, std::u16string& text);
// The lines of one invoice in PM_ID order.
bool QueryInvoiceLines(int32_t documentId, std::vector<InvoiceLine>& lines);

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
bool ReadMonthGtuCodes(int year, int month, MonthGtuCodes& codes);

// Lines of a batch of invoices, keyed by document id.
struct MonthInvoiceLines
{
    struct Document
    {
        int32_t documentId = 0;
        std::vector<InvoiceLine> lines;
    };
    std::vector<Document> byDocument; // ascending ids
    const Document* Find(int32_t documentId) const;
};
// The lines of the month's FS invoices whose DM_NUMER lies in [firstNumber,
// lastNumber], in one statement, each invoice's lines in PM_ID order. The
// invoice list is ordered by DM_NUMER, so the command reads the month in
// slices of consecutive invoices of its list (about kInvoiceSlice each, never
// parting invoices of one number): only one slice is held at a time, and the
// number of statements does not depend on how ids and numbers relate.
inline constexpr size_t kInvoiceSlice = 1000;
bool QueryInvoiceLinesOfNumbers(int year, int month, int32_t firstNumber, int32_t lastNumber,
                                MonthInvoiceLines& lines);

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
