// A read that fails ends the command: every statement of every command made
// to fail in turn (its prepare, its execute, each of its fetches, through the
// stand-in client library that forwards to the real one), and real faults of
// the database (a dropped column, a missing carry-over table). Each failure
// must leave the earlier file of the same name as it was, no other file, no
// carry-over stored and no "Utworzono plik"; the statement layer's message is
// the last word. The run past the last statement makes the file.
#include "jpk/JpkCommandFixture.h"
#include "support/XmllintCheck.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace kmjpk::test {
namespace {

struct FailCase
{
    const char* name;
    int command;      // 7 = V7M, 2/3 = VAT, 4 = FA
    const char* call; // "prepare", "execute" or "fetch": the n-th such call fails, n = 1, 2, ...
    // Else: these changes of the database make a statement of the command fail.
    std::vector<const char16_t*> sql = {};
};

class FailedRead : public JpkCommandTest, public ::testing::WithParamInterface<FailCase>
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(ClientLibraryLoaded() || LoadClientLibrary(u"" KMJPK_FAKE_CLIENT));
        JpkCommandTest::SetUp();
    }

    void TearDown() override
    {
        unsetenv("KMJPK_FAKE_FAIL_NTH");
        JpkCommandTest::TearDown();
    }

    static std::string FileName(int command)
    {
        switch (command) {
        case 7:
            return "JPK_V7M_Hurtownia_Testowa_03_2021.xml";
        case 4:
            return "jpk_fa_Hurtownia_Testowa_03_2021.xml";
        default:
            return "jpk_Hurtownia_Testowa_03_2021.xml";
        }
    }

    JpkCommandResult Run(int command)
    {
        m_ui.Clear();
        AnswerAll(1);
        return RunCommand(command, March(u"100"));
    }

    std::vector<std::string> CarryOver()
    {
        return QueryLines(u"select cast(P_39 as varchar(20)) from JPK_V7M");
    }

    // Everything a stopped command must have left as it was.
    void ExpectStopped(const JpkCommandResult& result, const std::string& target)
    {
        EXPECT_FALSE(result.written);
        EXPECT_EQ(ReadFileBytes(target), "earlier");
        EXPECT_EQ(FilesIn(m_out), std::vector<std::string>{FileName(GetParam().command)});
        EXPECT_TRUE(CarryOver().empty());
        EXPECT_EQ(m_ui.OpenProgressWindows(), 0);
        const RecordedEvent* last = nullptr;
        for (const RecordedEvent& e : m_ui.Events())
            if (e.kind == RecordedEvent::Message)
                last = &e;
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(U8(last->caption).rfind("Firebird: ", 0), 0u)
            << U8(last->caption) << ": " << U8(last->text);
        for (const auto& m : m_ui.Messages()) {
            EXPECT_EQ(U8(m).find("Utworzono plik"), std::string::npos);
            EXPECT_EQ(U8(m).find("Brak faktur"), std::string::npos);
            EXPECT_EQ(U8(m).find("Brak pozycji"), std::string::npos);
        }
    }
};

TEST_P(FailedRead, EndsTheCommandAndKeepsTheEarlierFile)
{
    const FailCase& c = GetParam();
    const std::string target = m_out + "/" + FileName(c.command);
    ASSERT_TRUE(WriteFileBytes(target, "earlier"));
    ASSERT_TRUE(CarryOver().empty());

    if (!c.sql.empty()) {
        for (const char16_t* sql : c.sql)
            Sql(sql);
        ExpectStopped(Run(c.command), target);
        return;
    }

    int failures = 0;
    JpkCommandResult result;
    for (int n = 1;; ++n) {
        ASSERT_LT(n, 400) << "the command never got past the failing call";
        setenv("KMJPK_FAKE_FAIL_NTH", (std::string(c.call) + ":" + std::to_string(n)).c_str(), 1);
        result = Run(c.command);
        unsetenv("KMJPK_FAKE_FAIL_NTH");
        if (result.written)
            break;
        SCOPED_TRACE(std::string(c.call) + " " + std::to_string(n));
        ExpectStopped(result, target);
        ++failures;
    }
    // Every command runs several statements (header, sums or invoices, rows
    // or lines), each fetched at least to its end.
    EXPECT_GE(failures, 3);
    std::string out;
    EXPECT_TRUE(XmllintValid(target, &out)) << out;
    EXPECT_EQ(U8(m_ui.Messages().back()), "Utworzono plik:\n" + target);
    EXPECT_EQ(CarryOver().size(), c.command == 7 ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    EachStatement, FailedRead,
    ::testing::Values(FailCase{"V7mPrepare", 7, "prepare"}, FailCase{"V7mExecute", 7, "execute"},
                      FailCase{"V7mFetch", 7, "fetch"}, FailCase{"Vat2Prepare", 2, "prepare"},
                      FailCase{"Vat2Execute", 2, "execute"}, FailCase{"Vat2Fetch", 2, "fetch"},
                      FailCase{"Vat3Prepare", 3, "prepare"}, FailCase{"Vat3Execute", 3, "execute"},
                      FailCase{"Vat3Fetch", 3, "fetch"}, FailCase{"FaPrepare", 4, "prepare"},
                      FailCase{"FaExecute", 4, "execute"}, FailCase{"FaFetch", 4, "fetch"},
                      FailCase{"V7mDroppedColumn", 7, nullptr, {u"alter table KLIENCI drop KI_ADRES"}},
                      FailCase{"Vat3DroppedColumn", 3, nullptr, {u"alter table KLIENCI drop KI_ADRES"}},
                      FailCase{"FaDroppedColumn", 4, nullptr, {u"alter table TOWARY drop TW_NAZWA_PELNA_2"}},
                      // The carry-over cannot be stored: the file is not made either.
                      FailCase{"V7mCarryOverRefused",
                               7,
                               nullptr,
                               {u"create exception NO_CARRY_OVER 'zapis zablokowany'",
                                u"create trigger JPK_V7M_REFUSED for JPK_V7M before insert or update as "
                                u"begin exception NO_CARRY_OVER; end"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kmjpk::test
