// The xmllint helper every JPK-writing test relies on: it must accept the
// valid samples, reject the broken ones, pick the schema from the root
// namespace and notice a schema part resolved outside the catalog.
#include "support/XmllintCheck.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace kmjpk::test {
namespace {

struct SampleCase
{
    XsdDocument document;
    const char* sample;
    bool valid;
};

class XmllintSample : public ::testing::TestWithParam<SampleCase>
{
};

TEST_P(XmllintSample, VerdictMatchesTheSample)
{
    const SampleCase& c = GetParam();
    std::string file = XsdDir() + "/samples/" + c.sample;
    std::string out;
    EXPECT_EQ(XmllintValid(c.document, file, &out), c.valid) << out;
    EXPECT_FALSE(XmllintOutputShowsLookup(out)) << out;
    if (c.valid) {
        XsdDocument detected;
        ASSERT_TRUE(DetectXsdDocument(file, detected));
        EXPECT_EQ(detected, c.document);
        EXPECT_TRUE(XmllintValid(file, &out)) << out;
    } else {
        EXPECT_EQ(RunXmllint(XsdSchemaPath(c.document), file, out), 3) << out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Samples, XmllintSample,
    ::testing::Values(SampleCase{XsdDocument::V7m1, "JPK_V7M_1.valid.xml", true},
                      SampleCase{XsdDocument::V7m1, "JPK_V7M_1.invalid-KodUrzedu.xml", false},
                      SampleCase{XsdDocument::Vat2, "JPK_VAT_2.valid.xml", true},
                      SampleCase{XsdDocument::Vat2, "JPK_VAT_2.invalid-KodWaluty.xml", false},
                      SampleCase{XsdDocument::Vat3, "JPK_VAT_3.valid.xml", true},
                      SampleCase{XsdDocument::Vat3, "JPK_VAT_3.invalid-host.xml", false},
                      SampleCase{XsdDocument::Fa3, "JPK_FA_3.valid.xml", true},
                      SampleCase{XsdDocument::Fa3, "JPK_FA_3.invalid-NIP.xml", false},
                      SampleCase{XsdDocument::V7m2, "JPK_V7M_2.valid.xml", true},
                      SampleCase{XsdDocument::Fa4, "JPK_FA_4.valid.xml", true}));

// A schema whose import is not in the catalog must not pass quietly: the
// helper reports the failed lookup even though xmllint was told --nonet.
TEST(XmllintCheck, ImportOutsideTheCatalogIsReported)
{
    TempDir dir;
    std::string schema = dir.File("outside.xsd");
    ASSERT_TRUE(WriteFileBytes(
        schema,
        "<?xml version=\"1.0\"?>\n"
        "<xsd:schema xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"urn:t\">\n"
        "  <xsd:import namespace=\"urn:other\" schemaLocation=\"http://example.invalid/other.xsd\"/>\n"
        "  <xsd:element name=\"a\" type=\"xsd:string\"/>\n"
        "</xsd:schema>\n"));
    std::string file = dir.File("a.xml");
    ASSERT_TRUE(WriteFileBytes(file, "<?xml version=\"1.0\"?>\n<a xmlns=\"urn:t\">x</a>\n"));
    std::string out;
    EXPECT_FALSE(XmllintValid(schema, file, &out)) << out;
    EXPECT_TRUE(XmllintOutputShowsLookup(out)) << out;
}

// The program writes the root with a prefix (tns:JPK) and several
// namespace declarations; the one bound to the root's prefix counts.
TEST(XmllintCheck, RootNamespaceFollowsThePrefix)
{
    TempDir dir;
    struct
    {
        const char* root;
        bool known;
        XsdDocument document;
    } cases[] = {
        {"<tns:JPK xmlns:etd=\"http://jpk.mf.gov.pl/wzor/2019/09/27/09271/\"\r\n"
         " xmlns:tns=\"http://crd.gov.pl/wzor/2020/05/08/9393/\">",
         true, XsdDocument::V7m1},
        {"<JPK xmlns:tns=\"http://crd.gov.pl/wzor/2020/05/08/9393/\" "
         "xmlns='http://jpk.mf.gov.pl/wzor/2017/11/13/1113/'>",
         true, XsdDocument::Vat3},
        {"<tns:JPK xmlns=\"http://crd.gov.pl/wzor/2020/05/08/9393/\" xmlns:tns=\"urn:x\">", false,
         XsdDocument::V7m1},
    };
    for (const auto& c : cases) {
        std::string file = dir.File("root.xml");
        ASSERT_TRUE(
            WriteFileBytes(file, std::string("\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n") + c.root + "</x>"));
        XsdDocument d = XsdDocument::Fa4;
        EXPECT_EQ(DetectXsdDocument(file, d), c.known) << c.root;
        if (c.known) {
            EXPECT_EQ(d, c.document) << c.root;
        }
    }
}

TEST(XmllintCheck, UnknownRootNamespaceIsNotValid)
{
    TempDir dir;
    std::string file = dir.File("other.xml");
    ASSERT_TRUE(WriteFileBytes(file, "<?xml version=\"1.0\"?>\n<!-- x -->\n<JPK xmlns=\"urn:nothing\"/>\n"));
    XsdDocument d;
    EXPECT_FALSE(DetectXsdDocument(file, d));
    std::string out;
    EXPECT_FALSE(XmllintValid(file, &out));
}

} // namespace
} // namespace kmjpk::test
