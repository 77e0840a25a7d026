/*
 * Lays out the JPK_V7M file from values the command has already read, and works out the
 * declaration positions it carries. ComputeV7mDeclaration turns the month's sums into whole-złoty
 * positions and records any overflow in one flag that stays set. AppendV7mHead writes the header,
 * the taxpayer and the declaration, then opens Ewidencja. The row and Ctrl functions add the
 * register content, and AppendV7mEnd closes what the head opened. Each piece is appended to the
 * JpkDocumentWriter at once, so the calls must come in document order. The remaining helpers
 * format dates, amounts and fallback texts for the other document writers.
 */
#include "jpk/JpkV7mDocument.h"

#include "base/Calendar.h"
#include "base/FixedPoint.h"
#include "base/Text.h"
#include "jpk/XmlText.h"
#include "platform/Clock.h"

#include <climits>
#include <initializer_list>

namespace kmjpk {
namespace {

// Hundredths times 100, noting an overflow in `overflowed`.
int64_t Hundredths(int64_t wholeUnits, bool& overflowed)
{
    // On overflow __builtin_mul_overflow still stores the wrapped product, so only the flag tells
    // the caller that the value is unusable.
    int64_t value = 0;
    if (__builtin_mul_overflow(wholeUnits, int64_t{100}, &value))
        overflowed = true;
    return value;
}

// Rounded to whole złoty, half away from zero, still in hundredths.
int64_t Whole(int64_t hundredths, bool& overflowed)
{
    // Rescale does the rounding, and Hundredths multiplies the result back by 100 so the position
    // stays in hundredths: 1234.50 becomes 1235 whole units and so 123500.
    return Hundredths(Rescale(0, 2, hundredths), overflowed);
}

// RoundToWholeUnits without its wrap near the end of the range.
int64_t CarryOverWhole(int64_t hundredths, bool& overflowed)
{
    // Division truncates toward zero, so r has the sign of the input. 150 gives q 1, r 50 and 200,
    // and 149 gives 100. -150 gives q -1 and r -50, which never reaches 50, so the result is -100.
    const int64_t q = hundredths / 100;
    const int64_t r = hundredths - 100 * q;
    return Hundredths(r >= 50 ? q + 1 : q, overflowed);
}

// a + b + ..., noting an overflow.
int64_t Sum(std::initializer_list<int64_t> values, bool& overflowed)
{
    // The flag is only ever set, never cleared, so an overflow anywhere in a chain of calls
    // sharing one flag lasts to the end. The loop keeps adding onto the wrapped sum.
    int64_t sum = 0;
    for (int64_t v : values)
        if (__builtin_add_overflow(sum, v, &sum))
            overflowed = true;
    return sum;
}

std::u16string Number(int value)
{
    return FormatText(u"%d", value);
}

void AppendMarker(JpkDocumentWriter& w, const KsefMarker& m)
{
    // Only Number carries data, so only it goes through escaping. The other three markers are
    // fixed elements with the value 1.
    switch (m.kind) {
    case KsefMarker::Kind::None:
        break;
    case KsefMarker::Kind::Number:
        w.AppendEscapedLine(u" <tns:NrKSeF>", m.number, u"</tns:NrKSeF>\r\n");
        break;
    case KsefMarker::Kind::Off:
        w.Append(u" <tns:OFF>1</tns:OFF>\r\n");
        break;
    case KsefMarker::Kind::Bfk:
        w.Append(u" <tns:BFK>1</tns:BFK>\r\n");
        break;
    case KsefMarker::Kind::Di:
        w.Append(u" <tns:DI>1</tns:DI>\r\n");
        break;
    }
}

} // namespace

const V7mVersion& V7mVersionFor(int year, int month)
{
    // Months compare as YYYYMM numbers. 2021-12 gives 202112 and version (1), 2022-01 gives 202201
    // and (2), and 2026-02 gives 202602 and (3).
    const int period = year * 100 + month;
    if (period <= 202112)
        return kV7m1;
    if (period <= 202601)
        return kV7m2;
    return kV7m3;
}

std::u16string OrBrak(std::u16string value)
{
    if (value.empty())
        return u"brak";
    return value;
}

std::u16string RegisterTaxNumber(const std::u16string& taxNumber)
{
    return OrBrak(CleanTaxNumber(taxNumber));
}

std::u16string AmountText(int64_t hundredths)
{
    // AmountText and WholeText read the same hundredths and differ only in the decimals written, 2
    // here and 0 there. So 123450 gives 1234.50 here and 1235 in WholeText.
    return FormatFixed(2, hundredths, 2);
}

std::u16string WholeText(int64_t hundredths)
{
    return FormatFixed(2, hundredths, 0);
}

std::u16string JpkCreationTime(int year, int month)
{
    const LocalDateTime now = LocalNow();
    const int lastDay = DaysInMonth(month, year);
    // DayNumber takes month, year and day in that order, for both calls.
    const uint32_t today = DayNumber(static_cast<uint32_t>(now.month), static_cast<uint32_t>(now.year),
                                     static_cast<uint32_t>(now.day));
    const uint32_t last =
        DayNumber(static_cast<uint32_t>(month), static_cast<uint32_t>(year), static_cast<uint32_t>(lastDay));
    // The test is strict, so on the month's last day and after it the current time is used. Before
    // that the result is the day after the last. For February 2024 read on 2024-02-10, the day
    // after 2024-02-29 gives 2024-03-01T00:00:00. A month still in the future is handled the same
    // way.
    if (today < last) {
        const uint32_t next = last + 1;
        return FormatText(u"%04d-%02d-%02dT00:00:00", static_cast<int>(YearOfDayNumber(next)),
                          static_cast<int>(MonthOfDayNumber(next)), static_cast<int>(DayOfDayNumber(next)));
    }
    return FormatText(u"%04d-%02d-%02dT%02d:%02d:%02d", now.year, now.month, now.day, now.hour, now.minute,
                      now.second);
}

std::u16string FirstDayText(int year, int month)
{
    return FormatText(u"%04d-%02d-01", year, month);
}

std::u16string LastDayText(int year, int month)
{
    return FormatText(u"%04d-%02d-%02d", year, month, DaysInMonth(month, year));
}

V7mDeclaration ComputeV7mDeclaration(const DeclarationSums& sums, int64_t carryOver)
{
    V7mDeclaration d;
    bool& o = d.overflowed;
    d.p10 = Whole(sums.Sales(10), o);
    d.p13 = Whole(sums.Sales(13), o);
    d.p15 = Whole(sums.Sales(15), o);
    d.p16 = Whole(sums.Sales(16), o);
    d.p17 = Whole(sums.Sales(17), o);
    d.p18 = Whole(sums.Sales(18), o);
    d.p19 = Whole(sums.Sales(19), o);
    d.p20 = Whole(sums.Sales(20), o);
    // Totals add the rounded parts. With P_10 read as 100.40 and P_13 as 0.40, the positions are
    // 10000 and 0, so P_37 is 10000, though the unrounded 100.80 would give 101.
    d.p37 = Sum({d.p10, d.p13, d.p15, d.p17, d.p19}, o); // P_11 is always 0
    d.p38 = Sum({d.p16, d.p18, d.p20}, o);
    d.p39 = CarryOverWhole(carryOver, o);
    d.p42 = Whole(sums.purchaseNet, o);
    d.p43 = Whole(sums.purchaseTax, o);
    d.p48 = Sum({d.p43, d.p39}, o);
    int64_t diff = 0;
    // diff == INT64_MIN counts as an overflow because -diff below would not fit. At most one of
    // P_51 and P_62 is non-zero. P_38 50000 against P_48 80000 gives diff -30000, so P_51 is 0 and
    // P_62 is 30000.
    if (__builtin_sub_overflow(d.p38, d.p48, &diff) || diff == INT64_MIN)
        o = true;
    d.p51 = diff >= 0 ? diff : 0;
    d.p62 = diff < 0 ? -diff : 0;
    if (o)
        d = V7mDeclaration{.overflowed = true};
    return d;
}

void AppendV7mHead(JpkDocumentWriter& w, const V7mHead& h)
{
    // h.version is dereferenced without a check. V7mHead points it at kV7m1 unless the caller
    // changes it.
    const V7mVersion& v = *h.version;
    w.Append(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
    w.Append(u"<tns:JPK xmlns:etd=\"");
    w.Append(v.etdNamespace);
    w.Append(u"\" xmlns:tns=\"");
    w.Append(v.ns);
    w.Append(u"\" xmlns:xsi=\"");
    w.Append(kXsiNamespace);
    w.Append(u"\">\r\n");
    w.Append(u"<tns:Naglowek>\r\n");
    w.Append(FormatText(u"  <tns:KodFormularza kodSystemowy=\"JPK_V7M (%d)\" "
                        u"wersjaSchemy=\"%s\">JPK_VAT</tns:KodFormularza>\r\n",
                        v.number, v.schemaVersion));
    w.Append(FormatText(u"  <tns:WariantFormularza>%d</tns:WariantFormularza>\r\n", v.number));
    w.AppendLine(u"  <tns:DataWytworzeniaJPK>", h.creationTime, u"</tns:DataWytworzeniaJPK>\r\n");
    w.Append(u"  <tns:NazwaSystemu>KALMO-System Magazyn</tns:NazwaSystemu>\r\n");
    w.AppendLine(u"  <tns:CelZlozenia poz=\"P_7\">", h.correction ? u"2" : u"1", u"</tns:CelZlozenia>\r\n");
    // A missing tax office code writes an empty KodUrzedu element rather than leaving it out.
    w.AppendEscapedLine(u"  <tns:KodUrzedu>", h.company.taxOffice.value_or(u""), u"</tns:KodUrzedu>\r\n");
    w.AppendLine(u"  <tns:Rok>", Number(h.year), u"</tns:Rok>\r\n");
    w.AppendLine(u"  <tns:Miesiac>", Number(h.month), u"</tns:Miesiac>\r\n");
    w.Append(u"</tns:Naglowek>\r\n");

    const CompanyHeaderData& c = h.company;
    // A missing naturalPerson value counts as not natural, so OsobaNiefizyczna is written with
    // tns-qualified NIP and PelnaNazwa. The natural-person branch uses etd-qualified elements
    // instead. Email and Telefon go inside whichever element was opened.
    const bool natural = c.naturalPerson.value_or(0) != 0;
    const std::u16string taxNumber = c.taxNumber.value_or(u"");
    w.Append(u"<tns:Podmiot1 rola=\"Podatnik\">\r\n");
    if (natural) {
        w.Append(u"<tns:OsobaFizyczna>\r\n");
        if (!taxNumber.empty()) {
            w.AppendEscapedLine(u"  <etd:NIP>", CleanTaxNumber(taxNumber), u"</etd:NIP>\r\n");
        }
        if (!c.firstName.value_or(u"").empty())
            w.AppendEscapedLine(u"  <etd:ImiePierwsze>", *c.firstName, u"</etd:ImiePierwsze>\r\n");
        if (!c.surname.value_or(u"").empty())
            w.AppendEscapedLine(u"  <etd:Nazwisko>", *c.surname, u"</etd:Nazwisko>\r\n");
        if (c.dateOfBirth)
            w.AppendEscapedLine(u"  <etd:DataUrodzenia>", *c.dateOfBirth, u"</etd:DataUrodzenia>\r\n");
    } else {
        w.Append(u"<tns:OsobaNiefizyczna>\r\n");
        if (!taxNumber.empty()) {
            w.AppendEscapedLine(u"  <tns:NIP>", CleanTaxNumber(taxNumber), u"</tns:NIP>\r\n");
        }
        if (!c.fullName.value_or(u"").empty())
            w.AppendEscapedLine(u"  <tns:PelnaNazwa>", *c.fullName, u"</tns:PelnaNazwa>\r\n");
    }
    if (!c.email.value_or(u"").empty())
        w.AppendEscapedLine(u"  <tns:Email>", *c.email, u"</tns:Email>\r\n");
    if (!c.telephone.value_or(u"").empty())
        w.AppendEscapedLine(u"  <tns:Telefon>", *c.telephone, u"</tns:Telefon>\r\n");
    w.Append(natural ? u"</tns:OsobaFizyczna>\r\n" : u"</tns:OsobaNiefizyczna>\r\n");
    w.Append(u"</tns:Podmiot1>\r\n");

    const V7mDeclaration& d = h.declaration;
    w.Append(u"<tns:Deklaracja>\r\n");
    w.Append(u"  <tns:Naglowek>\r\n");
    // The file variant and the declaration variant come from different fields. For version (2) the
    // file says JPK_V7M (2), while the declaration says VAT-7 (22).
    w.Append(FormatText(u"    <tns:KodFormularzaDekl kodSystemowy=\"VAT-7 (%d)\" kodPodatku=\"VAT\" "
                        u"rodzajZobowiazania=\"Z\" wersjaSchemy=\"%s\">VAT-7</tns:KodFormularzaDekl>\r\n",
                        v.declarationVariant, v.schemaVersion));
    w.Append(FormatText(u"    <tns:WariantFormularzaDekl>%d</tns:WariantFormularzaDekl>\r\n",
                        v.declarationVariant));
    w.Append(u"  </tns:Naglowek>\r\n");
    w.Append(u"  <tns:PozycjeSzczegolowe>\r\n");
    // Every position from 10 to 51 is written. Those without a field in the declaration (11, 12,
    // 14, 21 to 36, 40, 41, 44 to 47, 49, 50) are written as the zero value. P_53 and P_62 follow
    // only when there is an excess.
    for (int p = 10; p <= 51; ++p) {
        int64_t value = 0;
        switch (p) {
        case 10:
            value = d.p10;
            break;
        case 13:
            value = d.p13;
            break;
        case 15:
            value = d.p15;
            break;
        case 16:
            value = d.p16;
            break;
        case 17:
            value = d.p17;
            break;
        case 18:
            value = d.p18;
            break;
        case 19:
            value = d.p19;
            break;
        case 20:
            value = d.p20;
            break;
        case 37:
            value = d.p37;
            break;
        case 38:
            value = d.p38;
            break;
        case 39:
            value = d.p39;
            break;
        case 42:
            value = d.p42;
            break;
        case 43:
            value = d.p43;
            break;
        case 48:
            value = d.p48;
            break;
        case 51:
            value = d.p51;
            break;
        default:
            break;
        }
        w.Append(FormatText(u"    <tns:P_%d>", p));
        w.Append(WholeText(value));
        w.Append(FormatText(u"</tns:P_%d>\r\n", p));
    }
    if (d.p62 != 0) {
        // The excess of input tax (P_53) is what is carried over (P_62).
        w.AppendLine(u"    <tns:P_53>", WholeText(d.p62), u"</tns:P_53>\r\n");
        w.AppendLine(u"    <tns:P_62>", WholeText(d.p62), u"</tns:P_62>\r\n");
    }
    w.Append(u"  </tns:PozycjeSzczegolowe>\r\n");
    w.Append(u"  <tns:Pouczenia>1</tns:Pouczenia>\r\n");
    w.Append(u"</tns:Deklaracja>\r\n");
    w.Append(u"<tns:Ewidencja>\r\n");
}

void AppendV7mSalesRow(JpkDocumentWriter& w, int lp, const SalesRow& r, GtuSet gtu, const KsefMarker& marker)
{
    w.Append(u"<tns:SprzedazWiersz>\r\n");
    w.AppendLine(u" <tns:LpSprzedazy>", Number(lp), u"</tns:LpSprzedazy>\r\n");
    w.Append(u" <tns:KodKrajuNadaniaTIN>PL</tns:KodKrajuNadaniaTIN>\r\n");
    // A missing contractor tax number or name becomes "brak". The document number and dates are
    // written as stored, escaped, and DataSprzedazy is left out when empty.
    w.AppendEscapedLine(u" <tns:NrKontrahenta>", RegisterTaxNumber(r.taxNumber), u"</tns:NrKontrahenta>\r\n");
    w.AppendEscapedLine(u" <tns:NazwaKontrahenta>", OrBrak(r.name), u"</tns:NazwaKontrahenta>\r\n");
    w.AppendEscapedLine(u" <tns:DowodSprzedazy>", r.number, u"</tns:DowodSprzedazy>\r\n");
    w.AppendEscapedLine(u" <tns:DataWystawienia>", r.issueDate, u"</tns:DataWystawienia>\r\n");
    if (!r.saleDate.empty())
        w.AppendEscapedLine(u" <tns:DataSprzedazy>", r.saleDate, u"</tns:DataSprzedazy>\r\n");
    AppendMarker(w, marker);
    // One document type only: an FP document that also carries RO is FP.
    if (r.fp)
        w.Append(u" <tns:TypDokumentu>FP</tns:TypDokumentu>\r\n");
    else if (r.ro)
        w.Append(u" <tns:TypDokumentu>RO</tns:TypDokumentu>\r\n");
    // Bit n of the GtuSet stands for code n, 1 to 13, so bit 0 is never read. Each set bit writes
    // its element with the value 1, in ascending code order.
    for (int code = 1; code <= 13; ++code) {
        if (gtu & (1u << code)) {
            const std::u16string name = GtuElementName(code);
            w.Append(u" <tns:");
            w.Append(name);
            w.Append(u">1</tns:");
            w.Append(name);
            w.Append(u">\r\n");
        }
    }
    // Only K_10, K_13 and K_15 to K_20 come from the row. Every other K column from 11 to 36 is
    // written as a fixed 0, in ascending order.
    w.AppendLine(u" <tns:K_10>", AmountText(r.K(10)), u"</tns:K_10>\r\n");
    w.Append(u" <tns:K_11>0</tns:K_11>\r\n");
    w.Append(u" <tns:K_12>0</tns:K_12>\r\n");
    w.AppendLine(u" <tns:K_13>", AmountText(r.K(13)), u"</tns:K_13>\r\n");
    w.Append(u" <tns:K_14>0</tns:K_14>\r\n");
    for (int k = 15; k <= 20; ++k)
        w.Append(FormatText(u" <tns:K_%d>%s</tns:K_%d>\r\n", k, AmountText(r.K(k)).c_str(), k));
    for (int k = 21; k <= 36; ++k)
        w.Append(FormatText(u" <tns:K_%d>0</tns:K_%d>\r\n", k, k));
    w.Append(u" <tns:SprzedazVAT_Marza>0</tns:SprzedazVAT_Marza>\r\n");
    w.Append(u"</tns:SprzedazWiersz>\r\n");
}

void AppendV7mSalesCtrl(JpkDocumentWriter& w, int count, int64_t outputTax)
{
    w.Append(u"<tns:SprzedazCtrl>\r\n");
    w.AppendLine(u"  <tns:LiczbaWierszySprzedazy>", Number(count), u"</tns:LiczbaWierszySprzedazy>\r\n");
    w.AppendLine(u"  <tns:PodatekNalezny>", AmountText(outputTax), u"</tns:PodatekNalezny>\r\n");
    w.Append(u"</tns:SprzedazCtrl>\r\n");
}

void AppendV7mPurchaseRow(JpkDocumentWriter& w, int lp, const PurchaseRow& r, const KsefMarker& marker)
{
    w.Append(u"<tns:ZakupWiersz>\r\n");
    w.AppendLine(u" <tns:LpZakupu>", Number(lp), u"</tns:LpZakupu>\r\n");
    w.Append(u" <tns:KodKrajuNadaniaTIN>PL</tns:KodKrajuNadaniaTIN>\r\n");
    w.AppendEscapedLine(u" <tns:NrDostawcy>", RegisterTaxNumber(r.taxNumber), u"</tns:NrDostawcy>\r\n");
    w.AppendEscapedLine(u" <tns:NazwaDostawcy>", OrBrak(r.name), u"</tns:NazwaDostawcy>\r\n");
    w.AppendEscapedLine(u" <tns:DowodZakupu>", r.number, u"</tns:DowodZakupu>\r\n");
    w.AppendEscapedLine(u" <tns:DataZakupu>", r.issueDate, u"</tns:DataZakupu>\r\n");
    if (!r.receiptDate.empty())
        w.AppendEscapedLine(u" <tns:DataWplywu>", r.receiptDate, u"</tns:DataWplywu>\r\n");
    AppendMarker(w, marker);
    w.Append(u" <tns:K_40>0</tns:K_40>\r\n");
    w.Append(u" <tns:K_41>0</tns:K_41>\r\n");
    // The row's own columns 45 and 46 fill K_42 and K_43. K_40, K_41 and K_45 to K_47 are always
    // written as 0.
    w.AppendLine(u" <tns:K_42>", AmountText(r.K(45)), u"</tns:K_42>\r\n");
    w.AppendLine(u" <tns:K_43>", AmountText(r.K(46)), u"</tns:K_43>\r\n");
    w.Append(u" <tns:K_45>0</tns:K_45>\r\n");
    w.Append(u" <tns:K_46>0</tns:K_46>\r\n");
    w.Append(u" <tns:K_47>0</tns:K_47>\r\n");
    w.Append(u"</tns:ZakupWiersz>\r\n");
}

void AppendV7mPurchaseCtrl(JpkDocumentWriter& w, int count, int64_t inputTax)
{
    w.Append(u"<tns:ZakupCtrl>\r\n");
    w.AppendLine(u"  <tns:LiczbaWierszyZakupow>", Number(count), u"</tns:LiczbaWierszyZakupow>\r\n");
    w.AppendLine(u"  <tns:PodatekNaliczony>", AmountText(inputTax), u"</tns:PodatekNaliczony>\r\n");
    w.Append(u"</tns:ZakupCtrl>\r\n");
}

void AppendV7mEnd(JpkDocumentWriter& w)
{
    // This must be the last call on the writer for the document. Anything appended after it would
    // fall outside the root element.
    w.Append(u"</tns:Ewidencja>\r\n");
    w.Append(u"</tns:JPK>\r\n");
}

} // namespace kmjpk
