#pragma once
// Validates a JPK file a test wrote with the stand-alone xmllint against the
// official schemas in resources/xsd, offline:
//
//   XML_CATALOG_FILES=<xsd>/catalog.xml xmllint --nonet --noout --schema <xsd>/<schema> <file>
//
// Every test that writes a JPK file checks it with this helper. The check
// fails when xmllint rejects the file, when the schema cannot be compiled,
// and when the output shows any sign that a schema part was looked up
// outside the catalog (network or a missing local copy).
//
//   std::string out;
//   EXPECT_TRUE(test::XmllintValid(test::XsdDocument::V7m1, path, &out)) << out;
//   EXPECT_TRUE(test::XmllintValid(path, &out)) << out;   // schema from the root namespace

#include <string>

namespace kmjpk::test {

// The documents whose schemas are kept in resources/xsd.
enum class XsdDocument { V7m1, V7m2, Vat2, Vat3, Fa3, Fa4, V7m3 };

// The schemas folder: $KMJPK_XSD_DIR, else <source>/resources/xsd.
std::string XsdDir();
// The main schema of `document`, relative to XsdDir().
std::string XsdSchemaPath(XsdDocument document);
// The document whose namespace the root element of `file` carries; false
// when the file cannot be read or the namespace is none of the known ones.
bool DetectXsdDocument(const std::string& file, XsdDocument& document);

// True when xmllint accepts `file` against the schema of `document` with no
// sign of a lookup outside the catalog. `output` (optional) receives what
// xmllint printed, prefixed with the command, for assertion messages.
bool XmllintValid(XsdDocument document, const std::string& file, std::string* output = nullptr);
// The same with a schema path relative to XsdDir() (or absolute).
bool XmllintValid(const std::string& schemaPath, const std::string& file, std::string* output);
// The same with the schema chosen from the root namespace of `file`.
bool XmllintValid(const std::string& file, std::string* output = nullptr);

// The raw run: xmllint's exit code (0 valid, 3 invalid, 5 schema not
// compiled, -1 when it could not be started) and its output.
int RunXmllint(const std::string& schemaPath, const std::string& file, std::string& output);
// True when xmllint's output shows a schema part resolved outside the
// catalog (network access attempted or refused, file not found).
bool XmllintOutputShowsLookup(const std::string& output);

} // namespace kmjpk::test
