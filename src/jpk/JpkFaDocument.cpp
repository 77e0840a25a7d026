/*
 * Builds a JPK_FA document as text appended to a JpkDocumentWriter, one part at a time. The
 * functions keep no state of their own and only append, so the file's element order is the order
 * in which the caller invokes them: AppendFaHead, an AppendFaInvoice per invoice,
 * AppendFaInvoiceCtrl, an AppendFaLine per line, AppendFaLineCtrl, then AppendFaEnd. The FaVersion
 * in the head decides the namespace, the form number and the prefix of the seller's identifier
 * elements. Optional text elements are left out when empty, while amounts and the fixed flags are
 * always written.
 */
#include "jpk/JpkFaDocument.h"

#include "base/FixedPoint.h"
#include "base/Text.h"
#include "jpk/JpkV7mDocument.h"
#include "jpk/XmlText.h"

namespace kmjpk {
namespace {

// The value is escaped but `name` and `indent` go out as given, so the name must already be a
// valid element name with its prefix.
void Optional(JpkDocumentWriter& w, const char16_t* indent, const char16_t* name, const std::u16string& value)
{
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

// Writes the element even for a zero value. The one-space indent matches the children of Faktura
// and FakturaWiersz.
void Amount(JpkDocumentWriter& w, const char16_t* name, int64_t value)
{
    w.Append(u" <tns:");
    w.Append(name);
    w.Append(u">");
    w.Append(AmountText(value));
    w.Append(u"</tns:");
    w.Append(name);
    w.Append(u">\r\n");
}

// Net and tax of one rate are a pair in the schema: both or neither.
void Pair(JpkDocumentWriter& w, const char16_t* netName, int64_t net, const char16_t* taxName, int64_t tax)
{
    // Only a rate with both amounts zero is dropped. Net 100 with tax 0 still writes both
    // elements.
    if (net == 0 && tax == 0)
        return;
    Amount(w, netName, net);
    Amount(w, taxName, tax);
}

} // namespace

// The rate code as read, except that the plain spellings of a code of the
// schema are written as that code: blanks around it, a percent sign after
// it and the letter case of "zw", "oo" and "np" ("23%", " 23 ", "ZW", "NP").
// Anything else stays as it was read, so that the schema check before saving
// names it rather than the value being lost.
std::u16string FaRateCode(const std::u16string& rate)
{
    // Compared against the trimmed, lower-cased text, so the codes here must stay in lower case.
    static const char16_t* const kCodes[] = {u"23", u"22", u"8",  u"7",  u"5", u"4",
                                             u"3",  u"0",  u"zw", u"oo", u"np"};
    // Trims trailing blanks, one '%', the blanks before it, then leading blanks. " 23 % " gives "
    // 23 %", " 23 ", " 23" and finally "23". Only one '%' is removed, so "23%%" matches nothing
    // and is returned as read.
    std::u16string plain = rate;
    while (!plain.empty() && plain.back() == u' ')
        plain.pop_back();
    if (!plain.empty() && plain.back() == u'%')
        plain.pop_back();
    while (!plain.empty() && plain.back() == u' ')
        plain.pop_back();
    const size_t first = plain.find_first_not_of(u' ');
    plain.erase(0, first == std::u16string::npos ? plain.size() : first);
    // Lower-cases ASCII letters only, so "ZW" becomes "zw".
    for (char16_t& c : plain)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    for (const char16_t* code : kCodes)
        if (plain == code)
            return plain;
    // The original text is returned, blanks included. "  " trims to an empty string, matches no
    // code and comes back as "  ", whereas an empty rate stays empty.
    return rate;
}

const FaVersion& FaVersionFor(int year, int month)
{
    // Compares year and month as one number. 2022/4 gives 202204 and kFa4, while 2022/3 gives
    // 202203 and kFa3. This relies on the month being 1 to 12.
    return year * 100 + month >= 202204 ? kFa4 : kFa3;
}

void AppendFaHead(JpkDocumentWriter& w, const FaHead& h)
{
    // Dereferenced without a check, so the version must not be null. FaHead defaults it to kFa3.
    const FaVersion& v = *h.version;
    const VatHeaderData& s = h.seller;
    w.Append(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
    w.Append(u"<tns:JPK xmlns:etd=\"");
    w.Append(kFaEtdNamespace);
    w.Append(u"\" xmlns:kck=\"");
    w.Append(kFaKckNamespace);
    w.Append(u"\" xmlns:tns=\"");
    w.Append(v.ns);
    w.Append(u"\" xmlns:xsi=\"");
    w.Append(kXsiNamespace);
    w.Append(u"\">\r\n");
    w.Append(u"<tns:Naglowek>\r\n");
    // The same number fills kodSystemowy and WariantFormularza.
    w.Append(FormatText(u"  <tns:KodFormularza kodSystemowy=\"JPK_FA (%d)\" "
                        u"wersjaSchemy=\"1-0\">JPK_FA</tns:KodFormularza>\r\n",
                        v.number));
    w.Append(FormatText(u"  <tns:WariantFormularza>%d</tns:WariantFormularza>\r\n", v.number));
    w.Append(u"  <tns:CelZlozenia>1</tns:CelZlozenia>\r\n");
    // AppendLine does not escape, unlike the tax office code below.
    w.AppendLine(u"  <tns:DataWytworzeniaJPK>", h.creationTime, u"</tns:DataWytworzeniaJPK>\r\n");
    w.AppendLine(u"  <tns:DataOd>", FirstDayText(h.year, h.month), u"</tns:DataOd>\r\n");
    w.AppendLine(u"  <tns:DataDo>", LastDayText(h.year, h.month), u"</tns:DataDo>\r\n");
    w.AppendEscapedLine(u"  <tns:KodUrzedu>", s.taxOffice, u"</tns:KodUrzedu>\r\n");
    w.Append(u"</tns:Naglowek>\r\n");
    w.Append(u"<tns:Podmiot1>\r\n");
    w.Append(u"  <tns:IdentyfikatorPodmiotu>\r\n");
    // "etd" for version 3 and "tns" for version 4. The address elements always use etd, and
    // AdresPodmiotu is written even when every address field is empty.
    const std::u16string prefix = v.subjectPrefix;
    w.AppendEscapedLine(u"  <" + prefix + u":NIP>", CleanTaxNumber(s.taxNumber),
                        u"</" + prefix + u":NIP>\r\n");
    Optional(w, u"  ", (prefix + u":PelnaNazwa").c_str(), s.fullName);
    w.Append(u"  </tns:IdentyfikatorPodmiotu>\r\n");
    w.Append(u"  <tns:AdresPodmiotu>\r\n");
    Optional(w, u"    ", u"etd:KodKraju", s.country);
    Optional(w, u"    ", u"etd:Wojewodztwo", s.province);
    Optional(w, u"    ", u"etd:Powiat", s.district);
    Optional(w, u"    ", u"etd:Gmina", s.commune);
    Optional(w, u"    ", u"etd:Ulica", s.street);
    Optional(w, u"    ", u"etd:NrDomu", s.house);
    Optional(w, u"    ", u"etd:NrLokalu", s.flat);
    Optional(w, u"    ", u"etd:Miejscowosc", s.city);
    Optional(w, u"    ", u"etd:KodPocztowy", s.postalCode);
    w.Append(u"  </tns:AdresPodmiotu>\r\n");
    w.Append(u"</tns:Podmiot1>\r\n");
}

void AppendFaInvoice(JpkDocumentWriter& w, const SalesInvoice& f, const VatHeaderData& seller)
{
    w.Append(u"<tns:Faktura>\r\n");
    w.Append(u" <tns:KodWaluty>PLN</tns:KodWaluty>\r\n");
    w.AppendEscapedLine(u" <tns:P_1>", f.issueDate, u"</tns:P_1>\r\n");
    w.AppendEscapedLine(u" <tns:P_2A>", f.number, u"</tns:P_2A>\r\n");
    Optional(w, u" ", u"tns:P_3A", f.buyerName);
    Optional(w, u" ", u"tns:P_3B", f.buyerAddress);
    // The seller's name, address and tax number are repeated in every invoice.
    Optional(w, u" ", u"tns:P_3C", seller.fullName);
    Optional(w, u" ", u"tns:P_3D", seller.address);
    w.AppendEscapedLine(u" <tns:P_4B>", CleanTaxNumber(seller.taxNumber), u"</tns:P_4B>\r\n");
    Pair(w, u"P_13_1", f.net23, u"P_14_1", f.tax23);
    Pair(w, u"P_13_2", f.net8, u"P_14_2", f.tax8);
    Pair(w, u"P_13_3", f.net5, u"P_14_3", f.tax5);
    // The 4% rate pair is always written as zero, whatever the invoice holds.
    w.Append(u" <tns:P_13_4>0.00</tns:P_13_4>\r\n");
    w.Append(u" <tns:P_14_4>0.00</tns:P_14_4>\r\n");
    if (f.zeroNet != 0)
        Amount(w, u"P_13_6", f.zeroNet);
    if (f.exemptNet != 0)
        Amount(w, u"P_13_7", f.exemptNet);
    Amount(w, u"P_15", f.gross);
    w.Append(u" <tns:P_16>false</tns:P_16>\r\n");
    w.Append(u" <tns:P_17>false</tns:P_17>\r\n");
    w.Append(u" <tns:P_18>false</tns:P_18>\r\n");
    w.Append(u" <tns:P_18A>false</tns:P_18A>\r\n");
    // P_19 is true only when there is an exempt net amount, and the exemption basis follows only
    // then and only when non-empty.
    if (f.exemptNet != 0) {
        w.Append(u" <tns:P_19>true</tns:P_19>\r\n");
        Optional(w, u" ", u"tns:P_19A", f.exemptionBasis);
    } else {
        w.Append(u" <tns:P_19>false</tns:P_19>\r\n");
    }
    w.Append(u" <tns:P_20>false</tns:P_20>\r\n");
    w.Append(u" <tns:P_21>false</tns:P_21>\r\n");
    w.Append(u" <tns:P_22></tns:P_22>\r\n");
    w.Append(u" <tns:P_23>false</tns:P_23>\r\n");
    w.Append(u" <tns:P_106E_2>false</tns:P_106E_2>\r\n");
    w.Append(u" <tns:P_106E_3>false</tns:P_106E_3>\r\n");
    w.Append(u" <tns:RodzajFaktury>VAT</tns:RodzajFaktury>\r\n");
    w.Append(u"</tns:Faktura>\r\n");
}

void AppendFaInvoiceCtrl(JpkDocumentWriter& w, int count, int64_t grossTotal)
{
    w.Append(u"<tns:FakturaCtrl>\r\n");
    // `count` is written as given. Nothing here checks it against the invoices actually appended.
    w.AppendLine(u"  <tns:LiczbaFaktur>", FormatText(u"%d", count), u"</tns:LiczbaFaktur>\r\n");
    w.AppendLine(u"  <tns:WartoscFaktur>", AmountText(grossTotal), u"</tns:WartoscFaktur>\r\n");
    w.Append(u"</tns:FakturaCtrl>\r\n");
}

void AppendFaLine(JpkDocumentWriter& w, const std::u16string& invoiceNumber, const InvoiceLine& l)
{
    w.Append(u"<tns:FakturaWiersz>\r\n");
    w.AppendEscapedLine(u" <tns:P_2B>", invoiceNumber, u"</tns:P_2B>\r\n");
    Optional(w, u" ", u"tns:P_7", l.goodsName);
    Optional(w, u" ", u"tns:P_8A", l.unit);
    w.AppendLine(u" <tns:P_8B>", FormatFixed(4, l.quantity, -1), u"</tns:P_8B>\r\n");
    Amount(w, u"P_9A", l.unitNet);
    Amount(w, u"P_11", l.net);
    Amount(w, u"P_11A", l.gross);
    // An empty rate leaves P_12 out, because Optional skips the empty result.
    Optional(w, u" ", u"tns:P_12", FaRateCode(l.rate));
    w.Append(u"</tns:FakturaWiersz>\r\n");
}

void AppendFaLineCtrl(JpkDocumentWriter& w, int count, int64_t netTotal)
{
    w.Append(u"<tns:FakturaWierszCtrl>\r\n");
    // The caller supplies `netTotal` as the sum of the P_11 amounts it wrote.
    w.AppendLine(u"<tns:LiczbaWierszyFaktur>", FormatText(u"%d", count), u"</tns:LiczbaWierszyFaktur>\r\n");
    w.AppendLine(u"<tns:WartoscWierszyFaktur>", AmountText(netTotal), u"</tns:WartoscWierszyFaktur>\r\n");
    w.Append(u"</tns:FakturaWierszCtrl>\r\n");
}

void AppendFaEnd(JpkDocumentWriter& w)
{
    // Closes the root opened by AppendFaHead. The file still reaches its target only through the
    // writer's Commit.
    w.Append(u"</tns:JPK>\r\n");
}

} // namespace kmjpk
