#pragma once
// The JPK_V7M (1) document: the VAT-7 declaration (variant 21) with the sales
// and purchase registers. The command reads the month piece by piece and
// appends each part here as soon as it has it; the functions only lay the
// values out, in the published layout, with CR LF line ends.

#include "jpk/GtuCodes.h"
#include "jpk/JpkData.h"
#include "jpk/JpkDocumentWriter.h"

#include <cstdint>
#include <string>

namespace kmjpk {

inline constexpr char16_t kV7mNamespace[] = u"http://crd.gov.pl/wzor/2020/05/08/9393/";
inline constexpr char16_t kV7mEtdNamespace[] =
    u"http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2020/03/11/eD/DefinicjeTypy/";
inline constexpr char16_t kXsiNamespace[] = u"http://www.w3.org/2001/XMLSchema-instance";

// The declaration positions, in hundredths, each already a whole number of
// złoty. Each position read from the month is rounded once (half away from
// zero) and every total is the sum of its rounded parts, so each written
// total equals the sum of the written positions it stands for.
struct V7mDeclaration
{
    int64_t p10 = 0, p13 = 0, p15 = 0, p16 = 0, p17 = 0, p18 = 0, p19 = 0, p20 = 0;
    int64_t p37 = 0, p38 = 0, p39 = 0, p42 = 0, p43 = 0, p48 = 0, p51 = 0, p62 = 0;
    // A position or total left the 64-bit range: the values are 0 and no
    // declaration may be written from them.
    bool overflowed = false;
};

// `carryOver`: the carry-over amount in hundredths as typed; P_39 is that
// amount rounded by RoundToWholeUnits.
V7mDeclaration ComputeV7mDeclaration(const DeclarationSums& sums, int64_t carryOver);

struct V7mHead
{
    std::u16string creationTime; // DataWytworzeniaJPK
    bool correction = false;     // CelZlozenia 2 instead of 1
    int year = 0;
    int month = 0;
    CompanyHeaderData company;
    V7mDeclaration declaration;
};

// The document up to and including the opening of Ewidencja.
void AppendV7mHead(JpkDocumentWriter& w, const V7mHead& head);
// One SprzedazWiersz with LpSprzedazy = lp.
void AppendV7mSalesRow(JpkDocumentWriter& w, int lp, const SalesRow& row, GtuSet gtu);
// SprzedazCtrl; written also for a month without sales (count 0, 0.00).
void AppendV7mSalesCtrl(JpkDocumentWriter& w, int count, int64_t outputTax);
void AppendV7mPurchaseRow(JpkDocumentWriter& w, int lp, const PurchaseRow& row);
void AppendV7mPurchaseCtrl(JpkDocumentWriter& w, int count, int64_t inputTax);
// Closes Ewidencja and the root.
void AppendV7mEnd(JpkDocumentWriter& w);

// ---- shared by the document writers ----

// "brak" for a contractor value the registers require but the books lack.
std::u16string OrBrak(std::u16string value);
// The tax number as written (without '-' and blanks), "brak" when that
// leaves nothing.
std::u16string RegisterTaxNumber(const std::u16string& taxNumber);
// Two decimals: 1234.50, 0.00, -0.05.
std::u16string AmountText(int64_t hundredths);
// Whole units, half away from zero: 1235, 0.
std::u16string WholeText(int64_t hundredths);
// DataWytworzeniaJPK for a document of the given month: now, or the first
// day of the next month at 00:00:00 while that month is still running.
std::u16string JpkCreationTime(int year, int month);
// "YYYY-MM-01" and the month's last day.
std::u16string FirstDayText(int year, int month);
std::u16string LastDayText(int year, int month);

} // namespace kmjpk
