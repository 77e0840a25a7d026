#pragma once
// The sales-invoice file JPK_FA: header and seller, one Faktura per FS
// invoice with its amounts per rate and fixed flags, the invoice control
// sums, one FakturaWiersz per invoice line and the line control sums. The
// version the tax office accepts depends on the period (3) or (4); they
// differ only in the data of FaVersion.

#include "jpk/JpkData.h"
#include "jpk/JpkDocumentWriter.h"

#include <string>

namespace kmjpk {

inline constexpr char16_t kFaNamespace[] = u"http://jpk.mf.gov.pl/wzor/2019/09/27/09271/";
inline constexpr char16_t kFaEtdNamespace[] =
    u"http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2018/08/24/eD/DefinicjeTypy/";
inline constexpr char16_t kFaKckNamespace[] =
    u"http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2013/05/23/eD/KodyCECHKRAJOW/";

// What one version of the file writes differently from the other.
struct FaVersion
{
    int number;                    // the (n) of kodSystemowy "JPK_FA (n)" and WariantFormularza
    JpkDocumentKind kind;          // for the check before saving
    const char16_t* ns;            // the document's namespace (tns)
    const char16_t* subjectPrefix; // where NIP and PelnaNazwa of Podmiot1 live: "etd" or "tns"
};

// DataOd before 2022-04-01.
inline constexpr FaVersion kFa3{3, JpkDocumentKind::Fa3, kFaNamespace, u"etd"};
// DataOd from 2022-04-01.
inline constexpr FaVersion kFa4{4, JpkDocumentKind::Fa4, u"http://jpk.mf.gov.pl/wzor/2022/02/17/02171/",
                                u"tns"};

// The version for the file of the month (its DataOd is the month's first day).
const FaVersion& FaVersionFor(int year, int month);

struct FaHead
{
    const FaVersion* version = &kFa3;
    std::u16string creationTime;
    int year = 0;
    int month = 0;
    VatHeaderData seller;
};

void AppendFaHead(JpkDocumentWriter& w, const FaHead& head);
void AppendFaInvoice(JpkDocumentWriter& w, const SalesInvoice& invoice, const VatHeaderData& seller);
void AppendFaInvoiceCtrl(JpkDocumentWriter& w, int count, int64_t grossTotal);
void AppendFaLine(JpkDocumentWriter& w, const std::u16string& invoiceNumber, const InvoiceLine& line);
// `netTotal`: the sum of the written P_11 values.
void AppendFaLineCtrl(JpkDocumentWriter& w, int count, int64_t netTotal);
void AppendFaEnd(JpkDocumentWriter& w);

// P_12 of a line: the rate code as read, with the plain spellings of the
// schema's codes normalised ("23%", " 23 ", "ZW", "NP" give "23", "23", "zw",
// "np"); anything else as read.
std::u16string FaRateCode(const std::u16string& rate);

} // namespace kmjpk
