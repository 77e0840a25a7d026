#pragma once
// The older VAT-register files JPK_VAT (2) and JPK_VAT (3). One layout serves
// both; the variant decides the namespace, the form code, a few header
// elements, the shape of Podmiot1 and the attribute typ="G" of the rows.

#include "jpk/JpkData.h"
#include "jpk/JpkDocumentWriter.h"

#include <string>

namespace kmjpk {

inline constexpr char16_t kVat2Namespace[] = u"http://jpk.mf.gov.pl/wzor/2016/10/26/10261/";
inline constexpr char16_t kVat2EtdNamespace[] =
    u"http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2016/01/25/eD/DefinicjeTypy/";
inline constexpr char16_t kVat3Namespace[] = u"http://jpk.mf.gov.pl/wzor/2017/11/13/1113/";

struct VatHead
{
    int variant = 3;             // 2 or 3
    std::u16string creationTime; // DataWytworzeniaJPK
    bool correction = false;
    int year = 0;
    int month = 0;
    VatHeaderData company;
};

// Declaration, Naglowek and Podmiot1.
void AppendVatHead(JpkDocumentWriter& w, const VatHead& head);
void AppendVatSalesRow(JpkDocumentWriter& w, int variant, int lp, const SalesRow& row);
void AppendVatSalesCtrl(JpkDocumentWriter& w, int count, int64_t outputTax);
void AppendVatPurchaseRow(JpkDocumentWriter& w, int variant, int lp, const PurchaseRow& row);
void AppendVatPurchaseCtrl(JpkDocumentWriter& w, int count, int64_t inputTax);
void AppendVatEnd(JpkDocumentWriter& w);

} // namespace kmjpk
