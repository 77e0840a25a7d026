// Importing KSeF numbers into a real company database (embedded Firebird
// built from the project's SQL): the same invoices delivered in each format
// meet every outcome; a file that cannot be read, of every kind, ends the
// import with a message naming it and nothing stored; a failing statement
// leaves the table as it was; numbers and markers set by hand.
#include "db/ClientLibrary.h"
#include "db/ConnectionTable.h"
#include "db/DbStatement.h"
#include "ksef/KsefNumber.h"
#include "ksef/KsefStore.h"
#include "ksef/KsefTestDatabase.h"
#include "ksef/KsefTestFiles.h"
#include "platform/CodePage.h"
#include "support/RecordingInterface.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace kmjpk::test {
namespace {

namespace fs = std::filesystem;

// Builds the KSeF test database once per process and returns its path; each test copies it rather
// than building it again. An empty result means creation failed. Because the path then stays
// empty, a later call tries again. The static TempDir pointer is never deleted, so the file
// survives until the program ends.
std::string TemplateDatabase()
{
    static std::string path;
    if (path.empty()) {
        static TempDir* dir = new TempDir; // lives for the whole test program
        const std::string p = dir->File("ksef.fdb");
        const std::string error = CreateKsefTestDb(p);
        EXPECT_EQ(error, "");
        if (error.empty())
            path = p;
    }
    return path;
}

// The import fixture gives each test its own copy of the template database, connected as the
// default user. Lines, Table and Write read back the results and write input files into the test's
// temporary folder.
class KsefImportTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(ClientLibraryLoaded() || LoadClientLibrary(u""));
        const std::string tmpl = TemplateDatabase();
        ASSERT_FALSE(tmpl.empty());
        m_dbPath = m_dir.File("company.fdb");
        // Because each test works on its own copy, triggers, exceptions and imported numbers never
        // reach another test.
        fs::copy_file(tmpl, m_dbPath);
        ASSERT_TRUE(DbConnect(m_db, u"NL_NVVVQ", Utf8ToUtf16(m_dbPath).c_str(), u"58LiraP24"));
    }

    void TearDown() override { DbDisconnect(m_db); }

    // Runs a query and returns column 0 of every row. A column with text gives that text, one with
    // an integer gives it in decimal, and anything else gives "NULL". Since only the first column
    // is read, the queries concatenate the wanted fields into one column.
    std::vector<std::string> Lines(const std::u16string& sql)
    {
        WideBuffer rows, columns;
        EXPECT_TRUE(DbQuery(&rows, m_db, sql.c_str(), &columns, true));
        std::vector<std::string> out;
        for (int32_t i = 0; i < DbRowCount(rows, columns); ++i) {
            const char16_t* name = DbColumnAt(columns, 0)->name;
            std::u16string text;
            int64_t number = 0;
            if (DbColumnText(name, columns, DbRowAt(rows, columns, i), text))
                out.push_back(Utf16ToUtf8(text));
            else if (DbColumnInteger(name, columns, DbRowAt(rows, columns, i), number))
                out.push_back(std::to_string(number));
            else
                out.push_back("NULL");
        }
        return out;
    }

    // Every row of JPK_KSEF as "id number marker source", by id.
    std::vector<std::string> Table()
    {
        return Lines(
            u"select \"DM_ID\" || ' ' || coalesce(\"NumerKSeF\", '-') || ' ' || coalesce(\"Znacznik\", '-') "
            u"|| ' ' || \"Zrodlo\" from \"JPK_KSEF\" order by \"DM_ID\"");
    }

    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = m_dir.File(name);
        EXPECT_TRUE(WriteFileBytes(path, bytes));
        return path;
    }

    TempDir m_dir;
    std::string m_dbPath;
    DbConnection m_db = 0;
    RecordingInterface m_ui;
};

// ---------------------------------------------------------------- formats

enum class Format { Json, Upo2, Upo3, Fa2, Fa3, Zip, Folder };

// name becomes the suffix of the parameterised test's name, as in "EveryOutcome/Folder".
struct FormatCase
{
    const char* name;
    Format format;
};

// Writes the same invoices in one of seven formats, chosen by the test parameter, and reports
// which source a stored number should carry.
class KsefImportFormatTest : public KsefImportTest, public ::testing::WithParamInterface<FormatCase>
{
  protected:
    // The invoices written in the case's format; `source` is what a stored
    // number must name as its source (empty: the invoice's own file).
    std::vector<std::string> Files(const std::vector<TestInvoice>& invoices, std::string& source)
    {
        const Format f = GetParam().format;
        switch (f) {
        // Numbers from the metadata file name that file as their source.
        case Format::Json:
            source = "_metadata.json";
            return {Write("_metadata.json", MetadataJson(invoices))};
        case Format::Upo2:
        case Format::Upo3:
            // A receipt of version 2 or 3 names its own file as the source.
            source = f == Format::Upo2 ? "upo-v4-2.xml" : "upo-v4-3.xml";
            return {Write(source, UpoXml(f == Format::Upo2 ? 2 : 3, invoices))};
        case Format::Fa2:
        case Format::Fa3: {
            // Each invoice goes into its own file named "<KSeF number>.xml". The source stays
            // empty, which EveryOutcome takes to mean the invoice's own file.
            std::vector<std::string> paths;
            for (const TestInvoice& v : invoices)
                paths.push_back(Write(v.ksefNumber + ".xml", InvoiceXml(f == Format::Fa2 ? 2 : 3, v)));
            return paths;
        }
        case Format::Zip: {
            // An export package: the metadata and every invoice, each told twice.
            std::vector<std::pair<std::string, std::string>> entries{
                {"_metadata.json", MetadataJson(invoices)}};
            for (const TestInvoice& v : invoices)
                entries.emplace_back(v.ksefNumber + ".xml", InvoiceXml(3, v));
            // A text entry that is not a KSeF file. The import is expected to pass over it.
            entries.emplace_back("info/readme.txt", "not read");
            // Each number arrives twice, once in the metadata and once in an invoice entry, yet
            // the expected source is the metadata entry inside the archive.
            source = "paczka.zip/_metadata.json";
            const std::string path = m_dir.File("paczka.zip");
            EXPECT_EQ(WriteZip(path, entries), "");
            return {path};
        }
        // Only invoices lie directly in the folder. The import is expected to succeed, so neither
        // the text file nor the malformed file in the subfolder may end it.
        case Format::Folder: {
            const std::string folder = m_dir.File("pobrane");
            fs::create_directory(folder);
            for (const TestInvoice& v : invoices)
                EXPECT_TRUE(WriteFileBytes(folder + "/" + v.ksefNumber + ".xml", InvoiceXml(3, v)));
            EXPECT_TRUE(WriteFileBytes(folder + "/notatki.txt", "not read"));
            fs::create_directory(folder + "/stare");
            EXPECT_TRUE(WriteFileBytes(folder + "/stare/zly.xml", "<broken"));
            return {folder};
        }
        }
        return {};
    }
};

TEST_P(KsefImportFormatTest, EveryOutcome)
{
    const std::vector<ExpectedRecord> expected = KsefImportRecords();
    // Receipts (UPO) carry no amounts; every other format does.
    const bool hasAmounts = GetParam().format != Format::Upo2 && GetParam().format != Format::Upo3;
    std::string source;
    const std::vector<std::string> paths = Files(Invoices(expected), source);

    KsefReadResult read;
    KsefImportResult result;
    // The call returns false on failure with the reason in read.error. The counts come back in
    // result.counts.
    ASSERT_TRUE(ImportKsefFiles(m_db, paths, read, result)) << U8(read.error);
    EXPECT_TRUE(m_ui.Messages().empty());

    // A receipt has no amounts: the purchase found by date and amount is
    // then one of two of that day.
    const KsefImportCounts& c = result.counts;
    // The counts sum to the same total either way. With amounts: 6+1+2+2+2+1 = 14. Without:
    // 5+1+3+2+2+1 = 14, because the record that needs an amount moves from stored to ambiguous.
    EXPECT_EQ(c.stored, hasAmounts ? 6 : 5);
    EXPECT_EQ(c.known, 1);
    EXPECT_EQ(c.ambiguous, hasAmounts ? 2 : 3);
    EXPECT_EQ(c.conflicting, 2);
    EXPECT_EQ(c.notFound, 2);
    EXPECT_EQ(c.invalid, 1);
    // Each ambiguous, conflicting or not-found record leaves exactly one problem; known and
    // invalid records leave none.
    ASSERT_EQ(result.problems.size(), static_cast<size_t>(c.ambiguous + c.conflicting + c.notFound));
    std::vector<std::string> details;
    // Each problem is written as its outcome number and detail, then sorted so the order of
    // reading does not matter. Outcome 2 lists the candidate documents, 3 names the clash, and 4
    // carries an empty detail.
    for (const KsefImportProblem& p : result.problems)
        details.push_back(std::to_string(static_cast<int>(p.outcome)) + " " + U8(p.detail));
    std::sort(details.begin(), details.end());
    std::vector<std::string> expectedDetails{"2 FS 1/2026, KS 1/2026",
                                             "2 FZ X1, FZ X2",
                                             "3 KZ K/13 ma numer " + KnownNumberKz1(),
                                             "3 numer zapisany przy KZ K/13",
                                             "4 ",
                                             "4 "};
    if (!hasAmounts)
        expectedDetails.insert(expectedDetails.begin() + 2, "2 FZ internal-11, FZ internal-12");
    EXPECT_EQ(details, expectedDetails);

    int stored = 0;
    for (const ExpectedRecord& r : expected) {
        // For receipts, a record that needs an amount is expected to stay unstored, marked by
        // document 0.
        const int document = r.needsAmount && !hasAmounts ? 0 : r.document;
        const auto rows =
            Lines(u"select \"DM_ID\" || ' ' || \"Zrodlo\" from \"JPK_KSEF\" where \"NumerKSeF\" = '" +
                  Utf8ToUtf16(r.invoice.ksefNumber) + u"'");
        if (document == 0) {
            // Not stored; a number that was stored before stays where it was.
            if (r.invoice.ksefNumber == KnownNumberKz1())
                EXPECT_EQ(rows, std::vector<std::string>{"13 ręcznie"});
            else
                EXPECT_TRUE(rows.empty()) << r.invoice.invoiceNumber;
            continue;
        }
        ASSERT_EQ(rows.size(), 1u) << r.invoice.invoiceNumber;
        // This number was already known from the January receipt. The import counts it as known
        // and keeps its old source.
        if (r.invoice.ksefNumber == KnownNumberFs3()) {
            EXPECT_EQ(rows[0], std::to_string(document) + " upo-styczen.xml");
            continue;
        }
        ++stored;
        EXPECT_EQ(rows[0],
                  std::to_string(document) + " " + (source.empty() ? r.invoice.ksefNumber + ".xml" : source));
    }
    // Every stored record found above matches the stored count, so no other document received a
    // number.
    EXPECT_EQ(stored, c.stored);
    // The marker gave way; the other documents' numbers stayed.
    EXPECT_EQ(Lines(u"select count(*) from \"JPK_KSEF\" where \"Znacznik\" is not null"),
              std::vector<std::string>{"0"});
    EXPECT_EQ(Lines(u"select \"NumerKSeF\" from \"JPK_KSEF\" where \"DM_ID\" = 13"),
              std::vector<std::string>{KnownNumberKz1()});

    // Importing the same again changes nothing: all that was stored is known.
    const std::vector<std::string> before = Table();
    ASSERT_TRUE(ImportKsefFiles(m_db, paths, read, result));
    EXPECT_EQ(result.counts.stored, 0);
    EXPECT_EQ(result.counts.known, (hasAmounts ? 6 : 5) + 1);
    EXPECT_EQ(Table(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, KsefImportFormatTest,
    ::testing::Values(FormatCase{"MetadataJson", Format::Json}, FormatCase{"ReceiptV4_2", Format::Upo2},
                      FormatCase{"ReceiptV4_3", Format::Upo3}, FormatCase{"InvoiceFa2", Format::Fa2},
                      FormatCase{"InvoiceFa3", Format::Fa3}, FormatCase{"ExportPackageZip", Format::Zip},
                      FormatCase{"Folder", Format::Folder}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- files that cannot be read

std::string Repeat(const std::string& piece, size_t times)
{
    // reserve makes room for the whole result at once; zero times gives an empty string.
    std::string out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// A file that must end the import. namedInMessage is the text the error has to name; when it is
// empty, the error must name the invoice's own file, "<KSeF number>.xml". reason is a fragment the
// error must also contain, and limits replaces the default size limits where set.
struct BadFileCase
{
    const char* name;
    // Writes the file into the folder and gives its path.
    std::function<std::string(const std::string& folder)> write;
    const char* namedInMessage;
    const char* reason;
    KsefLimits limits = {};
};

// Writes the bytes to folder/name and returns that path.
std::string Put(const std::string& folder, const std::string& name, const std::string& bytes)
{
    const std::string path = folder + "/" + name;
    WriteFileBytes(path, bytes);
    return path;
}

// The first record's invoice, used wherever a single valid invoice is needed.
TestInvoice OneInvoice()
{
    return KsefImportRecords().front().invoice;
}

// A receipt root carrying three levels of nested entity definitions, each level referencing the
// one below nine or ten times. The case expects the error to mention DOCTYPE.
const std::string kBillionLaughs =
    "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [<!ENTITY lol \"lol\">"
    "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
    "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">]>\n"
    "<Potwierdzenie xmlns=\"http://upo.schematy.mf.gov.pl/KSeF/v4-3\">&lol3;"
    "</Potwierdzenie>\n";

// Limits of 64 << 10 = 65536 bytes per file and 160 << 10 = 163840 bytes per archive. Only the
// cases that pass Small() to their size checks use them.
KsefLimits Small()
{
    KsefLimits l;
    l.maxFileBytes = 64 << 10;
    l.maxArchiveBytes = 160 << 10;
    return l;
}

const BadFileCase kBadFiles[] = {
    {"JsonMalformed",
     [](const std::string& d) { return Put(d, "zle.json", "{\"invoices\": [ {\"ksefNumber\": "); },
     "zle.json", "JSON"},
    {"JsonWithoutInvoices", [](const std::string& d) { return Put(d, "inne.json", "{\"faktury\": []}"); },
     "inne.json", "invoices"},
    {"JsonNestedTooDeep",
     [](const std::string& d) { return Put(d, "gleboki.json", "{\"invoices\": " + Repeat("[", 200000)); },
     "gleboki.json", "JSON"},
    {"JsonHuge",
     [](const std::string& d) {
         // A sparse file beyond the limit: refused before it is read.
         const std::string path = d + "/ogromny.json";
         // Writes a single "{" and then extends the file to 600 << 20 = 629145600 bytes without
         // writing them, so the file is too large under the default limits.
         std::ofstream(path) << "{";
         fs::resize_file(path, (600ull << 20));
         return path;
     },
     "ogromny.json", "za duży"},
    {"ReceiptMalformed",
     [](const std::string& d) {
         const std::string upo = UpoXml(3, {OneInvoice()});
         // Keeping the first half of a receipt cuts it off in the middle, which gives malformed
         // XML.
         return Put(d, "upo.xml", upo.substr(0, upo.size() / 2));
     },
     "upo.xml", "XML"},
    {"ReceiptEntityExpansion", [](const std::string& d) { return Put(d, "upo-bomba.xml", kBillionLaughs); },
     "upo-bomba.xml", "DOCTYPE"},
    {"InvoiceExternalEntity",
     [](const std::string& d) {
         std::string fa = InvoiceXml(3, OneInvoice());
         // Inserts a DOCTYPE declaring an external entity that points at a local file, placed
         // before the root element. The entity is then used in the buyer's name: 14 characters are
         // "<Nazwa>" (7) plus "Nabywca" (7).
         fa.insert(fa.find("<Faktura"), "<!DOCTYPE Faktura [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n");
         fa.replace(fa.find("<Nazwa>Nabywca"), 14, "<Nazwa>&x;");
         // The file is named after the KSeF number, so namedInMessage is left empty.
         return Put(d, OneInvoice().ksefNumber + ".xml", fa);
     },
     "", "DOCTYPE"},
    {"InvoiceMalformed",
     [](const std::string& d) { return Put(d, "faktura.xml", "<Faktura><Fa><P_2>1</Fa>"); }, "faktura.xml",
     "XML"},
    {"InvoiceUtf16",
     [](const std::string& d) {
         const std::string fa = InvoiceXml(3, OneInvoice());
         // "\xFF\xFE" is the UTF-16 little-endian byte order mark. Following each byte with a zero
         // gives UTF-16 for ASCII text, and the error is expected to mention UTF-8.
         std::string wide = "\xFF\xFE";
         for (char ch : fa) {
             wide += ch;
             wide += '\0';
         }
         return Put(d, "utf16.xml", wide);
     },
     "utf16.xml", "UTF-8"},
    {"InvoiceHuge",
     [](const std::string& d) {
         std::string fa = InvoiceXml(3, OneInvoice());
         // A footer of 100000 characters takes the invoice beyond Small()'s 65536-byte limit per
         // file.
         fa.insert(fa.find("</Faktura>"), "<Stopka>" + Repeat("x", 100000) + "</Stopka>");
         return Put(d, "wielka.xml", fa);
     },
     "wielka.xml", "za duży", Small()},
    {"ZipCorrupt",
     [](const std::string& d) { return Put(d, "paczka.zip", "PK\x03\x04" + Repeat("\x01", 300)); },
     "paczka.zip", "uszkodzone"},
    {"ZipTruncated",
     [](const std::string& d) {
         const std::string path = d + "/ucieta.zip";
         WriteZip(path, {{"_metadata.json", MetadataJson({OneInvoice()})}});
         const std::string bytes = ReadFileBytes(path);
         // Dropping the last 30 bytes removes the end-of-central-directory record, which is at
         // least 22 bytes long, together with part of what comes before it.
         return Put(d, "ucieta.zip", bytes.substr(0, bytes.size() - 30));
     },
     "ucieta.zip", "uszkodzone"},
    {"ZipBombEntry",
     [](const std::string& d) {
         const std::string path = d + "/bomba.zip";
         // The entry is valid JSON of over 3 << 20 = 3145728 bytes, beyond the 65536-byte limit
         // per file. The error names the entry inside the archive.
         WriteZip(path, {{"_metadata.json", "{\"invoices\": []" + Repeat(" ", 3 << 20) + "}"}});
         return path;
     },
     "bomba.zip/_metadata.json", "za duży", Small()},
    {"ZipBombArchive",
     [](const std::string& d) {
         const std::string path = d + "/bomby.zip";
         std::vector<std::pair<std::string, std::string>> entries;
         // Each of the four entries holds 60 << 10 = 61440 spaces plus its text, below 65536 on
         // its own. Together they come to about 245800 bytes, above the 163840-byte archive limit.
         for (int i = 0; i < 4; ++i)
             entries.emplace_back("f" + std::to_string(i) + ".json",
                                  "{\"invoices\": []" + Repeat(" ", 60 << 10) + "}");
         WriteZip(path, entries);
         return path;
     },
     "bomby.zip", "przekracza", Small()},
    {"ZipEntryMalformed",
     [](const std::string& d) {
         const std::string path = d + "/paczka2.zip";
         // A valid invoice comes first and the broken metadata second, so the error must name the
         // broken entry.
         WriteZip(path, {{OneInvoice().ksefNumber + ".xml", InvoiceXml(3, OneInvoice())},
                         {"_metadata.json", "{\"invoices\": [}"}});
         return path;
     },
     "paczka2.zip/_metadata.json", "JSON"},
    {"FolderWithMalformedFile",
     [](const std::string& d) {
         // A valid file sits next to a malformed one; the error must name b.xml.
         fs::create_directory(d + "/katalog");
         Put(d + "/katalog", "a.xml", InvoiceXml(3, OneInvoice()));
         Put(d + "/katalog", "b.xml", "<Potwierdzenie");
         return d + "/katalog";
     },
     "b.xml", "XML"},
    {"NotKsefFile", [](const std::string& d) { return Put(d, "notatka.txt", "zwykły tekst"); }, "notatka.txt",
     "nie jest plikiem KSeF"},
    {"Missing", [](const std::string& d) { return d + "/nie-ma.json"; }, "nie-ma.json", "Nie można otworzyć"},
};

class KsefBadFileTest : public KsefImportTest, public ::testing::WithParamInterface<BadFileCase>
{
};

TEST_P(KsefBadFileTest, EndsTheImportNamingTheFileAndStoresNothing)
{
    const BadFileCase& c = GetParam();
    const std::vector<std::string> before = Table();
    // A good file first: what it gave must not be stored either.
    const std::string good = Write("dobry.json", MetadataJson(Invoices(KsefImportRecords())));
    const std::string bad = c.write(m_dir.Path());
    KsefReadResult read;
    KsefImportResult result;
    EXPECT_FALSE(ImportKsefFiles(m_db, {good, bad}, read, result, c.limits));
    const std::string message = U8(read.error);
    // An empty namedInMessage stands for the invoice file named after its KSeF number.
    const std::string named = *c.namedInMessage ? c.namedInMessage : OneInvoice().ksefNumber + ".xml";
    EXPECT_NE(message.find(named), std::string::npos) << message;
    EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    EXPECT_TRUE(read.records.empty());
    EXPECT_EQ(result.counts.stored, 0);
    EXPECT_EQ(Table(), before);
}

INSTANTIATE_TEST_SUITE_P(Files, KsefBadFileTest, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- one transaction

TEST_F(KsefImportTest, FailingStatementLeavesTheTableAsItWas)
{
    // A trigger refuses the purchase that would be stored last: the sales
    // stored before it in the same import must go too.
    ASSERT_TRUE(DbExecute(m_db, u"create exception E_KSEF_TEST 'odmowa zapisu'", true));
    ASSERT_TRUE(DbExecute(
        m_db,
        u"create trigger T_KSEF_TEST for \"JPK_KSEF\" before insert as begin if (new.\"DM_ID\" = 9) "
        u"then exception E_KSEF_TEST; end",
        true));
    const std::vector<std::string> before = Table();
    const std::string file = Write("_metadata.json", MetadataJson(Invoices(KsefImportRecords())));
    KsefReadResult read;
    KsefImportResult result;
    // Unlike the unreadable files, which report through read.error, the database's refusal reaches
    // the user interface and carries the exception's text.
    EXPECT_FALSE(ImportKsefFiles(m_db, {file}, read, result));
    ASSERT_FALSE(m_ui.Messages().empty());
    EXPECT_NE(U8(m_ui.Messages().back()).find("odmowa zapisu"), std::string::npos);
    // Nothing from this import remains in the table.
    EXPECT_EQ(Table(), before);
    // The connection works on as usual afterwards.
    EXPECT_EQ(Lines(u"select count(*) from \"JPK_KSEF\""),
              std::vector<std::string>{std::to_string(before.size())});
}

// ---------------------------------------------------------------- many at once

// More records than one batch of statements takes: all are stored; a
// refusal of the last one takes back the batches stored before it.
TEST_F(KsefImportTest, ManyRecordsStoredInOneTransaction)
{
    // The block inserts 700 FS documents with ids 1001 to 1700, full numbers "M/1" to "M/700", all
    // dated 20 February with gross 10. The 700 in the SQL has to match kMany.
    constexpr int kMany = 700;
    ASSERT_TRUE(
        DbExecute(m_db,
                  u"execute block as declare i int = 1; begin while (i <= 700) do begin insert into "
                  u"DOKUMENTY_MAGAZYNOWE (DM_ID, DM_TYP, DM_NUMER, DM_NUMER_CALY, DM_DATA_WYSTAWIENIA, "
                  u"DM_BRUTTO_R) values (1000 + :i, 'FS', 1000 + :i, 'M/' || :i, '2026-02-20', 10); i = i + "
                  u"1; end end",
                  true));
    std::vector<TestInvoice> invoices;
    // Gives one invoice per document, carrying that document's full number "M/i", its date and the
    // amount "10.00". The numbers run from 0x5001 up to 0x5000 + 700 = 0x52BC.
    for (int i = 1; i <= kMany; ++i)
        invoices.push_back({MakeKsefNumber(KsefCompanyNip(), "20260220", 0x5000u + static_cast<unsigned>(i)),
                            "M/" + std::to_string(i), "2026-02-20", KsefCompanyNip(), "", "10.00"});
    const std::string file = Write("_metadata.json", MetadataJson(invoices));
    const std::vector<std::string> before = Table();

    ASSERT_TRUE(DbExecute(m_db, u"create exception E_KSEF_TEST 'odmowa zapisu'", true));
    // The trigger refuses id 1700, the document of the highest i.
    ASSERT_TRUE(
        DbExecute(m_db,
                  u"create trigger T_KSEF_TEST for \"JPK_KSEF\" before insert as begin if (new.\"DM_ID\" = "
                  u"1700) then exception E_KSEF_TEST; end",
                  true));
    KsefReadResult read;
    KsefImportResult result;
    EXPECT_FALSE(ImportKsefFiles(m_db, {file}, read, result));
    EXPECT_EQ(Table(), before);

    // With the trigger dropped, the same file imports all 700 records.
    ASSERT_TRUE(DbExecute(m_db, u"drop trigger T_KSEF_TEST", true));
    ASSERT_TRUE(ImportKsefFiles(m_db, {file}, read, result)) << U8(read.error);
    EXPECT_EQ(result.counts.stored, kMany);
    EXPECT_EQ(Lines(u"select count(*) from \"JPK_KSEF\" where \"DM_ID\" > 1000"),
              std::vector<std::string>{std::to_string(kMany)});
}

// ---------------------------------------------------------------- by hand

TEST_F(KsefImportTest, SetByHand)
{
    std::u16string problem;
    // A valid number dated 11 February. Its copy has the sixth character swapped between '1' and
    // '2'.
    const std::string number = MakeKsefNumber(KsefCompanyNip(), "20260211", 0xAB);
    std::string wrong = number;
    wrong[5] = wrong[5] == '1' ? '2' : '1';
    EXPECT_FALSE(SetKsefEntry(m_db, kFs6, KsefEntryKind::Number, Utf8ToUtf16(wrong), problem));
    EXPECT_EQ(U8(problem), "Nieprawidłowy numer KSeF");
    // FS 3/2026's number is refused for FS 6, and the message names the document that holds it.
    EXPECT_FALSE(SetKsefEntry(m_db, kFs6, KsefEntryKind::Number, Utf8ToUtf16(KnownNumberFs3()), problem));
    EXPECT_EQ(U8(problem), "Numer KSeF jest już zapisany przy dokumencie FS 3/2026");
    // "XYZ" is not an accepted marker; only the presence of a problem text is checked.
    EXPECT_FALSE(SetKsefEntry(m_db, kFs6, KsefEntryKind::Marker, u"XYZ", problem));
    EXPECT_FALSE(problem.empty());

    // kFs6 is row DM_ID 14 in this database, which is why the following queries use 14.
    ASSERT_TRUE(SetKsefEntry(m_db, kFs6, KsefEntryKind::Number, Utf8ToUtf16(number), problem));
    EXPECT_EQ(Lines(u"select \"NumerKSeF\" || ' ' || \"Zrodlo\" from \"JPK_KSEF\" where \"DM_ID\" = 14"),
              std::vector<std::string>{number + " ręcznie"});
    // The marker replaces the number in the same row, so the number reads as '-'.
    ASSERT_TRUE(SetKsefEntry(m_db, kFs6, KsefEntryKind::Marker, u"BFK", problem));
    EXPECT_EQ(Lines(u"select coalesce(\"NumerKSeF\", '-') || ' ' || \"Znacznik\" from \"JPK_KSEF\" where "
                    u"\"DM_ID\" = 14"),
              std::vector<std::string>{"- BFK"});
    // A document's own number can be typed again.
    ASSERT_TRUE(SetKsefEntry(m_db, kFs3Known, KsefEntryKind::Number, Utf8ToUtf16(KnownNumberFs3()), problem));
    // Clear deletes the row, leaving a count of 0.
    ASSERT_TRUE(SetKsefEntry(m_db, kFs6, KsefEntryKind::Clear, u"", problem));
    EXPECT_EQ(Lines(u"select count(*) from \"JPK_KSEF\" where \"DM_ID\" = 14"),
              std::vector<std::string>{"0"});
    EXPECT_TRUE(m_ui.Messages().empty());
}

TEST_F(KsefImportTest, MonthAndDocumentLookup)
{
    std::vector<KsefDocument> month;
    // ReadKsefMonth returns the 14 February documents. For March it leaves the vector empty, so
    // the call replaces its contents rather than appending to them.
    ASSERT_TRUE(ReadKsefMonth(m_db, 2026, 2, month));
    ASSERT_EQ(month.size(), 14u);
    // Sales first.
    EXPECT_EQ(U8(month.front().Title()), "FS 1/2026");
    EXPECT_EQ(U8(month.back().Title()), "KZ K/13");
    EXPECT_EQ(U8(month.back().ksefNumber), KnownNumberKz1());
    ASSERT_TRUE(ReadKsefMonth(m_db, 2026, 3, month));
    EXPECT_TRUE(month.empty());

    std::vector<KsefDocument> found;
    // The title is found whatever its case. The marker and gross come back with the document.
    ASSERT_TRUE(FindKsefDocuments(m_db, u"fs 4/2026", found));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id, kFs4Marker);
    EXPECT_EQ(U8(found[0].marker), "OFF");
    EXPECT_EQ(found[0].gross, std::optional<int64_t>(36900));
}

} // namespace
} // namespace kmjpk::test
