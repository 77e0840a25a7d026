#include "xsdcheck/EmbeddedSchemas.h"

#include "platform/Resources.h"

#include <QtCore/qglobal.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlschemas.h>

#include <map>
#include <memory>

// Registers the schema resources of this static library; a function outside
// any namespace, because Q_INIT_RESOURCE names a global symbol. Without the
// call the linker could drop the resource object from a program that links
// the library but takes nothing else from that object.
static void InitXsdResources()
{
    Q_INIT_RESOURCE(kmjpk_xsd);
}

namespace kmjpk {

namespace {

struct KindInfo
{
    JpkSchemaKind kind;
    const char16_t* name;
    const char* resource;
    const char* ns;
};

constexpr KindInfo kKinds[] = {
    {JpkSchemaKind::V7m1, u"JPK_V7M (1)", "xsd/JPK_V7M_1/Schemat_JPK_V7M(1)_v1-2E.xsd",
     "http://crd.gov.pl/wzor/2020/05/08/9393/"},
    {JpkSchemaKind::Vat2, u"JPK_VAT (2)", "xsd/JPK_VAT_2/Schemat_JPK_VAT(2)_v1-0.xsd",
     "http://jpk.mf.gov.pl/wzor/2016/10/26/10261/"},
    {JpkSchemaKind::Vat3, u"JPK_VAT (3)", "xsd/JPK_VAT_3/Schemat_JPK_VAT(3)_v1-1.xsd",
     "http://jpk.mf.gov.pl/wzor/2017/11/13/1113/"},
    {JpkSchemaKind::Fa3, u"JPK_FA (3)", "xsd/JPK_FA_3/Schemat_JPK_FA(3)_v1-0.xsd",
     "http://jpk.mf.gov.pl/wzor/2019/09/27/09271/"},
    {JpkSchemaKind::V7m2, u"JPK_V7M (2)", "xsd/JPK_V7M_2/Schemat_JPK_V7M(2)_v1-0.xsd",
     "http://crd.gov.pl/wzor/2021/12/27/11148/"},
    {JpkSchemaKind::V7m3, u"JPK_V7M (3)", "xsd/JPK_V7M_3/Schemat_JPK_V7M(3)_v1-0E.xsd",
     "http://crd.gov.pl/wzor/2025/12/19/14090/"},
    {JpkSchemaKind::Fa4, u"JPK_FA (4)", "xsd/JPK_FA_4/Schemat_JPK_FA(4)_v1-0.xsd",
     "http://jpk.mf.gov.pl/wzor/2022/02/17/02171/"},
};

const KindInfo& Info(JpkSchemaKind kind)
{
    for (const KindInfo& k : kKinds)
        if (k.kind == kind)
            return k;
    return kKinds[0];
}

// Everything below is guarded by Mutex(); libxml2 state (the loader hook,
// the compiled schemas) is touched only under it.
std::recursive_mutex& Mutex()
{
    static std::recursive_mutex m;
    return m;
}

struct Catalog
{
    bool loaded = false;
    std::vector<std::pair<std::string, std::string>> entries; // URL -> resource
    std::map<std::string, std::string> bytes;                 // URL -> schema bytes
};

Catalog& TheCatalog()
{
    static Catalog c;
    return c;
}

SchemaLoaderStats& Stats()
{
    static SchemaLoaderStats s;
    return s;
}

struct SchemaDeleter
{
    void operator()(xmlSchema* s) const { xmlSchemaFree(s); }
};
std::map<JpkSchemaKind, std::unique_ptr<xmlSchema, SchemaDeleter>>& Compiled()
{
    static std::map<JpkSchemaKind, std::unique_ptr<xmlSchema, SchemaDeleter>> m;
    return m;
}

std::string AttributeOf(xmlNode* node, const char* name)
{
    xmlChar* v = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    std::string s = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    return s;
}

// Reads the embedded catalog.xml: its "system" and "uri" entries map the
// remote URLs to paths relative to the catalog, which are the resource names
// under "xsd/". The catalog is parsed from memory with no loader involved.
void LoadCatalog()
{
    Catalog& c = TheCatalog();
    if (c.loaded)
        return;
    c.loaded = true;
    InitXsdResources();
    std::string text;
    if (!ReadResource("xsd/catalog.xml", text))
        return;
    xmlDoc* doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "catalog.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc)
        return;
    for (xmlNode* n = xmlDocGetRootElement(doc) ? xmlDocGetRootElement(doc)->children : nullptr; n;
         n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        std::string url;
        if (xmlStrEqual(n->name, BAD_CAST "system"))
            url = AttributeOf(n, "systemId");
        else if (xmlStrEqual(n->name, BAD_CAST "uri"))
            url = AttributeOf(n, "name");
        else
            continue;
        std::string target = AttributeOf(n, "uri");
        if (url.empty() || target.empty() || c.bytes.count(url))
            continue;
        std::string resource = "xsd/" + target;
        std::string bytes;
        if (!ReadResource(resource, bytes))
            continue; // listed but not carried: the URL stays unresolvable
        c.entries.emplace_back(url, resource);
        c.bytes.emplace(url, std::move(bytes));
    }
    xmlFreeDoc(doc);
}

// The loader installed while a SchemaLock is held: catalog URLs get their
// embedded bytes, everything else is refused (and counted, so tests can see
// that nothing went past the catalog).
xmlParserInputPtr EmbeddedLoader(const char* url, const char* /*id*/, xmlParserCtxtPtr ctxt)
{
    Catalog& c = TheCatalog();
    std::string key = url ? url : "";
    auto it = c.bytes.find(key);
    if (it == c.bytes.end()) {
        Stats().refused.push_back(key);
        return nullptr;
    }
    Stats().served.push_back(key);
    xmlParserInputBufferPtr buffer = xmlParserInputBufferCreateMem(
        it->second.data(), static_cast<int>(it->second.size()), XML_CHAR_ENCODING_NONE);
    if (!buffer)
        return nullptr;
    xmlParserInputPtr input = xmlNewIOInputStream(ctxt, buffer, XML_CHAR_ENCODING_NONE);
    if (!input) {
        xmlFreeParserInputBuffer(buffer);
        return nullptr;
    }
    // The URL names the input (relative references, messages).
    input->filename = reinterpret_cast<const char*>(xmlCharStrdup(key.c_str()));
    return input;
}

void CollectError(void* data, xmlErrorPtr error)
{
    if (!data || !error || !error->message)
        return;
    auto* out = static_cast<std::string*>(data);
    *out += error->message;
}

} // namespace

const char16_t* JpkSchemaName(JpkSchemaKind kind)
{
    return Info(kind).name;
}

std::string JpkSchemaResource(JpkSchemaKind kind)
{
    return Info(kind).resource;
}

const char* JpkSchemaNamespace(JpkSchemaKind kind)
{
    return Info(kind).ns;
}

SchemaLock::SchemaLock() : m_lock(Mutex())
{
    xmlInitParser();
    LoadCatalog();
    m_previousLoader = reinterpret_cast<void*>(xmlGetExternalEntityLoader());
    xmlSetExternalEntityLoader(EmbeddedLoader);
}

SchemaLock::~SchemaLock()
{
    xmlSetExternalEntityLoader(reinterpret_cast<xmlExternalEntityLoader>(m_previousLoader));
}

std::vector<std::pair<std::string, std::string>> EmbeddedCatalogEntries()
{
    SchemaLock lock;
    return TheCatalog().entries;
}

SchemaLoaderStats GetSchemaLoaderStats()
{
    SchemaLock lock;
    return Stats();
}

void ResetSchemaLoaderStats()
{
    SchemaLock lock;
    Stats() = SchemaLoaderStats();
}

xmlSchema* CompiledJpkSchema(JpkSchemaKind kind, std::string* errors)
{
    SchemaLock lock;
    auto found = Compiled().find(kind);
    if (found != Compiled().end())
        return found->second.get();

    std::string text;
    std::string messages;
    xmlSchema* schema = nullptr;
    if (!ReadResource(Info(kind).resource, text)) {
        messages = "missing resource " + std::string(Info(kind).resource);
    } else {
        xmlSchemaParserCtxtPtr parser = xmlSchemaNewMemParserCtxt(text.data(), static_cast<int>(text.size()));
        if (parser) {
            xmlSchemaSetParserStructuredErrors(parser, CollectError, &messages);
            schema = xmlSchemaParse(parser);
            xmlSchemaFreeParserCtxt(parser);
        }
    }
    if (errors)
        *errors = messages;
    if (!schema)
        return nullptr;
    Compiled()[kind].reset(schema);
    return schema;
}

void ClearCompiledSchemas()
{
    SchemaLock lock;
    Compiled().clear();
}

} // namespace kmjpk
