#include "xsdcheck/JpkSchemaCheck.h"

#include "platform/CodePage.h"
#include "xsdcheck/SchemaMessageText.h"

#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlschemas.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace kmjpk {

namespace {

// Where the parser is in the document, so that a problem can name the
// register row the person knows (the row number printed in the registers)
// instead of a line of the file. The validator sees every parser event
// (schema SAX plug) right next to these handlers, so the state is current
// when an error arrives.
struct CheckState
{
    xmlSchemaValidCtxtPtr valid = nullptr;
    std::vector<SchemaProblem>* problems = nullptr;
    size_t maxProblems = 0;
    bool more = false;
    bool anyError = false;

    std::u16string section;
    int row = 0;
    int depth = 0;
    int salesRows = 0;
    int purchaseRows = 0;
    int invoices = 0;
    int invoiceLines = 0;
    bool inRowNumber = false; // inside LpSprzedazy / LpZakupu
    std::string rowNumberText;
};

// The check under way on this thread (handlers of parser errors get the
// plug's data, not ours).
thread_local CheckState* t_current = nullptr;

bool Is(const xmlChar* name, const char* what)
{
    return std::strcmp(reinterpret_cast<const char*>(name), what) == 0;
}

void EnterElement(CheckState& st, const xmlChar* name, int depth)
{
    if (Is(name, "SprzedazWiersz")) {
        st.section = u"Sprzedaż";
        st.row = ++st.salesRows;
    } else if (Is(name, "ZakupWiersz")) {
        st.section = u"Zakupy";
        st.row = ++st.purchaseRows;
    } else if (Is(name, "LpSprzedazy") || Is(name, "LpZakupu")) {
        st.inRowNumber = true;
        st.rowNumberText.clear();
    } else if (Is(name, "Faktura")) {
        st.section = u"Faktura";
        st.row = ++st.invoices;
    } else if (Is(name, "FakturaWiersz")) {
        st.section = u"Pozycja faktury";
        st.row = ++st.invoiceLines;
    } else if (Is(name, "SprzedazCtrl")) {
        st.section = u"Sprzedaż, sumy kontrolne";
        st.row = 0;
    } else if (Is(name, "ZakupCtrl")) {
        st.section = u"Zakupy, sumy kontrolne";
        st.row = 0;
    } else if (Is(name, "FakturaCtrl")) {
        st.section = u"Faktury, sumy kontrolne";
        st.row = 0;
    } else if (Is(name, "FakturaWierszCtrl")) {
        st.section = u"Pozycje faktur, sumy kontrolne";
        st.row = 0;
    } else if (Is(name, "StawkiPodatku")) {
        st.section = u"Stawki podatku";
        st.row = 0;
    } else if (depth == 1) {
        st.row = 0;
        if (Is(name, "Naglowek"))
            st.section = u"Nagłówek";
        else if (Is(name, "Podmiot1"))
            st.section = u"Podmiot";
        else if (Is(name, "Deklaracja"))
            st.section = u"Deklaracja";
        else if (Is(name, "Ewidencja"))
            st.section = u"Ewidencja";
        else
            st.section = Utf8ToUtf16(reinterpret_cast<const char*>(name));
    }
}

// The register row number as written; the row's position stays when the
// text is not a number (the schema check reports that itself).
void TakeRowNumber(CheckState& st)
{
    st.inRowNumber = false;
    long n = 0;
    int digits = 0;
    for (char c : st.rowNumberText) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        if (c < '0' || c > '9' || ++digits > 9)
            return;
        n = n * 10 + (c - '0');
    }
    if (digits > 0)
        st.row = static_cast<int>(n);
}

void OnStartElement(void* /*ctx*/, const xmlChar* localname, const xmlChar* /*prefix*/,
                    const xmlChar* /*uri*/, int /*nbNamespaces*/, const xmlChar** /*namespaces*/,
                    int /*nbAttributes*/, int /*nbDefaulted*/, const xmlChar** /*attributes*/)
{
    CheckState& st = *t_current;
    EnterElement(st, localname, st.depth++);
}

void OnEndElement(void* /*ctx*/, const xmlChar* /*localname*/, const xmlChar* /*prefix*/,
                  const xmlChar* /*uri*/)
{
    CheckState& st = *t_current;
    --st.depth;
    if (st.inRowNumber)
        TakeRowNumber(st);
}

void OnCharacters(void* /*ctx*/, const xmlChar* text, int len)
{
    CheckState& st = *t_current;
    if (st.inRowNumber && st.rowNumberText.size() < 32)
        st.rowNumberText.append(reinterpret_cast<const char*>(text), static_cast<size_t>(len));
}

void AddProblem(CheckState& st, SchemaProblem problem)
{
    std::vector<SchemaProblem>& list = *st.problems;
    // libxml2 often reports one bad value twice (the facet, then the type):
    // the person needs it once.
    if (!list.empty()) {
        const SchemaProblem& last = list.back();
        if (last.line == problem.line && last.element == problem.element && last.row == problem.row &&
            last.section == problem.section)
            return;
    }
    if (list.size() >= st.maxProblems) {
        // Enough to show: stop reading the rest of a large file.
        st.more = true;
        if (xmlParserCtxtPtr parser = xmlSchemaValidCtxtGetParserCtxt(st.valid))
            xmlStopParser(parser);
        return;
    }
    list.push_back(std::move(problem));
}

void OnError(void* /*data*/, xmlErrorPtr error)
{
    CheckState* current = t_current;
    if (!current || !error || error->level < XML_ERR_ERROR)
        return;
    CheckState& st = *current;
    if (st.more)
        return;
    st.anyError = true;
    SchemaProblem p;
    p.line = error->line;
    p.section = st.section;
    p.row = st.row;
    std::string message = error->message ? error->message : "";
    if (error->domain == XML_FROM_SCHEMASV) {
        PlainSchemaMessage m = TranslateSchemaMessage(message);
        p.element = m.element;
        p.text = m.text;
    } else {
        p.text = TranslateParserMessage(message);
    }
    AddProblem(st, std::move(p));
}

int ReadFromFile(void* context, char* buffer, int len)
{
    size_t n = std::fread(buffer, 1, static_cast<size_t>(len), static_cast<std::FILE*>(context));
    if (n == 0 && std::ferror(static_cast<std::FILE*>(context)))
        return -1;
    return static_cast<int>(n);
}

int CloseInput(void* /*context*/)
{
    return 0; // the source belongs to the caller
}

struct FileCloser
{
    void operator()(std::FILE* f) const { std::fclose(f); }
};
struct ValidFree
{
    void operator()(xmlSchemaValidCtxt* v) const { xmlSchemaFreeValidCtxt(v); }
};

// Points the handlers at one check and restores what was there before.
class CurrentCheck
{
  public:
    explicit CurrentCheck(CheckState& st)
        : m_previous(t_current), m_previousError(xmlStructuredError),
          m_previousErrorContext(xmlStructuredErrorContext)
    {
        t_current = &st;
        xmlSetStructuredErrorFunc(nullptr, OnError);
    }
    ~CurrentCheck()
    {
        xmlSetStructuredErrorFunc(m_previousErrorContext, m_previousError);
        t_current = m_previous;
    }
    CurrentCheck(const CurrentCheck&) = delete;
    CurrentCheck& operator=(const CurrentCheck&) = delete;

  private:
    CheckState* m_previous;
    xmlStructuredErrorFunc m_previousError;
    void* m_previousErrorContext;
};

} // namespace

bool CheckJpkInput(JpkSchemaKind kind, JpkInputRead read, void* context, std::vector<SchemaProblem>& problems,
                   size_t maxProblems, bool* moreProblems)
{
    problems.clear();
    if (moreProblems)
        *moreProblems = false;
    if (maxProblems == 0)
        maxProblems = 1;

    // The lock covers compiling (and finding the cached schema) only: the
    // validation below loads nothing, and a check fed from another thread
    // must not hold up a check of a file.
    std::string compileErrors;
    xmlSchema* schema = CompiledJpkSchema(kind, &compileErrors);
    if (!schema) {
        problems.push_back({0,
                            {},
                            0,
                            {},
                            u"wzór (schemat) " + std::u16string(JpkSchemaName(kind)) +
                                u" nie dał się wczytać, plik nie został sprawdzony: " +
                                Utf8ToUtf16(compileErrors)});
        return false;
    }

    std::unique_ptr<xmlSchemaValidCtxt, ValidFree> valid(xmlSchemaNewValidCtxt(schema));
    xmlParserInputBufferPtr input =
        xmlParserInputBufferCreateIO(read, CloseInput, context, XML_CHAR_ENCODING_NONE);
    if (!valid || !input) {
        if (input)
            xmlFreeParserInputBuffer(input);
        problems.push_back({0, {}, 0, {}, u"brak pamięci na sprawdzenie pliku"});
        return false;
    }

    CheckState st;
    st.valid = valid.get();
    st.problems = &problems;
    st.maxProblems = maxProblems;
    CurrentCheck current(st);
    xmlSchemaSetValidStructuredErrors(valid.get(), OnError, &st);

    // Only the events the row tracking needs; no tree is built, so memory
    // stays flat however long the file is. Without entity handlers no
    // entity of the document is declared, let alone fetched.
    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = OnStartElement;
    sax.endElementNs = OnEndElement;
    sax.characters = OnCharacters;
    sax.serror = OnError;

    // Frees `input` whatever the outcome.
    int rc = xmlSchemaValidateStream(valid.get(), input, XML_CHAR_ENCODING_NONE, &sax, &st);
    if (st.more) {
        if (moreProblems)
            *moreProblems = true;
        return false;
    }
    bool ok = rc == 0 && !st.anyError;
    if (!ok && problems.empty())
        problems.push_back(
            {0, {}, 0, {}, u"plik nie jest poprawnym dokumentem XML lub nie został przeczytany do końca"});
    return ok;
}

bool CheckJpkFile(JpkSchemaKind kind, const std::string& path, std::vector<SchemaProblem>& problems,
                  size_t maxProblems, bool* moreProblems)
{
    // Held for the whole check: while it is, the embedded loader refuses
    // anything a document might name.
    SchemaLock lock;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        problems.clear();
        if (moreProblems)
            *moreProblems = false;
        problems.push_back({0, {}, 0, {}, u"nie można odczytać pliku " + Utf8ToUtf16(path)});
        return false;
    }
    return CheckJpkInput(kind, ReadFromFile, file.get(), problems, maxProblems, moreProblems);
}

std::u16string DescribeSchemaProblem(const SchemaProblem& p)
{
    std::u16string s;
    if (!p.section.empty()) {
        s = p.section;
        if (p.row > 0)
            s += u", wiersz " + Utf8ToUtf16(std::to_string(p.row));
    } else if (p.line > 0) {
        s = u"linia pliku " + Utf8ToUtf16(std::to_string(p.line));
    }
    if (!p.element.empty())
        s += (s.empty() ? u"" : u": ") + std::u16string(u"element ") + p.element;
    if (!s.empty())
        s += u": ";
    return s + p.text;
}

std::u16string FormatSchemaProblems(JpkSchemaKind kind, const std::vector<SchemaProblem>& problems,
                                    bool moreProblems)
{
    std::u16string s = u"Plik " + std::u16string(JpkSchemaName(kind)) +
                       u" nie jest zgodny z urzędowym wzorem (schematem) Ministerstwa Finansów,\n"
                       u"bramka może go odrzucić.\n\n";
    for (const SchemaProblem& p : problems)
        s += u"- " + DescribeSchemaProblem(p) + u"\n";
    if (moreProblems)
        s += u"- ... i dalsze błędy\n";
    s += u"\nZapisać plik mimo błędów?";
    return s;
}

bool AskToSaveInvalid(JpkSchemaKind kind, const std::vector<SchemaProblem>& problems, bool moreProblems,
                      WindowHandle owner)
{
    return Ui().AskYesNo(owner, kProgramCaption, FormatSchemaProblems(kind, problems, moreProblems),
                         MessageIcon::Warning);
}

bool CheckJpkDocumentBeforeSave(JpkSchemaKind kind, const std::u16string& tempPath, WindowHandle owner)
{
    std::vector<SchemaProblem> problems;
    bool more = false;
    if (CheckJpkFile(kind, Utf16ToUtf8(tempPath), problems, kDefaultShownProblems, &more))
        return true;
    return AskToSaveInvalid(kind, problems, more, owner);
}

} // namespace kmjpk
