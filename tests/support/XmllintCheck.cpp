/*
 * Validates a written file against a locally stored schema by running xmllint and judging its
 * result. A table ties each known document to its schema path and to the namespace its root
 * element carries. DetectXsdDocument reads the root namespace to pick a row, XsdSchemaPath turns a
 * row into a path, and RunXmllint builds the shell command, runs it and collects its output.
 * XmllintValid combines the exit code with a scan of that output, and the schemas folder and
 * catalog come from XsdDir on every run.
 */
#include "support/XmllintCheck.h"

#include "support/TempDir.h"

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

namespace kmjpk::test {

namespace {

// Wraps the text in single quotes and turns each embedded quote into '\'' (close, escaped quote,
// reopen), so a'b becomes 'a'\''b' and the shell sees one word.
std::string ShellQuoted(const std::string& s)
{
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

struct KnownDocument
{
    XsdDocument document;
    const char* schema;
    const char* ns;
};

// Both lookups scan this table in order; a document or namespace absent from it makes them fail.
constexpr KnownDocument kDocuments[] = {
    {XsdDocument::V7m1, "JPK_V7M_1/Schemat_JPK_V7M(1)_v1-2E.xsd", "http://crd.gov.pl/wzor/2020/05/08/9393/"},
    {XsdDocument::V7m2, "JPK_V7M_2/Schemat_JPK_V7M(2)_v1-0.xsd", "http://crd.gov.pl/wzor/2021/12/27/11148/"},
    {XsdDocument::Vat2, "JPK_VAT_2/Schemat_JPK_VAT(2)_v1-0.xsd",
     "http://jpk.mf.gov.pl/wzor/2016/10/26/10261/"},
    {XsdDocument::Vat3, "JPK_VAT_3/Schemat_JPK_VAT(3)_v1-1.xsd",
     "http://jpk.mf.gov.pl/wzor/2017/11/13/1113/"},
    {XsdDocument::Fa3, "JPK_FA_3/Schemat_JPK_FA(3)_v1-0.xsd", "http://jpk.mf.gov.pl/wzor/2019/09/27/09271/"},
    {XsdDocument::Fa4, "JPK_FA_4/Schemat_JPK_FA(4)_v1-0.xsd", "http://jpk.mf.gov.pl/wzor/2022/02/17/02171/"},
    {XsdDocument::V7m3, "JPK_V7M_3/Schemat_JPK_V7M(3)_v1-0E.xsd", "http://crd.gov.pl/wzor/2025/12/19/14090/"},
};

} // namespace

std::string XsdDir()
{
    const char* s = std::getenv("KMJPK_XSD_DIR");
    // An empty variable counts as unset.
    if (s && *s)
        return s;
#ifdef KMJPK_XSD_DIR_DEFAULT
    return KMJPK_XSD_DIR_DEFAULT;
#else
    return SourceDir() + "/resources/xsd";
#endif
}

std::string XsdSchemaPath(XsdDocument document)
{
    for (const auto& d : kDocuments)
        if (d.document == document)
            return d.schema;
    return {};
}

bool DetectXsdDocument(const std::string& file, XsdDocument& document)
{
    // Only the first 4096 bytes are inspected, so a longer prolog makes detection fail; an
    // unreadable file gives an empty head and false.
    std::string head = ReadFileBytes(file).substr(0, 4096);
    // The root element: the first one after the prolog and comments.
    size_t pos = 0;
    for (;;) {
        pos = head.find('<', pos);
        if (pos == std::string::npos || pos + 1 >= head.size())
            return false;
        char next = head[pos + 1];
        if (next != '?' && next != '!')
            break;
        size_t end = head.find('>', pos);
        // Comments are skipped up to their closing -->, since a > inside the comment text would
        // end them too early; other <? and <! constructs end at the first >.
        if (next == '!' && head.compare(pos, 4, "<!--") == 0)
            end = head.find("-->", pos);
        if (end == std::string::npos)
            return false;
        pos = end + 1;
    }
    size_t close = head.find('>', pos);
    std::string root = head.substr(pos, close == std::string::npos ? std::string::npos : close - pos);
    // The root's own namespace: the one bound to its prefix ("tns:JPK" in
    // the program's files, "JPK" with a default namespace in the samples).
    size_t nameEnd = root.find_first_of(" \t\r\n/", 1);
    std::string name = root.substr(1, nameEnd == std::string::npos ? std::string::npos : nameEnd - 1);
    size_t colon = name.find(':');
    // Worked case: root <tns:JPK xmlns:tns="N" gives name tns:JPK, colon at 3 and attribute
    // xmlns:tns=; a root named just JPK looks for xmlns= instead.
    std::string attribute = colon == std::string::npos ? "xmlns=" : "xmlns:" + name.substr(0, colon) + "=";
    size_t at = root.find(attribute);
    // Keeps the quote index inside root; an attribute written with spaces around = is not found
    // and detection fails.
    if (at == std::string::npos || at + attribute.size() >= root.size())
        return false;
    char quote = root[at + attribute.size()];
    size_t valueStart = at + attribute.size() + 1;
    size_t valueEnd = root.find(quote, valueStart);
    // Only a double or single quote opens the value, and the same character must close it.
    if ((quote != '"' && quote != '\'') || valueEnd == std::string::npos)
        return false;
    std::string ns = root.substr(valueStart, valueEnd - valueStart);
    for (const auto& d : kDocuments) {
        if (ns == d.ns) {
            document = d.document;
            return true;
        }
    }
    return false;
}

bool XmllintOutputShowsLookup(const std::string& output)
{
    static const char* const kSigns[] = {
        "Attempt to load network entity",
        "network entity",
        "failed to load external entity",
        "failed to load HTTP",
        "Failed to locate",
        "I/O error",
        "nanohttp",
        "nanoftp",
    };
    // A case-sensitive substring test; a single matching sign is enough.
    for (const char* sign : kSigns)
        if (output.find(sign) != std::string::npos)
            return true;
    return false;
}

int RunXmllint(const std::string& schemaPath, const std::string& file, std::string& output)
{
    std::string dir = XsdDir();
    // A path starting with / is used as given; anything else is taken relative to the schemas
    // folder.
    std::string schema = !schemaPath.empty() && schemaPath[0] == '/' ? schemaPath : dir + "/" + schemaPath;
    // The catalog variable is set for xmllint alone, --nonet forbids network fetches, and 2>&1
    // sends the diagnostics into the pipe together with stdout.
    std::string command = "XML_CATALOG_FILES=" + ShellQuoted(dir + "/catalog.xml") +
                          " xmllint --nonet --noout --schema " + ShellQuoted(schema) + " " +
                          ShellQuoted(file) + " 2>&1";
    // The output starts with the command line, so a failing assertion shows what to rerun by hand.
    output = "$ " + command + "\n";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    int status = pclose(pipe);
    // pclose gives the wait status; a run ended by a signal is reported like one that could not
    // start, while a shell that cannot find xmllint returns its own exit code.
    if (status == -1 || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

bool XmllintValid(const std::string& schemaPath, const std::string& file, std::string* output)
{
    std::string text;
    int rc = RunXmllint(schemaPath, file, text);
    // A zero exit is not enough: any lookup sign in the output fails the check even when xmllint
    // accepted the file.
    bool ok = rc == 0 && !XmllintOutputShowsLookup(text);
    if (output)
        *output = text + "(exit " + std::to_string(rc) + ")\n";
    return ok;
}

bool XmllintValid(XsdDocument document, const std::string& file, std::string* output)
{
    return XmllintValid(XsdSchemaPath(document), file, output);
}

bool XmllintValid(const std::string& file, std::string* output)
{
    XsdDocument document;
    // Without a known root namespace, xmllint is not run at all.
    if (!DetectXsdDocument(file, document)) {
        if (output)
            *output = "no known JPK namespace on the root element of " + file + "\n";
        return false;
    }
    return XmllintValid(document, file, output);
}

} // namespace kmjpk::test
