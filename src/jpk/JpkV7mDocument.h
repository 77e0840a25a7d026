#pragma once
// The JPK_V7M document: the VAT-7 declaration with the sales and purchase
// registers, in the version the tax office accepts for the period (1), (2)
// or (3). The command reads the month piece by piece and appends each part
// here as soon as it has it; the functions only lay the values out, in the
// published layout, with CR LF line ends. The versions differ only in the
// data of V7mVersion and, from (3) on, in one KSeF marker per register row.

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

// What one version of the file writes differently from the others.
struct V7mVersion
{
    int number;                    // the (n) of kodSystemowy "JPK_V7M (n)" and WariantFormularza
    JpkDocumentKind kind;          // for the check before saving
    const char16_t* ns;            // the document's namespace (tns)
    const char16_t* etdNamespace;  // the type definitions it builds on (etd)
    const char16_t* schemaVersion; // wersjaSchemy of the file and of the declaration
    int declarationVariant;        // "VAT-7 (n)" and WariantFormularzaDekl
    bool ksefMarkers;              // every register row carries NrKSeF, OFF, BFK or DI
};

// Up to December 2021.
inline constexpr V7mVersion kV7m1{1,    JpkDocumentKind::V7m1, kV7mNamespace, kV7mEtdNamespace, u"1-2E", 21,
                                  false};
// January 2022 to January 2026.
inline constexpr V7mVersion kV7m2{
    2,
    JpkDocumentKind::V7m2,
    u"http://crd.gov.pl/wzor/2021/12/27/11148/",
    u"http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2021/06/08/eD/DefinicjeTypy/",
    u"1-0E",
    22,
    false};
// From February 2026.
inline constexpr V7mVersion kV7m3{
    3,
    JpkDocumentKind::V7m3,
    u"http://crd.gov.pl/wzor/2025/12/19/14090/",
    u"http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2022/09/13/eD/DefinicjeTypy/",
    u"1-0E",
    23,
    true};

// The version the tax office accepts for the month.
const V7mVersion& V7mVersionFor(int year, int month);

// The KSeF marker of one register row (JPK_V7M (3) on): the document's KSeF
// number, or one of the three markers.
struct KsefMarker
{
    enum class Kind { None, Number, Off, Bfk, Di };
    Kind kind = Kind::None; // None: the version writes no marker
    std::u16string number;  // for Number
};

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
    const V7mVersion* version = &kV7m1;
    std::u16string creationTime; // DataWytworzeniaJPK
    bool correction = false;     // CelZlozenia 2 instead of 1
    int year = 0;
    int month = 0;
    CompanyHeaderData company;
    V7mDeclaration declaration;
};

// The document up to and including the opening of Ewidencja.
void AppendV7mHead(JpkDocumentWriter& w, const V7mHead& head);
// One SprzedazWiersz with LpSprzedazy = lp; `marker` right after the dates
// (nothing for Kind::None).
void AppendV7mSalesRow(JpkDocumentWriter& w, int lp, const SalesRow& row, GtuSet gtu,
                       const KsefMarker& marker = {});
// SprzedazCtrl; written also for a month without sales (count 0, 0.00).
void AppendV7mSalesCtrl(JpkDocumentWriter& w, int count, int64_t outputTax);
void AppendV7mPurchaseRow(JpkDocumentWriter& w, int lp, const PurchaseRow& row,
                          const KsefMarker& marker = {});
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
