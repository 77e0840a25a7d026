// The schema check wired into the JPK writer: the validation runs alongside
// the writing, and the writer keeps an invalid document only after Yes.
#include "xsdcheck/JpkSaveCheck.h"

#include "jpk/JpkDocumentWriter.h"
#include "platform/CodePage.h"
#include "support/RecordingInterface.h"
#include "support/TempDir.h"
#include "support/XmllintCheck.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kmjpk {
namespace {

using test::U8;

std::string Fixture(const std::string& name)
{
    return std::string(KMJPK_XSDCHECK_DATA) + "/" + name;
}

// The fixture's text as the document functions would append it (the writer
// puts the byte-order mark back).
std::u16string FixtureText(const std::string& name)
{
    std::string bytes = test::ReadFileBytes(Fixture(name));
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        bytes.erase(0, 3);
    return Utf8ToUtf16(bytes);
}

class SchemaCheckInstalled : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        InstallJpkSchemaCheck();
        ResetJpkSaveCheckStats();
    }
    void TearDown() override { UninstallJpkSchemaCheck(); }
};

struct WriteCase
{
    const char* name;
    const char* fixture;
    JpkDocumentKind kind;
    uint32_t threshold; // UTF-16 units buffered before each write
    int answer;         // -1 no question expected, 0 No, 1 Yes
    JpkWriteStatus status;
    bool streamed;            // verdict from the validation alongside the writing
    const char16_t* textPart; // in the question
};

std::ostream& operator<<(std::ostream& os, const WriteCase& c)
{
    return os << c.name;
}

class WriteThroughCheck : public SchemaCheckInstalled, public ::testing::WithParamInterface<WriteCase>
{
};

TEST_P(WriteThroughCheck, InvalidDocumentIsSavedOnlyAfterYes)
{
    const WriteCase& c = GetParam();
    test::TempDir dir;
    const std::string target = dir.File("JPK_V7M_Firma_03_2021.xml");
    ASSERT_TRUE(test::WriteFileBytes(target, "earlier file"));
    const std::u16string text = FixtureText(c.fixture);

    test::RecordingInterface ui;
    if (c.answer == 1)
        ui.AnswerYes();
    else if (c.answer == 0)
        ui.AnswerNo();
    int owner = 0;
    {
        JpkDocumentWriter w(c.kind, Utf8ToUtf16(target), &owner, c.threshold);
        // In pieces, as the document functions append.
        for (size_t at = 0; at < text.size(); at += 97)
            w.Append(std::u16string_view(text).substr(at, 97));
        EXPECT_EQ(w.Commit(), c.status);
        EXPECT_FALSE(std::filesystem::exists(Utf16ToUtf8(w.TempPath())));
    }

    const bool kept = c.status == JpkWriteStatus::Ok;
    EXPECT_EQ(test::ReadFileBytes(target), kept ? "\xEF\xBB\xBF" + Utf16ToUtf8(text) : "earlier file");
    JpkSaveCheckStats stats = GetJpkSaveCheckStats();
    EXPECT_EQ(stats.streamed, c.streamed ? 1 : 0);
    EXPECT_EQ(stats.fromFile, c.streamed ? 0 : 1);

    if (c.answer < 0) {
        EXPECT_TRUE(ui.Events().empty());
        std::string lint;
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
    EXPECT_EQ(ui.UnansweredQuestions(), 0);
    if (kept) {
        // Kept after Yes, and still exactly as invalid as the check said.
        std::string lint;
        EXPECT_FALSE(test::XmllintValid(target, &lint)) << lint;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Documents, WriteThroughCheck,
    ::testing::Values(
        WriteCase{"ValidSavedWithoutAWord", "JPK_V7M_1.valid.xml", JpkDocumentKind::V7m1, 1000, -1,
                  JpkWriteStatus::Ok, true, nullptr},
        WriteCase{"ValidInOneWrite", "JPK_V7M_1.valid.xml", JpkDocumentKind::V7m1, 512 * 1024, -1,
                  JpkWriteStatus::Ok, true, nullptr},
        WriteCase{"ValidFa3", "JPK_FA_3.valid.xml", JpkDocumentKind::Fa3, 300, -1, JpkWriteStatus::Ok, true,
                  nullptr},
        WriteCase{"EmptyDocumentNumberSavedAfterYes", "JPK_V7M_1.DowodSprzedazy-empty-row2.xml",
                  JpkDocumentKind::V7m1, 1000, 1, JpkWriteStatus::Ok, true,
                  u"- Sprzedaż, wiersz 2: element DowodSprzedazy: brak numeru dokumentu"},
        WriteCase{"TaxOfficeRefusedAfterNo", "JPK_V7M_1.KodUrzedu-9999.xml", JpkDocumentKind::V7m1, 1000, 0,
                  JpkWriteStatus::Refused, true,
                  u"- Nagłówek: element KodUrzedu: kod urzędu skarbowego '9999'"},
        WriteCase{"NipWithALetterRefusedAfterNo", "JPK_V7M_1.NIP-letter.xml", JpkDocumentKind::V7m1, 1000, 0,
                  JpkWriteStatus::Refused, true, u"- Podmiot: element NIP: wartość '12345A3218'"},
        // The validation stops after five problems; the writer goes on to the
        // end undisturbed.
        WriteCase{"ManyProblemsStopEarly", "JPK_V7M_1.many-problems.xml", JpkDocumentKind::V7m1, 100, 0,
                  JpkWriteStatus::Refused, true, u"- Sprzedaż, wiersz 5: element DowodSprzedazy"},
        // The later versions are checked against their own schemas.
        WriteCase{"ValidV7m3", "JPK_V7M_3.valid.xml", JpkDocumentKind::V7m3, 1000, -1, JpkWriteStatus::Ok,
                  true, nullptr},
        WriteCase{"V7m3RowWithoutKsefMarkerRefusedAfterNo", "JPK_V7M_3.no-marker-row2.xml",
                  JpkDocumentKind::V7m3, 1000, 0, JpkWriteStatus::Refused, true,
                  u"- Sprzedaż, wiersz 2: element K_10"},
        WriteCase{"V7m3NotTakenForV7m2", "JPK_V7M_3.valid.xml", JpkDocumentKind::V7m2, 1000, 0,
                  JpkWriteStatus::Refused, false, u"to nie jest dokument tego rodzaju"},
        // A document of another kind than the writer's: the finished file is
        // checked as the kind the command writes.
        WriteCase{"OtherKindCheckedFromTheFile", "JPK_V7M_1.valid.xml", JpkDocumentKind::Fa3, 1000, 0,
                  JpkWriteStatus::Refused, false, u"to nie jest dokument tego rodzaju"}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

TEST_F(SchemaCheckInstalled, DroppedDocumentLeavesNothingBehind)
{
    test::TempDir dir;
    const std::u16string text = FixtureText("JPK_V7M_1.valid.xml");
    test::RecordingInterface ui;
    {
        JpkDocumentWriter w(JpkDocumentKind::V7m1, Utf8ToUtf16(dir.File("a.xml")), nullptr, 500);
        w.Append(std::u16string_view(text).substr(0, text.size() / 2));
        // Destroyed without Commit: the validation is stopped, not waited for.
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
    // The next document is checked as usual.
    {
        JpkDocumentWriter w(JpkDocumentKind::V7m1, Utf8ToUtf16(dir.File("b.xml")), nullptr, 500);
        w.Append(text);
        EXPECT_EQ(w.Commit(), JpkWriteStatus::Ok);
    }
    EXPECT_TRUE(ui.Events().empty());
    EXPECT_EQ(GetJpkSaveCheckStats().streamed, 1);
}

// The batch tool's way: no question, its own decision with the problems.
TEST_F(SchemaCheckInstalled, OwnDecisionReplacesTheQuestion)
{
    for (bool keep : {false, true}) {
        std::vector<SchemaProblem> seen;
        bool seenMore = true;
        InstallJpkSchemaCheck(
            [&](JpkSchemaKind kind, const std::vector<SchemaProblem>& problems, bool more, WindowHandle) {
                EXPECT_EQ(kind, JpkSchemaKind::V7m1);
                seen = problems;
                seenMore = more;
                return keep;
            });
        test::TempDir dir;
        test::RecordingInterface ui;
        JpkDocumentWriter w(JpkDocumentKind::V7m1, Utf8ToUtf16(dir.File("a.xml")), nullptr, 700);
        w.Append(FixtureText("JPK_V7M_1.DowodZakupu-empty-row2.xml"));
        EXPECT_EQ(w.Commit(), keep ? JpkWriteStatus::Ok : JpkWriteStatus::Refused);
        EXPECT_EQ(std::filesystem::exists(dir.File("a.xml")), keep);
        EXPECT_TRUE(ui.Events().empty());
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_FALSE(seenMore);
        EXPECT_EQ(U8(DescribeSchemaProblem(seen[0])),
                  "Zakupy, wiersz 2: element DowodZakupu: brak numeru dokumentu (wartość jest pusta)");
    }
}

TEST_F(SchemaCheckInstalled, UninstallRemovesTheCheck)
{
    UninstallJpkSchemaCheck();
    test::TempDir dir;
    test::RecordingInterface ui;
    JpkDocumentWriter w(JpkDocumentKind::V7m1, Utf8ToUtf16(dir.File("a.xml")), nullptr);
    w.Append(FixtureText("JPK_V7M_1.KodUrzedu-9999.xml"));
    EXPECT_EQ(w.Commit(), JpkWriteStatus::Ok);
    EXPECT_TRUE(ui.Events().empty());
    EXPECT_EQ(GetJpkSaveCheckStats().streamed + GetJpkSaveCheckStats().fromFile, 0);
}

} // namespace
} // namespace kmjpk
