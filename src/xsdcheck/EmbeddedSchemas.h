#pragma once
// The official JPK schemas carried inside the program, and the offline
// catalog through which libxml2 finds the parts they import.
//
// The schema files of resources/xsd are compiled in, byte for byte, as Qt
// resources under ":/rcdata/xsd/". catalog.xml (compiled in as well) maps
// every remote schemaLocation the schemas import to one of those files; a
// libxml2 entity loader answers those URLs from the embedded bytes and
// refuses everything else, so compiling or using a schema never touches the
// network or the file system. Each schema is compiled once, on first use,
// and kept for the life of the process.
//
// This header is for the check itself (JpkSchemaCheck.h) and for tests that
// prove the catalog is complete; the rest of the program uses
// JpkSchemaCheck.h only.

#include <mutex>
#include <string>
#include <utility>
#include <vector>

typedef struct _xmlSchema xmlSchema;

namespace kmjpk {

// The documents the program writes, in the order of the JPK commands'
// document kinds (JpkDocumentKind of the JPK layer has the same values).
enum class JpkSchemaKind { V7m1, Vat2, Vat3, Fa3, V7m2, V7m3, Fa4 };

// Every kind, in the order above.
inline constexpr JpkSchemaKind kAllJpkSchemaKinds[] = {
    JpkSchemaKind::V7m1, JpkSchemaKind::Vat2, JpkSchemaKind::Vat3, JpkSchemaKind::Fa3,
    JpkSchemaKind::V7m2, JpkSchemaKind::V7m3, JpkSchemaKind::Fa4};

// "JPK_V7M (1)", "JPK_VAT (2)", "JPK_VAT (3)", "JPK_FA (3)", "JPK_V7M (2)" ...
const char16_t* JpkSchemaName(JpkSchemaKind kind);
// The main schema's resource name relative to ":/rcdata/", for example
// "xsd/JPK_V7M_1/Schemat_JPK_V7M(1)_v1-2E.xsd".
std::string JpkSchemaResource(JpkSchemaKind kind);
// The namespace the document's root element must carry.
const char* JpkSchemaNamespace(JpkSchemaKind kind);

// The (URL, resource name) pairs of the embedded catalog, in catalog order,
// each URL once. Empty when the catalog resource is missing or unreadable.
std::vector<std::pair<std::string, std::string>> EmbeddedCatalogEntries();

// What the entity loader was asked while it was installed: URLs it served
// from the embedded schemas and URLs it refused (anything not in the
// catalog: another URL, a file path, an entity of a checked document).
struct SchemaLoaderStats
{
    std::vector<std::string> served;
    std::vector<std::string> refused;
};
SchemaLoaderStats GetSchemaLoaderStats();
void ResetSchemaLoaderStats();

// The compiled schema of `kind`, compiled on first use; nullptr when it
// cannot be compiled, with libxml2's reasons in `errors` (optional). The
// schema belongs to the cache; callers hold SchemaLock while they use it.
xmlSchema* CompiledJpkSchema(JpkSchemaKind kind, std::string* errors = nullptr);
// Drops every compiled schema, so the next use compiles again (tests that
// watch the loader during compilation).
void ClearCompiledSchemas();

// Serialises the use of libxml2 through this layer and keeps the embedded
// entity loader installed while held (libxml2's loader hook is process-wide;
// the previous loader comes back when the lock is released).
class SchemaLock
{
  public:
    SchemaLock();
    ~SchemaLock();
    SchemaLock(const SchemaLock&) = delete;
    SchemaLock& operator=(const SchemaLock&) = delete;

  private:
    std::unique_lock<std::recursive_mutex> m_lock;
    void* m_previousLoader;
};

} // namespace kmjpk
