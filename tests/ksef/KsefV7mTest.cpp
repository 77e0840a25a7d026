// The month's JPK_V7M (3) after an import of KSeF numbers: the fixture month
// moved to March 2026 with nothing stored but the OFF marker of FZ F/7, one
// metadata JSON with a number for every other invoice, imported through the
// KSeF layer; the file written by the command carries each imported number
// on its invoice's row, is valid against the official schema and equals the
// reference kept in tests/data/ksef.
#include "db/ClientLibrary.h"
#include "db/DbStatement.h"
#include "jpk/JpkCommands.h"
#include "ksef/KsefStore.h"
#include "ksef/KsefTestDatabase.h"
#include "ksef/KsefTestFiles.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "session/AppGlobals.h"
#include "support/RecordingInterface.h"
#include "support/TempDir.h"
#include "support/XmllintCheck.h"
#include "warehouse/FixtureMonth.h"
#include "warehouse/WarehouseBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace kmjpk::test {
namespace {

namespace fs = std::filesystem;
namespace wh = kmjpk::warehouse;

constexpr int kOwner = 1;
WindowHandle Owner()
{
    return const_cast<int*>(&kOwner);
}

// The text of one register row of the file: from the row's document number
// to the end of its row element.
std::string RowOf(const std::string& file, const std::string& tag, const std::string& title,
                  const std::string& end)
{
    const std::string open = "<tns:" + tag + ">" + title + "</tns:" + tag + ">";
    const size_t at = file.find(open);
    if (at == std::string::npos || file.find(open, at + 1) != std::string::npos)
        return {};
    const size_t stop = file.find(end, at);
    return stop == std::string::npos ? std::string() : file.substr(at, stop - at);
}

TEST(KsefV7mTest, ImportedNumbersOnTheirRows)
{
    ASSERT_TRUE(ClientLibraryLoaded() || LoadClientLibrary(u""));
    TempDir dir;
    const std::string path = dir.File("company.fdb");
    wh::CompanyDbOptions options;
    options.ownTablesVersion = wh::kOwnTablesCurrent;
    options.jpkDane = wh::FixtureMonthJpkDane();
    ASSERT_EQ(wh::CreateCompanyDb(path, options), "");
    wh::WarehouseScript script = wh::FixtureMonthScript(2026);
    script.Set(wh::FixtureMonthAllRegisters());
    ASSERT_EQ(script.Run(path), "");
    ASSERT_EQ(AddKsefTable(path), "");

    DbConnection db = 0;
    ASSERT_TRUE(DbConnect(db, u"NL_NVVVQ", Utf8ToUtf16(path).c_str(), u"58LiraP24"));
    Globals().companyDb = static_cast<int>(db);
    Globals().selectedCompanyName = u"Hurtownia Testowa";
    Globals().config.SetLastOutputFolder(u"");
    FixedClock clock{LocalDateTime{2026, 4, 12, 10, 15, 30, 0}};
    SetClock(&clock);
    RecordingInterface ui;

    // FZ F/7 was issued while KSeF was down: marked by hand, left out of the file.
    std::vector<KsefDocument> month;
    ASSERT_TRUE(ReadKsefMonth(db, 2026, 3, month));
    std::u16string problem;
    std::map<std::string, std::string> expected; // title -> number
    std::vector<TestInvoice> invoices;
    unsigned serial = 0x100;
    for (const KsefDocument& d : month) {
        const std::string title = Utf16ToUtf8(d.Title());
        if (title == "FZ F/7/2026") {
            ASSERT_TRUE(SetKsefEntry(db, d.id, KsefEntryKind::Marker, u"OFF", problem)) << U8(problem);
            continue;
        }
        if (!d.IsSale() && d.contractorNip.size() != 10)
            continue;
        TestInvoice v;
        v.sellerNip = d.IsSale() ? KsefCompanyNip() : d.contractorNip;
        char date[32], day[32];
        std::snprintf(date, sizeof date, "%04u-%02u-%02u", d.issued.year, d.issued.month, d.issued.day);
        std::snprintf(day, sizeof day, "%04u%02u%02u", d.issued.year, d.issued.month, d.issued.day);
        v.ksefNumber = MakeKsefNumber(v.sellerNip, day, ++serial);
        v.invoiceNumber = Utf16ToUtf8(d.IsSale() ? d.Title() : d.number);
        v.issueDate = date;
        invoices.push_back(v);
        expected[title] = v.ksefNumber;
    }
    ASSERT_GE(expected.size(), 5u);
    const std::string json = dir.File("_metadata.json");
    ASSERT_TRUE(WriteFileBytes(json, MetadataJson(invoices)));
    KsefReadResult read;
    KsefImportResult result;
    ASSERT_TRUE(ImportKsefFiles(db, {json}, read, result)) << U8(read.error);
    EXPECT_EQ(result.counts.stored, static_cast<int>(expected.size()));

    const std::string out = dir.File("out");
    fs::create_directory(out);
    ui.AnswerYes(2);
    ui.ChooseFolderResult(Utf8ToUtf16(out));
    const JpkCommandResult written = CreateJpkV7m(Owner(), ReportPeriod{2026, 3, false, u"1 234,56"});
    ASSERT_TRUE(written.written) << U8(ui.Messages().empty() ? u"" : ui.Messages().back());
    // Every invoice has its number or marker: only the confirmation is asked.
    EXPECT_EQ(ui.Questions().size(), 1u);
    const std::string file = Utf16ToUtf8(written.path);
    std::string problems;
    EXPECT_TRUE(XmllintValid(XsdDocument::V7m3, file, &problems)) << problems;
    const std::string bytes = ReadFileBytes(file);

    int rows = 0;
    for (const auto& [title, number] : expected) {
        const bool sale = title.rfind("FS", 0) == 0 || title.rfind("KS", 0) == 0;
        const std::string row = sale ? RowOf(bytes, "DowodSprzedazy", title, "</tns:SprzedazWiersz>")
                                     : RowOf(bytes, "DowodZakupu", title, "</tns:ZakupWiersz>");
        if (row.empty())
            continue; // not a register invoice of the month (FS 3 of kind RO ...)
        ++rows;
        EXPECT_NE(row.find("<tns:NrKSeF>" + number + "</tns:NrKSeF>"), std::string::npos) << title << "\n"
                                                                                          << row;
    }
    EXPECT_GE(rows, 4);
    const std::string f7 = RowOf(bytes, "DowodZakupu", "FZ F/7/2026", "</tns:ZakupWiersz>");
    EXPECT_NE(f7.find("<tns:OFF>1</tns:OFF>"), std::string::npos) << f7;

    const std::string reference = SourceDir() + "/tests/data/ksef/Hurtownia_Testowa_03_2026_V7m3_import.xml";
    if (std::getenv("KMJPK_UPDATE_GOLDEN"))
        WriteFileBytes(reference, bytes);
    EXPECT_EQ(bytes, ReadFileBytes(reference)) << "compare " << file << " with " << reference;

    DbDisconnect(db);
    Globals().companyDb = 0;
    SetClock(nullptr);
}

} // namespace
} // namespace kmjpk::test
