/*
 * Works out the KSeF marker that each register document of a month will carry, and which documents
 * get BFK only because nothing better is known about them. ReadMonthKsefMarks runs ReadSide once
 * for sales and once for purchases. Each row of a side's statement becomes a RegisterDocumentMark,
 * whose marker ChooseKsefMarker picks from the document type, the RO/FP line flags and any
 * JPK_KSEF row. Index then builds sorted (id, position) pairs, which SalesMarker and
 * PurchaseMarker binary-search. If the lists are filled without calling Index, every lookup gives
 * BFK.
 */
#include "jpk/JpkKsefMarks.h"

#include "base/Calendar.h"
#include "base/Text.h"
#include "base/WideBuffer.h"
#include "db/DbStatement.h"
#include "session/AppGlobals.h"

#include <algorithm>

namespace kmjpk {
namespace {

// The register documents of the month chosen exactly as the sales and
// purchase register reads choose them (types, JPK_DANE switches, dates,
// order), each with its JPK_KSEF row when it has one.
constexpr char16_t kSalesMarksSql[] =
    u"select d.DM_ID, d.DM_TYP, d.DM_NUMER, d.DM_NUMER_CALY, s.\"NumerKSeF\", s.\"Znacznik\", "
    u"(select cast(1 as int) from rdb$database where exists(select * from POZYCJE_DOKUMENTOW_MAGAZYNOWYCH "
    u"where PM_DOKUMENT_MAGAZYNOWY = d.DM_ID and PM_INNE is not null and upper(PM_INNE) like '%%RO%%')) RO, "
    u"(select cast(1 as int) from rdb$database where exists(select * from POZYCJE_DOKUMENTOW_MAGAZYNOWYCH "
    u"where PM_DOKUMENT_MAGAZYNOWY = d.DM_ID and PM_INNE is not null and upper(PM_INNE) like '%%FP%%')) FP "
    u"from DOKUMENTY_MAGAZYNOWE d left join JPK_KSEF s on (s.\"DM_ID\" = d.DM_ID) left join JPK_DANE j on "
    u"(j.\"Id\" = 1) where d.DM_DATA_WYSTAWIENIA between '%s' and '%s' and d.DM_TYP in ('FS','KS','RS','SD') "
    u"and (d.DM_TYP != 'FS' or j.FS = 1) and (d.DM_TYP != 'KS' or j.KFS = 1) and (d.DM_TYP != 'RS' or j.RS = "
    u"1) and (d.DM_TYP != 'SD' or j.SD = 1) order by d.DM_TYP, d.DM_NUMER";

// Purchases are dated by receipt, or by issue when DM_DATA_WPLYWU is NULL. In both statements, if
// JPK_DANE has no row with Id 1, every switch test is unknown and no document is chosen.
constexpr char16_t kPurchaseMarksSql[] =
    u"select d.DM_ID, d.DM_TYP, d.DM_NUMER, d.DM_NUMER_CALY, s.\"NumerKSeF\", s.\"Znacznik\" from "
    u"DOKUMENTY_MAGAZYNOWE d left join JPK_KSEF s on (s.\"DM_ID\" = d.DM_ID) left join JPK_DANE j on "
    u"(j.\"Id\" = 1) where coalesce(d.DM_DATA_WPLYWU, d.DM_DATA_WYSTAWIENIA) between '%s' and '%s' and "
    u"d.DM_TYP in ('FZ','KZ','RZ') and (d.DM_TYP != 'FZ' or j.FZ = 1) and (d.DM_TYP != 'KZ' or j.KFZ = 1) "
    u"and (d.DM_TYP != 'RZ' or j.RZ = 1) order by d.DM_TYP, d.DM_NUMER";

// Holds one whole result set: the fetched rows, plus the column descriptions needed to find values
// in them by name.
struct Result
{
    WideBuffer rows{0};
    WideBuffer columns{0};
    int32_t Count() const { return DbRowCount(rows, columns); }
    const DbRow* Row(int32_t i) const { return DbRowAt(rows, columns, i); }
};

// Strips U+0020 blanks from both ends, so "  FS " becomes "FS". An all-blank text becomes empty.
std::u16string Trimmed(std::u16string text)
{
    while (!text.empty() && text.back() == u' ')
        text.pop_back();
    size_t first = 0;
    while (first < text.size() && text[first] == u' ')
        ++first;
    return text.substr(first);
}

// `out` is cleared first and stays empty when the statement fails. For year 2026 and month 3 the
// statement compares dates with '2026-03-01' and '2026-03-31'.
bool ReadSide(int year, int month, bool sales, std::vector<RegisterDocumentMark>& out)
{
    out.clear();
    const std::u16string first = FormatText(u"%04d-%02d-01", year, month);
    const std::u16string last = FormatText(u"%04d-%02d-%02d", year, month, DaysInMonth(month, year));
    const std::u16string sql =
        FormatText(sales ? kSalesMarksSql : kPurchaseMarksSql, first.c_str(), last.c_str());
    Result r;
    DbConnection db = static_cast<DbConnection>(Globals().companyDb);
    // Like every read of a command: all rows or none (a failed fetch ends it).
    if (!DbQueryWhole(&r.rows, db, sql.c_str(), &r.columns))
        return false;
    const int32_t count = r.Count();
    out.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const DbRow* row = r.Row(i);
        RegisterDocumentMark m;
        int64_t id = 0;
        DbColumnInteger(u"DM_ID", r.columns, row, id);
        m.documentId = static_cast<int32_t>(id);
        std::u16string type, fullNumber;
        DbColumnText(u"DM_TYP", r.columns, row, type);
        // Trimmed so that a type with surrounding blanks still compares equal to "RS", "SD" or
        // "RZ" in ChooseKsefMarker.
        type = Trimmed(type);
        // When DM_NUMER_CALY is NULL, DM_NUMER is used instead, so document 12 gets the label "FS
        // 12".
        if (!DbColumnText(u"DM_NUMER_CALY", r.columns, row, fullNumber)) {
            int64_t number = 0;
            if (DbColumnInteger(u"DM_NUMER", r.columns, row, number))
                fullNumber = FormatText(u"%d", static_cast<int>(number));
        }
        m.label = type + u" " + fullNumber;

        std::optional<KsefStored> stored;
        KsefStored s;
        const bool hasNumber = DbColumnText(u"NumerKSeF", r.columns, row, s.number);
        const bool hasMarker = DbColumnText(u"Znacznik", r.columns, row, s.marker);
        // The left join gives both columns NULL when a document has no JPK_KSEF row, and that
        // counts as nothing stored.
        if (hasNumber || hasMarker) {
            s.number = Trimmed(s.number);
            s.marker = Trimmed(s.marker);
            stored = s;
        }
        bool roKind = false;
        // RO and FP are 1 when some line has that text in PM_INNE, ignoring case. A document with
        // both is of kind FP, so roKind is false for it.
        if (sales) {
            int64_t ro = 0, fp = 0;
            DbColumnInteger(u"RO", r.columns, row, ro);
            DbColumnInteger(u"FP", r.columns, row, fp);
            roKind = ro == 1 && fp != 1;
        }
        m.marker = ChooseKsefMarker(sales, type, roKind, stored);
        // An FS whose stored row holds no number and an unknown marker falls to BFK and counts
        // here. One stored as "BFK" does not count.
        m.unnumbered = m.marker.kind == KsefMarker::Kind::Bfk && !(stored && stored->marker == u"BFK");
        out.push_back(std::move(m));
    }
    return true;
}

// A binary search over the pairs that Index sorted by id. An id the read did not see gets BFK with
// no text.
KsefMarker Lookup(const std::vector<RegisterDocumentMark>& list,
                  const std::vector<std::pair<int32_t, size_t>>& index, int32_t documentId)
{
    auto at = std::lower_bound(index.begin(), index.end(), documentId,
                               [](const std::pair<int32_t, size_t>& e, int32_t id) { return e.first < id; });
    if (at != index.end() && at->first == documentId)
        return list[at->second].marker;
    return KsefMarker{KsefMarker::Kind::Bfk, {}};
}

} // namespace

// The checks run in order, so a stored number wins over a stored marker. Without a usable stored
// value, sales RS, SD and RO-kind documents and purchase RZ get DI. An FS or FZ gets BFK.
KsefMarker ChooseKsefMarker(bool sales, std::u16string_view type, bool roKind,
                            const std::optional<KsefStored>& stored)
{
    if (stored) {
        if (!stored->number.empty())
            return KsefMarker{KsefMarker::Kind::Number, stored->number};
        if (stored->marker == u"OFF")
            return KsefMarker{KsefMarker::Kind::Off, {}};
        if (stored->marker == u"BFK")
            return KsefMarker{KsefMarker::Kind::Bfk, {}};
        if (stored->marker == u"DI")
            return KsefMarker{KsefMarker::Kind::Di, {}};
    }
    const bool notInvoice = sales ? (type == u"RS" || type == u"SD" || roKind) : type == u"RZ";
    return KsefMarker{notInvoice ? KsefMarker::Kind::Di : KsefMarker::Kind::Bfk, {}};
}

KsefMarker MonthKsefMarks::SalesMarker(int32_t documentId) const
{
    return Lookup(sales, m_salesIndex, documentId);
}

KsefMarker MonthKsefMarks::PurchaseMarker(int32_t documentId) const
{
    return Lookup(purchases, m_purchaseIndex, documentId);
}

int MonthKsefMarks::Unnumbered(bool ofSales) const
{
    const auto& list = ofSales ? sales : purchases;
    return static_cast<int>(
        std::count_if(list.begin(), list.end(), [](const RegisterDocumentMark& m) { return m.unnumbered; }));
}

std::vector<std::u16string> MonthKsefMarks::UnnumberedLabels() const
{
    std::vector<std::u16string> labels;
    for (const auto* list : {&sales, &purchases})
        for (const RegisterDocumentMark& m : *list)
            if (m.unnumbered)
                labels.push_back(m.label);
    return labels;
}

// Pairs sort by id and then by position, so Lookup finds the earliest entry of a repeated id. The
// positions are only valid while the lists stay unchanged.
void MonthKsefMarks::Index()
{
    auto build = [](const std::vector<RegisterDocumentMark>& list,
                    std::vector<std::pair<int32_t, size_t>>& index) {
        index.clear();
        index.reserve(list.size());
        for (size_t i = 0; i < list.size(); ++i)
            index.emplace_back(list[i].documentId, i);
        std::sort(index.begin(), index.end());
    };
    build(sales, m_salesIndex);
    build(purchases, m_purchaseIndex);
}

// If the sales read fails, the purchase read is skipped. On any failure the partial result is
// dropped, so the caller never sees one side without the other.
bool ReadMonthKsefMarks(int year, int month, MonthKsefMarks& marks)
{
    marks = MonthKsefMarks{};
    const bool ok = ReadSide(year, month, true, marks.sales) && ReadSide(year, month, false, marks.purchases);
    if (!ok) {
        marks = MonthKsefMarks{};
        return false;
    }
    marks.Index();
    return true;
}

// The first number is the total. For example, 3 sales and 2 purchases give "Faktury bez numeru
// KSeF: 5 (sprzedaż 3, zakupy 2)."
std::u16string BfkQuestion(int sales, int purchases)
{
    return FormatText(u"Faktury bez numeru KSeF: %d (sprzedaż %d, zakupy %d).\nZostaną oznaczone jako BFK. "
                      u"Kontynuować?",
                      sales + purchases, sales, purchases);
}

} // namespace kmjpk
