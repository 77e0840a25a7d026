/*
 * Writes the JPK_VAT (2) and (3) register documents piece by piece into a JpkDocumentWriter,
 * ending each text line in CR LF. AppendVatHead writes the XML declaration, opens the JPK element
 * and writes Naglowek and Podmiot1. The row and control functions each write one self-contained
 * element. AppendVatEnd closes the JPK element the head opened, so a document needs the head first
 * and the end last, with rows and controls in between in the order the caller chooses. Two local
 * helpers write the optional text elements and the register amounts.
 */
#include "jpk/JpkVatDocument.h"

#include "base/Text.h"
#include "jpk/JpkV7mDocument.h"
#include "jpk/XmlText.h"

namespace kmjpk {
namespace {

// <name>value</name> with `indent` blanks, the value escaped, only when it is
// not empty.
void Optional(JpkDocumentWriter& w, const char16_t* indent, const char16_t* name, const std::u16string& value)
{
    // An empty value writes no element at all, not an empty pair of tags.
    if (value.empty())
        return;
    w.Append(indent);
    w.Append(u"<");
    w.Append(name);
    w.Append(u">");
    w.AppendEscaped(value);
    w.Append(u"</");
    w.Append(name);
    w.Append(u">\r\n");
}

// One register amount on a line with a single leading blank, with AmountText formatting the
// hundredths; for example, k = 19 writes the K_19 element.
void Amount(JpkDocumentWriter& w, int k, int64_t value)
{
    w.Append(FormatText(u" <K_%d>", k));
    w.Append(AmountText(value));
    w.Append(FormatText(u"</K_%d>\r\n", k));
}

// The register amounts: each written when not zero, except that the net and
// tax amounts of one rate are a pair in the schema, so a pair is written
// whole (a zero half as 0.00) as soon as either half is not zero.
template <size_t N>
void Amounts(JpkDocumentWriter& w, const std::array<int64_t, N>& k, int first,
             std::initializer_list<int> pairStarts)
{
    // Index i of `k` holds column first + i. For sales (first 10, pairs 15, 17, 19), column 15 is
    // k[5] and pairs with k[6]: with k[5] = 0 and k[6] = 2300, both K_15 and K_16 are written. For
    // purchases (first 43, pairs 43, 45), k[0] pairs with k[1] and k[2] pairs with k[3].
    for (int i = 0; i < static_cast<int>(N); ++i) {
        const int column = first + i;
        // A column is marked as the first or second half of a pair by comparing it with every pair
        // start. For the pair lists used here the two flags never both hold, since no start is one
        // more than another start.
        bool pairFirst = false, pairSecond = false;
        for (int p : pairStarts) {
            pairFirst = pairFirst || column == p;
            pairSecond = pairSecond || column == p + 1;
        }
        const int64_t value = k[static_cast<size_t>(i)];
        if (pairFirst) {
            if (value != 0 || k[static_cast<size_t>(i + 1)] != 0)
                Amount(w, column, value);
        } else if (pairSecond) {
            if (value != 0 || k[static_cast<size_t>(i - 1)] != 0)
                Amount(w, column, value);
        } else if (value != 0) {
            Amount(w, column, value);
        }
    }
}

} // namespace

void AppendVatHead(JpkDocumentWriter& w, const VatHead& h)
{
    // Any variant other than 2 takes the variant-3 branches, so VatHead's default and an
    // unexpected value write the same layout.
    const bool v2 = h.variant == 2;
    const VatHeaderData& c = h.company;
    w.Append(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
    if (v2) {
        w.Append(u"<JPK xmlns=\"");
        w.Append(kVat2Namespace);
        w.Append(u"\" xmlns:etd=\"");
        w.Append(kVat2EtdNamespace);
        w.Append(u"\">\r\n");
    } else {
        w.Append(u"<JPK xmlns=\"");
        w.Append(kVat3Namespace);
        w.Append(u"\">\r\n");
    }
    w.Append(u"<Naglowek>\r\n");
    if (v2) {
        w.Append(u"  <KodFormularza kodSystemowy=\"JPK_VAT (2)\" "
                 u"wersjaSchemy=\"1-0\">JPK_VAT</KodFormularza>\r\n");
        w.Append(u"  <WariantFormularza>2</WariantFormularza>\r\n");
        // This variant knows only 1 (filing) and 2 (correction).
        w.AppendLine(u"  <CelZlozenia>", h.correction ? u"2" : u"1", u"</CelZlozenia>\r\n");
    } else {
        w.Append(u"  <KodFormularza kodSystemowy=\"JPK_VAT (3)\" "
                 u"wersjaSchemy=\"1-1\">JPK_VAT</KodFormularza>\r\n");
        w.Append(u"  <WariantFormularza>3</WariantFormularza>\r\n");
        // Variant 3 marks a filing as 0 and a correction as 1, one lower than variant 2 above.
        w.AppendLine(u"  <CelZlozenia>", h.correction ? u"1" : u"0", u"</CelZlozenia>\r\n");
    }
    w.AppendLine(u"  <DataWytworzeniaJPK>", h.creationTime, u"</DataWytworzeniaJPK>\r\n");
    // DataOd and DataDo span the whole month given by h.year and h.month, through FirstDayText and
    // LastDayText.
    w.AppendLine(u"  <DataOd>", FirstDayText(h.year, h.month), u"</DataOd>\r\n");
    w.AppendLine(u"  <DataDo>", LastDayText(h.year, h.month), u"</DataDo>\r\n");
    if (v2) {
        w.Append(u"  <DomyslnyKodWaluty>PLN</DomyslnyKodWaluty>\r\n");
        // Only variant 2 carries the tax office code, escaped; variant 3 instead names the
        // producing system in a fixed line.
        w.AppendEscapedLine(u"  <KodUrzedu>", c.taxOffice, u"</KodUrzedu>\r\n");
    } else {
        w.Append(u"  <NazwaSystemu>KALMO-System Magazyn</NazwaSystemu>\r\n");
    }
    w.Append(u"</Naglowek>\r\n");
    w.Append(u"<Podmiot1>\r\n");
    if (v2) {
        w.Append(u"  <IdentyfikatorPodmiotu>\r\n");
        // In both variants the tax number is written with its hyphens and blanks removed by
        // CleanTaxNumber. Variant 2 nests it, with the optional name and REGON, under the etd
        // prefix declared on the root.
        w.AppendEscapedLine(u"  <etd:NIP>", CleanTaxNumber(c.taxNumber), u"</etd:NIP>\r\n");
        Optional(w, u"  ", u"etd:PelnaNazwa", c.fullName);
        Optional(w, u"  ", u"etd:REGON", c.regon);
        w.Append(u"  </IdentyfikatorPodmiotu>\r\n");
        w.Append(u"  <AdresPodmiotu>\r\n");
        // Each address part is left out when empty, so a company with no address data gets an
        // empty AdresPodmiotu element.
        Optional(w, u"    ", u"KodKraju", c.country);
        Optional(w, u"    ", u"Wojewodztwo", c.province);
        Optional(w, u"    ", u"Powiat", c.district);
        Optional(w, u"    ", u"Gmina", c.commune);
        Optional(w, u"    ", u"Ulica", c.street);
        Optional(w, u"    ", u"NrDomu", c.house);
        Optional(w, u"    ", u"NrLokalu", c.flat);
        Optional(w, u"    ", u"Miejscowosc", c.city);
        Optional(w, u"    ", u"KodPocztowy", c.postalCode);
        Optional(w, u"    ", u"Poczta", c.postOffice);
        w.Append(u"  </AdresPodmiotu>\r\n");
    } else {
        w.AppendEscapedLine(u"  <NIP>", CleanTaxNumber(c.taxNumber), u"</NIP>\r\n");
        Optional(w, u"  ", u"PelnaNazwa", c.fullName);
        Optional(w, u"  ", u"Email", c.email);
    }
    w.Append(u"</Podmiot1>\r\n");
}

void AppendVatSalesRow(JpkDocumentWriter& w, int variant, int lp, const SalesRow& r)
{
    // Variant 2 rows carry typ="G"; every other variant writes the bare element, matching the
    // branch taken in the head.
    w.Append(variant == 2 ? u"<SprzedazWiersz typ=\"G\">\r\n" : u"<SprzedazWiersz>\r\n");
    // `lp` is written as given: the caller numbers the rows, and nothing here checks that they run
    // 1, 2, 3 or match the count later passed to AppendVatSalesCtrl.
    w.AppendLine(u" <LpSprzedazy>", FormatText(u"%d", lp), u"</LpSprzedazy>\r\n");
    w.AppendEscapedLine(u" <NrKontrahenta>", RegisterTaxNumber(r.taxNumber), u"</NrKontrahenta>\r\n");
    // Name and address go through OrBrak before escaping. The document number and issue date are
    // escaped as they are and are written even when empty.
    w.AppendEscapedLine(u" <NazwaKontrahenta>", OrBrak(r.name), u"</NazwaKontrahenta>\r\n");
    w.AppendEscapedLine(u" <AdresKontrahenta>", OrBrak(r.address), u"</AdresKontrahenta>\r\n");
    w.AppendEscapedLine(u" <DowodSprzedazy>", r.number, u"</DowodSprzedazy>\r\n");
    w.AppendEscapedLine(u" <DataWystawienia>", r.issueDate, u"</DataWystawienia>\r\n");
    // The sale date is the only optional text of a sales row; an empty one leaves DataSprzedazy
    // out.
    Optional(w, u" ", u"DataSprzedazy", r.saleDate);
    Amounts(w, r.k, 10, {15, 17, 19});
    w.Append(u"</SprzedazWiersz>\r\n");
}

void AppendVatSalesCtrl(JpkDocumentWriter& w, int count, int64_t outputTax)
{
    w.Append(u"<SprzedazCtrl>\r\n");
    w.AppendLine(u"  <LiczbaWierszySprzedazy>", FormatText(u"%d", count), u"</LiczbaWierszySprzedazy>\r\n");
    // The control element is always written, a zero total included; the caller supplies both the
    // row count and the tax sum.
    w.AppendLine(u"  <PodatekNalezny>", AmountText(outputTax), u"</PodatekNalezny>\r\n");
    w.Append(u"</SprzedazCtrl>\r\n");
}

void AppendVatPurchaseRow(JpkDocumentWriter& w, int variant, int lp, const PurchaseRow& r)
{
    w.Append(variant == 2 ? u"<ZakupWiersz typ=\"G\">\r\n" : u"<ZakupWiersz>\r\n");
    w.AppendLine(u" <LpZakupu>", FormatText(u"%d", lp), u"</LpZakupu>\r\n");
    w.AppendEscapedLine(u" <NrDostawcy>", RegisterTaxNumber(r.taxNumber), u"</NrDostawcy>\r\n");
    w.AppendEscapedLine(u" <NazwaDostawcy>", OrBrak(r.name), u"</NazwaDostawcy>\r\n");
    w.AppendEscapedLine(u" <AdresDostawcy>", OrBrak(r.address), u"</AdresDostawcy>\r\n");
    w.AppendEscapedLine(u" <DowodZakupu>", r.number, u"</DowodZakupu>\r\n");
    w.AppendEscapedLine(u" <DataZakupu>", r.issueDate, u"</DataZakupu>\r\n");
    Optional(w, u" ", u"DataWplywu", r.receiptDate);
    // Purchase amounts start at column 43, and 43/44 and 45/46 form the pairs, so K_44 is written
    // together with K_43 whenever either is non-zero.
    Amounts(w, r.k, 43, {43, 45});
    w.Append(u"</ZakupWiersz>\r\n");
}

void AppendVatPurchaseCtrl(JpkDocumentWriter& w, int count, int64_t inputTax)
{
    w.Append(u"<ZakupCtrl>\r\n");
    w.AppendLine(u"  <LiczbaWierszyZakupow>", FormatText(u"%d", count), u"</LiczbaWierszyZakupow>\r\n");
    w.AppendLine(u"  <PodatekNaliczony>", AmountText(inputTax), u"</PodatekNaliczony>\r\n");
    w.Append(u"</ZakupCtrl>\r\n");
}

void AppendVatEnd(JpkDocumentWriter& w)
{
    // Closes the JPK root opened in AppendVatHead; nothing here tracks whether it was opened.
    w.Append(u"</JPK>\r\n");
}

} // namespace kmjpk
