/*
 * Gives each command test a fresh copy of a company database for the fixture month, an empty
 * output folder, a fixed clock and a recording user interface, with helpers that run commands and
 * SQL on the open connection. TemplateDatabase builds the source database once for the whole test
 * program, and SetUp copies it into the test's own temporary directory, so no test sees another's
 * changes. SetUp also installs the clock, sets the globals the commands read and connects, storing
 * the connection in Globals().companyDb. TearDown disconnects and removes the clock and any device
 * factory a test installed. Tests queue answers and folder choices on m_ui before running a
 * command.
 */
#pragma once
// The fixture of the command tests: a copy of the fixture month's company
// database (embedded Firebird, built once per test program from the
// project's SQL) open as the company database, an output folder, a fixed
// clock and a recording interface.

#include "db/ClientLibrary.h"
#include "db/ConnectionTable.h"
#include "db/DbStatement.h"
#include "jpk/JpkCommands.h"
#include "jpk/JpkDocumentWriter.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "session/AppGlobals.h"
#include "support/RecordingInterface.h"
#include "support/TempDir.h"
#include "warehouse/FixtureMonth.h"
#include "warehouse/WarehouseBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace kmjpk::test {

inline WindowHandle Owner()
{
    // The address of a function-local static is non-null and the same on every call, so tests can
    // compare the owners of recorded messages against it.
    static int owner = 1;
    return &owner;
}

// The fixture month's database, built once per test program.
inline std::string TemplateDatabase()
{
    namespace wh = kmjpk::warehouse;
    // `path` stays empty until the first build, and later calls skip building. A failed build is
    // reported through EXPECT_EQ and does not stop the program.
    static std::string path;
    static TempDir* dir = nullptr;
    if (path.empty()) {
        dir = new TempDir; // lives for the whole test program
        const std::string p = dir->File("template.fdb");
        wh::CompanyDbOptions options;
        options.ownTablesVersion = wh::kOwnTablesCurrent;
        options.jpkDane = wh::FixtureMonthJpkDane();
        const std::string error = wh::CreateCompanyDb(p, options);
        EXPECT_EQ(error, "");
        EXPECT_EQ(wh::FixtureMonthScript().Run(p), "");
        path = p;
    }
    return path;
}

inline std::vector<std::string> FilesIn(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// 7 = JPK_V7M, 2/3 = JPK_VAT, 4 = JPK_FA, owned by Owner().
inline JpkCommandResult RunCommand(int command, const ReportPeriod& period)
{
    switch (command) {
    case 7:
        return CreateJpkV7m(Owner(), period);
    case 4:
        return CreateJpkFa(Owner(), period);
    default:
        return CreateJpkVat(Owner(), period, command);
    }
}

class JpkCommandTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Loads the client library with an empty path unless an earlier test already loaded it.
        ASSERT_TRUE(ClientLibraryLoaded() || LoadClientLibrary(u""));
        const std::string tmpl = TemplateDatabase();
        ASSERT_FALSE(tmpl.empty());
        m_dbPath = m_dir.File("company.fdb");
        // Each test copies the template into its own fresh directory, so updates made by one test
        // never reach another.
        std::filesystem::copy_file(tmpl, m_dbPath);
        m_out = m_dir.File("out");
        std::filesystem::create_directory(m_out);
        SetClock(&m_clock);
        Globals().selectedCompanyName = u"Hurtownia Testowa";
        // A blank last folder makes the first folder dialog of each test start at the current
        // directory, as FolderChoiceStartsAtTheLastFolder expects.
        Globals().config.SetLastOutputFolder(u"");
        DbConnection db = 0;
        ASSERT_TRUE(DbConnect(db, u"NL_NVVVQ", Utf8ToUtf16(m_dbPath).c_str(), u"58LiraP24"));
        // The commands find the company connection through this global, so it must be set before
        // any command runs.
        Globals().companyDb = static_cast<int>(db);
    }

    void TearDown() override
    {
        DbConnection db = static_cast<DbConnection>(Globals().companyDb);
        DbDisconnect(db);
        Globals().companyDb = 0;
        SetClock(nullptr);
        SetJpkDeviceFactory(nullptr);
    }

    void Sql(const char16_t* sql)
    {
        DbConnection db = static_cast<DbConnection>(Globals().companyDb);
        // An ASSERT in a void helper ends only the helper; the calling test goes on.
        ASSERT_TRUE(DbExecute(db, sql, true));
    }

    std::vector<std::string> QueryLines(const char16_t* sql)
    {
        DbConnection db = static_cast<DbConnection>(Globals().companyDb);
        WideBuffer rows, columns;
        // Only the first column of each row is read, converted to UTF-8 text.
        EXPECT_TRUE(DbQuery(&rows, db, sql, &columns, true));
        std::vector<std::string> out;
        for (int32_t i = 0; i < DbRowCount(rows, columns); ++i) {
            std::u16string text;
            EXPECT_TRUE(DbColumnText(DbColumnAt(columns, 0)->name, columns, DbRowAt(rows, columns, i), text));
            out.push_back(Utf16ToUtf8(text));
        }
        return out;
    }

    // Answers Yes to every question and chooses the output folder.
    void AnswerAll(int questions = 2)
    {
        // Queues `questions` Yes answers and then one folder result; the command consumes answers
        // in the order it asks.
        m_ui.AnswerYes(questions);
        m_ui.ChooseFolderResult(Utf8ToUtf16(m_out));
    }

    static ReportPeriod March(const char16_t* carryOver = u"")
    {
        return ReportPeriod{2021, 3, false, carryOver};
    }

    // 12 April 2021 falls after the fixture month, March 2021.
    FixedClock m_clock{LocalDateTime{2021, 4, 12, 10, 15, 30, 0}};
    RecordingInterface m_ui;
    TempDir m_dir;
    std::string m_dbPath;
    std::string m_out;
};

} // namespace kmjpk::test
