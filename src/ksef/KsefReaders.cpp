/*
 * Reads KSeF invoice records from files, folders or a byte buffer into a KsefReadResult. A Reader
 * carries the result, the limits and the progress callback through one reading. Path sends a
 * folder to Folder and a file to File. File opens ZIP archives in place and sends other files to
 * Bytes, which picks JSON, XML or ZIP by content (by extension for archive entries) and goes
 * through Zip for archive entries. Every record found passes through Add, which keeps it or counts
 * it as invalid with an explanation. Any hard failure sets result.error through Fail and stops the
 * whole reading; the public functions then clear the kept records.
 */
#include "ksef/KsefReaders.h"

#include "ksef/KsefNumber.h"
#include "platform/CodePage.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>

namespace kmjpk {
namespace {

namespace fs = std::filesystem;

// An invoice number longer than this is reported in the same way as a missing one.
constexpr size_t kMaxInvoiceNumber = 256;

// Whole mebibytes, rounded down: 52428800 gives "50" and 1048575 gives "0".
std::string Megabytes(uint64_t bytes)
{
    return std::to_string(bytes >> 20);
}

std::string LowerExtension(const std::string& name)
{
    // A dot that has a '/' after it belongs to a folder name: "a.b/file" has no extension, while
    // "x/FILE.XML" gives ".xml".
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || name.find('/', dot) != std::string::npos)
        return {};
    std::string ext = name.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

std::string BaseName(const std::string& path)
{
    // Only '/' separates parts, which also splits the "archive/entry" labels built in Zip:
    // "pkg.zip/f/a.xml" gives "a.xml".
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One reading: the result, the limits and the checks every file passes.
class Reader
{
  public:
    // Only references are stored, so the result, limits and progress callback must outlive the
    // Reader.
    Reader(KsefReadResult& result, const KsefLimits& limits, const KsefReadProgress& progress)
        : m_result(result), m_limits(limits), m_progress(progress)
    {
    }

    bool Path(const std::string& path);
    bool Bytes(const std::string& name, std::string_view bytes, bool byExtension);

  private:
    // Returns false so a caller can write `return Fail(...)`. Each failure is returned at once, so
    // the stored message is the one that stopped the reading.
    bool Fail(const std::string& text)
    {
        m_result.error = Utf8ToUtf16(text);
        return false;
    }
    bool Folder(const std::string& path);
    bool File(const std::string& path);
    bool Zip(zip_t* archive, const std::string& name);
    bool Json(const std::string& name, std::string_view bytes);
    bool Xml(const std::string& name, std::string_view bytes);
    bool Upo(const std::string& name, xmlNode* root);
    bool Invoice(const std::string& name, xmlNode* root);
    bool FileDone(const std::string& name);
    bool Add(KsefRecord record, const std::string& invalidReason = {});

    KsefReadResult& m_result;
    const KsefLimits& m_limits;
    const KsefReadProgress& m_progress;
    // Keys of the invalid records already reported during this reading, across all files and
    // archives.
    std::set<std::string> m_invalidSeen;
};

bool Reader::FileDone(const std::string& name)
{
    // A file is counted only after it has been read without failure. An empty callback is skipped,
    // and one that returns false aborts the reading as a failure.
    ++m_result.files;
    if (m_progress && !m_progress(m_result.files, name))
        return Fail("Przerwano.");
    return true;
}

bool IsDate(const std::string& text)
{
    // Accepts only YYYY-MM-DD, and the digit check means std::stoi below cannot throw. February's
    // limit is 29, and the last line removes 29 February outside leap years: 2000-02-29 passes,
    // while 2100-02-29 and 2023-02-29 fail.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return false;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[i] < '0' || text[i] > '9')
            return false;
    const int year = std::stoi(text.substr(0, 4)), month = std::stoi(text.substr(5, 2)),
              day = std::stoi(text.substr(8, 2));
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1900 || month < 1 || month > 12 || day < 1 || day > kDays[month - 1])
        return false;
    return !(month == 2 && day == 29 && !(year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)));
}

// The checks of one record; a wrong one is counted and described, never kept.
bool Reader::Add(KsefRecord record, const std::string& invalidReason)
{
    // A reason passed in replaces the checks; otherwise the first failed check supplies the
    // reason, quoting at most 40 characters of the number or 20 of the date.
    std::string reason = invalidReason;
    if (reason.empty()) {
        if (!IsValidKsefNumber(std::string_view(record.ksefNumber)))
            reason = "nieprawidłowy numer KSeF \"" + record.ksefNumber.substr(0, 40) + "\"";
        else if (record.invoiceNumber.empty() || record.invoiceNumber.size() > kMaxInvoiceNumber)
            reason = "brak numeru faktury";
        else if (!IsDate(record.issueDate))
            reason = "nieprawidłowa data wystawienia \"" + record.issueDate.substr(0, 20) + "\"";
        else if (record.sellerNip.size() != 10)
            reason = "nieprawidłowy NIP sprzedawcy";
    }
    // The limit counts kept and invalid records together and is checked before this record is
    // counted. With maxRecords 1000 and 1000 records already seen, the next record of either kind
    // fails the reading, even one that would have been dropped as a duplicate.
    if (m_result.records.size() + static_cast<size_t>(m_result.invalid) >= m_limits.maxRecords)
        return Fail("Za dużo faktur (ponad " + std::to_string(m_limits.maxRecords) + "), plik " +
                    record.source + ".");
    // Only invalid records are deduplicated, keyed by KSeF number, seller NIP and invoice number
    // joined with a separator character so that different splits of the same text cannot collide.
    // Valid records are kept as they come.
    if (!reason.empty()) {
        // An export package tells of each invoice twice: once is enough.
        if (!m_invalidSeen
                 .insert(record.ksefNumber + '\x1F' + record.sellerNip + '\x1F' + record.invoiceNumber)
                 .second)
            return true;
        ++m_result.invalid;
        m_result.invalidLines.push_back(record.source + ": " + reason);
        return true;
    }
    m_result.records.push_back(std::move(record));
    return true;
}

// ---------------------------------------------------------------- JSON

std::string JsonText(const QJsonValue& value)
{
    // Any non-string, including a missing field, becomes empty text, which Add then rejects
    // wherever that field is checked.
    return value.isString() ? value.toString().toStdString() : std::string();
}

bool Reader::Json(const std::string& name, std::string_view bytes)
{
    QJsonParseError parseError{};
    // fromRawData wraps the bytes without copying; they stay alive for the whole call.
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())), &parseError);
    // The message gives Qt's description of the error and the offset where parsing stopped.
    if (parseError.error != QJsonParseError::NoError)
        return Fail("Plik " + name +
                    " nie jest poprawnym plikiem JSON: " + parseError.errorString().toStdString() +
                    " (znak " + std::to_string(parseError.offset) + ").");
    // The document must be an object holding an "invoices" array, so a top-level array passes
    // KindOf but fails here.
    const QJsonValue invoices =
        document.isObject() ? document.object().value(QStringLiteral("invoices")) : QJsonValue();
    if (!invoices.isArray())
        return Fail("Plik " + name + " nie zawiera tablicy \"invoices\".");
    const QJsonArray list = invoices.toArray();
    int index = 0;
    for (const QJsonValue& entry : list) {
        ++index;
        KsefRecord record;
        record.source = name;
        // A non-object entry still counts toward the record limit and the invalid lines, named by
        // its 1-based position.
        if (!entry.isObject()) {
            if (!Add(std::move(record), "pozycja " + std::to_string(index) + " nie jest obiektem"))
                return false;
            continue;
        }
        const QJsonObject invoice = entry.toObject();
        record.ksefNumber = JsonText(invoice.value(QStringLiteral("ksefNumber")));
        record.invoiceNumber = JsonText(invoice.value(QStringLiteral("invoiceNumber")));
        record.issueDate = JsonText(invoice.value(QStringLiteral("issueDate")));
        // NIP values are reduced to their digits. The buyer's NIP is taken only when its
        // identifier is typed "Nip", so other identifiers leave buyerNip empty.
        record.sellerNip = NipDigits(
            JsonText(invoice.value(QStringLiteral("seller")).toObject().value(QStringLiteral("nip"))));
        const QJsonObject buyer =
            invoice.value(QStringLiteral("buyer")).toObject().value(QStringLiteral("identifier")).toObject();
        if (buyer.value(QStringLiteral("type")).toString() == QStringLiteral("Nip"))
            record.buyerNip = NipDigits(JsonText(buyer.value(QStringLiteral("value"))));
        const QJsonValue gross = invoice.value(QStringLiteral("grossAmount"));
        const QJsonValue currency = invoice.value(QStringLiteral("currency"));
        // The gross amount is taken only from a finite JSON number below 1e13 in size, in PLN or
        // with no currency given; for example, 123.45 becomes 12345 hundredths. Otherwise gross
        // keeps the record's default.
        if (gross.isDouble() && std::isfinite(gross.toDouble()) && std::fabs(gross.toDouble()) < 1e13 &&
            (currency.isUndefined() || currency.isNull() || currency.toString() == QStringLiteral("PLN")))
            record.gross = std::llround(gross.toDouble() * 100.0);
        if (!Add(std::move(record)))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------- XML

struct XmlDocFree
{
    // Deleters that let unique_ptr free the libxml2 document and parser context on every return
    // path.
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct XmlCtxtFree
{
    void operator()(xmlParserCtxt* ctxt) const { xmlFreeParserCtxt(ctxt); }
};

// Swallows libxml2's structured error reports during the parse; the error itself is still read
// from the context afterwards.
void IgnoreXmlError(void*, xmlError*) {}

bool Named(const xmlNode* node, const char* name)
{
    // Compares the local name only and skips non-element nodes; callers check namespaces
    // themselves.
    return node && node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, BAD_CAST name) == 0;
}

std::string NamespaceOf(const xmlNode* node)
{
    // Gives "" for a node without a namespace, so two such nodes compare equal in Child.
    return node && node->ns && node->ns->href ? reinterpret_cast<const char*>(node->ns->href) : "";
}

// The first child element called `name` in the parent's namespace.
xmlNode* Child(const xmlNode* parent, const char* name)
{
    // A null parent gives null, so nested lookups stay null when a level is missing instead of
    // failing. Only the first match counts, and its namespace must equal the parent's.
    if (!parent)
        return nullptr;
    for (xmlNode* child = parent->children; child; child = child->next)
        if (Named(child, name) && NamespaceOf(child) == NamespaceOf(parent))
            return child;
    return nullptr;
}

xmlNode* ChildPath(xmlNode* node, std::initializer_list<const char*> names)
{
    // Once one name is missing, the node stays null to the end of the path.
    for (const char* name : names)
        node = Child(node, name);
    return node;
}

std::string Text(const xmlNode* node)
{
    if (!node)
        return {};
    // xmlNodeGetContent joins the text of all descendants. The copy is freed, and the result is
    // trimmed of blanks, tabs and line breaks at both ends.
    xmlChar* content = xmlNodeGetContent(node);
    std::string text = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto last = text.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// A decimal amount of the invoice ("1234.5", "-0.99") in hundredths, rounded
// half away from zero; nullopt for anything else.
std::optional<int64_t> ParseAmount(const std::string& text)
{
    // Examples: "1234.5" has fraction 5 scaled to 50 and gives 123450. "0.125" gives 12 plus 1 for
    // the third digit 5, so 13, and "-0.125" gives -13 because the sign is applied last. "0.1249"
    // gives 12, since only the third decimal decides. "", "-", ".5", "1.", "+1", "1e3" and "1,5"
    // all give nullopt.
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative)
        ++i;
    int64_t whole = 0;
    size_t digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        // At most 15 whole digits are allowed, so whole * 100 plus the fraction stays inside
        // int64_t.
        if (digits >= 15)
            return std::nullopt;
        whole = whole * 10 + (text[i] - '0');
    }
    if (digits == 0)
        return std::nullopt;
    int64_t fraction = 0;
    int fractionDigits = 0;
    bool roundUp = false;
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (i == text.size())
            return std::nullopt;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++fractionDigits) {
            if (fractionDigits < 2)
                fraction = fraction * 10 + (text[i] - '0');
            else if (fractionDigits == 2)
                roundUp = text[i] >= '5';
        }
    }
    if (i != text.size())
        return std::nullopt;
    if (fractionDigits == 1)
        fraction *= 10;
    const int64_t value = whole * 100 + fraction + (roundUp ? 1 : 0);
    return negative ? -value : value;
}

bool Reader::Xml(const std::string& name, std::string_view bytes)
{
    // Hostile XML lives in the document type declaration (entities that
    // multiply or reach outside); KSeF's files never have one. The content
    // is read as UTF-8 whatever it declares, so the search below sees every
    // declaration.
    if (bytes.size() >= 2 &&
        ((static_cast<unsigned char>(bytes[0]) == 0xFE && static_cast<unsigned char>(bytes[1]) == 0xFF) ||
         (static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) ||
         bytes[0] == '\0' || bytes[1] == '\0'))
        return Fail("Plik " + name + " nie jest zapisany w UTF-8.");
    // The search runs over the raw bytes, so these markers anywhere in the file reject it, even
    // inside a comment or text.
    if (bytes.find("<!DOCTYPE") != std::string_view::npos || bytes.find("<!ENTITY") != std::string_view::npos)
        return Fail("Plik " + name + " zawiera deklarację typu dokumentu (DOCTYPE) - odrzucony.");
    // xmlCtxtReadMemory takes an int length.
    if (bytes.size() > static_cast<size_t>(INT32_MAX))
        return Fail("Plik " + name + " jest za duży.");

    std::unique_ptr<xmlParserCtxt, XmlCtxtFree> context(xmlNewParserCtxt());
    if (!context)
        return Fail("Plik " + name + ": brak pamięci.");
    // The handler is global state of libxml2, so it is installed only around the parse and removed
    // right after.
    xmlSetStructuredErrorFunc(nullptr, IgnoreXmlError);
    // Parse options: the encoding is forced to UTF-8, network access is off, errors and warnings
    // are not printed, and CDATA sections become plain text.
    std::unique_ptr<xmlDoc, XmlDocFree> doc(
        xmlCtxtReadMemory(context.get(), bytes.data(), static_cast<int>(bytes.size()), nullptr, "UTF-8",
                          XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA));
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    // Without a recovery option a malformed file yields no document, and wellFormed is checked as
    // well. The message trims trailing line breaks and blanks from libxml2's text and adds the
    // line number when it is known.
    if (!doc || !context->wellFormed) {
        const xmlError* error = xmlCtxtGetLastError(context.get());
        std::string reason = error && error->message ? error->message : "błąd składni";
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' '))
            reason.pop_back();
        if (error && error->line > 0)
            reason += " (wiersz " + std::to_string(error->line) + ")";
        return Fail("Plik " + name + " nie jest poprawnym plikiem XML: " + reason + ".");
    }
    // A second check on the parsed tree, catching an internal or external subset that the byte
    // search did not.
    if (doc->intSubset || doc->extSubset)
        return Fail("Plik " + name + " zawiera deklarację typu dokumentu (DOCTYPE) - odrzucony.");
    xmlNode* root = xmlDocGetRootElement(doc.get());
    // The root's local name and namespace together pick the reader: two confirmation namespaces go
    // to Upo and two invoice namespaces go to Invoice. Any other root is not a failure of the
    // reading; it becomes one invalid record naming the root element.
    const std::string ns = NamespaceOf(root);
    if (Named(root, "Potwierdzenie") &&
        (ns == "http://upo.schematy.mf.gov.pl/KSeF/v4-2" || ns == "http://upo.schematy.mf.gov.pl/KSeF/v4-3"))
        return Upo(name, root);
    if (Named(root, "Faktura") && (ns == "http://crd.gov.pl/wzor/2023/06/29/12648/" ||
                                   ns == "http://crd.gov.pl/wzor/2025/06/25/13775/"))
        return Invoice(name, root);
    KsefRecord record;
    record.source = name;
    return Add(std::move(record), "nieobsługiwany rodzaj dokumentu XML (" +
                                      std::string(root ? reinterpret_cast<const char*>(root->name) : "") +
                                      ")");
}

bool Reader::Upo(const std::string& name, xmlNode* root)
{
    // One record for each Dokument element directly under the root in the root's namespace.
    // Missing children leave empty fields for Add to reject, and these records carry no gross
    // amount or buyer NIP.
    for (xmlNode* node = root->children; node; node = node->next) {
        if (!Named(node, "Dokument") || NamespaceOf(node) != NamespaceOf(root))
            continue;
        KsefRecord record;
        record.source = name;
        record.sellerNip = NipDigits(Text(Child(node, "NipSprzedawcy")));
        record.ksefNumber = Text(Child(node, "NumerKSeFDokumentu"));
        record.invoiceNumber = Text(Child(node, "NumerFaktury"));
        record.issueDate = Text(Child(node, "DataWystawieniaFaktury"));
        if (!Add(std::move(record)))
            return false;
    }
    return true;
}

bool Reader::Invoice(const std::string& name, xmlNode* root)
{
    // The number is the file's name: an export package names every invoice
    // after it.
    std::string base = BaseName(name);
    // The extension test ignores case, so "ABC.XML" also loses its last four characters.
    if (LowerExtension(base) == ".xml")
        base.resize(base.size() - 4);
    KsefRecord record;
    record.source = name;
    record.ksefNumber = base;
    // Fa holds the invoice number (P_2), issue date (P_1), currency and gross total (P_15); a
    // missing Fa leaves all of them empty.
    xmlNode* fa = Child(root, "Fa");
    record.invoiceNumber = Text(Child(fa, "P_2"));
    record.issueDate = Text(Child(fa, "P_1"));
    record.sellerNip = NipDigits(Text(ChildPath(root, {"Podmiot1", "DaneIdentyfikacyjne", "NIP"})));
    record.buyerNip = NipDigits(Text(ChildPath(root, {"Podmiot2", "DaneIdentyfikacyjne", "NIP"})));
    const std::string currency = Text(Child(fa, "KodWaluty"));
    // The gross total is taken only for PLN or no currency; an unparsable P_15 stores nullopt.
    if (currency.empty() || currency == "PLN")
        record.gross = ParseAmount(Text(Child(fa, "P_15")));
    // A file name that is not a KSeF number gives this reason in place of Add's own checks.
    if (!IsValidKsefNumber(std::string_view(record.ksefNumber)))
        return Add(std::move(record), "nazwa pliku nie jest numerem KSeF");
    return Add(std::move(record));
}

// ---------------------------------------------------------------- kinds

enum class Kind { Unknown, Json, Xml, Zip };

Kind KindOf(std::string_view bytes)
{
    // Archives are recognised first, by their first four bytes. The text kinds go by the first
    // character after the three-byte prefix and any white space: "  <Faktura" is XML, "{" or "["
    // is JSON, and empty input is Unknown.
    if (bytes.size() >= 4 && bytes[0] == 'P' && bytes[1] == 'K' &&
        ((bytes[2] == 3 && bytes[3] == 4) || (bytes[2] == 5 && bytes[3] == 6)))
        return Kind::Zip;
    size_t i = 0;
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        i = 3;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
        ++i;
    if (i < bytes.size() && (bytes[i] == '{' || bytes[i] == '['))
        return Kind::Json;
    if (i < bytes.size() && bytes[i] == '<')
        return Kind::Xml;
    // Looks at bytes 0 and 1 of the whole buffer, not at the bytes after the prefix or white
    // space.
    if (bytes.size() >= 2 &&
        (bytes[0] == '\0' || bytes[1] == '\0' || static_cast<unsigned char>(bytes[0]) >= 0xFE))
        return Kind::Xml; // UTF-16 text: refused by the XML reader with its reason
    return Kind::Unknown;
}

std::string_view WithoutBom(std::string_view bytes)
{
    // Only JSON is passed through this; the XML reader receives the bytes unchanged.
    return bytes.substr(0, 3) == "\xEF\xBB\xBF" ? bytes.substr(3) : bytes;
}

bool Reader::Bytes(const std::string& name, std::string_view bytes, bool byExtension)
{
    Kind kind = KindOf(bytes);
    // Inside archives the extension overrides the content, so an entry named "a.json" that holds
    // XML is parsed as JSON and fails. Zip skips other extensions, so Unknown is never reached
    // from there.
    if (byExtension) {
        const std::string ext = LowerExtension(BaseName(name));
        kind = ext == ".json"  ? Kind::Json
               : ext == ".xml" ? Kind::Xml
               : ext == ".zip" ? Kind::Zip
                               : Kind::Unknown;
    }
    bool ok = false;
    switch (kind) {
    case Kind::Json:
        ok = Json(name, WithoutBom(bytes));
        break;
    case Kind::Xml:
        ok = Xml(name, bytes);
        break;
    case Kind::Zip: {
        zip_error_t error;
        zip_error_init(&error);
        // The buffer source does not own the bytes (last flag 0), and the archive is discarded
        // before this returns, while `bytes` is still alive. If opening fails, the source is still
        // the caller's to free.
        zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
        zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
        if (!archive) {
            const std::string reason = zip_error_strerror(&error);
            if (source)
                zip_source_free(source);
            zip_error_fini(&error);
            return Fail("Archiwum " + name + " jest uszkodzone: " + reason + ".");
        }
        zip_error_fini(&error);
        // The archive itself is not counted by FileDone; each entry is counted through its own
        // Bytes call. This case is reached from ReadKsefBytes, since File opens archives by path
        // and Zip skips .zip entries.
        ok = Zip(archive, name);
        zip_discard(archive);
        return ok;
    }
    case Kind::Unknown:
        return Fail("Plik " + name + " nie jest plikiem KSeF (JSON, XML ani ZIP).");
    }
    // Only a JSON or XML file that was read without failure is counted.
    return ok && FileDone(name);
}

bool Reader::Zip(zip_t* archive, const std::string& name)
{
    const zip_int64_t entries = zip_get_num_entries(archive, 0);
    // A negative count is libzip's error report and fails like an oversized one.
    if (entries < 0 || static_cast<uint64_t>(entries) > m_limits.maxEntries)
        return Fail("Archiwum " + name + " ma za dużo plików (ponad " + std::to_string(m_limits.maxEntries) +
                    ").");
    uint64_t unpacked = 0;
    std::string content;
    for (zip_int64_t i = 0; i < entries; ++i) {
        // Entry names are decoded by libzip's guess of their encoding; a null name counts as empty
        // and is skipped.
        const char* raw = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        const std::string entryName = raw ? raw : "";
        const std::string ext = LowerExtension(BaseName(entryName));
        if (entryName.empty() || entryName.back() == '/' || (ext != ".json" && ext != ".xml"))
            continue; // folders and files of other kinds (archives inside are not opened)
        // The label serves as the record source and as the name given to Bytes, so Invoice still
        // finds the entry's own file name after the last '/'.
        const std::string label = BaseName(name) + "/" + entryName;
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0 ||
            !(stat.valid & ZIP_STAT_SIZE))
            return Fail("Archiwum " + name + " jest uszkodzone: " + zip_strerror(archive) + ".");
        // Both limits use the size declared in the archive, checked before any byte is unpacked,
        // and the running total counts only entries that are read. For example, with 100 MB
        // allowed, entries of 60 MB and 50 MB fail at the second one.
        if (stat.size > m_limits.maxFileBytes)
            return Fail("Plik " + label + " jest za duży (ponad " + Megabytes(m_limits.maxFileBytes) +
                        " MB).");
        unpacked += stat.size;
        if (unpacked > m_limits.maxArchiveBytes)
            return Fail("Archiwum " + name + " po rozpakowaniu przekracza " +
                        Megabytes(m_limits.maxArchiveBytes) + " MB.");
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        if (!file) {
            const zip_error_t* error = zip_get_error(archive);
            // A password error is reported as an encrypted file; any other opening error is
            // reported with libzip's text.
            if (zip_error_code_zip(error) == ZIP_ER_NOPASSWD ||
                zip_error_code_zip(error) == ZIP_ER_WRONGPASSWD)
                return Fail("Plik " + label + " jest zaszyfrowany.");
            return Fail("Plik " + label + " nie daje się rozpakować: " + zip_strerror(archive) + ".");
        }
        // The declared size bounds what is read: one byte more shows a lie.
        content.resize(static_cast<size_t>(stat.size) + 1);
        // Reads until the buffer is full or zip_fread reports the end. An entry longer than
        // declared fills the extra byte and fails the size comparison below.
        zip_int64_t got = 0;
        while (static_cast<size_t>(got) < content.size()) {
            const zip_int64_t n =
                zip_fread(file, content.data() + got, content.size() - static_cast<size_t>(got));
            if (n < 0) {
                const std::string reason = zip_file_strerror(file);
                zip_fclose(file);
                return Fail("Plik " + label + " nie daje się rozpakować: " + reason + ".");
            }
            if (n == 0)
                break;
            got += n;
        }
        // A nonzero close result fails the entry, just as a short or long read does. `content`
        // keeps its capacity for the next entry.
        const int closed = zip_fclose(file);
        if (static_cast<uint64_t>(got) != stat.size || closed != 0)
            return Fail("Plik " + label +
                        " nie daje się rozpakować: rozmiar lub suma kontrolna się nie zgadza.");
        content.resize(static_cast<size_t>(got));
        if (!Bytes(label, content, true))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------- files

bool Reader::File(const std::string& path)
{
    const std::string name = BaseName(path);
    std::error_code ec;
    // The size is taken before opening, and the reading below allows for the file changing after
    // that.
    const uint64_t size = fs::file_size(path, ec);
    if (ec)
        return Fail("Nie można otworzyć pliku " + name + ".");
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file)
        return Fail("Nie można otworzyć pliku " + name + ".");
    char head[4] = {};
    // Up to four bytes decide whether the file is an archive; a shorter file is read as text.
    const size_t headSize = std::fread(head, 1, sizeof head, file.get());
    const bool isZip = KindOf(std::string_view(head, headSize)) == Kind::Zip;
    if (isZip) {
        // An archive is read in place, entry by entry, each bounded.
        if (size > m_limits.maxArchiveBytes)
            return Fail("Plik " + name + " jest za duży (ponad " + Megabytes(m_limits.maxArchiveBytes) +
                        " MB).");
        // The stream is closed before libzip opens the same path itself. An archive was checked
        // against maxArchiveBytes above, not maxFileBytes, and libzip's error code is turned into
        // its text.
        file.reset();
        int code = 0;
        zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
        if (!archive) {
            zip_error_t error;
            zip_error_init_with_code(&error, code);
            const std::string reason = zip_error_strerror(&error);
            zip_error_fini(&error);
            return Fail("Archiwum " + name + " jest uszkodzone: " + reason + ".");
        }
        const bool ok = Zip(archive, name);
        zip_discard(archive);
        return ok && FileDone(name);
    }
    if (size > m_limits.maxFileBytes)
        return Fail("Plik " + name + " jest za duży (ponad " + Megabytes(m_limits.maxFileBytes) + " MB).");
    std::string bytes(head, headSize);
    // The buffer keeps the head bytes and has room for one byte beyond the measured size; reading
    // continues after the head until fread returns nothing.
    bytes.resize(static_cast<size_t>(size) + 1);
    size_t got = headSize;
    while (got < bytes.size()) {
        const size_t n = std::fread(bytes.data() + got, 1, bytes.size() - got, file.get());
        if (n == 0)
            break;
        got += n;
    }
    if (std::ferror(file.get()))
        return Fail("Nie można odczytać pliku " + name + ".");
    // The limit is checked again on what was actually read, since the file may have grown after
    // its size was taken.
    if (got > m_limits.maxFileBytes)
        return Fail("Plik " + name + " jest za duży (ponad " + Megabytes(m_limits.maxFileBytes) + " MB).");
    // A file that shrank in the meantime is simply shorter.
    bytes.resize(got);
    return Bytes(name, bytes, false);
}

bool Reader::Folder(const std::string& path)
{
    std::vector<std::string> files;
    std::error_code ec;
    // Lists one level only; subfolders are not entered.
    fs::directory_iterator it(path, ec);
    if (ec)
        return Fail("Nie można odczytać katalogu " + BaseName(path) + ".");
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            return Fail("Nie można odczytać katalogu " + BaseName(path) + ".");
        const std::string ext = LowerExtension(it->path().filename().string());
        std::error_code typeError;
        // Only regular files with a .json, .xml or .zip extension, in any case, are taken, and an
        // error while typing an entry skips it. The limit is checked as candidates are added, so
        // an oversized folder fails before any file is opened.
        if ((ext == ".json" || ext == ".xml" || ext == ".zip") && it->is_regular_file(typeError))
            files.push_back(it->path().string());
        if (files.size() > m_limits.maxEntries)
            return Fail("Katalog " + BaseName(path) + " ma za dużo plików (ponad " +
                        std::to_string(m_limits.maxEntries) + ").");
    }
    // Sorting by full path makes the reading order the same however the system lists the folder.
    std::sort(files.begin(), files.end());
    for (const std::string& file : files)
        if (!File(file))
            return false;
    return true;
}

bool Reader::Path(const std::string& path)
{
    std::string trimmed = path;
    // Trailing slashes are removed, but a lone "/" stays. Anything that is not a directory, a
    // missing path included, goes to File, which reports that it cannot be opened.
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    std::error_code ec;
    if (fs::is_directory(trimmed, ec))
        return Folder(trimmed);
    return File(trimmed);
}

} // namespace

std::string NipDigits(std::string_view text)
{
    // Keeps ASCII digits only: "PL 123-456-78-90" gives "1234567890".
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9')
            digits.push_back(c);
    return digits;
}

bool ReadKsefFiles(const std::vector<std::string>& paths, KsefReadResult& result, const KsefLimits& limits,
                   const KsefReadProgress& progress)
{
    // The result is reset, then the paths are read in order. The first failure stops the reading
    // and clears the kept records, while the error, the invalid count and lines, and the file
    // count stay as they were at that point.
    result = KsefReadResult{};
    Reader reader(result, limits, progress);
    for (const std::string& path : paths)
        if (!reader.Path(path)) {
            result.records.clear();
            return false;
        }
    return true;
}

bool ReadKsefBytes(const std::string& name, std::string_view bytes, KsefReadResult& result,
                   const KsefLimits& limits)
{
    result = KsefReadResult{};
    // The size limit is checked before any parsing. No progress callback is used, and the content
    // alone decides the kind.
    if (bytes.size() > limits.maxFileBytes) {
        result.error =
            Utf8ToUtf16("Plik " + name + " jest za duży (ponad " + Megabytes(limits.maxFileBytes) + " MB).");
        return false;
    }
    const KsefReadProgress none;
    Reader reader(result, limits, none);
    if (!reader.Bytes(name, bytes, false)) {
        result.records.clear();
        return false;
    }
    return true;
}

} // namespace kmjpk
