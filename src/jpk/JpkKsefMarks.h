#pragma once
// The KSeF marker of every register row of JPK_V7M (3), and the documents
// that get BFK because nothing better is known about them.
//
// A row carries exactly one marker, chosen by the first rule that fits:
//   1. a KSeF number stored for the document in JPK_KSEF -> NrKSeF;
//   2. a marker stored for it by hand (OFF, BFK, DI)      -> that marker;
//   3. not an invoice: sales "RS" and "SD", purchase "RZ", or a sales
//      document of kind RO                                 -> DI;
//   4. an invoice or invoice correction without a number   -> BFK.
// Before the file is written the command counts the documents of rule 4 and
// asks whether they go out as BFK.
//
// The KSeF layer keeps the table; this read only looks the month's register
// documents up in it (a document without a row is no error).

#include "jpk/JpkV7mDocument.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kmjpk {

// What JPK_KSEF holds for one document: a number or a marker.
struct KsefStored
{
    std::u16string number; // "NumerKSeF", empty when NULL
    std::u16string marker; // "Znacznik": "OFF", "BFK", "DI", empty when NULL
};

// The rule above. `type` is DM_TYP; `roKind` says a sales document is of
// kind RO (an FP document that also carries RO is of kind FP, as its
// TypDokumentu says). A stored row with neither a number nor a known marker
// counts as no row.
KsefMarker ChooseKsefMarker(bool sales, std::u16string_view type, bool roKind,
                            const std::optional<KsefStored>& stored);

// One register document of the month with its marker.
struct RegisterDocumentMark
{
    int32_t documentId = 0;
    std::u16string label; // type and number, "FS 1/03/2026"
    KsefMarker marker;
    bool unnumbered = false; // BFK by rule 4, not stored by hand
};

struct MonthKsefMarks
{
    // In register order (type, number), as the register reads give them.
    std::vector<RegisterDocumentMark> sales;
    std::vector<RegisterDocumentMark> purchases;

    // The marker of a register row; BFK for a document the read did not
    // see (it cannot be told from an invoice).
    KsefMarker SalesMarker(int32_t documentId) const;
    KsefMarker PurchaseMarker(int32_t documentId) const;
    // How many documents of one side go out as BFK by rule 4.
    int Unnumbered(bool sales) const;
    // Their labels, sales first, each side in register order.
    std::vector<std::u16string> UnnumberedLabels() const;
    // Builds the lookup by document id once the lists are filled.
    void Index();

  private:
    std::vector<std::pair<int32_t, size_t>> m_salesIndex, m_purchaseIndex;
};

// The month's register documents (the same choice of documents as the sales
// and purchase register reads) with their stored KSeF data and markers.
// False when a statement cannot be run (the statement layer has said why).
bool ReadMonthKsefMarks(int year, int month, MonthKsefMarks& marks);

// The question asked before the file is written when some documents go out
// as BFK: "Faktury bez numeru KSeF: %d (sprzedaż %d, zakupy %d).\n..."
std::u16string BfkQuestion(int sales, int purchases);

} // namespace kmjpk
