/*
 * Matches invoice records read from KSeF files against the sales and purchase documents of the
 * company database and keeps their KSeF numbers in the "JPK_KSEF" table, one row per document.
 * ImportKsefRecords reads the company's tax number and all documents once and builds in-memory
 * lookups. It then sorts each record into stored, already known, ambiguous, conflicting or not
 * found. Its writes go through NewRows for rows that do not exist yet and BlockWriter for updates,
 * both inside one KsefTransaction and flushed before the commit. The other functions read a
 * month's documents, find documents by title, set or clear one entry by hand, and turn counts and
 * problems into text lines. Every read shares kDocumentColumns and ReadDocuments.
 */
#include "ksef/KsefStore.h"

#include "base/FixedPoint.h"
#include "ksef/KsefNumber.h"
#include "platform/CodePage.h"

#include <QChar>

#include <cstdio>
#include <unordered_map>
#include <unordered_set>

namespace kmjpk {
namespace {

// Left joins bring back documents without a contractor or without a "JPK_KSEF" row; those get
// empty number, marker and source. The trailing space lets callers append their where clause
// directly.
constexpr char16_t kDocumentColumns[] =
    u"select d.DM_ID, d.DM_TYP, d.DM_NUMER_CALY, d.DM_DATA_WYSTAWIENIA, d.DM_BRUTTO_R, k.KI_NIP, "
    u"k.KI_NAZWA_PELNA_1, s.\"NumerKSeF\", s.\"Znacznik\", s.\"Zrodlo\" from DOKUMENTY_MAGAZYNOWE d left "
    u"join "
    u"KLIENCI k on (k.KI_ID = d.DM_KLIENT) left join \"JPK_KSEF\" s on (s.\"DM_ID\" = d.DM_ID) ";

// One EXECUTE BLOCK: the server takes at most 64 KB of text and 256 table
// contexts (one per statement) in one request.
constexpr size_t kBlockLimit = 48000;
constexpr int kBlockStatements = 200;

// Doubles every apostrophe inside and wraps the whole in apostrophes, so O'Neil becomes 'O''Neil'.
std::u16string SqlLiteral(std::u16string_view text)
{
    std::u16string out = u"'";
    for (char16_t c : text) {
        out.push_back(c);
        if (c == u'\'')
            out.push_back(u'\'');
    }
    out.push_back(u'\'');
    return out;
}

// Gives the same YYYY-MM-DD form as KsefRecord::issueDate, so dates compare as text; year 2024,
// month 3, day 5 gives "2024-03-05".
std::u16string DateText(const DbDate& date)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u", date.year, date.month, date.day);
    return Utf8ToUtf16(text);
}

// The vector is cleared first, so it is empty when the query fails. Nothing here checks whether a
// column read succeeded, so a field that cannot be read keeps its default.
bool ReadDocuments(DbConnection& db, const std::u16string& sql, std::vector<KsefDocument>& documents)
{
    documents.clear();
    WideBuffer rows, columns;
    if (!DbQuery(&rows, db, sql.c_str(), &columns, true))
        return false;
    const int32_t count = DbRowCount(rows, columns);
    documents.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const DbRow* row = DbRowAt(rows, columns, i);
        KsefDocument d;
        int64_t id = 0;
        DbColumnInteger(u"DM_ID", columns, row, id);
        // The database id is narrowed to 32 bits to fit KsefDocument::id.
        d.id = static_cast<int32_t>(id);
        DbColumnText(u"DM_TYP", columns, row, d.type);
        DbColumnText(u"DM_NUMER_CALY", columns, row, d.number);
        DbColumnDate(u"DM_DATA_WYSTAWIENIA", columns, row, d.issued);
        int64_t gross = 0;
        int scale = 0;
        // gross stays empty when no amount can be read. SameDay then never matches this document
        // by amount. Otherwise the amount is brought to two decimal places, to compare with
        // KsefRecord::gross in hundredths.
        if (DbColumnAmount(u"DM_BRUTTO_R", columns, row, gross, scale))
            d.gross = Rescale(2, scale, gross);
        std::u16string nip;
        DbColumnText(u"KI_NIP", columns, row, nip);
        // Reduced to digits so it compares with the record NIPs, which hold digits only.
        d.contractorNip = NipDigits(Utf16ToUtf8(nip));
        DbColumnText(u"KI_NAZWA_PELNA_1", columns, row, d.contractorName);
        DbColumnText(u"NumerKSeF", columns, row, d.ksefNumber);
        DbColumnText(u"Znacznik", columns, row, d.marker);
        DbColumnText(u"Zrodlo", columns, row, d.source);
        documents.push_back(std::move(d));
    }
    return true;
}

// Manual commit on the company connection for the life of one change; what
// was not committed is rolled back when the guard goes.
class KsefTransaction
{
  public:
    // Any early return after construction leaves m_done false, so every statement sent since is
    // rolled back. Auto-commit is restored in both cases.
    explicit KsefTransaction(DbConnection& db) : m_db(db) { DbSetManualCommit(m_db, true); }
    ~KsefTransaction()
    {
        if (!m_done)
            DbRollbackRetaining(m_db);
        DbSetManualCommit(m_db, false);
    }
    KsefTransaction(const KsefTransaction&) = delete;
    KsefTransaction& operator=(const KsefTransaction&) = delete;

    bool Commit()
    {
        // m_done is true only when the commit succeeds, so a failed commit is still rolled back by
        // the destructor.
        m_done = DbCommitRetaining(m_db, true, true);
        return m_done;
    }

  private:
    DbConnection& m_db;
    bool m_done = false;
};

// Statements collected into EXECUTE BLOCKs, so that a hundred thousand rows
// do not cost a hundred thousand round trips.
class BlockWriter
{
  public:
    explicit BlockWriter(DbConnection& db) : m_db(db) {}

    // A flush happens only when the block is not empty, so a statement longer than kBlockLimit
    // still goes out alone in its own block. The block is flushed before this statement is
    // appended, and a failed flush returns false without appending it.
    bool Add(const std::u16string& statement)
    {
        if (!m_block.empty() &&
            (m_block.size() + statement.size() > kBlockLimit || m_count >= kBlockStatements) && !Flush())
            return false;
        m_block += statement;
        m_block += u";\n";
        ++m_count;
        return true;
    }

    bool Flush()
    {
        if (m_block.empty())
            return true;
        // The block is cleared before the execute, so after a failure its statements are gone.
        // Callers then return false and the transaction rolls them back.
        const std::u16string sql = u"execute block as begin\n" + m_block + u"end";
        m_block.clear();
        m_count = 0;
        return DbExecute(m_db, sql.c_str(), true);
    }

  private:
    DbConnection& m_db;
    std::u16string m_block;
    int m_count = 0;
};

// New rows of one source, many to a statement: the numbers travel as one
// text ("id:number;" each, digits, hex and hyphens only) that one INSERT in
// a loop takes apart, so a hundred thousand rows cost a few hundred
// statements to prepare instead of one each.
class NewRows
{
  public:
    explicit NewRows(DbConnection& db) : m_db(db) {}

    // One source literal serves the whole statement, so a change of source starts a new batch. The
    // size check runs before appending, so a batch can pass kRowsLimit by one row; the limit
    // leaves that room under varchar(32000). Document 17 with number AB adds "17:AB;".
    bool Add(int32_t documentId, const std::u16string& number, const std::u16string& source)
    {
        if (!m_rows.empty() && (source != m_source || m_rows.size() > kRowsLimit) && !Flush())
            return false;
        m_source = source;
        m_rows += Utf8ToUtf16(std::to_string(documentId)) + u":" + number + u";";
        return true;
    }

    bool Flush()
    {
        if (m_rows.empty())
            return true;
        // The loop walks the text row by row. For s = "17:AB;": p = 1, c = 3, q = 6, so the id is
        // 2 characters from 1 ("17") and the number is 2 characters from 4 ("AB"). Then p = 7 and
        // the loop ends. Numbers go unquoted into the literal, so they must keep to the characters
        // named above. No marker column is written.
        const std::u16string sql =
            u"execute block as declare s varchar(32000) = '" + m_rows +
            u"'; declare p int = 1; declare c int; declare q int; begin while (p < char_length(s)) do begin "
            u"c = position(':', s, p); q = position(';', s, c); insert into \"JPK_KSEF\" (\"DM_ID\", "
            u"\"NumerKSeF\", \"Zrodlo\") values (cast(substring(:s from :p for :c - :p) as int), "
            u"substring(:s from :c "
            u"+ 1 for :q - :c - 1), " +
            SqlLiteral(m_source) + u"); p = q + 1; end end";
        m_rows.clear();
        return DbExecute(m_db, sql.c_str(), true);
    }

  private:
    static constexpr size_t kRowsLimit = 30000;
    DbConnection& m_db;
    std::u16string m_rows;
    std::u16string m_source;
};

// Keeps at most the first 255 UTF-16 units.
std::u16string SourceText(std::u16string source)
{
    if (source.size() > 255)
        source.resize(255);
    return source;
}

// A number or marker read through the left join means a row exists, so it is updated; otherwise a
// row is inserted. An empty number or marker is written as null, so setting one of them clears the
// other.
std::u16string StoreStatement(const KsefDocument& document, std::u16string_view number,
                              std::u16string_view marker, const std::u16string& source)
{
    const std::u16string numberValue = number.empty() ? u"null" : SqlLiteral(number);
    const std::u16string markerValue = marker.empty() ? u"null" : SqlLiteral(marker);
    if (!document.ksefNumber.empty() || !document.marker.empty())
        return u"update \"JPK_KSEF\" set \"NumerKSeF\" = " + numberValue + u", \"Znacznik\" = " +
               markerValue + u", \"Zrodlo\" = " + SqlLiteral(SourceText(source)) +
               u", \"Zapisano\" = current_timestamp where \"DM_ID\" = " +
               Utf8ToUtf16(std::to_string(document.id));
    return u"insert into \"JPK_KSEF\" (\"DM_ID\", \"NumerKSeF\", \"Znacznik\", \"Zrodlo\") values (" +
           Utf8ToUtf16(std::to_string(document.id)) + u", " + numberValue + u", " + markerValue + u", " +
           SqlLiteral(SourceText(source)) + u")";
}

// Joined with ", " into the detail of an ambiguous problem.
std::u16string Titles(const std::vector<const KsefDocument*>& documents)
{
    std::u16string text;
    for (const KsefDocument* d : documents) {
        if (!text.empty())
            text += u", ";
        text += d->Title();
    }
    return text;
}

// Documents with the issue date of the record (and its gross amount, when
// asked and the record has one).
std::vector<const KsefDocument*> SameDay(const std::vector<const KsefDocument*>& candidates,
                                         const std::u16string& issueDate, const std::optional<int64_t>& gross)
{
    // When gross is given, documents without an amount are dropped. When it is not given, every
    // document with that date stays.
    std::vector<const KsefDocument*> found;
    for (const KsefDocument* d : candidates)
        if (DateText(d->issued) == issueDate && (!gross || (d->gross && *d->gross == *gross)))
            found.push_back(d);
    return found;
}

} // namespace

// Drops every whitespace character and upper-cases the rest. "fv 12/2024" and "FV12/2024" both
// give "FV12/2024".
std::u16string MatchKey(std::u16string_view invoiceNumber)
{
    std::u16string key;
    key.reserve(invoiceNumber.size());
    for (char16_t c : invoiceNumber) {
        const QChar q(c);
        if (!q.isSpace())
            key.push_back(q.toUpper().unicode());
    }
    return key;
}

bool ImportKsefRecords(DbConnection& db, const KsefReadResult& read, KsefImportResult& result)
{
    // Only the invalid count carries over from the reading; the other counts are filled below.
    result = KsefImportResult{};
    result.counts.invalid = read.invalid;
    // Opened before the first query, so every early return false below rolls back.
    KsefTransaction transaction(db);

    WideBuffer rows, columns;
    // The current company configuration gives the company's tax number. When there is none,
    // companyNip stays empty and every record goes down the purchase path.
    if (!DbQuery(&rows, db, u"select KF_NIP from KONFIGURACJA_FIRMY where KF_AKTUALNY = 'T'", &columns, true))
        return false;
    std::string companyNip;
    if (DbRowCount(rows, columns) > 0) {
        std::u16string nip;
        DbColumnText(u"KF_NIP", columns, DbRowAt(rows, columns, 0), nip);
        companyNip = NipDigits(Utf16ToUtf8(nip));
    }

    std::vector<KsefDocument> documents;
    if (!ReadDocuments(db, std::u16string(kDocumentColumns) + u"where d.DM_TYP in ('FS','KS','FZ','KZ')",
                       documents))
        return false;

    // The lookups: sales by number (with and without the type), purchases by
    // contractor and number and by contractor alone, stored numbers.
    std::unordered_map<std::u16string, std::vector<const KsefDocument*>> sales, purchases, byContractor;
    // Maps each stored KSeF number to the document that holds it. It is updated as numbers are
    // stored, so one number read twice cannot go to two documents.
    std::unordered_map<std::u16string, KsefDocument*> owner;
    for (KsefDocument& d : documents) {
        if (!d.ksefNumber.empty())
            owner[d.ksefNumber] = &d;
        const std::u16string key = MatchKey(d.number);
        if (d.IsSale()) {
            sales[key].push_back(&d);
            // The titled key lets a record match by title as well as by bare number; it is indexed
            // only when it differs from the bare key.
            const std::u16string titled = MatchKey(d.Title());
            if (titled != key)
                sales[titled].push_back(&d);
        } else if (!d.contractorNip.empty()) {
            // Purchases without a contractor tax number go into no lookup, so no record can ever
            // match them. Keys join NIP and number with the 0x1F separator.
            const std::u16string nip = Utf8ToUtf16(d.contractorNip);
            purchases[nip + u'\x1F' + key].push_back(&d);
            byContractor[nip].push_back(&d);
        }
    }

    BlockWriter writer(db);
    NewRows newRows(db);
    // Holds the KSeF number, seller NIP and invoice key, joined by 0x1F.
    std::unordered_set<std::string> seen;
    const std::vector<const KsefDocument*> none;
    for (const KsefRecord& record : read.records) {
        const std::u16string number = Utf8ToUtf16(record.ksefNumber);
        const std::u16string key = MatchKey(Utf8ToUtf16(record.invoiceNumber));
        // An export package tells of each invoice twice (metadata and the
        // invoice itself): the same invoice counts once.
        if (!seen.insert(record.ksefNumber + '\x1F' + record.sellerNip + '\x1F' + Utf16ToUtf8(key)).second)
            continue;
        const std::u16string issueDate = Utf8ToUtf16(record.issueDate);
        std::vector<const KsefDocument*> found;
        // The company is the seller, so the invoice is a sale and is looked up by number alone.
        // Several hits are narrowed by issue date.
        if (!companyNip.empty() && record.sellerNip == companyNip) {
            const auto it = sales.find(key);
            found = it == sales.end() ? none : it->second;
            if (found.size() > 1)
                found = SameDay(found, issueDate, std::nullopt);
        } else {
            const std::u16string nip = Utf8ToUtf16(record.sellerNip);
            const auto it = purchases.find(nip + u'\x1F' + key);
            if (it != purchases.end()) {
                found = it->second;
                if (found.size() > 1)
                    found = SameDay(found, issueDate, std::nullopt);
            } else if (const auto all = byContractor.find(nip); all != byContractor.end()) {
                // No purchase has this contractor and number, so every document of the contractor
                // with the same date and gross amount is a candidate. A record without gross
                // matches any amount on that date.
                found = SameDay(all->second, issueDate, record.gross);
            }
        }

        KsefImportProblem problem;
        problem.record = record;
        if (found.empty()) {
            problem.outcome = KsefOutcome::NotFound;
            ++result.counts.notFound;
            result.problems.push_back(std::move(problem));
            continue;
        }
        if (found.size() > 1) {
            problem.outcome = KsefOutcome::Ambiguous;
            problem.detail = Titles(found);
            ++result.counts.ambiguous;
            result.problems.push_back(std::move(problem));
            continue;
        }
        // The pointers point into documents, which is not const, so the document can be updated
        // below.
        KsefDocument& document = const_cast<KsefDocument&>(*found.front());
        // The record has already been stored for this document, so nothing is written and it is
        // not a problem.
        if (document.ksefNumber == number) {
            ++result.counts.known;
            continue;
        }
        // A conflict arises when the number belongs to another document (this one was ruled out
        // above) or this document already has a different number. For example, the detail reads
        // "numer zapisany przy" followed by the holder's title.
        const auto holder = owner.find(number);
        if (holder != owner.end() || !document.ksefNumber.empty()) {
            problem.outcome = KsefOutcome::Conflicting;
            problem.detail = holder != owner.end() ? u"numer zapisany przy " + holder->second->Title()
                                                   : document.Title() + u" ma numer " + document.ksefNumber;
            ++result.counts.conflicting;
            result.problems.push_back(std::move(problem));
            continue;
        }
        // A document with neither number nor marker has no row yet and goes to the batched insert.
        // One with a marker gets an update that sets the number and clears the marker. A failed
        // write returns false, and the transaction rolls back.
        const bool added =
            document.ksefNumber.empty() && document.marker.empty()
                ? newRows.Add(document.id, number, SourceText(Utf8ToUtf16(record.source)))
                : writer.Add(StoreStatement(document, number, u"", Utf8ToUtf16(record.source)));
        if (!added)
            return false;
        // Mirrors the write in memory, so later records for this document or number count as known
        // or conflicting.
        document.ksefNumber = number;
        document.marker.clear();
        owner[number] = &document;
        ++result.counts.stored;
    }
    // The remaining batches must go out before the commit; a failed flush returns false and rolls
    // back.
    if (!newRows.Flush() || !writer.Flush())
        return false;
    return transaction.Commit();
}

// When reading fails, read.error is set, result stays empty and the database is not touched.
bool ImportKsefFiles(DbConnection& db, const std::vector<std::string>& paths, KsefReadResult& read,
                     KsefImportResult& result, const KsefLimits& limits, const KsefReadProgress& progress)
{
    result = KsefImportResult{};
    if (!ReadKsefFiles(paths, read, limits, progress))
        return false;
    return ImportKsefRecords(db, read, result);
}

// The range runs from the first to the last day of the month, with the Gregorian leap rule:
// February has 29 days in 2024 and 2000 but 28 in 1900. Sales are chosen by issue date. Purchases
// use the receipt date, or the issue date when there is no receipt date. Sales are listed first,
// then by type, number and id.
bool ReadKsefMonth(DbConnection& db, int year, int month, std::vector<KsefDocument>& documents)
{
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return false;
    int last = kDays[month - 1];
    if (month == 2 && year % 4 == 0 && (year % 100 != 0 || year % 400 == 0))
        last = 29;
    char from[16], to[16];
    std::snprintf(from, sizeof from, "%04d-%02d-01", year, month);
    std::snprintf(to, sizeof to, "%04d-%02d-%02d", year, month, last);
    const std::u16string range = u" between '" + Utf8ToUtf16(from) + u"' and '" + Utf8ToUtf16(to) + u"'";
    const std::u16string sql = std::u16string(kDocumentColumns) +
                               u"where (d.DM_TYP in ('FS','KS') and d.DM_DATA_WYSTAWIENIA" + range +
                               u") or (d.DM_TYP in ('FZ','KZ') and coalesce(d.DM_DATA_WPLYWU, "
                               u"d.DM_DATA_WYSTAWIENIA)" +
                               range +
                               u") order by case when d.DM_TYP in ('FS','KS') then 0 else 1 end, d.DM_TYP, "
                               u"d.DM_NUMER, d.DM_ID";
    return ReadDocuments(db, sql, documents);
}

// Every document is read and compared by MatchKey of its title, so spacing and letter case in
// `title` do not matter.
bool FindKsefDocuments(DbConnection& db, std::u16string_view title, std::vector<KsefDocument>& documents)
{
    std::vector<KsefDocument> all;
    if (!ReadDocuments(db, std::u16string(kDocumentColumns) + u"where d.DM_TYP in ('FS','KS','FZ','KZ')",
                       all))
        return false;
    const std::u16string key = MatchKey(title);
    documents.clear();
    for (KsefDocument& d : all)
        if (MatchKey(d.Title()) == key)
            documents.push_back(std::move(d));
    return true;
}

// Bad input is refused with `problem` set before any database work. When a database call fails,
// false comes back with `problem` empty. The update or insert carries only the value of its kind,
// so setting a number clears the marker and setting a marker clears the number. Clear deletes the
// row.
bool SetKsefEntry(DbConnection& db, int32_t documentId, KsefEntryKind kind, std::u16string_view value,
                  std::u16string& problem)
{
    problem.clear();
    if (kind == KsefEntryKind::Number && !IsValidKsefNumber(value)) {
        problem = u"Nieprawidłowy numer KSeF";
        return false;
    }
    if (kind == KsefEntryKind::Marker && value != u"OFF" && value != u"BFK" && value != u"DI") {
        problem = u"Nieprawidłowy znacznik: dozwolone OFF, BFK, DI";
        return false;
    }
    KsefTransaction transaction(db);
    std::vector<KsefDocument> documents;
    const std::u16string id = Utf8ToUtf16(std::to_string(documentId));
    if (!ReadDocuments(db, std::u16string(kDocumentColumns) + u"where d.DM_ID = " + id, documents))
        return false;
    if (documents.empty()) {
        problem = u"Nie ma takiego dokumentu";
        return false;
    }
    const KsefDocument& document = documents.front();
    if (kind == KsefEntryKind::Number) {
        WideBuffer rows, columns;
        const std::u16string sql =
            u"select d.DM_TYP, d.DM_NUMER_CALY from \"JPK_KSEF\" s join DOKUMENTY_MAGAZYNOWE d on (d.DM_ID = "
            u"s.\"DM_ID\") where s.\"NumerKSeF\" = " +
            SqlLiteral(value) + u" and s.\"DM_ID\" <> " + id;
        if (!DbQuery(&rows, db, sql.c_str(), &columns, true))
            return false;
        // Refuses a number that is already stored at another document, and names that document in
        // the message.
        if (DbRowCount(rows, columns) > 0) {
            std::u16string type, number;
            DbColumnText(u"DM_TYP", columns, DbRowAt(rows, columns, 0), type);
            DbColumnText(u"DM_NUMER_CALY", columns, DbRowAt(rows, columns, 0), number);
            problem = u"Numer KSeF jest już zapisany przy dokumencie " + type + u" " + number;
            return false;
        }
    }
    std::u16string sql;
    if (kind == KsefEntryKind::Clear)
        sql = u"delete from \"JPK_KSEF\" where \"DM_ID\" = " + id;
    else
        sql = StoreStatement(document, kind == KsefEntryKind::Number ? value : u"",
                             kind == KsefEntryKind::Marker ? value : u"", kKsefHandSource);
    if (!DbExecute(db, sql.c_str(), true))
        return false;
    return transaction.Commit();
}

// Gives six "name: value" lines in a fixed order: stored, known, ambiguous, conflicting, not
// found, invalid.
std::vector<std::u16string> CountLines(const KsefImportCounts& counts)
{
    auto line = [](const char16_t* name, int value) {
        return name + (u": " + Utf8ToUtf16(std::to_string(value)));
    };
    return {line(u"zapisane", counts.stored),           line(u"już znane", counts.known),
            line(u"niejednoznaczne", counts.ambiguous), line(u"sprzeczne", counts.conflicting),
            line(u"brak w magazynie", counts.notFound), line(u"nieprawidłowe", counts.invalid)};
}

// Builds one tab-separated line: the outcome word, then the KSeF number, invoice number, date,
// seller NIP, source and detail. An outcome other than ambiguous or conflicting is shown as not
// found.
std::u16string ProblemLine(const KsefImportProblem& problem)
{
    const char16_t* outcome = problem.outcome == KsefOutcome::Ambiguous     ? u"niejednoznaczny"
                              : problem.outcome == KsefOutcome::Conflicting ? u"sprzeczny"
                                                                            : u"brak w magazynie";
    // The texts come from the files: a tab or line break in them must not
    // break the line apart.
    auto field = [](std::u16string_view text) {
        std::u16string clean(text);
        for (char16_t& c : clean)
            if (c < 0x20 || c == 0x7F)
                c = u' ';
        return u"\t" + clean;
    };
    const KsefRecord& r = problem.record;
    return outcome + field(Utf8ToUtf16(r.ksefNumber)) + field(Utf8ToUtf16(r.invoiceNumber)) +
           field(Utf8ToUtf16(r.issueDate)) + field(Utf8ToUtf16(r.sellerNip)) + field(Utf8ToUtf16(r.source)) +
           field(problem.detail);
}

} // namespace kmjpk
