#pragma once
// The values the JPK documents are built from, as the reads deliver them.
// Amounts are signed 64-bit hundredths (grosze), quantities ten-thousandths;
// texts are UTF-16, already cut to their limits; dates are "YYYY-MM-DD" text,
// empty when the column was NULL.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kmjpk {

// The JPK_V7M header values (first row of the V7M header query); every value
// may be absent.
struct CompanyHeaderData
{
    std::optional<std::u16string> taxNumber;   // KF_NIP
    std::optional<std::u16string> fullName;    // Nazwa
    std::optional<std::u16string> email;       // Email
    std::optional<std::u16string> taxOffice;   // Kod_US
    std::optional<std::u16string> telephone;   // KF_NR_TELEFONU_1
    std::optional<int16_t> naturalPerson;      // Osoba_fiz, non-zero = natural person
    std::optional<std::u16string> firstName;   // Imie
    std::optional<std::u16string> surname;     // Nazwisko
    std::optional<std::u16string> dateOfBirth; // Data_urodzenia as YYYY-MM-DD
};

// The month's totals for the declaration part of JPK_V7M.
struct DeclarationSums
{
    // P_10 .. P_20 (index 0 = P_10); P_11, P_12 and P_14 stay 0.
    std::array<int64_t, 11> sales{};
    int64_t purchaseNet = 0; // K45 -> P_42
    int64_t purchaseTax = 0; // K46 -> P_43

    int64_t Sales(int position) const { return sales[static_cast<size_t>(position - 10)]; }
};

// One sales register row.
struct SalesRow
{
    int32_t documentId = 0;      // DM_ID, for the GTU read
    int32_t customerNumber = 0;  // KI_NUMER, 0 when NULL (the address warning names it)
    std::u16string taxNumber;    // KI_NIP, <= 31; "brak" when NULL
    std::u16string name;         // KI_NAZWA_PELNA_1, <= 63
    std::u16string address;      // KI_ADRES, <= 127
    std::u16string number;       // NR, <= 63
    std::u16string issueDate;    // DM_DATA_WYSTAWIENIA
    std::u16string saleDate;     // DM_DATA_ZAKUPU_SPRZEDAZY
    bool ro = false;             // a line's PM_INNE contains RO
    bool fp = false;             // a line's PM_INNE contains FP
    std::array<int64_t, 30> k{}; // K_10 .. K_39 (index 0 = K_10)

    int64_t K(int column) const { return k[static_cast<size_t>(column - 10)]; }
    int64_t& K(int column) { return k[static_cast<size_t>(column - 10)]; }
};

// One purchase register row.
struct PurchaseRow
{
    int32_t documentId = 0;
    int32_t supplierNumber = 0; // KI_NUMER, 0 when NULL
    std::u16string taxNumber;   // KI_NIP, <= 31; empty when NULL
    std::u16string name;        // <= 63
    std::u16string address;     // <= 127
    std::u16string number;      // <= 63
    std::u16string issueDate;   // DM_DATA_WYSTAWIENIA
    std::u16string receiptDate; // DM_DATA_WPLYWU
    std::array<int64_t, 8> k{}; // K_43 .. K_50 (index 0 = K_43)

    int64_t K(int column) const { return k[static_cast<size_t>(column - 43)]; }
    int64_t& K(int column) { return k[static_cast<size_t>(column - 43)]; }
};

// The header values of JPK_VAT and JPK_FA (their own header queries); a NULL
// column reads as empty.
struct VatHeaderData
{
    std::u16string taxNumber;  // KF_NIP
    std::u16string fullName;   // Nazwa
    std::u16string email;      // Email
    std::u16string regon;      // KF_REGON
    std::u16string taxOffice;  // Kod_US
    std::u16string country;    // Kod_kraj
    std::u16string province;   // Wojewodztwo
    std::u16string district;   // Powiat
    std::u16string commune;    // Gmina
    std::u16string street;     // Ulica
    std::u16string house;      // Nr_domu
    std::u16string flat;       // Nr_lokalu
    std::u16string postOffice; // Poczta
    std::u16string address;    // KF_ADRES (JPK_FA only)
    std::u16string city;       // KF_MIEJSCOWOSC
    std::u16string postalCode; // KF_KOD_POCZTOWY
};

// One FS invoice of JPK_FA.
struct SalesInvoice
{
    int32_t documentId = 0;
    int32_t serial = 0; // DM_NUMER, the order of the list
    int32_t customerNumber = 0;
    std::u16string buyerName;    // the three name parts joined by blanks
    std::u16string buyerAddress; // <= 127
    std::u16string number;       // <= 63
    std::u16string issueDate;
    int64_t gross = 0;             // DM_BRUTTO_R
    std::u16string exemptionBasis; // empty unless exemptNet != 0
    int64_t exemptNet = 0;         // K10
    int64_t zeroNet = 0;           // K13
    int64_t net5 = 0, tax5 = 0;    // K15, K16
    int64_t net8 = 0, tax8 = 0;    // K17, K18
    int64_t net23 = 0, tax23 = 0;  // K19, K20
};

// One line of an FS invoice.
struct InvoiceLine
{
    std::u16string goodsName; // TW_NAZWA_PELNA_1 [+ ' ' + TW_NAZWA_PELNA_2]
    std::u16string unit;      // JD_SKROT, <= 31
    int64_t quantity = 0;     // PM_ILOSC, ten-thousandths
    int64_t unitNet = 0;      // PM_NETTO_R
    int64_t net = 0;          // PM_W_NETTO_R
    int64_t gross = 0;        // PM_W_BRUTTO_R
    std::u16string rate;      // SV_SKROT normalised, <= 7
};

} // namespace kmjpk
