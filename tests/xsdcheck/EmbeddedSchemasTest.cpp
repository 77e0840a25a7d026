// The compiled-in schemas and their offline catalog: every catalog entry is
// carried byte for byte, compiling a schema resolves each import from the
// catalog and nothing else, and no network is needed at all.
#include "xsdcheck/EmbeddedSchemas.h"
#include "xsdcheck/JpkSchemaCheck.h"

#include "platform/Resources.h"
#include "support/TempDir.h"
#include "support/XmllintCheck.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlschemas.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <regex>
#include <sched.h>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace kmjpk {
namespace {

// The catalog on disk, read without libxml2: systemId -> uri.
std::map<std::string, std::string> DiskCatalog()
{
    // Reads the catalog as plain bytes, so the comparison below does not depend on the libxml2
    // catalog code it is checking.
    std::string text = test::ReadFileBytes(test::XsdDir() + "/catalog.xml");
    std::map<std::string, std::string> entries;
    // Matches only when systemId comes before uri, with whitespace between them; an entry written
    // with the attributes in the other order would be missed.
    std::regex system(R"re(<system\s+systemId="([^"]+)"\s+uri="([^"]+)")re");
    // A repeated systemId keeps the last uri, because map assignment overwrites.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), system); it != std::sregex_iterator(); ++it)
        entries[(*it)[1]] = (*it)[2];
    return entries;
}

TEST(EmbeddedSchemas, EveryCatalogEntryIsCarriedUnchanged)
{
    std::map<std::string, std::string> disk = DiskCatalog();
    // The floor keeps the test from passing with nothing to compare if the regex stops matching.
    ASSERT_GE(disk.size(), 17u);
    auto embedded = EmbeddedCatalogEntries();
    // Equal sizes, plus every embedded URL being found on disk below, tie the embedded list to the
    // disk catalog entry for entry.
    ASSERT_EQ(embedded.size(), disk.size());
    for (const auto& [url, resource] : embedded) {
        ASSERT_EQ(disk.count(url), 1u) << url;
        // Embedded resource names are the catalog uri with an xsd/ prefix.
        EXPECT_EQ(resource, "xsd/" + disk[url]);
        std::string bytes;
        ASSERT_TRUE(ReadResource(resource, bytes)) << resource;
        EXPECT_EQ(bytes, test::ReadFileBytes(test::XsdDir() + "/" + disk[url])) << resource;
    }
    for (JpkSchemaKind kind : kAllJpkSchemaKinds) {
        std::string bytes;
        ASSERT_TRUE(ReadResource(JpkSchemaResource(kind), bytes));
        // substr(4) drops the four-character xsd/ prefix, so a resource "xsd/X" is compared with
        // XsdDir()/X.
        EXPECT_EQ(bytes, test::ReadFileBytes(test::XsdDir() + "/" + JpkSchemaResource(kind).substr(4)));
    }
}

// One parameter row: the schema to compile and the catalog files its imports must be served from.
struct ImportCase
{
    JpkSchemaKind kind;
    std::vector<std::string> files; // catalog targets the schema needs, in any order
};

// An empty fixture, needed only because TEST_P requires a named test class.
class CompileSchema : public ::testing::TestWithParam<ImportCase>
{
};

TEST_P(CompileSchema, EveryImportComesFromTheCatalogAndNothingElseIsAsked)
{
    const ImportCase& c = GetParam();
    std::map<std::string, std::string> disk = DiskCatalog();
    // Clearing the cache forces a real compile, and resetting the counters limits the stats to
    // this kind; otherwise a schema compiled by an earlier case would ask the loader nothing.
    ClearCompiledSchemas();
    ResetSchemaLoaderStats();

    std::string errors;
    xmlSchema* schema = CompiledJpkSchema(c.kind, &errors);
    ASSERT_NE(schema, nullptr) << errors;
    SchemaLoaderStats stats = GetSchemaLoaderStats();
    // gtest streams the message only on failure, so front() is evaluated only when refused is
    // non-empty.
    EXPECT_TRUE(stats.refused.empty()) << stats.refused.front();
    std::set<std::string> served;
    for (const std::string& url : stats.served) {
        ASSERT_EQ(disk.count(url), 1u) << url;
        // Served URLs are mapped to catalog file paths so they compare with the row's list; the
        // set ignores order and repeats.
        served.insert(disk[url]);
    }
    EXPECT_EQ(served, std::set<std::string>(c.files.begin(), c.files.end()));

    // Compiled once: the second use asks the loader nothing.
    EXPECT_EQ(CompiledJpkSchema(c.kind), schema);
    // An unchanged served count shows the second call returned the cached schema without loading
    // anything.
    EXPECT_EQ(GetSchemaLoaderStats().served.size(), stats.served.size());
}

// Shared directory prefixes for the import lists below.
const std::string k2016 = "common/DefinicjeTypy_2016-01-25/";
const std::string k2018 = "common/DefinicjeTypy_2018-08-24/";
const std::string k2020 = "common/DefinicjeTypy_2020-03-11/";
const std::string k2021 = "common/DefinicjeTypy_2021-06-08/";
const std::string kCech = "common/KodyCECHKRAJOW_2013-05-23/KodyCechKrajow_v3-0E.xsd";

INSTANTIATE_TEST_SUITE_P(
    Kinds, CompileSchema,
    ::testing::Values(
        ImportCase{JpkSchemaKind::V7m1,
                   {k2020 + "StrukturyDanych_v6-0E.xsd", k2020 + "ElementarneTypyDanych_v6-0E.xsd",
                    k2020 + "KodyUrzedowSkarbowych_v6-0E.xsd", k2020 + "KodyKrajow_v6-0E.xsd"}},
        ImportCase{JpkSchemaKind::Vat2,
                   {kCech, k2016 + "StrukturyDanych_v4-0E.xsd", k2016 + "ElementarneTypyDanych_v4-0E.xsd",
                    k2016 + "KodyUrzedowSkarbowych_v4-0E.xsd", k2016 + "KodyKrajow_v4-1E.xsd"}},
        ImportCase{JpkSchemaKind::Vat3,
                   {k2016 + "StrukturyDanych_v4-0E.xsd", k2016 + "ElementarneTypyDanych_v4-0E.xsd",
                    k2016 + "KodyUrzedowSkarbowych_v4-0E.xsd", k2016 + "KodyKrajow_v4-1E.xsd"}},
        ImportCase{JpkSchemaKind::Fa3,
                   {kCech, k2018 + "StrukturyDanych_v5-0E.xsd", k2018 + "ElementarneTypyDanych_v5-0E.xsd",
                    k2018 + "KodyUrzedowSkarbowych_v5-0E.xsd", k2018 + "KodyKrajow_v5-0E.xsd"}},
        ImportCase{JpkSchemaKind::V7m2,
                   {k2021 + "StrukturyDanych_v8-0E.xsd", k2021 + "ElementarneTypyDanych_v8-0E.xsd",
                    k2021 + "KodyUrzedowSkarbowych_v7-0E.xsd", k2021 + "KodyKrajow_v8-0E.xsd"}},
        ImportCase{JpkSchemaKind::V7m3,
                   {"common/DefinicjeTypy_2022-09-13/StrukturyDanych_v12-0E.xsd",
                    "common/KodyKrajow_2023-09-06/KodyKrajow_v13-0E.xsd",
                    "common/KodyUrzedowSkarbowych_2022-01-05/KodyUrzedowSkarbowych_v8-0E.xsd"}},
        ImportCase{JpkSchemaKind::Fa4,
                   {k2018 + "StrukturyDanych_v5-0E.xsd", k2018 + "ElementarneTypyDanych_v5-0E.xsd",
                    k2018 + "KodyUrzedowSkarbowych_v5-0E.xsd", k2018 + "KodyKrajow_v5-0E.xsd"}}));

// Anything not in the catalog is refused, a local copy of a schema file
// included, and the loader never falls through to libxml2's own.
TEST(EmbeddedSchemas, LoaderRefusesEverythingOutsideTheCatalog)
{
    // Kept so the test can check that SchemaLock installs its own loader and puts this one back
    // when it leaves scope.
    const xmlExternalEntityLoader before = xmlGetExternalEntityLoader();
    std::string local = test::XsdDir() + "/common/DefinicjeTypy_2020-03-11/KodyKrajow_v6-0E.xsd";
    std::vector<std::string> asked = {
        "http://example.invalid/other.xsd", local, "file://" + local,
        "https://crd.gov.pl/xml/schematy/dziedzinowe/mf/2020/03/11/eD/DefinicjeTypy/"
        "KodyKrajow_v6-0E.xsd"};
    ResetSchemaLoaderStats();
    {
        SchemaLock lock;
        EXPECT_NE(xmlGetExternalEntityLoader(), before);
        for (const std::string& url : asked) {
            // Each request gets its own parser context, freed right after.
            xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
            xmlParserInputPtr input = xmlLoadExternalEntity(url.c_str(), nullptr, ctxt);
            EXPECT_EQ(input, nullptr) << url;
            if (input)
                xmlFreeInputStream(input);
            xmlFreeParserCtxt(ctxt);
        }
        // A catalog URL is served.
        xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
        // The http form of the URL refused above as https is a catalog key and is served.
        xmlParserInputPtr input = xmlLoadExternalEntity(
            "http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2020/03/11/eD/DefinicjeTypy/KodyKrajow_v6-0E.xsd",
            nullptr, ctxt);
        EXPECT_NE(input, nullptr);
        if (input)
            xmlFreeInputStream(input);
        xmlFreeParserCtxt(ctxt);
    }
    // After the lock's scope ends, the previous loader is back.
    EXPECT_EQ(xmlGetExternalEntityLoader(), before);
    SchemaLoaderStats stats = GetSchemaLoaderStats();
    // Refusals are recorded in the order asked, one per request.
    EXPECT_EQ(stats.refused, asked);
    EXPECT_EQ(stats.served.size(), 1u);
}

// With the network namespace cut off (a child process in a namespace of its
// own), the schemas still compile and the samples still check.
TEST(EmbeddedSchemas, WorksWithTheNetworkCutOff)
{
    // The namespace is cut off only in the child, so the test process keeps its network.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Exit code 77 means the namespace could not be created for lack of permission; the parent
        // turns it into a skip. Any other failure exits with 2.
        if (unshare(CLONE_NEWNET) != 0)
            _exit(errno == EPERM ? 77 : 2);
        // The forked child inherits any schemas the parent already compiled; clearing them makes
        // each one compile inside the cut-off namespace.
        ClearCompiledSchemas();
        ResetSchemaLoaderStats();
        const std::pair<JpkSchemaKind, const char*> samples[] = {
            {JpkSchemaKind::V7m1, "JPK_V7M_1.valid.xml"}, {JpkSchemaKind::Vat2, "JPK_VAT_2.valid.xml"},
            {JpkSchemaKind::Vat3, "JPK_VAT_3.valid.xml"}, {JpkSchemaKind::Fa3, "JPK_FA_3.valid.xml"},
            {JpkSchemaKind::V7m2, "JPK_V7M_2.valid.xml"}, {JpkSchemaKind::V7m3, "JPK_V7M_3.valid.xml"},
            {JpkSchemaKind::Fa4, "JPK_FA_4.valid.xml"},
        };
        for (const auto& [kind, name] : samples) {
            std::vector<SchemaProblem> problems;
            // Only the return value decides; problems is not inspected.
            if (!CheckJpkFile(kind, test::XsdDir() + "/samples/" + name, problems))
                _exit(3);
        }
        // Even if every sample checks, a refused request still fails the child with 4.
        _exit(GetSchemaLoaderStats().refused.empty() ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal fails here instead of reading a meaningless exit code.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no permission for a network namespace of its own";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: a sample failed, 4: the loader was asked for something else";
}

} // namespace
} // namespace kmjpk
