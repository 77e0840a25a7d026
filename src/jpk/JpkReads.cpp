/*
 * Reads the month's JPK data from the company database: company headers, declaration totals, sales
 * and purchase register rows, GTU codes, sales invoices with their exemption bases, and invoice
 * lines. Each read fills in its statement (with the month's first and last day, through MonthSql,
 * or with a document id) and runs it whole through Query into a Result. It then copies the columns
 * into the caller's structures, using helpers that turn NULL into empty text, zero or nullopt and
 * that cut texts to field limits. The month-wide reads group rows by document because their
 * statements order by document id, and the matching Find methods binary-search the groups.
 * MonthStatements hands out the same statement texts per month kind.
 */
#include "jpk/JpkReads.h"

#include "base/Calendar.h"
#include "base/FixedPoint.h"
#include "base/Text.h"
#include "base/WideBuffer.h"
#include "db/DbStatement.h"
#include "session/AppGlobals.h"

#include <algorithm>

namespace kmjpk {
namespace {

// ---- the statements, as the warehouse contract fixes them ----

constexpr char16_t kCompanyHeaderSql[] =
    u"select k.KF_NIP, d.\"Nazwa\", d.\"Email\", k.KF_REGON, d.\"Kod_US\", d.\"Kod_kraj\", "
    u"d.\"Wojewodztwo\", "
    u"d.\"Powiat\", d.\"Gmina\", d.\"Ulica\", d.\"Nr_domu\", d.\"Nr_lokalu\", d.\"Poczta\", "
    u"k.KF_MIEJSCOWOSC, "
    u"k.KF_KOD_POCZTOWY, k.KF_NR_TELEFONU_1, d.\"Osoba_fiz\", d.\"Imie\", d.\"Nazwisko\", "
    u"d.\"Data_urodzenia\" "
    u"from KONFIGURACJA_FIRMY k left join JPK_DANE d on(1=1) where k.KF_AKTUALNY = 'T'";

// Takes the same columns as the company header, without the phone and personal fields. The join on
// 1=1 pairs the current configuration row with every JPK_DANE row, and the readers use the first
// row only.
constexpr char16_t kVatHeaderSql[] =
    u"select k.KF_NIP, d.\"Nazwa\", d.\"Email\", k.KF_REGON, d.\"Kod_US\", d.\"Kod_kraj\", "
    u"d.\"Wojewodztwo\", "
    u"d.\"Powiat\", d.\"Gmina\", d.\"Ulica\", d.\"Nr_domu\", d.\"Nr_lokalu\", d.\"Poczta\", "
    u"k.KF_MIEJSCOWOSC, "
    u"k.KF_KOD_POCZTOWY from KONFIGURACJA_FIRMY k left join JPK_DANE d on(1=1) where k.KF_AKTUALNY = 'T'";

// The VAT header columns plus KF_ADRES, which HeaderOf fills only when reading this statement.
constexpr char16_t kSellerHeaderSql[] =
    u"select k.KF_NIP, d.\"Nazwa\", d.\"Email\", k.KF_REGON, d.\"Kod_US\", d.\"Kod_kraj\", "
    u"d.\"Wojewodztwo\", "
    u"d.\"Powiat\", d.\"Gmina\", d.\"Ulica\", d.\"Nr_domu\", d.\"Nr_lokalu\", d.\"Poczta\", k.KF_ADRES, "
    u"k.KF_MIEJSCOWOSC, k.KF_KOD_POCZTOWY from KONFIGURACJA_FIRMY k left join JPK_DANE d on (1=1) "
    u"where k.KF_AKTUALNY = 'T'";

// Produces one row of month totals over the sales register. K10 is net at 0% with a ZW
// abbreviation in any case; K13 is other 0% net; K15/K16 are net and tax at 5%, K17/K18 at 7 to 8,
// and K19/K20 at 22 to 23. Documents with any FP line are left out of every total, though
// kSalesRowsSql still lists them. The doubled percent signs end up as single SQL wildcards once
// the dates are formatted in.
constexpr char16_t kSalesSumsSql[] =
    u"select sum(case when v.SV_STAWKA = 0 and v.SV_SKROT in ('ZW','zw','Zw','zW') then pv.PV_NETTO_R else "
    u"null "
    u"end) K10, sum(case when v.SV_STAWKA = 0 and v.SV_SKROT not in ('ZW','zw','Zw','zW') then pv.PV_NETTO_R "
    u"else null end) K13, sum(case when v.SV_STAWKA = 5 then pv.PV_NETTO_R else null end) K15, sum(case when "
    u"v.SV_STAWKA = 5 then pv.PV_VAT_R else null end) K16, sum(case when v.SV_STAWKA >= 7 and v.SV_STAWKA <= "
    u"8 "
    u"then pv.PV_NETTO_R else null end) K17, sum(case when v.SV_STAWKA >= 7 and v.SV_STAWKA <= 8 then "
    u"pv.PV_VAT_R else null end) K18, sum(case when v.SV_STAWKA >= 22 and v.SV_STAWKA <= 23 then "
    u"pv.PV_NETTO_R "
    u"else null end) K19, sum(case when v.SV_STAWKA >= 22 and v.SV_STAWKA <= 23 then pv.PV_VAT_R else null "
    u"end) K20 from PODSUMOWANIE_VAT pv join DOKUMENTY_MAGAZYNOWE d on (d.DM_ID = pv.PV_DOKUMENT_MAGAZYNOWY) "
    u"left join STAWKI_VAT v on (v.SV_ID = pv.PV_STAWKA_VAT) left join JPK_DANE j on (j.\"Id\" = 1) where "
    u"d.DM_DATA_WYSTAWIENIA between '%s' and '%s' and d.DM_TYP in ('FS','KS','RS','SD') and (d.DM_TYP != "
    u"'FS' "
    u"or j.FS = 1) and (d.DM_TYP != 'KS' or j.KFS = 1) and (d.DM_TYP != 'RS' or j.RS = 1) and (d.DM_TYP != "
    u"'SD' "
    u"or j.SD = 1) and not exists(select PM_ID from POZYCJE_DOKUMENTOW_MAGAZYNOWYCH where "
    u"PM_DOKUMENT_MAGAZYNOWY "
    u"= pv.PV_DOKUMENT_MAGAZYNOWY and PM_INNE is not null and upper(PM_INNE) like '%%FP%%')";

// Purchase totals over every rate. Documents are dated by receipt, or by issue when DM_DATA_WPLYWU
// is NULL, and the JPK_DANE switches decide which types count, as on the sales side.
constexpr char16_t kPurchaseSumsSql[] =
    u"select sum(pv.PV_NETTO_R) K45, sum(pv.PV_VAT_R) K46 from PODSUMOWANIE_VAT pv join DOKUMENTY_MAGAZYNOWE "
    u"d on "
    u"(d.DM_ID = pv.PV_DOKUMENT_MAGAZYNOWY) left join STAWKI_VAT v on (v.SV_ID = pv.PV_STAWKA_VAT) left join "
    u"JPK_DANE j on (j.\"Id\" = 1) where coalesce(d.DM_DATA_WPLYWU, d.DM_DATA_WYSTAWIENIA) between '%s' and "
    u"'%s' "
    u"and d.DM_TYP in ('FZ','KZ','RZ') and (d.DM_TYP != 'FZ' or j.FZ = 1) and (d.DM_TYP != 'KZ' or j.KFZ = "
    u"1) and "
    u"(d.DM_TYP != 'RZ' or j.RZ = 1)";

// The per-document rate sums shared by the sales rows and the invoices.
#define KMJPK_RATE_SUMS                                                                                      \
    u"(select sum(pv.PV_NETTO_R) from PODSUMOWANIE_VAT pv join STAWKI_VAT v on (v.SV_ID = "                  \
    u"pv.PV_STAWKA_VAT) "                                                                                    \
    u"where pv.PV_DOKUMENT_MAGAZYNOWY = d.DM_ID and v.SV_STAWKA = 0 and v.SV_SKROT in "                      \
    u"('ZW','zw','Zw','zW')) "                                                                               \
    u"K10, (select sum(pv.PV_NETTO_R) from PODSUMOWANIE_VAT pv join STAWKI_VAT v on (v.SV_ID = "             \
    u"pv.PV_STAWKA_VAT) where pv.PV_DOKUMENT_MAGAZYNOWY = d.DM_ID and v.SV_STAWKA = 0 and v.SV_SKROT not "   \
    u"in "                                                                                                   \
    u"('ZW','zw','Zw','zW')) K13, (select sum(pv.PV_NETTO_R) from PODSUMOWANIE_VAT pv join STAWKI_VAT v on " \
    u"(v.SV_ID = pv.PV_STAWKA_VAT) where pv.PV_DOKUMENT_MAGAZYNOWY = d.DM_ID and v.SV_STAWKA = 5) K15, "     \
    u"(select sum(pv.PV_VAT_R) from PODSUMOWANIE_VAT pv join STAWKI_VAT v on (v.SV_ID = pv.PV_STAWKA_VAT) "  \
    u"where pv.PV_DOKUMENT_MAGAZYNOWY = d.DM_ID and v.SV_STAWKA = 5) K16, (select sum(pv.PV_NETTO_R) from "  \
    u"PODSUMOWANIE_VAT pv join STAWKI_VAT v on (v.SV_ID = pv.PV_STAWKA_VAT) where "                          \
    u"pv.PV_DOKUMENT_MAGAZYNOWY = "                                                                          \
    u"d.DM_ID and v.SV_STAWKA >= 7 and v.SV_STAWKA <= 8) K17, (select sum(pv.PV_VAT_R) from "                \
    u"PODSUMOWANIE_VAT "                                                                                     \
    u"pv join STAWKI_VAT v on (v.SV_ID = pv.PV_STAWKA_VAT) where pv.PV_DOKUMENT_MAGAZYNOWY = d.DM_ID and "   \
    u"v.SV_STAWKA >= 7 and v.SV_STAWKA <= 8) K18, (select sum(pv.PV_NETTO_R) from PODSUMOWANIE_VAT pv join " \
    u"STAWKI_VAT v on (v.SV_ID = pv.PV_STAWKA_VAT) where pv.PV_DOKUMENT_MAGAZYNOWY = d.DM_ID and "           \
    u"v.SV_STAWKA "                                                                                          \
    u">= 22 and v.SV_STAWKA <= 23) K19, (select sum(pv.PV_VAT_R) from PODSUMOWANIE_VAT pv join STAWKI_VAT "  \
    u"v "                                                                                                    \
    u"on (v.SV_ID = pv.PV_STAWKA_VAT) where pv.PV_DOKUMENT_MAGAZYNOWY = d.DM_ID and v.SV_STAWKA >= 22 and "  \
    u"v.SV_STAWKA <= 23) K20"

// Sales register rows in type and number order. Documents are chosen as in kSalesSumsSql, but FP
// documents are kept. The rate sums and RO/FP flags come from correlated subqueries, and a flag is
// NULL, not 0, when no line matches.
constexpr char16_t kSalesRowsSql[] =
    u"select d.DM_ID, k.KI_NUMER, k.KI_NIP, k.KI_NAZWA_PELNA_1, k.KI_ADRES, (d.DM_TYP || ' ' || "
    u"d.DM_NUMER_CALY) "
    u"NR, d.DM_DATA_WYSTAWIENIA, d.DM_DATA_ZAKUPU_SPRZEDAZY, " KMJPK_RATE_SUMS u", (select cast(1 as int) "
    u"from rdb$database where "
    u"exists(select * from "
    u"POZYCJE_DOKUMENTOW_"
    u"MAGAZYNOWYCH "
    u"where PM_DOKUMENT_MAGAZYNOWY = d.DM_ID and PM_INNE is not null and upper(PM_INNE) like '%%RO%%')) RO, "
    u"(select cast(1 as int) from rdb$database where exists(select * from POZYCJE_DOKUMENTOW_MAGAZYNOWYCH "
    u"where "
    u"PM_DOKUMENT_MAGAZYNOWY = d.DM_ID and PM_INNE is not null and upper(PM_INNE) like '%%FP%%')) FP from "
    u"DOKUMENTY_MAGAZYNOWE d left join KLIENCI k on (k.KI_ID = d.DM_KLIENT) left join JPK_DANE j on "
    u"(j.\"Id\" = "
    u"1) where d.DM_DATA_WYSTAWIENIA between '%s' and '%s' and d.DM_TYP in ('FS','KS','RS','SD') and "
    u"(d.DM_TYP "
    u"!= 'FS' or j.FS = 1) and (d.DM_TYP != 'KS' or j.KFS = 1) and (d.DM_TYP != 'RS' or j.RS = 1) and "
    u"(d.DM_TYP "
    u"!= 'SD' or j.SD = 1) order by d.DM_TYP, d.DM_NUMER";

// Purchase register rows. K45 and K46 sum every VAT summary row of the document, whatever its
// rate.
constexpr char16_t kPurchaseRowsSql[] =
    u"select d.DM_ID, k.KI_NUMER, k.KI_NIP, k.KI_NAZWA_PELNA_1, k.KI_ADRES, (d.DM_TYP || ' ' || "
    u"d.DM_NUMER_CALY) NR, "
    u"d.DM_DATA_WYSTAWIENIA, d.DM_DATA_WPLYWU, (select sum(pv.PV_NETTO_R) from PODSUMOWANIE_VAT pv join "
    u"STAWKI_VAT v on (v.SV_ID = pv.PV_STAWKA_VAT) where pv.PV_DOKUMENT_MAGAZYNOWY = d.DM_ID) K45, (select "
    u"sum(pv.PV_VAT_R) from PODSUMOWANIE_VAT pv join STAWKI_VAT v on (v.SV_ID = pv.PV_STAWKA_VAT) where "
    u"pv.PV_DOKUMENT_MAGAZYNOWY = d.DM_ID) K46 from DOKUMENTY_MAGAZYNOWE d left join KLIENCI k on (k.KI_ID = "
    u"d.DM_KLIENT) left join JPK_DANE j on (j.\"Id\" = 1) where coalesce(d.DM_DATA_WPLYWU, "
    u"d.DM_DATA_WYSTAWIENIA) "
    u"between '%s' and '%s' and d.DM_TYP in ('FZ','KZ','RZ') and (d.DM_TYP != 'FZ' or j.FZ = 1) and "
    u"(d.DM_TYP "
    u"!= 'KZ' or j.KFZ = 1) and (d.DM_TYP != 'RZ' or j.RZ = 1) order by d.DM_TYP, d.DM_NUMER";

// One document's distinct GTU texts in ascending order; %d takes the document id.
constexpr char16_t kGtuSql[] = u"select distinct PM_INNE from POZYCJE_DOKUMENTOW_MAGAZYNOWYCH where "
                               u"PM_DOKUMENT_MAGAZYNOWY = %d and PM_INNE "
                               u"is not null and upper(PM_INNE) like '%%GTU%%' order by 1";

// The GTU texts of all sales documents of the month, per document in the
// order of kGtuSql. (Documents outside the register get codes nobody asks
// for; the filter of the register stays in one place.)
constexpr char16_t kMonthGtuSql[] =
    u"select p.PM_DOKUMENT_MAGAZYNOWY, p.PM_INNE from POZYCJE_DOKUMENTOW_MAGAZYNOWYCH p join "
    u"DOKUMENTY_MAGAZYNOWE "
    u"d on (d.DM_ID = p.PM_DOKUMENT_MAGAZYNOWY) where d.DM_DATA_WYSTAWIENIA between '%s' and '%s' and "
    u"d.DM_TYP "
    u"in ('FS','KS','RS','SD') and p.PM_INNE is not null and upper(p.PM_INNE) like '%%GTU%%' group by "
    u"p.PM_DOKUMENT_MAGAZYNOWY, p.PM_INNE order by 1, 2";

// Only FS documents, ordered by DM_NUMER and without the JPK_DANE switches used by the register
// statements.
constexpr char16_t kInvoicesSql[] =
    u"select d.DM_ID, d.DM_NUMER, k.KI_NUMER, k.KI_NIP, k.KI_NAZWA_PELNA_1, k.KI_NAZWA_PELNA_2, "
    u"k.KI_NAZWA_PELNA_3, k.KI_ADRES, (d.DM_TYP || ' ' || d.DM_NUMER_CALY) NR, d.DM_DATA_WYSTAWIENIA, "
    u"d.DM_DATA_ZAKUPU_SPRZEDAZY, "
    u"d.DM_BRUTTO_R, " KMJPK_RATE_SUMS u" from DOKUMENTY_MAGAZYNOWE d left join KLIENCI k on (k.KI_ID = "
    u"d.DM_KLIENT) where d.DM_DATA_WYSTAWIENIA "
    u"between '%s' and '%s' and d.DM_TYP  = 'FS' order by d.DM_NUMER";

// The distinct goods descriptions of one document's exempt lines, meaning 0% lines with a ZW
// abbreviation.
constexpr char16_t kExemptionSql[] = u"select distinct t.TW_OPIS from POZYCJE_DOKUMENTOW_MAGAZYNOWYCH p join "
                                     u"TOWARY t on (t.TW_ID = p.PM_TOWAR) "
                                     u"join STAWKI_VAT v on (v.SV_ID = p.PM_STAWKA_VAT) where "
                                     u"p.PM_DOKUMENT_MAGAZYNOWY = %d and v.SV_STAWKA = 0 "
                                     u"and v.SV_SKROT in ('ZW','zw','Zw','zW') order by 1";

// One document's lines in PM_ID order. The inner joins drop any line whose goods, rate or unit row
// is missing.
constexpr char16_t kLinesSql[] =
    u"select t.TW_NAZWA_PELNA_1, t.TW_NAZWA_PELNA_2, j.JD_SKROT, p.PM_ILOSC, p.PM_NETTO_R, p.PM_W_NETTO_R, "
    u"p.PM_W_BRUTTO_R, v.SV_SKROT from POZYCJE_DOKUMENTOW_MAGAZYNOWYCH p join TOWARY t on (t.TW_ID = "
    u"p.PM_TOWAR) "
    u"join STAWKI_VAT v on (v.SV_ID = p.PM_STAWKA_VAT) join JEDNOSTKI j on (j.JD_ID = p.PM_JEDNOSTKA) where "
    u"p.PM_DOKUMENT_MAGAZYNOWY = %d order by p.PM_ID";

// The lines of the month's FS invoices whose DM_NUMER lies in a range, that
// is of a slice of the invoice list (ordered by DM_NUMER), however their ids
// run. The "+ 0" keeps the optimiser from driving the join from the small
// tables (and so reading every line of every goods item): the lines are found
// through the documents.
constexpr char16_t kSliceLinesSql[] =
    u"select p.PM_DOKUMENT_MAGAZYNOWY, t.TW_NAZWA_PELNA_1, t.TW_NAZWA_PELNA_2, j.JD_SKROT, p.PM_ILOSC, "
    u"p.PM_NETTO_R, p.PM_W_NETTO_R, p.PM_W_BRUTTO_R, v.SV_SKROT from DOKUMENTY_MAGAZYNOWE d join "
    u"POZYCJE_DOKUMENTOW_MAGAZYNOWYCH p on (p.PM_DOKUMENT_MAGAZYNOWY = d.DM_ID) join TOWARY t on (t.TW_ID = "
    u"p.PM_TOWAR + 0) join STAWKI_VAT v on (v.SV_ID = p.PM_STAWKA_VAT + 0) join JEDNOSTKI j on (j.JD_ID = "
    u"p.PM_JEDNOSTKA + 0) where d.DM_DATA_WYSTAWIENIA between '%s' and '%s' and d.DM_TYP = 'FS' "
    u"and d.DM_NUMER between %d and %d order by p.PM_DOKUMENT_MAGAZYNOWY, p.PM_ID";

// The lines of all the month's FS invoices in one statement (what the
// benchmark takes as the cost of reading the lines).
constexpr char16_t kMonthLinesSql[] =
    u"select p.PM_DOKUMENT_MAGAZYNOWY, t.TW_NAZWA_PELNA_1, t.TW_NAZWA_PELNA_2, j.JD_SKROT, p.PM_ILOSC, "
    u"p.PM_NETTO_R, p.PM_W_NETTO_R, p.PM_W_BRUTTO_R, v.SV_SKROT from DOKUMENTY_MAGAZYNOWE d join "
    u"POZYCJE_DOKUMENTOW_MAGAZYNOWYCH p on (p.PM_DOKUMENT_MAGAZYNOWY = d.DM_ID) join TOWARY t on (t.TW_ID = "
    u"p.PM_TOWAR + 0) join STAWKI_VAT v on (v.SV_ID = p.PM_STAWKA_VAT + 0) join JEDNOSTKI j on (j.JD_ID = "
    u"p.PM_JEDNOSTKA + 0) where d.DM_DATA_WYSTAWIENIA between '%s' and '%s' and d.DM_TYP = 'FS' "
    u"order by p.PM_DOKUMENT_MAGAZYNOWY, p.PM_ID";

// The exemption bases of all FS invoices of the month: per document the
// distinct descriptions in the order of kExemptionSql (by blob id).
constexpr char16_t kMonthExemptionSql[] =
    u"select distinct p.PM_DOKUMENT_MAGAZYNOWY, t.TW_OPIS from POZYCJE_DOKUMENTOW_MAGAZYNOWYCH p join "
    u"DOKUMENTY_MAGAZYNOWE d on (d.DM_ID = p.PM_DOKUMENT_MAGAZYNOWY) join TOWARY t on (t.TW_ID = p.PM_TOWAR) "
    u"join "
    u"STAWKI_VAT v on (v.SV_ID = p.PM_STAWKA_VAT) where d.DM_DATA_WYSTAWIENIA between '%s' and '%s' and "
    u"d.DM_TYP "
    u"= 'FS' and v.SV_STAWKA = 0 and v.SV_SKROT in ('ZW','zw','Zw','zW') order by 1, 2";

#undef KMJPK_RATE_SUMS

// ---- reading a fetched row ----

// One result set with its columns; released on every path.
struct Result
{
    // Filled by DbQueryWhole in Query; Count and Row read rows through the column descriptions.
    WideBuffer rows{0};
    WideBuffer columns{0};
    int32_t Count() const { return DbRowCount(rows, columns); }
    const DbRow* Row(int32_t i) const { return DbRowAt(rows, columns, i); }
};

// Runs one read: false, after the statement layer has shown the error, when
// the statement cannot be prepared or run or a fetch fails part-way (a
// document must never be made from part of a result).
bool Query(Result& result, const std::u16string& sql)
{
    DbConnection db = static_cast<DbConnection>(Globals().companyDb);
    return DbQueryWhole(&result.rows, db, sql.c_str(), &result.columns);
}

// A text cut to `limit` units, never between the halves of a surrogate pair.
std::u16string Cut(std::u16string text, size_t limit)
{
    // Only a too-long text is cut. If the last kept unit is a high surrogate, it goes too. For
    // example, limit 3 on "ab" followed by a surrogate pair leaves "ab".
    if (text.size() > limit) {
        text.resize(limit);
        if (!text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF)
            text.pop_back();
    }
    return text;
}

// Returns nullopt for NULL, so callers can tell NULL apart from empty text.
std::optional<std::u16string> OptText(const Result& r, const DbRow* row, const char16_t* name)
{
    std::u16string text;
    if (!DbColumnText(name, r.columns, row, text))
        return std::nullopt;
    return text;
}

// NULL reads as empty text. A limit of SIZE_MAX means no cut.
std::u16string Text(const Result& r, const DbRow* row, const char16_t* name, size_t limit = SIZE_MAX)
{
    std::u16string text;
    DbColumnText(name, r.columns, row, text);
    return limit == SIZE_MAX ? text : Cut(std::move(text), limit);
}

// NULL reads as 0.
int64_t Integer(const Result& r, const DbRow* row, const char16_t* name)
{
    int64_t value = 0;
    DbColumnInteger(name, r.columns, row, value);
    return value;
}

// An amount at `decimals` places (hundredths for money); 0 when NULL.
int64_t Amount(const Result& r, const DbRow* row, const char16_t* name, int decimals = 2)
{
    // `scale` goes in as the wanted number of places and comes back as the column's own. The value
    // is rescaled only when they differ, for example a quantity asked at 4 places from a column at
    // 3.
    int64_t value = 0;
    int scale = decimals;
    if (!DbColumnAmount(name, r.columns, row, value, scale))
        return 0;
    return scale == decimals ? value : Rescale(decimals, scale, value);
}

// Formats the date as YYYY-MM-DD, for example "2026-03-05". Date turns a NULL into empty text.
std::optional<std::u16string> OptDate(const Result& r, const DbRow* row, const char16_t* name)
{
    DbDate date{};
    if (!DbColumnDate(name, r.columns, row, date))
        return std::nullopt;
    return FormatText(u"%04d-%02d-%02d", static_cast<int>(date.year), static_cast<int>(date.month),
                      static_cast<int>(date.day));
}

std::u16string Date(const Result& r, const DbRow* row, const char16_t* name)
{
    return OptDate(r, row, name).value_or(u"");
}

// Fills the first two %s with the month's first and last day, for example '2026-02-01' and the
// last day DaysInMonth gives. The statements compare with between, which includes both ends.
std::u16string MonthSql(const char16_t* sql, int year, int month)
{
    const std::u16string first = FormatText(u"%04d-%02d-01", year, month);
    const std::u16string last = FormatText(u"%04d-%02d-%02d", year, month, DaysInMonth(month, year));
    return FormatText(sql, first.c_str(), last.c_str());
}

// The address rule of the register reads: the first row without address in
// one read gets "brak" and the warning; later ones stay empty.
void MissingAddress(bool& warned, std::u16string& address, WindowHandle owner, const char16_t* format,
                    int rowNumber, int32_t customerNumber, const std::u16string& name)
{
    // `warned` lasts for one read call only. A row that has an address changes nothing, even
    // before the warning.
    if (warned || !address.empty())
        return;
    warned = true;
    address = u"brak";
    Ui().ShowMessage(owner, Globals().caption, FormatText(format, rowNumber, customerNumber, name.c_str()),
                     MessageIcon::Warning);
}

// Serves both header statements. KF_ADRES is selected only by the seller statement.
VatHeaderData HeaderOf(const Result& r, const DbRow* row)
{
    VatHeaderData h;
    h.taxNumber = Text(r, row, u"KF_NIP");
    h.fullName = Text(r, row, u"Nazwa");
    h.email = Text(r, row, u"Email");
    h.regon = Text(r, row, u"KF_REGON");
    h.taxOffice = Text(r, row, u"Kod_US");
    h.country = Text(r, row, u"Kod_kraj");
    h.province = Text(r, row, u"Wojewodztwo");
    h.district = Text(r, row, u"Powiat");
    h.commune = Text(r, row, u"Gmina");
    h.street = Text(r, row, u"Ulica");
    h.house = Text(r, row, u"Nr_domu");
    h.flat = Text(r, row, u"Nr_lokalu");
    h.postOffice = Text(r, row, u"Poczta");
    h.address = Text(r, row, u"KF_ADRES");
    h.city = Text(r, row, u"KF_MIEJSCOWOSC");
    h.postalCode = Text(r, row, u"KF_KOD_POCZTOWY");
    return h;
}

InvoiceLine LineOf(const Result& r, const DbRow* row)
{
    InvoiceLine l;
    const auto name1 = OptText(r, row, u"TW_NAZWA_PELNA_1");
    const auto name2 = OptText(r, row, u"TW_NAZWA_PELNA_2");
    // Two non-NULL name parts are joined by one blank, a single part is used alone, and with
    // neither the name is empty.
    if (name1 && name2)
        l.goodsName = *name1 + u" " + *name2;
    else
        l.goodsName = name1 ? *name1 : name2.value_or(u"");
    // The unit is cut to 31 units. The quantity is read at four places and the money amounts at
    // two.
    l.unit = Text(r, row, u"JD_SKROT", 31);
    l.quantity = Amount(r, row, u"PM_ILOSC", 4);
    l.unitNet = Amount(r, row, u"PM_NETTO_R");
    l.net = Amount(r, row, u"PM_W_NETTO_R");
    l.gross = Amount(r, row, u"PM_W_BRUTTO_R");
    std::u16string rate = Text(r, row, u"SV_SKROT");
    // An abbreviation of two or more units whose first is Z or whose second is W, ignoring case,
    // becomes "zw", as "ZW" and "Zw" do. A one-unit abbreviation stays as it is.
    if (rate.size() >= 2) {
        const std::u16string upper = UpperCase(rate.substr(0, 2));
        if (upper[0] == u'Z' || upper[1] == u'W')
            rate = u"zw";
    }
    l.rate = Cut(std::move(rate), 7);
    return l;
}

// Appends one description of the exemption query's row to `text`,
// separated by ", "; NULL, unreadable and empty ones are skipped.
void AddExemptionText(const Result& r, const DbRow* row, WideBuffer& blob, std::u16string& text)
{
    // `blob` is reused across rows. Trailing NUL units are dropped before the empty check, so a
    // description made only of NULs adds nothing.
    const void* value = DbColumnValue(u"TW_OPIS", r.columns, row);
    if (!value || !DbReadTextBlob(value, blob))
        return;
    std::u16string_view part = blob.Text();
    while (!part.empty() && part.back() == u'\0')
        part.remove_suffix(1);
    if (part.empty())
        return;
    if (!text.empty())
        text += u", ";
    text += part;
}

// The exemption bases of the month's invoices, keyed by document id.
bool MonthExemptionBases(int year, int month, std::vector<std::pair<int32_t, std::u16string>>& bases)
{
    // Rows arrive ordered by document id, so comparing each id with the last entry makes one entry
    // per document, and the vector ends up sorted. QuerySalesInvoices relies on that order for its
    // lower_bound. A document whose descriptions are all empty still gets an entry, with empty
    // text.
    bases.clear();
    Result r;
    if (!Query(r, MonthSql(kMonthExemptionSql, year, month)))
        return false;
    WideBuffer blob(2);
    for (int32_t i = 0; i < r.Count(); ++i) {
        const DbRow* row = r.Row(i);
        const int32_t id = static_cast<int32_t>(Integer(r, row, u"PM_DOKUMENT_MAGAZYNOWY"));
        if (bases.empty() || bases.back().first != id)
            bases.emplace_back(id, std::u16string());
        AddExemptionText(r, row, blob, bases.back().second);
    }
    return true;
}

} // namespace

bool ReadCompanyHeader(CompanyHeaderData& header)
{
    // A missing current configuration row is no error here: the header stays empty and the result
    // is true. ReadVatHeader returns false in the same case.
    header = CompanyHeaderData{};
    Result r;
    if (!Query(r, kCompanyHeaderSql))
        return false;
    if (r.Count() == 0)
        return true;
    const DbRow* row = r.Row(0);
    header.taxNumber = OptText(r, row, u"KF_NIP");
    header.fullName = OptText(r, row, u"Nazwa");
    header.email = OptText(r, row, u"Email");
    header.taxOffice = OptText(r, row, u"Kod_US");
    header.telephone = OptText(r, row, u"KF_NR_TELEFONU_1");
    // naturalPerson keeps its default when Osoba_fiz is NULL.
    int64_t natural = 0;
    if (DbColumnInteger(u"Osoba_fiz", r.columns, row, natural))
        header.naturalPerson = static_cast<int16_t>(natural);
    header.firstName = OptText(r, row, u"Imie");
    header.surname = OptText(r, row, u"Nazwisko");
    header.dateOfBirth = OptDate(r, row, u"Data_urodzenia");
    return true;
}

bool ReadDeclarationSums(int year, int month, DeclarationSums& sums)
{
    sums = DeclarationSums{};
    Result sales;
    if (!Query(sales, MonthSql(kSalesSumsSql, year, month)))
        return false;
    if (sales.Count() > 0) {
        const DbRow* row = sales.Row(0);
        // Column Kp lands at sums.sales[p - 10], for example K15 at index 5 and K20 at index 10.
        // Indexes 1, 2 and 4 are not written here.
        const int positions[] = {10, 13, 15, 16, 17, 18, 19, 20};
        for (int p : positions)
            sums.sales[static_cast<size_t>(p - 10)] = Amount(sales, row, FormatText(u"K%d", p).c_str());
    }
    Result purchases;
    // Runs only after the sales totals succeeded. If this statement fails, false is returned with
    // the sales part already filled.
    if (!Query(purchases, MonthSql(kPurchaseSumsSql, year, month)))
        return false;
    if (purchases.Count() > 0) {
        sums.purchaseNet = Amount(purchases, purchases.Row(0), u"K45");
        sums.purchaseTax = Amount(purchases, purchases.Row(0), u"K46");
    }
    return true;
}

bool ReadSalesRows(int year, int month, WindowHandle owner, std::vector<SalesRow>& rows)
{
    rows.clear();
    Result r;
    if (!Query(r, MonthSql(kSalesRowsSql, year, month)))
        return false;
    bool warned = false;
    const int32_t count = r.Count();
    rows.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const DbRow* row = r.Row(i);
        SalesRow s;
        s.documentId = static_cast<int32_t>(Integer(r, row, u"DM_ID"));
        s.customerNumber = static_cast<int32_t>(Integer(r, row, u"KI_NUMER"));
        const auto nip = OptText(r, row, u"KI_NIP");
        // A NULL customer tax number becomes "brak". The other texts are cut to 31, 63 and 127
        // units.
        s.taxNumber = nip ? Cut(*nip, 31) : u"brak";
        s.name = Text(r, row, u"KI_NAZWA_PELNA_1", 63);
        s.address = Text(r, row, u"KI_ADRES", 127);
        s.number = Text(r, row, u"NR", 63);
        s.issueDate = Date(r, row, u"DM_DATA_WYSTAWIENIA");
        s.saleDate = Date(r, row, u"DM_DATA_ZAKUPU_SPRZEDAZY");
        // RO and FP come back as 1 or NULL, and Integer reads NULL as 0.
        s.ro = Integer(r, row, u"RO") == 1;
        s.fp = Integer(r, row, u"FP") == 1;
        const int columns[] = {10, 13, 15, 16, 17, 18, 19, 20};
        for (int k : columns)
            s.K(k) = Amount(r, row, FormatText(u"K%d", k).c_str());
        // The message counts rows from 1, so the third row shows "wiersz: 3".
        MissingAddress(warned, s.address, owner,
                       u"Sprzedaże wiersz: %d\n\nBrak adresu klienta:\nNumer: %d\nNazwa: %s", i + 1,
                       s.customerNumber, s.name);
        rows.push_back(std::move(s));
    }
    return true;
}

bool ReadPurchaseRows(int year, int month, WindowHandle owner, std::vector<PurchaseRow>& rows)
{
    rows.clear();
    Result r;
    if (!Query(r, MonthSql(kPurchaseRowsSql, year, month)))
        return false;
    bool warned = false;
    const int32_t count = r.Count();
    rows.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const DbRow* row = r.Row(i);
        PurchaseRow p;
        p.documentId = static_cast<int32_t>(Integer(r, row, u"DM_ID"));
        p.supplierNumber = static_cast<int32_t>(Integer(r, row, u"KI_NUMER"));
        // Unlike sales, a NULL supplier tax number stays empty here.
        p.taxNumber = Text(r, row, u"KI_NIP", 31);
        p.name = Text(r, row, u"KI_NAZWA_PELNA_1", 63);
        p.address = Text(r, row, u"KI_ADRES", 127);
        p.number = Text(r, row, u"NR", 63);
        p.issueDate = Date(r, row, u"DM_DATA_WYSTAWIENIA");
        // Empty when DM_DATA_WPLYWU is NULL, although the statement then chose the row by issue
        // date.
        p.receiptDate = Date(r, row, u"DM_DATA_WPLYWU");
        p.K(45) = Amount(r, row, u"K45");
        p.K(46) = Amount(r, row, u"K46");
        MissingAddress(warned, p.address, owner,
                       u"Zakupy wiersz: %d:\n\nBrak adresu klienta:\nNumer: %d\nNazwa: %s", i + 1,
                       p.supplierNumber, p.name);
        rows.push_back(std::move(p));
    }
    return true;
}

// Runs one statement for one document. ReadMonthGtuCodes covers the whole month with a single
// statement.
bool ReadGtuCodes(std::vector<std::u16string>& codes, int32_t documentId)
{
    codes.clear();
    Result r;
    if (!Query(r, FormatText(kGtuSql, static_cast<int>(documentId))))
        return false;
    for (int32_t i = 0; i < r.Count(); ++i)
        if (auto text = OptText(r, r.Row(i), u"PM_INNE"))
            codes.push_back(std::move(*text));
    return true;
}

// Needs byDocument to ascend by id, which is how ReadMonthGtuCodes builds it. Returns nullptr for
// a document without GTU texts.
const std::vector<std::u16string>* MonthGtuCodes::Find(int32_t documentId) const
{
    auto at = std::lower_bound(byDocument.begin(), byDocument.end(), documentId,
                               [](const auto& entry, int32_t id) { return entry.first < id; });
    return at != byDocument.end() && at->first == documentId ? &at->second : nullptr;
}

bool ReadMonthGtuCodes(int year, int month, MonthGtuCodes& codes)
{
    codes.byDocument.clear();
    Result r;
    if (!Query(r, MonthSql(kMonthGtuSql, year, month)))
        return false;
    // Rows are ordered by document and then by text, so each document's codes end up contiguous
    // and in the order kGtuSql would give.
    for (int32_t i = 0; i < r.Count(); ++i) {
        const DbRow* row = r.Row(i);
        const int32_t id = static_cast<int32_t>(Integer(r, row, u"PM_DOKUMENT_MAGAZYNOWY"));
        auto text = OptText(r, row, u"PM_INNE");
        if (!text)
            continue;
        if (codes.byDocument.empty() || codes.byDocument.back().first != id)
            codes.byDocument.emplace_back(id, std::vector<std::u16string>{});
        codes.byDocument.back().second.push_back(std::move(*text));
    }
    return true;
}

bool ReadVatHeader(VatHeaderData& header)
{
    header = VatHeaderData{};
    Result r;
    // Unlike ReadCompanyHeader, a missing current configuration row is a failure here.
    if (!Query(r, kVatHeaderSql) || r.Count() == 0)
        return false;
    header = HeaderOf(r, r.Row(0));
    return true;
}

bool ReadSellerHeader(VatHeaderData& header)
{
    header = VatHeaderData{};
    Result r;
    if (!Query(r, kSellerHeaderSql) || r.Count() == 0)
        return false;
    header = HeaderOf(r, r.Row(0));
    return true;
}

// With wholeMonth set, one month-wide exemption statement runs up front. Otherwise one statement
// runs for each invoice that has exempt net. A failure in either path returns false with
// `invoices` empty.
bool QuerySalesInvoices(int year, int month, WindowHandle owner, std::vector<SalesInvoice>& invoices,
                        bool wholeMonth)
{
    invoices.clear();
    Result r;
    if (!Query(r, MonthSql(kInvoicesSql, year, month)))
        return false;
    std::vector<std::pair<int32_t, std::u16string>> bases;
    if (wholeMonth && !MonthExemptionBases(year, month, bases))
        return false;
    bool warned = false;
    const int32_t count = r.Count();
    invoices.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const DbRow* row = r.Row(i);
        SalesInvoice f;
        f.documentId = static_cast<int32_t>(Integer(r, row, u"DM_ID"));
        f.serial = static_cast<int32_t>(Integer(r, row, u"DM_NUMER"));
        f.customerNumber = static_cast<int32_t>(Integer(r, row, u"KI_NUMER"));
        bool hasPart = false;
        // The name parts that are not NULL, joined by single blanks.
        for (const char16_t* part : {u"KI_NAZWA_PELNA_1", u"KI_NAZWA_PELNA_2", u"KI_NAZWA_PELNA_3"}) {
            if (auto text = OptText(r, row, part)) {
                if (hasPart)
                    f.buyerName += u' ';
                f.buyerName += *text;
                hasPart = true;
            }
        }
        f.buyerAddress = Text(r, row, u"KI_ADRES", 127);
        f.number = Text(r, row, u"NR", 63);
        f.issueDate = Date(r, row, u"DM_DATA_WYSTAWIENIA");
        f.gross = Amount(r, row, u"DM_BRUTTO_R");
        f.exemptNet = Amount(r, row, u"K10");
        f.zeroNet = Amount(r, row, u"K13");
        f.net5 = Amount(r, row, u"K15");
        f.tax5 = Amount(r, row, u"K16");
        f.net8 = Amount(r, row, u"K17");
        f.tax8 = Amount(r, row, u"K18");
        f.net23 = Amount(r, row, u"K19");
        f.tax23 = Amount(r, row, u"K20");
        // The exemption basis is looked up only for invoices with non-zero K10 net.
        if (f.exemptNet != 0) {
            if (!wholeMonth) {
                if (!QueryExemptionBasis(f.documentId, f.exemptionBasis)) {
                    invoices.clear();
                    return false;
                }
            } else {
                // Relies on `bases` ascending by id. A document missing from it keeps an empty
                // basis.
                auto at = std::lower_bound(bases.begin(), bases.end(), f.documentId,
                                           [](const auto& entry, int32_t id) { return entry.first < id; });
                if (at != bases.end() && at->first == f.documentId)
                    f.exemptionBasis = at->second;
            }
        }
        MissingAddress(warned, f.buyerAddress, owner,
                       u"Faktury sprzedaży wiersz: %d\n\nBrak adresu klienta:\nNumer: %d\nNazwa: %s", i + 1,
                       f.customerNumber, f.buyerName);
        invoices.push_back(std::move(f));
    }
    return true;
}

// Joins the document's descriptions with ", " in the statement's order. `text` is cleared even
// when the statement fails.
bool QueryExemptionBasis(int32_t documentId, std::u16string& text)
{
    text.clear();
    Result r;
    if (!Query(r, FormatText(kExemptionSql, static_cast<int>(documentId))))
        return false;
    WideBuffer blob(2);
    for (int32_t i = 0; i < r.Count(); ++i)
        AddExemptionText(r, r.Row(i), blob, text);
    return true;
}

bool QueryInvoiceLines(int32_t documentId, std::vector<InvoiceLine>& lines)
{
    lines.clear();
    Result r;
    if (!Query(r, FormatText(kLinesSql, static_cast<int>(documentId))))
        return false;
    // Each row becomes one InvoiceLine through LineOf, in PM_ID order.
    for (int32_t i = 0; i < r.Count(); ++i)
        lines.push_back(LineOf(r, r.Row(i)));
    return true;
}

// Needs byDocument to ascend by document id, which holds because the lines statements order by
// PM_DOKUMENT_MAGAZYNOWY first.
const MonthInvoiceLines::Document* MonthInvoiceLines::Find(int32_t documentId) const
{
    auto at = std::lower_bound(byDocument.begin(), byDocument.end(), documentId,
                               [](const Document& d, int32_t id) { return d.documentId < id; });
    return at != byDocument.end() && at->documentId == documentId ? &*at : nullptr;
}

// Both DM_NUMER bounds are inclusive. An invoice without lines gets no entry, so Find returns
// nullptr for it.
bool QueryInvoiceLinesOfNumbers(int year, int month, int32_t firstNumber, int32_t lastNumber,
                                MonthInvoiceLines& lines)
{
    lines.byDocument.clear();
    const std::u16string first = FormatText(u"%04d-%02d-01", year, month);
    const std::u16string last = FormatText(u"%04d-%02d-%02d", year, month, DaysInMonth(month, year));
    Result r;
    if (!Query(r, FormatText(kSliceLinesSql, first.c_str(), last.c_str(), static_cast<int>(firstNumber),
                             static_cast<int>(lastNumber))))
        return false;
    for (int32_t i = 0; i < r.Count(); ++i) {
        const DbRow* row = r.Row(i);
        const int32_t id = static_cast<int32_t>(Integer(r, row, u"PM_DOKUMENT_MAGAZYNOWY"));
        // Starts a new entry whenever the document id changes; this works only because the rows
        // arrive grouped by document.
        if (lines.byDocument.empty() || lines.byDocument.back().documentId != id) {
            lines.byDocument.emplace_back();
            lines.byDocument.back().documentId = id;
        }
        lines.byDocument.back().lines.push_back(LineOf(r, row));
    }
    return true;
}

std::u16string SalesRowsStatement(int year, int month)
{
    return MonthSql(kSalesRowsSql, year, month);
}

std::u16string PurchaseRowsStatement(int year, int month)
{
    return MonthSql(kPurchaseRowsSql, year, month);
}

std::u16string SalesInvoicesStatement(int year, int month)
{
    return MonthSql(kInvoicesSql, year, month);
}

// Lists the statements each month kind reads, formatted for the month. A kind not listed gives an
// empty list.
std::vector<std::u16string> MonthStatements(JpkMonthKind kind, int year, int month)
{
    switch (kind) {
    case JpkMonthKind::V7m:
        return {MonthSql(kSalesSumsSql, year, month), MonthSql(kPurchaseSumsSql, year, month),
                SalesRowsStatement(year, month), PurchaseRowsStatement(year, month),
                MonthSql(kMonthGtuSql, year, month)};
    case JpkMonthKind::Vat:
        return {SalesRowsStatement(year, month), PurchaseRowsStatement(year, month)};
    case JpkMonthKind::Fa:
        return {SalesInvoicesStatement(year, month), MonthSql(kMonthExemptionSql, year, month),
                MonthSql(kMonthLinesSql, year, month)};
    }
    return {};
}

} // namespace kmjpk
