// The schema check of finished JPK documents: the official samples and the
// fixtures of tests/data/xsdcheck get the verdict xmllint gives them, broken
// documents are described by section, row and element in Polish, and the
// pre-save question keeps an invalid file only after Yes.
#include "xsdcheck/JpkSchemaCheck.h"

#include "platform/CodePage.h"
#include "support/RecordingInterface.h"
#include "support/TempDir.h"
#include "support/XmllintCheck.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kmjpk {
namespace {

using test::U8;

// Joins the data directory given by KMJPK_XSDCHECK_DATA with a fixture name. Nothing checks that
// the file exists, so the parameterised cases assert existence before using the path.
std::string Fixture(const std::string& name)
{
    return std::string(KMJPK_XSDCHECK_DATA) + "/" + name;
}

// Official samples live under the xsd directory's samples folder, which the xmllint helper tests
// also read. Fixtures come from the test data directory instead.
std::string Sample(const std::string& name)
{
    return test::XsdDir() + "/samples/" + name;
}

// Maps each checker kind to the helper's schema enumerator, so xmllint validates against the same
// schema CheckJpkFile is told to use. A value outside the seven cases falls through the switch and
// gets V7m1, so every path returns.
test::XsdDocument XsdOf(JpkSchemaKind kind)
{
    switch (kind) {
    case JpkSchemaKind::V7m1:
        return test::XsdDocument::V7m1;
    case JpkSchemaKind::Vat2:
        return test::XsdDocument::Vat2;
    case JpkSchemaKind::Vat3:
        return test::XsdDocument::Vat3;
    case JpkSchemaKind::Fa3:
        return test::XsdDocument::Fa3;
    case JpkSchemaKind::V7m2:
        return test::XsdDocument::V7m2;
    case JpkSchemaKind::V7m3:
        return test::XsdDocument::V7m3;
    case JpkSchemaKind::Fa4:
        return test::XsdDocument::Fa4;
    }
    return test::XsdDocument::V7m1;
}

// Builds the failure message: one line per problem, with its Polish description and source line. A
// mismatching case then shows everything the check reported, not only the first problem.
std::string AllProblems(const std::vector<SchemaProblem>& problems)
{
    std::string s;
    for (const auto& p : problems)
        s += U8(DescribeSchemaProblem(p)) + " (line " + std::to_string(p.line) + ")\n";
    return s;
}

// ---------------------------------------------------------------------------
// Verdicts and descriptions, file by file.

struct FileCase
{
    // Also becomes the gtest test-name suffix through the lambda at the end of the instantiation,
    // so it must be unique and use only identifier characters.
    const char* name; // test name
    JpkSchemaKind kind;
    std::string path;
    // The expected verdict for both xmllint and CheckJpkFile. The test compares each of them to
    // this separately, not to each other.
    bool valid;
    // For invalid files: the first problem.
    const char16_t* section;
    int row;
    const char16_t* element;
    // A substring of the problem text, not the full text, so the wording may grow without breaking
    // the cases.
    const char16_t* textPart;
};

// Lets gtest print a failing parameter by its name instead of dumping the struct's bytes.
std::ostream& operator<<(std::ostream& os, const FileCase& c)
{
    return os << c.name;
}

class CheckFile : public ::testing::TestWithParam<FileCase>
{
};

TEST_P(CheckFile, VerdictAgreesWithXmllintAndNamesThePlace)
{
    const FileCase& c = GetParam();
    // Without this, a mistyped sample path would read as an invalid file and could pass a case
    // whose expected verdict is false.
    ASSERT_TRUE(std::filesystem::exists(c.path)) << c.path;

    std::string lint;
    // The xmllint verdict is checked first and on its own. A failure here means the sample or
    // fixture no longer has the expected verdict, not that CheckJpkFile is wrong.
    bool lintValid = test::XmllintValid(XsdOf(c.kind), c.path, &lint);
    EXPECT_EQ(lintValid, c.valid) << lint;

    std::vector<SchemaProblem> problems;
    // Starts true so the EXPECT_FALSE below proves CheckJpkFile wrote the flag rather than leaving
    // it untouched.
    bool more = true;
    // The limit is 5. None of these files has more than five problems, which is why more must come
    // back false for every case.
    bool valid = CheckJpkFile(c.kind, c.path, problems, 5, &more);
    EXPECT_EQ(valid, c.valid) << AllProblems(problems);
    EXPECT_FALSE(more);
    if (c.valid) {
        EXPECT_TRUE(problems.empty()) << AllProblems(problems);
        return;
    }
    // An ASSERT, so front() is never called on an empty vector when the check found nothing.
    ASSERT_FALSE(problems.empty());
    const SchemaProblem& p = problems.front();
    EXPECT_EQ(U8(p.section), U8(c.section)) << AllProblems(problems);
    EXPECT_EQ(p.row, c.row) << AllProblems(problems);
    EXPECT_EQ(U8(p.element), U8(c.element)) << AllProblems(problems);
    EXPECT_NE(p.text.find(c.textPart), std::u16string::npos) << AllProblems(problems);
    // Problems found in a parsed file carry the source line. The hand-built XML-parse problem
    // below uses 0 instead.
    EXPECT_GT(p.line, 0);
    // No English schema jargon reaches the person.
    for (const char16_t* jargon : {u"facet", u"Element '", u"{http", u"pattern", u"atomic"})
        EXPECT_EQ(p.text.find(jargon), std::u16string::npos) << AllProblems(problems);
}

// Seven valid samples, one invalid V7m3 sample, three valid fixtures, and the invalid ones. The
// last case gives a valid V7M file to the FA(3) check, which refuses the whole document.
INSTANTIATE_TEST_SUITE_P(
    Files, CheckFile,
    ::testing::Values(
        FileCase{"SampleV7m1", JpkSchemaKind::V7m1, Sample("JPK_V7M_1.valid.xml"), true, nullptr, 0, nullptr,
                 nullptr},
        FileCase{"SampleVat2", JpkSchemaKind::Vat2, Sample("JPK_VAT_2.valid.xml"), true, nullptr, 0, nullptr,
                 nullptr},
        FileCase{"SampleVat3", JpkSchemaKind::Vat3, Sample("JPK_VAT_3.valid.xml"), true, nullptr, 0, nullptr,
                 nullptr},
        FileCase{"SampleFa3", JpkSchemaKind::Fa3, Sample("JPK_FA_3.valid.xml"), true, nullptr, 0, nullptr,
                 nullptr},
        FileCase{"SampleV7m2", JpkSchemaKind::V7m2, Sample("JPK_V7M_2.valid.xml"), true, nullptr, 0, nullptr,
                 nullptr},
        FileCase{"SampleV7m3", JpkSchemaKind::V7m3, Sample("JPK_V7M_3.valid.xml"), true, nullptr, 0, nullptr,
                 nullptr},
        FileCase{"SampleFa4", JpkSchemaKind::Fa4, Sample("JPK_FA_4.valid.xml"), true, nullptr, 0, nullptr,
                 nullptr},
        FileCase{"SampleV7m3WithoutKsefMarker", JpkSchemaKind::V7m3,
                 Sample("JPK_V7M_3.invalid-no-KSeF-marker.xml"), false, u"Sprzedaż", 2, u"TypDokumentu",
                 u"NrKSeF, OFF, BFK, DI"},
        FileCase{"FixtureV7m1", JpkSchemaKind::V7m1, Fixture("JPK_V7M_1.valid.xml"), true, nullptr, 0,
                 nullptr, nullptr},
        FileCase{"FixtureVat3", JpkSchemaKind::Vat3, Fixture("JPK_VAT_3.valid.xml"), true, nullptr, 0,
                 nullptr, nullptr},
        FileCase{"FixtureFa3", JpkSchemaKind::Fa3, Fixture("JPK_FA_3.valid.xml"), true, nullptr, 0, nullptr,
                 nullptr},
        FileCase{"SampleV7m1KodUrzedu", JpkSchemaKind::V7m1, Sample("JPK_V7M_1.invalid-KodUrzedu.xml"), false,
                 u"Nagłówek", 0, u"KodUrzedu", u"kod urzędu skarbowego '9999' nie występuje"},
        FileCase{"SampleVat2KodWaluty", JpkSchemaKind::Vat2, Sample("JPK_VAT_2.invalid-KodWaluty.xml"), false,
                 u"Nagłówek", 0, u"DomyslnyKodWaluty", u"'ABC'"},
        FileCase{"SampleVat3WrongNamespace", JpkSchemaKind::Vat3, Sample("JPK_VAT_3.invalid-host.xml"), false,
                 u"", 0, u"JPK", u"to nie jest dokument tego rodzaju"},
        FileCase{"SampleFa3Nip", JpkSchemaKind::Fa3, Sample("JPK_FA_3.invalid-NIP.xml"), false, u"Podmiot", 0,
                 u"NIP", u"'0234563218' nie jest poprawnym numerem NIP"},
        FileCase{"KodUrzeduOutsideTheList", JpkSchemaKind::V7m1, Fixture("JPK_V7M_1.KodUrzedu-9999.xml"),
                 false, u"Nagłówek", 0, u"KodUrzedu", u"'9999' nie występuje w urzędowym wykazie"},
        FileCase{"NipWithALetter", JpkSchemaKind::V7m1, Fixture("JPK_V7M_1.NIP-letter.xml"), false,
                 u"Podmiot", 0, u"NIP", u"'12345A3218' nie jest poprawnym numerem NIP"},
        FileCase{"EmptySalesDocumentNumber", JpkSchemaKind::V7m1,
                 Fixture("JPK_V7M_1.DowodSprzedazy-empty-row2.xml"), false, u"Sprzedaż", 2, u"DowodSprzedazy",
                 u"brak numeru dokumentu"},
        FileCase{"EmptyPurchaseDocumentNumber", JpkSchemaKind::V7m1,
                 Fixture("JPK_V7M_1.DowodZakupu-empty-row2.xml"), false, u"Zakupy", 2, u"DowodZakupu",
                 u"brak numeru dokumentu"},
        FileCase{"EmptyContractorNumber", JpkSchemaKind::V7m1,
                 Fixture("JPK_V7M_1.NrKontrahenta-empty-row3.xml"), false, u"Sprzedaż", 3, u"NrKontrahenta",
                 u"wartość jest pusta"},
        FileCase{"Vat3EmptyPurchaseDocumentNumber", JpkSchemaKind::Vat3,
                 Fixture("JPK_VAT_3.DowodZakupu-empty-row1.xml"), false, u"Zakupy", 1, u"DowodZakupu",
                 u"brak numeru dokumentu"},
        FileCase{"Fa3EmptyInvoiceNumber", JpkSchemaKind::Fa3, Fixture("JPK_FA_3.P_2A-empty-invoice2.xml"),
                 false, u"Faktura", 2, u"P_2A", u"brak numeru dokumentu"},
        // A document of another kind is refused as a whole.
        FileCase{"V7mCheckedAsFa3", JpkSchemaKind::Fa3, Fixture("JPK_V7M_1.valid.xml"), false, u"", 0, u"JPK",
                 u"to nie jest dokument tego rodzaju"}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

// The many-problems fixture has nine problems, one DowodSprzedazy per sales row. With a limit of 5
// the check reports rows 1 to 5 and sets more.
TEST(CheckJpkFile, StopsAfterTheLimitAndSaysThereIsMore)
{
    std::vector<SchemaProblem> problems;
    // Starts false so the EXPECT_TRUE below shows that the flag was actually set.
    bool more = false;
    EXPECT_FALSE(
        CheckJpkFile(JpkSchemaKind::V7m1, Fixture("JPK_V7M_1.many-problems.xml"), problems, 5, &more));
    ASSERT_EQ(problems.size(), 5u) << AllProblems(problems);
    EXPECT_TRUE(more);
    for (size_t i = 0; i < problems.size(); ++i) {
        // Rows count from 1 in document order, so problem i lies in row i+1.
        EXPECT_EQ(problems[i].row, static_cast<int>(i) + 1) << AllProblems(problems);
        EXPECT_EQ(U8(problems[i].element), "DowodSprzedazy");
    }
    // The whole list when the limit is high enough.
    EXPECT_FALSE(
        CheckJpkFile(JpkSchemaKind::V7m1, Fixture("JPK_V7M_1.many-problems.xml"), problems, 50, &more));
    // The same vector is passed again and ends with 9 entries, not 5+9=14. So CheckJpkFile
    // replaces the list instead of appending to it.
    EXPECT_EQ(problems.size(), 9u) << AllProblems(problems);
    EXPECT_FALSE(more);
}

// Three inputs that fail before any schema rule applies: a truncated document, a path with no
// file, and a zero-byte file.
TEST(CheckJpkFile, FileThatIsNotXmlOrMissingIsAProblem)
{
    std::vector<SchemaProblem> problems;
    EXPECT_FALSE(CheckJpkFile(JpkSchemaKind::V7m1, Fixture("JPK_V7M_1.truncated.xml"), problems));
    ASSERT_FALSE(problems.empty());
    EXPECT_NE(problems.front().text.find(u"nie jest poprawnym dokumentem XML"), std::u16string::npos)
        << AllProblems(problems);

    test::TempDir dir;
    EXPECT_FALSE(CheckJpkFile(JpkSchemaKind::V7m1, dir.File("none.xml"), problems));
    // Exactly one problem for an unreadable file, which also shows that the truncated file's
    // problems were cleared.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems.front().text.find(u"nie można odczytać pliku"), std::u16string::npos);

    ASSERT_TRUE(test::WriteFileBytes(dir.File("empty.xml"), ""));
    // Only the verdict and a non-empty list are required here. The wording for an empty file is
    // left open.
    EXPECT_FALSE(CheckJpkFile(JpkSchemaKind::V7m1, dir.File("empty.xml"), problems));
    EXPECT_FALSE(problems.empty());
}

// An entity in a checked document is never fetched: nothing outside the
// catalog is loaded, and the refusal is counted.
TEST(CheckJpkFile, EntitiesOfTheDocumentAreNotLoaded)
{
    test::TempDir dir;
    // The file holds exactly the valid KodUrzedu value. If the entity were expanded, the document
    // would become valid and the verdict below would flip to true.
    ASSERT_TRUE(test::WriteFileBytes(dir.File("secret.txt"), "1471"));
    // The first three bytes are taken to be the BOM. The DOCTYPE then goes straight before the
    // root, after the XML declaration.
    std::string doc = test::ReadFileBytes(Fixture("JPK_V7M_1.valid.xml")).substr(3); // without the BOM
    size_t root = doc.find("<tns:JPK");
    doc.insert(root,
               "<!DOCTYPE tns:JPK [<!ENTITY kod SYSTEM \"file://" + dir.File("secret.txt") + "\">]>\r\n");
    size_t kod = doc.find("<tns:KodUrzedu>1471<");
    // 19 is the length of "<tns:KodUrzedu>1471": the 15-character start tag plus four digits. The
    // value is swapped for the entity reference, and the following "<" is kept.
    doc.replace(kod, 19, "<tns:KodUrzedu>&kod;<");
    ASSERT_TRUE(test::WriteFileBytes(dir.File("entity.xml"), doc));

    // Clears earlier lookups so the lists read below hold only what this one check asked the
    // loader for.
    ResetSchemaLoaderStats();
    std::vector<SchemaProblem> problems;
    EXPECT_FALSE(CheckJpkFile(JpkSchemaKind::V7m1, dir.File("entity.xml"), problems))
        << AllProblems(problems);
    EXPECT_NE(AllProblems(problems).find("kod"), std::string::npos) << AllProblems(problems);
    // Not fetched, not even asked for.
    SchemaLoaderStats stats = GetSchemaLoaderStats();
    // The secret path must appear in neither the served nor the refused list, so the entity's file
    // was never even requested.
    for (const auto* list : {&stats.served, &stats.refused})
        for (const std::string& url : *list)
            EXPECT_EQ(url.find("secret"), std::string::npos) << url;
}

// ---------------------------------------------------------------------------
// The message and the question before saving.

TEST(FormatSchemaProblems, ListsTheProblemsAndEndsWithTheQuestion)
{
    // Fields in aggregate order: line, section, row, element, text. The third problem has no place
    // at all, like a parse failure.
    std::vector<SchemaProblem> problems = {
        {114, u"Sprzedaż", 12, u"NrKontrahenta", u"wartość jest pusta"},
        {9, u"Nagłówek", 0, u"KodUrzedu",
         u"kod urzędu skarbowego '9999' nie występuje w urzędowym wykazie urzędów"},
        {0, u"", 0, u"", u"plik nie jest poprawnym dokumentem XML: x"},
    };
    // Format: section, then ", wiersz" and the row, then ": element" and the name, then the text.
    // A row of 0 drops the row part, and an empty section and element leave only the text.
    EXPECT_EQ(U8(DescribeSchemaProblem(problems[0])),
              "Sprzedaż, wiersz 12: element NrKontrahenta: wartość jest pusta");
    EXPECT_EQ(U8(DescribeSchemaProblem(problems[1])), "Nagłówek: element KodUrzedu: kod urzędu skarbowego "
                                                      "'9999' nie występuje w urzędowym wykazie urzędów");
    EXPECT_EQ(U8(DescribeSchemaProblem(problems[2])), "plik nie jest poprawnym dokumentem XML: x");

    // The message is built twice. Only the "i dalsze błędy" note depends on more, and everything
    // else must be present either way.
    for (bool more : {false, true}) {
        std::u16string text = FormatSchemaProblems(JpkSchemaKind::V7m1, problems, more);
        // The form is named by its code, here JPK_V7M (1) for V7m1.
        EXPECT_NE(text.find(u"JPK_V7M (1)"), std::u16string::npos);
        for (const auto& p : problems)
            EXPECT_NE(text.find(u"- " + DescribeSchemaProblem(p) + u"\n"), std::u16string::npos) << U8(text);
        EXPECT_EQ(text.find(u"i dalsze błędy") != std::u16string::npos, more) << U8(text);
        const std::u16string question = u"Zapisać plik mimo błędów?";
        // Without this, text.size() - question.size() would wrap around to a huge unsigned value,
        // and substr would throw instead of failing the expectation.
        ASSERT_GE(text.size(), question.size());
        EXPECT_EQ(text.substr(text.size() - question.size()), question);
    }
}

// A stand-in for the JPK commands' last step: the temporary file replaces
// the target only when the pre-save check says so.
bool SaveThroughCheck(JpkSchemaKind kind, const std::string& temp, const std::string& target,
                      WindowHandle owner)
{
    // The checker takes the path as UTF-16. On a refusal the temporary file is removed, so neither
    // a leftover temp nor a changed target remains.
    if (!CheckJpkDocumentBeforeSave(kind, Utf8ToUtf16(temp), owner)) {
        std::filesystem::remove(temp);
        return false;
    }
    // std::filesystem::rename replaces an existing target file. The test pre-writes "earlier file"
    // to see whether that happened.
    std::filesystem::rename(temp, target);
    return true;
}

struct SaveCase
{
    const char* name;
    std::string fixture;
    // With 0 or 1 the recording interface has an answer queued. With -1 nothing is queued, and any
    // question would show up as an event.
    int answer; // -1 no question expected, 0 No, 1 Yes
    // What SaveThroughCheck is expected to return. It also decides whether the target ends up
    // holding the fixture bytes.
    bool kept;
    const char16_t* textPart;
};

std::ostream& operator<<(std::ostream& os, const SaveCase& c)
{
    return os << c.name;
}

class SaveBeforeCheck : public ::testing::TestWithParam<SaveCase>
{
};

TEST_P(SaveBeforeCheck, InvalidFileIsKeptOnlyAfterYes)
{
    const SaveCase& c = GetParam();
    test::TempDir dir;
    // The temp and target share a directory, matching the rename step of the save.
    std::string temp = dir.File("JPK_V7M_Firma_03_2021.xml.tmp");
    std::string target = dir.File("JPK_V7M_Firma_03_2021.xml");
    // The target's earlier content makes a wrongly kept or wrongly dropped file visible below.
    ASSERT_TRUE(test::WriteFileBytes(target, "earlier file"));
    std::string bytes = test::ReadFileBytes(Fixture(c.fixture));
    ASSERT_TRUE(test::WriteFileBytes(temp, bytes));

    test::RecordingInterface ui;
    if (c.answer == 1)
        ui.AnswerYes();
    else if (c.answer == 0)
        ui.AnswerNo();
    // Only its address matters: it serves as the window handle, and the recorded question must
    // name the same owner.
    int owner = 0;
    EXPECT_EQ(SaveThroughCheck(JpkSchemaKind::V7m1, temp, target, &owner), c.kept);

    // A kept file is byte-for-byte the fixture, because the save renames rather than rewrites it.
    EXPECT_EQ(test::ReadFileBytes(target), c.kept ? bytes : "earlier file");
    // The temp file is gone whether the answer was Yes or No.
    EXPECT_FALSE(std::filesystem::exists(temp));
    if (c.answer < 0) {
        EXPECT_TRUE(ui.Events().empty());
        std::string lint;
        // This overload picks the schema from the file's root namespace, so a valid file needs no
        // question.
        EXPECT_TRUE(test::XmllintValid(target, &lint)) << lint;
        return;
    }
    ASSERT_EQ(ui.Events().size(), 1u);
    const test::RecordedEvent& q = ui.Events().front();
    EXPECT_EQ(q.kind, test::RecordedEvent::Question);
    EXPECT_EQ(q.owner, &owner);
    EXPECT_EQ(U8(q.caption), "KALMO-System JPK");
    EXPECT_EQ(q.icon, MessageIcon::Warning);
    EXPECT_NE(q.text.find(c.textPart), std::u16string::npos) << U8(q.text);
    // The queued answer was consumed by exactly this one question.
    EXPECT_EQ(ui.UnansweredQuestions(), 0);
    // What was kept after Yes is exactly what the check found invalid.
    if (c.kept) {
        std::string lint;
        EXPECT_FALSE(test::XmllintValid(target, &lint)) << lint;
    }
}

// Every case uses the V7m1 kind. The valid fixture needs no answer, and each invalid one carries
// the part of its description expected in the question.
INSTANTIATE_TEST_SUITE_P(
    Answers, SaveBeforeCheck,
    ::testing::Values(SaveCase{"ValidSavedWithoutAWord", "JPK_V7M_1.valid.xml", -1, true, nullptr},
                      SaveCase{"InvalidSavedAfterYes", "JPK_V7M_1.DowodSprzedazy-empty-row2.xml", 1, true,
                               u"Sprzedaż, wiersz 2: element DowodSprzedazy: brak numeru dokumentu"},
                      SaveCase{"InvalidDroppedAfterNo", "JPK_V7M_1.KodUrzedu-9999.xml", 0, false,
                               u"Nagłówek: element KodUrzedu: kod urzędu skarbowego '9999'"},
                      SaveCase{"NipDroppedAfterNo", "JPK_V7M_1.NIP-letter.xml", 0, false,
                               u"Podmiot: element NIP: wartość '12345A3218' nie jest poprawnym numerem NIP"}),
    [](const ::testing::TestParamInfo<SaveCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace kmjpk
