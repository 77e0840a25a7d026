// The version check on real embedded company databases: every row of the
// state table, every refusal and its message, the questions, the upgrade in
// one pass, a resumed upgrade and the stop button.

#include "schema/SchemaVersion.h"
#include "db/ConnectionTable.h"
#include "db/DbStatement.h"
#include "platform/CodePage.h"
#include "schema/SchemaTestSupport.h"
#include "session/AppGlobals.h"
#include "support/RecordingInterface.h"
#include "support/TempDir.h"
#include "warehouse/WarehouseBuilder.h"

#include <gtest/gtest.h>

#include <functional>

namespace kmjpk {
namespace {

using test::RecordingInterface;
using test::U8;

// Every event of the checks is expected to carry this owner, except the stop question, which
// belongs to the script window.
WindowHandle const kOwner = reinterpret_cast<WindowHandle>(0x5150);

const std::u16string kCaption = u"KALMO-System JPK";
const std::u16string kSuccess = u"Zmiana wersji bazy danych zakończona sukcesem ...";
const std::u16string kLeaving = u"Wyjście z bazy danych ...";
// The closing message after a failed or stopped upgrade. In these tests it comes last, after the
// specific error if there is one.
const std::u16string kFailed = u"Błąd lub przerwanie podczas zmiany wersji !!!\n\nWyjście z bazy danych ...";

// The version read from the database is placed into an otherwise fixed text. The supported version
// 1.5 is written into the text, so a new current version changes both questions.
std::u16string FirstQuestion(const char16_t* version)
{
    return std::u16string(
               u"Program zamierza dokonać zmiany wersji bazy danych na nowszą.\n\nTa wersja programu "
               u"obsługuje nowszą wersję bazy danych: 1.5\nAktualna baza danych ma wersję: ") +
           version +
           u"\n\nUWAGA:\nNajpierw upewnij się, czy sporządzono kopię bazy danych !!!\nInni użytkownicy muszą "
           u"się "
           u"wylogować z bazy danych !!!\n\nKontynuować ?";
}

std::u16string SecondQuestion(const char16_t* version)
{
    return std::u16string(u"Nastąpi zmiana wersji bazy danych z: ") + version + u" na 1.5\n\nKontynuować ?";
}

class SchemaVersionTest : public ::testing::Test
{
  protected:
    // One reference database at the current version is built for the whole suite. Its sorted
    // metadata is what every completed upgrade must reproduce exactly.
    static void SetUpTestSuite()
    {
        s_reference = new test::TempDir;
        ASSERT_EQ(test::MakeCompanyDb(s_reference->File("wzor.fdb"), warehouse::kOwnTablesCurrent), "");
        s_referenceMetadata = new std::vector<std::string>(test::OwnMetadata(s_reference->File("wzor.fdb")));
    }
    static void TearDownTestSuite()
    {
        delete s_referenceMetadata;
        delete s_reference;
    }

    void SetUp() override
    {
        ASSERT_TRUE(test::LoadClient());
        m_path = m_dir.File("firma.fdb");
    }
    void TearDown() override { test::CloseCompany(); }

    // A company database at `version` with the marker, opened as the company.
    void Company(int version, int exclusive = 0, const std::string& extraSql = "")
    {
        ASSERT_EQ(test::MakeCompanyDb(m_path, version, exclusive), "");
        if (!extraSql.empty()) {
            ASSERT_EQ(warehouse::RunSql(m_path, extraSql), "");
        }
        // Metadata and stored version are captured after extraSql and before the open, so refusals
        // and declined questions can be checked as leaving exactly this state.
        m_before = test::OwnMetadata(m_path);
        m_storedBefore = test::StoredVersion(m_path);
        ASSERT_TRUE(test::OpenCompany(m_path));
    }

    // Refusals and declined questions close the company database, which shows as companyDb 0.
    bool IsOpen() const { return Globals().companyDb != 0; }

    static inline test::TempDir* s_reference = nullptr;
    static inline std::vector<std::string>* s_referenceMetadata = nullptr;
    test::TempDir m_dir;
    std::string m_path;
    std::vector<std::string> m_before;
    std::string m_storedBefore;
};

TEST_F(SchemaVersionTest, CurrentVersionIsAcceptedWithoutQuestions)
{
    Company(15);
    RecordingInterface ui;
    test::RecordingScriptHost host;
    EXPECT_TRUE(CheckSchemaVersion(kOwner));
    EXPECT_TRUE(IsOpen());
    EXPECT_TRUE(ui.Events().empty());
    EXPECT_EQ(host.runs, 0);
}

// Older schemas, a missing table and interrupted upgrades all end at 1.5 with
// exactly the metadata of a database built at 1.5, after two questions.
struct UpgradeCase
{
    const char* name;
    int version;             // 0: no JPK_DANE
    int exclusive;           // marker left by an interrupted run
    const char* alreadyDone; // the statements that marker counts, applied by hand
    const char16_t* shownVersion;
    // Equals the number of version lines shown, one per script: 15 minus the stored version, e.g.
    // 5 from 1.0 and 1 from 1.4; a missing table counts as 1.0.
    int scripts; // scripts the run executes
};

// In each resumed case the marker counts the statements that alreadyDone applies by hand, so the
// run must skip them rather than fail on objects that already exist. ResumedAtFourthStatementOf13:
// marker 3 and three column additions, so the script starts at its fourth statement.
const UpgradeCase kUpgrades[] = {
    {"NoConfigTable", 0, 0, "", u"1.0", 5},
    {"From10", 10, 0, "", u"1.0", 5},
    {"From11", 11, 0, "", u"1.1", 4},
    {"From12", 12, 0, "", u"1.2", 3},
    {"From13", 13, 0, "", u"1.3", 2},
    {"From14", 14, 0, "", u"1.4", 1},
    {"ResumedAtFourthStatementOf13", 12, 3,
     "alter table \"JPK_DANE\" add \"Osoba_fiz\" smallint;\nalter table \"JPK_DANE\" add \"Imie\" "
     "varchar(32);\n"
     "alter table \"JPK_DANE\" add \"Nazwisko\" varchar(64);\ncommit;\n",
     u"1.2", 3},
    {"ResumedAfterExceptionOf11", 10, 1,
     "create exception \"EXC_JPK_DANE_1\" 'Nie mozna usuwac danych konfiguracyjnych!';\ncommit;\n", u"1.0",
     5},
    {"ResumedAfterTableOf15", 14, 1,
     "create table \"JPK_KSEF\" (\"DM_ID\" int not null primary key, \"NumerKSeF\" varchar(36), "
     "\"Znacznik\" varchar(3), \"Zrodlo\" varchar(255) not null, \"Zapisano\" timestamp default "
     "current_timestamp not null, constraint \"CHK_JPK_KSEF_ZNACZNIK\" check (\"Znacznik\" is null or "
     "\"Znacznik\" in ('OFF','BFK','DI')), constraint \"CHK_JPK_KSEF_JEDNO\" check ((\"NumerKSeF\" is "
     "null and \"Znacznik\" is not null) or (\"NumerKSeF\" is not null and \"Znacznik\" is null)));\n"
     "commit;\n",
     u"1.4", 1},
};

// Shares the fixture, including the suite-wide reference, and adds the parameter.
class SchemaUpgradeTest : public SchemaVersionTest, public ::testing::WithParamInterface<UpgradeCase>
{
};

// Whatever the start state, one call must reach 1.5 with the reference metadata, no marker and
// exactly one configuration record.
TEST_P(SchemaUpgradeTest, EndsAtCurrentVersionInOnePass)
{
    const UpgradeCase& c = GetParam();
    Company(c.version, c.exclusive, c.alreadyDone);
    RecordingInterface ui;
    ui.AnswerYes(2);
    test::RecordingScriptHost host;
    ASSERT_TRUE(CheckSchemaVersion(kOwner));
    EXPECT_TRUE(IsOpen());
    EXPECT_EQ(ui.Questions(),
              (std::vector<std::u16string>{FirstQuestion(c.shownVersion), SecondQuestion(c.shownVersion)}));
    EXPECT_EQ(ui.Messages(), std::vector<std::u16string>{kSuccess});
    for (const auto& e : ui.Events()) {
        EXPECT_EQ(e.owner, kOwner);
        EXPECT_EQ(e.caption, kCaption);
        EXPECT_EQ(e.icon,
                  e.kind == test::RecordedEvent::Question ? MessageIcon::Question : MessageIcon::Information);
    }
    EXPECT_EQ(host.runs, 1);
    EXPECT_EQ(host.lastOwner, kOwner);
    EXPECT_EQ(static_cast<int>(host.LinesOf(kScriptVersionLine).size()), c.scripts);
    // The count line starts at the resume count's statements skipped, never
    // below: a resumed script shows the skipped statements as done.
    EXPECT_TRUE(host.statementErrors().empty());
    // Closed first, since the checks below read the file by its path and do not use the company
    // connection.
    test::CloseCompany();
    EXPECT_EQ(test::StoredVersion(m_path), "1.5|<null>");
    EXPECT_EQ(test::OwnMetadata(m_path), *s_referenceMetadata);
    EXPECT_EQ(test::ConfigRecordCount(m_path), "1");
}

// Each case is named by its name field, so the test names match the rows of the table.
INSTANTIATE_TEST_SUITE_P(States, SchemaUpgradeTest, ::testing::ValuesIn(kUpgrades),
                         [](const ::testing::TestParamInfo<UpgradeCase>& info) {
                             return std::string(info.param.name);
                         });

// The table of KSeF numbers that 1.5 brings: a number or a marker per
// document, never both, never neither, a number only once.
TEST_F(SchemaVersionTest, UpgradeFrom14KeepsKsefNumbersAndMarkersApart)
{
    Company(14);
    RecordingInterface ui;
    ui.AnswerYes(2);
    test::RecordingScriptHost host;
    ASSERT_TRUE(CheckSchemaVersion(kOwner));
    test::CloseCompany();
    ASSERT_EQ(test::StoredVersion(m_path), "1.5|<null>");
    const std::string number = "5252248481-20260301-0A1B2C3D4E5F-AB";
    EXPECT_EQ(warehouse::RunSql(
                  m_path, "insert into JPK_KSEF (DM_ID, \"NumerKSeF\", \"Zrodlo\") values (1, '" + number +
                              "', 'faktury.csv');\n"
                              "insert into JPK_KSEF (DM_ID, \"Znacznik\", \"Zrodlo\") values (2, "
                              "'OFF', 'ręcznie');\ncommit;\n"),
              "");
    // Each insert breaks a different rule: neither a number nor a marker, both, a marker outside
    // OFF/BFK/DI, no Zrodlo, and DM_ID 1 already used.
    const char* refused[] = {
        "insert into JPK_KSEF (DM_ID, \"Zrodlo\") values (3, 'ręcznie');",
        "insert into JPK_KSEF (DM_ID, \"NumerKSeF\", \"Znacznik\", \"Zrodlo\") values (3, 'X', 'DI', 'a');",
        "insert into JPK_KSEF (DM_ID, \"Znacznik\", \"Zrodlo\") values (3, 'XYZ', 'ręcznie');",
        "insert into JPK_KSEF (DM_ID, \"Znacznik\") values (3, 'DI');",
        "insert into JPK_KSEF (DM_ID, \"Znacznik\", \"Zrodlo\") values (1, 'DI', 'ręcznie');",
    };
    for (const char* sql : refused)
        EXPECT_NE(warehouse::RunSql(m_path, std::string(sql) + "\ncommit;\n"), "") << sql;
    // The same KSeF number for another document must be refused as well.
    EXPECT_NE(
        warehouse::RunSql(m_path, "insert into JPK_KSEF (DM_ID, \"NumerKSeF\", \"Zrodlo\") values (3, '" +
                                      number + "', 'inne.csv');\ncommit;\n"),
        "");
    std::vector<std::string> lines;
    ASSERT_EQ(warehouse::QueryLines(m_path,
                                    "select DM_ID || '|' || coalesce(\"NumerKSeF\", '-') || '|' || "
                                    "coalesce(\"Znacznik\", '-') || '|' || \"Zrodlo\" || '|' || "
                                    "iif(\"Zapisano\" is null, 'null', 'set') from JPK_KSEF order by DM_ID",
                                    lines),
              "");
    // Only the two accepted rows remain, and Zapisano took its default value in both.
    EXPECT_EQ(lines, (std::vector<std::string>{"1|" + number + "|-|faktury.csv|set", "2|-|OFF|ręcznie|set"}));
}

// With no JPK_DANE, EnsureConfigTable creates it at 1.0 with no marker and one record. The second
// call must neither fail nor add a record, and no dialog is shown.
TEST_F(SchemaVersionTest, NewConfigRecordTakesTheCompanyName)
{
    Company(0);
    RecordingInterface ui;
    ASSERT_TRUE(EnsureConfigTable());
    ASSERT_TRUE(EnsureConfigTable()); // a second call finds the table
    test::CloseCompany();
    std::vector<std::string> lines;
    ASSERT_EQ(warehouse::QueryLines(
                  m_path,
                  "select \"Id\" || '|' || \"Version\" || '|' || coalesce(\"Exclusive\", -1) || '|' "
                  "|| \"Kod_kraj\" || '|' || FS || KFS || FZ || KFZ || '|' || coalesce(RS, -1) || "
                  "coalesce(SD, -1) || coalesce(RZ, -1) || '|' || \"Nazwa\" from JPK_DANE",
                  lines),
              "");
    // The -1 values stand for a null Exclusive and for null RS, SD and RZ.
    EXPECT_EQ(lines,
              std::vector<std::string>{"1|1.0|-1|PL|1111|-1-1-1|Hurtownia Testowa „Żuraw” Sp. z o.o."});
    EXPECT_TRUE(ui.Events().empty());
}

// Refusals: the database is closed, the message says why, nothing changed.
struct RefusalCase
{
    const char* name;
    int version;
    int exclusive;
    const char* sql;
    std::vector<std::u16string> messages;
};

// NewerSchema is beyond the supported 1.5. NewerProgramsUpgradeUnfinished is 1.5 with marker 2,
// which the check reads as an unfinished upgrade by a newer program. In NoConfigRecord the delete
// runs with trigger JPK_DANE_1 made inactive.
const RefusalCase kRefusals[] = {
    {"NewerSchema",
     15,
     0,
     "update JPK_DANE set \"Version\" = 1.6 where \"Id\" = 1;\ncommit;\n",
     {u"Niezgodność wersji bazy danych z wersją programu !!!\n\nTa wersja programu obsługuje starszą wersję "
      u"bazy danych: "
      u"1.5\nAktualna baza danych ma nowszą wersję: 1.6\n\nUWAGA:\nPotrzebna jest nowsza wersja programu "
      u"!!!"}},
    {"NewerProgramsUpgradeUnfinished",
     15,
     2,
     "",
     {u"Niezgodność wersji bazy danych z wersją programu !!!\n\nTa wersja programu obsługuje starszą wersję "
      u"bazy danych: "
      u"1.5\nAktualna baza danych ma nowszą wersję, jednak aktualizacja\nnie została jeszcze ukończona "
      u"...\n\n"
      u"UWAGA:\nPotrzebna jest nowsza wersja programu !!!"}},
    // Past 1.0 a missing record is not a creation cut short: nothing to repair.
    {"NoConfigRecord",
     11,
     0,
     "alter trigger \"JPK_DANE_1\" inactive;\ncommit;\ndelete from JPK_DANE;\ncommit;\n",
     {u"Nie można dokonać sprawdzenia wersji bazy danych ..."}},
};

class SchemaRefusalTest : public SchemaVersionTest, public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(SchemaRefusalTest, ClosesTheDatabaseWithItsMessage)
{
    const RefusalCase& c = GetParam();
    Company(c.version, c.exclusive, c.sql);
    RecordingInterface ui;
    ui.AnswerYes(2);
    test::RecordingScriptHost host;
    EXPECT_FALSE(CheckSchemaVersion(kOwner));
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(ui.Messages(), c.messages);
    EXPECT_TRUE(ui.Questions().empty());
    for (const auto& e : ui.Events()) {
        EXPECT_EQ(e.owner, kOwner);
        EXPECT_EQ(e.icon, MessageIcon::Warning);
    }
    EXPECT_EQ(host.runs, 0);
    EXPECT_EQ(test::StoredVersion(m_path), m_storedBefore);
    // Only NoConfigRecord starts with no readable record, so only its stored state is "". This
    // catches a case whose setup SQL silently left the record in place.
    EXPECT_EQ(m_storedBefore.empty(), std::string(c.name) == "NoConfigRecord");
    EXPECT_EQ(test::OwnMetadata(m_path), m_before);
}

INSTANTIATE_TEST_SUITE_P(States, SchemaRefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) {
                             return std::string(info.param.name);
                         });

// Also a database without the own tables: JPK_DANE is made only after Yes.
TEST_F(SchemaVersionTest, NoToEitherQuestionLeavesTheDatabaseUntouchedAndClosed)
{
    // Each pair is a start version and the Yes answers before the No: 0 declines the first
    // question, 1 the second. The questions asked number yesAnswers + 1, e.g. 2 for {12, 1}.
    for (const auto& [version, yesAnswers] : {std::pair{12, 0}, {12, 1}, {0, 0}, {0, 1}}) {
        SCOPED_TRACE(std::to_string(version) + " " + std::to_string(yesAnswers));
        // Each round starts with the connection closed and the file deleted, so Company builds a
        // fresh database.
        test::CloseCompany();
        std::remove(m_path.c_str());
        Company(version);
        RecordingInterface ui;
        ui.AnswerYes(yesAnswers);
        ui.AnswerNo();
        test::RecordingScriptHost host;
        EXPECT_FALSE(CheckSchemaVersion(kOwner));
        EXPECT_FALSE(IsOpen());
        EXPECT_EQ(static_cast<int>(ui.Questions().size()), yesAnswers + 1);
        ASSERT_EQ(ui.Messages(), std::vector<std::u16string>{kLeaving});
        EXPECT_EQ(ui.Events().back().icon, MessageIcon::Information);
        EXPECT_EQ(host.runs, 0);
        // Version 0 still has no readable record, hence ""; version 12 stays at 1.2 with no
        // marker.
        EXPECT_EQ(test::StoredVersion(m_path), version == 0 ? "" : "1.2|<null>");
        EXPECT_EQ(test::OwnMetadata(m_path), m_before);
    }
}

TEST_F(SchemaVersionTest, SecondAttachmentRefusesTheUpgrade)
{
    Company(11);
    RecordingInterface ui;
    ui.AnswerYes(2);
    test::RecordingScriptHost host;
    // Another user of the same database, attached while the questions are asked.
    DbConnection other = 0;
    // A second attachment made before the check and released only after it is enough to refuse the
    // upgrade, with nothing run and the schema left at 1.1.
    ASSERT_TRUE(DbConnect(other, u"NL_NVVVQ", Utf8ToUtf16(m_path).c_str(), u"58LiraP24"));
    EXPECT_FALSE(CheckSchemaVersion(kOwner));
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(ui.Messages(),
              std::vector<std::u16string>{u"Inni użytkownicy muszą się wylogować z bazy danych !!!"});
    EXPECT_EQ(host.runs, 0);
    DbDisconnect(other);
    EXPECT_EQ(test::StoredVersion(m_path), "1.1|<null>");
    EXPECT_EQ(test::OwnMetadata(m_path), m_before);
}

// With companyDb 0 the check returns false without any dialog.
TEST_F(SchemaVersionTest, NoOpenDatabaseIsRefusedSilently)
{
    RecordingInterface ui;
    Globals().companyDb = 0;
    EXPECT_FALSE(CheckSchemaVersion(kOwner));
    EXPECT_TRUE(ui.Events().empty());
}

// Versions are passed multiplied by ten, as the upgrade table shows (10 for 1.0, 15 for 1.5), so 9
// is below 1.0 and is refused before any script runs.
TEST_F(SchemaVersionTest, UpgradeBelowOneIsRefused)
{
    Company(10);
    RecordingInterface ui;
    test::RecordingScriptHost host;
    EXPECT_FALSE(RunSchemaUpgrade(kOwner, 9, 0));
    EXPECT_EQ(ui.Messages(),
              std::vector<std::u16string>{u"Wersja bazy danych nie może być niższa niż 1.0 ..."});
    EXPECT_EQ(host.runs, 0);
}

// Confirming the stop lets the running 1.1 script finish, so the version reaches 1.2. The upgrade
// then ends as failed, with one message naming the version reached and then kFailed.
TEST_F(SchemaVersionTest, ConfirmedStopFinishesTheScriptAndReportsTheVersion)
{
    Company(10);
    RecordingInterface ui;
    ui.AnswerYes(3); // two questions of the check, then "Przerwać ...?"
    test::RecordingScriptHost host;
    // "Przerwij" pressed while UPDATE_VER_12 runs, after its first statement.
    host.PressStopAt(u"Aktulna wersja: 1.1", u"Liczba wykonanych poleceń SQL:  1");
    EXPECT_FALSE(CheckSchemaVersion(kOwner));
    EXPECT_FALSE(IsOpen());
    ASSERT_EQ(ui.Questions().size(), 3u);
    EXPECT_EQ(ui.Questions()[2], u"Przerwać aktualizację bazy danych ?");
    // The stop question is owned by the script window's handle, which for the double is the host
    // object itself.
    EXPECT_EQ(ui.Events()[2].owner, static_cast<WindowHandle>(&host));
    EXPECT_EQ(ui.Messages(),
              (std::vector<std::u16string>{u"Baza danych została podniesiona do wersji: 1.2", kFailed}));
    // Confirming disables the stop button once, and the final count line of 2 carries the ending
    // suffix.
    EXPECT_EQ(host.stopDisabled(), 1);
    const auto counts = host.LinesOf(kScriptCountLine);
    ASSERT_FALSE(counts.empty());
    EXPECT_EQ(counts.back(), u"Liczba wykonanych poleceń SQL:  2 ... kończenie");
    // Only the 1.0 and 1.1 scripts started; no version line for 1.2 is shown.
    EXPECT_EQ(host.LinesOf(kScriptVersionLine),
              (std::vector<std::u16string>{u"Aktulna wersja: 1.0", u"Aktulna wersja: 1.1"}));
    EXPECT_EQ(test::StoredVersion(m_path), "1.2|<null>");
}

// Answering No to the stop question leaves the button enabled, adds no ending suffix to any count
// line, and the upgrade reaches 1.5.
TEST_F(SchemaVersionTest, DeclinedStopGoesOn)
{
    Company(12);
    RecordingInterface ui;
    ui.AnswerYes(2);
    ui.AnswerNo(); // "Przerwać ...?" No
    test::RecordingScriptHost host;
    host.PressStopAt(u"Aktulna wersja: 1.2", u"Liczba wykonanych poleceń SQL:  2");
    EXPECT_TRUE(CheckSchemaVersion(kOwner));
    ASSERT_EQ(ui.Questions().size(), 3u);
    EXPECT_EQ(ui.Messages(), std::vector<std::u16string>{kSuccess});
    EXPECT_EQ(host.stopDisabled(), 0);
    for (const auto& line : host.LinesOf(kScriptCountLine))
        EXPECT_EQ(line.find(u"kończenie"), std::u16string::npos) << U8(line);
    test::CloseCompany();
    EXPECT_EQ(test::StoredVersion(m_path), "1.5|<null>");
}

TEST_F(SchemaVersionTest, FailingScriptLeavesTheVersionItReached)
{
    // UPDATE_VER_12's column exists already: the script fails at its first statement.
    Company(11, 0, "alter table JPK_DANE add \"Email\" varchar(50);\ncommit;\n");
    RecordingInterface ui;
    ui.AnswerYes(2);
    test::RecordingScriptHost host;
    EXPECT_FALSE(CheckSchemaVersion(kOwner));
    EXPECT_FALSE(IsOpen());
    const auto& events = ui.Events();
    ASSERT_EQ(ui.Messages().size(), 2u);
    // The specific error is the event just before the closing message. Its caption names the
    // failing client call and its text names the column.
    const test::RecordedEvent& error = events[events.size() - 2];
    EXPECT_EQ(error.caption, u"Firebird: isc_dsql_execute_immediate");
    EXPECT_NE(error.text.find(u"Email"), std::u16string::npos) << U8(error.text);
    EXPECT_EQ(ui.Messages().back(), kFailed);
    // The version stays at 1.1 with no marker.
    EXPECT_EQ(test::StoredVersion(m_path), "1.1|<null>");
}

// The version statement of UPDATE_VER_14 fails (a constraint of the site
// forbids it): the upgrade fails, the database stays refused at 1.3 with the
// count of the statements before it, and once the cause is gone a rerun runs
// just that statement and goes on to the current version.
TEST_F(SchemaVersionTest, FailingLastStatementFailsTheUpgradeAndARerunFinishesIt)
{
    // CHK_SITE allows only versions below 1.4, so the statement that sets 1.4 fails.
    Company(13, 0, "alter table JPK_DANE add constraint CHK_SITE check (\"Version\" < 1.4);\ncommit;\n");
    {
        RecordingInterface ui;
        ui.AnswerYes(2);
        test::RecordingScriptHost host;
        EXPECT_FALSE(CheckSchemaVersion(kOwner));
        EXPECT_FALSE(IsOpen());
        const std::vector<std::u16string> messages = ui.Messages();
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_NE(messages[0].find(u"CHK_SITE"), std::u16string::npos) << U8(messages[0]);
        EXPECT_EQ(messages[1], kFailed);
    }
    // Still 1.3 with marker 4; once CHK_SITE is dropped, the rerun starts from that count.
    EXPECT_EQ(test::StoredVersion(m_path), "1.3|4");
    ASSERT_EQ(warehouse::RunSql(m_path, "alter table JPK_DANE drop constraint CHK_SITE;\ncommit;\n"), "");
    {
        // Reopened here, since the failed check closed the company database.
        ASSERT_TRUE(test::OpenCompany(m_path));
        RecordingInterface ui;
        ui.AnswerYes(2);
        test::RecordingScriptHost host;
        EXPECT_TRUE(CheckSchemaVersion(kOwner));
        EXPECT_EQ(ui.Messages(), std::vector<std::u16string>{kSuccess});
        EXPECT_TRUE(host.statementErrors().empty());
    }
    test::CloseCompany();
    EXPECT_EQ(test::StoredVersion(m_path), "1.5|<null>");
    EXPECT_EQ(test::OwnMetadata(m_path), *s_referenceMetadata);
}

// A version statement that runs but does not move "Version" (a trigger of
// the site keeps the old value): the version read back decides, the upgrade
// fails and the database is refused.
TEST_F(SchemaVersionTest, UpgradeIsDoneOnlyWhenTheVersionReadBackSaysSo)
{
    // The trigger copies the old Version into every update, so the version statement succeeds but
    // leaves 1.4, and one script run still takes place.
    Company(14, 0,
            "set term ^;\ncreate trigger KEEP_VERSION for JPK_DANE before update as begin "
            "new.\"Version\" = old.\"Version\"; end^\nset term ;^\ncommit;\n");
    RecordingInterface ui;
    ui.AnswerYes(2);
    test::RecordingScriptHost host;
    EXPECT_FALSE(CheckSchemaVersion(kOwner));
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(host.runs, 1);
    EXPECT_EQ(ui.Messages(), std::vector<std::u16string>{kFailed});
    // No marker is left, and the version read back stays 1.4.
    EXPECT_EQ(test::StoredVersion(m_path), "1.4|<null>");
}

// The questions leave the database closed; a newer program may upgrade it
// meanwhile. What the second reading finds is refused like the first would
// refuse it, and nothing runs.
class ChangingInterface : public RecordingInterface
{
  public:
    // Set by the test and called before the second question is recorded and answered.
    std::function<void()> onSecondQuestion;
    bool AskYesNo(WindowHandle owner, const std::u16string& caption, const std::u16string& text,
                  MessageIcon icon) override
    {
        // Every question, Yes or No, is counted, so the hook runs exactly at the second one.
        if (++m_questions == 2 && onSecondQuestion)
            onSecondQuestion();
        return RecordingInterface::AskYesNo(owner, caption, text, icon);
    }

  private:
    int m_questions = 0;
};

// Between the two readings the database is moved either to 1.5 with marker 2 or to 1.6. Each must
// get the same refusal a first reading would give, with no script run and the changed state kept.
TEST_F(SchemaVersionTest, NewerStateFoundOnTheSecondReadingIsRefused)
{
    struct
    {
        const char* sql;
        std::u16string message;
        const char* stored;
    } cases[] = {
        {"update JPK_DANE set \"Version\" = 1.5, \"Exclusive\" = 2 where \"Id\" = 1;\ncommit;\n",
         u"Niezgodność wersji bazy danych z wersją programu !!!\n\nTa wersja programu obsługuje starszą "
         u"wersję "
         u"bazy danych: 1.5\nAktualna baza danych ma nowszą wersję, jednak aktualizacja\nnie została jeszcze "
         u"ukończona ...\n\nUWAGA:\nPotrzebna jest nowsza wersja programu !!!",
         "1.5|2"},
        {"update JPK_DANE set \"Version\" = 1.6 where \"Id\" = 1;\ncommit;\n",
         u"Niezgodność wersji bazy danych z wersją programu !!!\n\nTa wersja programu obsługuje starszą "
         u"wersję "
         u"bazy danych: 1.5\nAktualna baza danych ma nowszą wersję: 1.6\n\nUWAGA:\nPotrzebna jest nowsza "
         u"wersja programu !!!",
         "1.6|<null>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        test::CloseCompany();
        std::remove(m_path.c_str());
        Company(14);
        ChangingInterface ui;
        ui.AnswerYes(2);
        // An ASSERT inside the lambda returns only from the lambda; a failed RunSql is still
        // reported as a test failure.
        ui.onSecondQuestion = [&] { ASSERT_EQ(warehouse::RunSql(m_path, c.sql), ""); };
        test::RecordingScriptHost host;
        EXPECT_FALSE(CheckSchemaVersion(kOwner));
        EXPECT_FALSE(IsOpen());
        EXPECT_EQ(ui.Questions().size(), 2u);
        EXPECT_EQ(ui.Messages(), std::vector<std::u16string>{c.message});
        EXPECT_EQ(host.runs, 0);
        EXPECT_EQ(test::StoredVersion(m_path), c.stored);
    }
}

// JPK_DANE created but its record not inserted (here: two current company
// configurations make the insert fail): the open fails, and once the cause
// is removed the next open inserts the record and upgrades as usual.
TEST_F(SchemaVersionTest, TableLeftWithoutItsRecordIsRepairedOnTheNextOpen)
{
    // A second current company configuration makes the record insert fail on a singleton select,
    // which leaves JPK_DANE with no record.
    Company(0, 0,
            "insert into KONFIGURACJA_FIRMY (KF_ID, KF_AKTUALNY, KF_NAZWA_PELNA_1) values (99, 'T', "
            "'Druga');\ncommit;\n");
    {
        RecordingInterface ui;
        ui.AnswerYes(2);
        test::RecordingScriptHost host;
        EXPECT_FALSE(CheckSchemaVersion(kOwner));
        EXPECT_FALSE(IsOpen());
        ASSERT_EQ(ui.Messages().size(), 2u);
        EXPECT_NE(ui.Messages()[0].find(u"singleton"), std::u16string::npos) << U8(ui.Messages()[0]);
        EXPECT_EQ(ui.Messages()[1], kFailed);
        EXPECT_EQ(host.runs, 0);
    }
    // The table exists but is empty; the next open must repair this state.
    EXPECT_EQ(test::ConfigRecordCount(m_path), "0");
    ASSERT_EQ(warehouse::RunSql(m_path, "delete from KONFIGURACJA_FIRMY where KF_ID = 99;\ncommit;\n"), "");
    {
        ASSERT_TRUE(test::OpenCompany(m_path));
        RecordingInterface ui;
        ui.AnswerYes(2);
        test::RecordingScriptHost host;
        // The repaired database is treated as 1.0, asked about with the 1.0 questions, and
        // upgraded to 1.5.
        EXPECT_TRUE(CheckSchemaVersion(kOwner));
        EXPECT_EQ(ui.Questions(),
                  (std::vector<std::u16string>{FirstQuestion(u"1.0"), SecondQuestion(u"1.0")}));
        EXPECT_EQ(ui.Messages(), std::vector<std::u16string>{kSuccess});
    }
    test::CloseCompany();
    EXPECT_EQ(test::StoredVersion(m_path), "1.5|<null>");
    EXPECT_EQ(test::OwnMetadata(m_path), *s_referenceMetadata);
    std::vector<std::string> name;
    ASSERT_EQ(warehouse::QueryLines(m_path, "select \"Nazwa\" from JPK_DANE", name), "");
    EXPECT_EQ(name, std::vector<std::string>{"Hurtownia Testowa „Żuraw” Sp. z o.o."});
}

TEST_F(SchemaVersionTest, AfterOnePointOneTheRecordCannotBeDeleted)
{
    Company(10);
    RecordingInterface ui;
    ui.AnswerYes(2);
    test::RecordingScriptHost host;
    ASSERT_TRUE(CheckSchemaVersion(kOwner));
    // Drops the upgrade's events, so only the message raised by the delete remains.
    ui.Clear();
    DbConnection db = static_cast<DbConnection>(Globals().companyDb);
    // After the upgrade past 1.1, deleting the record fails, and the database's exception text is
    // shown as a message.
    EXPECT_FALSE(DbExecute(db, u"delete from JPK_DANE where \"Id\" = 1", true));
    EXPECT_EQ(ui.Messages(), std::vector<std::u16string>{u"Nie mozna usuwac danych konfiguracyjnych!"});
    test::CloseCompany();
    EXPECT_EQ(test::ConfigRecordCount(m_path), "1");
}

// Without a RecordingScriptHost the runner reports through the interface's progress window. The
// labels 200 and 100 are chosen here to tell the version line apart from any other line id.
TEST_F(SchemaVersionTest, WithoutDialogTheLinesGoToTheProgressWindow)
{
    Company(13);
    RecordingInterface ui;
    ui.AnswerYes(2);
    EXPECT_TRUE(CheckSchemaVersion(kOwner));
    std::vector<std::u16string> progress;
    for (const auto& e : ui.Events()) {
        if (e.kind == test::RecordedEvent::ProgressOpen)
            progress.push_back(u"open " + e.caption);
        else if (e.kind == test::RecordedEvent::ProgressLine)
            progress.push_back(std::u16string(e.lineId == kScriptVersionLine ? u"200 " : u"100 ") + e.text);
        else if (e.kind == test::RecordedEvent::ProgressClose)
            progress.push_back(u"close");
    }
    // At least the open, one version line, one count line and the close. Starting from 1.3, the
    // last count before the close is 3.
    ASSERT_GE(progress.size(), 4u);
    EXPECT_EQ(progress.front(), u"open Aktualizacja bazy danych ...  Zaczekaj");
    EXPECT_EQ(progress[1], u"200 Aktulna wersja: 1.3");
    EXPECT_EQ(progress[progress.size() - 2], u"100 Liczba wykonanych poleceń SQL:  3");
    EXPECT_EQ(progress.back(), u"close");
}

// For each start the command reports the version before (0 when JPK_DANE is missing) and 15 after.
// It is accepted even at 15, where nothing needs to change.
TEST_F(SchemaVersionTest, UpgradeCommandReportsBothVersions)
{
    struct
    {
        int version;
        int before;
    } cases[] = {{0, 0}, {12, 12}, {14, 14}, {15, 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        test::CloseCompany();
        std::remove(m_path.c_str());
        Company(c.version);
        RecordingInterface ui;
        ui.AnswerYes(2);
        const SchemaUpgradeOutcome outcome = UpgradeCompanySchema(nullptr);
        EXPECT_TRUE(outcome.accepted);
        EXPECT_EQ(outcome.before, c.before);
        EXPECT_EQ(outcome.after, 15);
    }
}

} // namespace
} // namespace kmjpk
