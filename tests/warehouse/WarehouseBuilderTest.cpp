// The warehouse test databases: the forms of the columns the program reads,
// keys, Polish text stored in WIN1250, the JPK program's own tables at every
// schema version, and every statement the program runs against them.

#include "warehouse/WarehouseBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>

namespace kmjpk::warehouse {
namespace {

using test::TempDir;

// Splits a line at every separator, keeping empty fields between separators: "a||b" gives "a", "",
// "b". An empty line gives no parts at all.
std::vector<std::string> Split(const std::string& line, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(line);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    // std::getline does not report a final empty field, so "a|b|" would give only two parts. The
    // empty part is added here, which keeps the field count of a row with an empty last column at
    // 8 for ColumnForms.
    if (!line.empty() && line.back() == separator)
        parts.push_back({});
    return parts;
}

// Runs a query whose rows come back one string per line. A non-empty error text from QueryLines is
// recorded as a non-fatal failure labelled with the query. Whatever lines were read are still
// returned, so callers go on and report their own mismatch.
std::vector<std::string> Lines(const std::string& db, const std::string& select)
{
    std::vector<std::string> lines;
    const std::string error = QueryLines(db, select, lines);
    EXPECT_EQ(error, "") << select;
    return lines;
}

// Expects the query to give exactly one line and returns it. With no lines it returns an empty
// string; with several it records the failure and returns the first. Callers can therefore compare
// the result directly without checking the size themselves.
std::string Single(const std::string& db, const std::string& select)
{
    const std::vector<std::string> lines = Lines(db, select);
    EXPECT_EQ(lines.size(), 1u) << select;
    return lines.empty() ? std::string() : lines.front();
}

// The system tables' description of every user column as a short type text:
// "NUMERIC(18,2)", "VARCHAR(128) WIN1250", "BLOB TEXT WIN1250", "DATE" ...
// with " NOT NULL" appended where declared.
std::map<std::string, std::string> ColumnForms(const std::string& db)
{
    // Each user column becomes one row of eight '|'-separated fields: TABLE.COLUMN, type code, sub
    // type, precision, scale, character length, character set and null flag. Every nullable field
    // is wrapped in coalesce because concatenating a NULL would make the whole row NULL. The scale
    // is negated because the system table stores it as a negative number. The system_flag filter
    // keeps out the server's own relations.
    const std::vector<std::string> rows = Lines(db, R"SQL(
select trim(rf.rdb$relation_name) || '.' || trim(rf.rdb$field_name) || '|' || f.rdb$field_type || '|' ||
       coalesce(f.rdb$field_sub_type, 0) || '|' || coalesce(f.rdb$field_precision, 0) || '|' ||
       coalesce(-f.rdb$field_scale, 0) || '|' || coalesce(f.rdb$character_length, 0) || '|' ||
       coalesce(trim(cs.rdb$character_set_name), '') || '|' || coalesce(rf.rdb$null_flag, 0)
from rdb$relation_fields rf
join rdb$relations r on r.rdb$relation_name = rf.rdb$relation_name
join rdb$fields f on f.rdb$field_name = rf.rdb$field_source
left join rdb$character_sets cs on cs.rdb$character_set_id = f.rdb$character_set_id
where coalesce(r.rdb$system_flag, 0) = 0)SQL");
    std::map<std::string, std::string> forms;
    for (const std::string& row : rows) {
        const std::vector<std::string> p = Split(row, '|');
        // A row that does not split into exactly eight fields is reported with its text and
        // skipped, so one odd row does not stop the rest of the map.
        if (p.size() != 8) {
            ADD_FAILURE() << row;
            continue;
        }
        // The codes are the Firebird rdb$field_type values: 7, 8 and 16 are the 16, 32 and 64-bit
        // integers, 12 DATE, 35 TIMESTAMP, 27 DOUBLE PRECISION, 14 CHAR, 37 VARCHAR and 261 BLOB.
        // An integer with a non-zero sub type is a scaled number. For example, a column of type
        // 16, sub type 1, precision 18 and stored scale -2 becomes "NUMERIC(18,2)".
        const int type = std::stoi(p[1]), subType = std::stoi(p[2]);
        std::string form;
        switch (type) {
        case 7:
        case 8:
        case 16:
            if (subType == 0)
                form = type == 7 ? "SMALLINT" : type == 8 ? "INTEGER" : "BIGINT";
            else
                form = "NUMERIC(" + p[3] + "," + p[4] + ")";
            break;
        case 12:
            form = "DATE";
            break;
        case 35:
            form = "TIMESTAMP";
            break;
        case 27:
            form = "DOUBLE PRECISION";
            break;
        case 14:
            // Character columns carry their character set name after the length, so a WIN1250
            // column of length 4 reads "CHAR(4) WIN1250".
            form = "CHAR(" + p[5] + ") " + p[6];
            break;
        case 37:
            form = "VARCHAR(" + p[5] + ") " + p[6];
            break;
        case 261:
            // BLOB sub type 1 is text and carries its character set. Any other sub type is
            // reported as plain "BLOB" without a set.
            form = subType == 1 ? "BLOB TEXT " + p[6] : "BLOB";
            break;
        default:
            // An unhandled type code still produces an entry, so a comparison failure shows the
            // raw code instead of a missing column.
            form = "type " + p[1];
        }
        // A null flag of 1 means the column was declared NOT NULL. A value of 0, or no flag
        // (coalesced to 0), leaves the form without the suffix.
        if (p[7] == "1")
            form += " NOT NULL";
        // Keys are TABLE.COLUMN, so a second row for the same column would replace the first.
        forms[p[0]] = form;
    }
    return forms;
}

// The fixture month holds these documents (January 2021):
//   FS 1  customer 1, a 23 % line with GTU_06 and an exempt line
//   FS 2  customer 2 (no address), a 5 % line marked FP
//   KS 1  customer 1, an 8 % line marked RO
//   RS 1, SD 1  (their register switches are off)
//   FZ 1  received in January; KZ 1 without receipt date, issued in January;
//   RZ 1  (switch off); FZ 2 issued in January, received in February.
// and FS 3 in February.
constexpr int kFs1 = 101, kFs2 = 102, kKs1 = 103, kRs1 = 104, kSd1 = 105, kFz1 = 201, kKz1 = 202, kRz1 = 203,
              kFz2 = 204, kFsFeb = 301;

// Builds the company database and the company-list database once for the whole suite. Every TEST_F
// below reads them through the static members. Tests that change rows
// (TextOutsideWin1250IsRefused, ConfigurationRecordCannotBeDeleted) expect the change to be
// refused, so the shared data stays as the fixture month describes.
class WarehouseDatabaseTest : public ::testing::Test
{
  protected:
    // Runs once before the first test of the suite. Its ASSERTs stop the setup at the first step
    // that returns an error text.
    static void SetUpTestSuite()
    {
        // The directory is held by pointer because a static member must outlive every test and is
        // released only in TearDownTestSuite.
        s_dir = new TempDir;
        s_company = s_dir->File("firma.fdb");
        s_firmy = s_dir->File("firmy.fdb");
        CompanyDbOptions options;
        // The current own-tables version gives JPK_DANE every column. The Polish letters in the
        // email and street are read back byte-counted in PolishTextRoundTripsThroughWin1250.
        options.ownTablesVersion = kOwnTablesCurrent;
        JpkDane dane;
        dane.taxOfficeCode = "1471";
        dane.email = "biuro@żuraw.pl";
        dane.street = "Łąkowa";
        options.jpkDane = dane;
        ASSERT_EQ(CreateCompanyDb(s_company, options), "");

        // Customer 2 is given no address, which TextOutsideWin1250IsRefused relies on to see that
        // nothing was stored. Operator 1 is the only one usable. Operator 2 expired on 2020-12-31
        // and operator 3 is deleted, so ActiveOperators expects one row and OperatorCheck refuses
        // "stary".
        WarehouseScript rows;
        rows.Add(Customer{.id = 1,
                          .nip = "525-224-84-81",
                          .name1 = "Zakład Usług Leśnych „Bór”",
                          .name2 = "Łukasz Żółkiewski",
                          .address = "ul. Źródlana 5, 34-100 Wadowice"})
            .Add(Customer{.id = 2, .number = 77, .name1 = "Ćma", .name3 = "Spółka cywilna"})
            .Add(Goods{.id = 1, .name1 = "Młotek ślusarski", .name2 = "500 g", .rate = kRate23})
            .Add(Goods{.id = 2, .name1 = "Książka", .rate = kRate5})
            .Add(Goods{.id = 3,
                       .name1 = "Usługa medyczna",
                       .description = "art. 43 ust. 1 pkt 18 ustawy",
                       .unit = kUnitService,
                       .rate = kRateExempt})
            .Add(Operator{.id = 1, .identifier = "demo", .password = "demo", .administrator = "T"})
            .Add(Operator{.id = 2, .identifier = "stary", .password = "x", .validUntil = "2020-12-31"})
            .Add(Operator{.id = 3, .identifier = "usunięty", .password = "x", .deleted = "T"});
        // Common prefix for the January dates; the day is appended per document.
        const std::string jan = "2021-01-";
        // Amounts are in hundredths and quantities in ten-thousandths. For FS 1's first line,
        // quantity 25000 and unit net 4000 mean 2.5 × 40.00 = 100.00 net, 23.00 VAT and 123.00
        // gross. DocumentSummaryFollowsItsLines reads exactly these values back. The KS 1 line is
        // a correction with negative quantity, net and VAT.
        rows.Add(Document{.id = kFs1,
                          .type = "FS",
                          .number = 1,
                          .customer = 1,
                          .issued = jan + "04",
                          .sold = jan + "04",
                          .lines = {{.goods = 1,
                                     .rate = kRate23,
                                     .quantity = 25000,
                                     .unitNet = 4000,
                                     .net = 10000,
                                     .vat = 2300,
                                     .other = "GTU_06"},
                                    {.goods = 3,
                                     .rate = kRateExempt,
                                     .unit = kUnitService,
                                     .unitNet = 15000,
                                     .net = 15000,
                                     .vat = 0}}})
            .Add(Document{
                .id = kFs2,
                .type = "FS",
                .number = 2,
                .customer = 2,
                .issued = jan + "15",
                .lines =
                    {{.goods = 2, .rate = kRate5, .unitNet = 2000, .net = 2000, .vat = 100, .other = "FP"}}})
            .Add(Document{.id = kKs1,
                          .type = "KS",
                          .number = 1,
                          .customer = 1,
                          .issued = jan + "20",
                          .lines = {{.goods = 1,
                                     .rate = kRate8,
                                     .quantity = -10000,
                                     .unitNet = 1000,
                                     .net = -1000,
                                     .vat = -80,
                                     .other = "RO"}}})
            .Add(Document{.id = kRs1,
                          .type = "RS",
                          .number = 1,
                          .issued = jan + "21",
                          .lines = {{.goods = 1, .net = 100, .vat = 23}}})
            .Add(Document{.id = kSd1,
                          .type = "SD",
                          .number = 1,
                          .issued = jan + "22",
                          .lines = {{.goods = 1, .net = 100, .vat = 23}}})
            .Add(Document{.id = kFz1,
                          .type = "FZ",
                          .number = 1,
                          .customer = 1,
                          .issued = "2020-12-30",
                          .received = jan + "05",
                          .lines = {{.goods = 1, .net = 50000, .vat = 11500}}})
            .Add(Document{.id = kKz1,
                          .type = "KZ",
                          .number = 1,
                          .customer = 2,
                          .issued = jan + "06",
                          .lines = {{.goods = 2, .rate = kRate5, .net = -500, .vat = -25}}})
            .Add(Document{.id = kRz1,
                          .type = "RZ",
                          .number = 1,
                          .customer = 1,
                          .issued = jan + "07",
                          .received = jan + "07",
                          .lines = {{.goods = 1, .net = 100, .vat = 23}}})
            .Add(Document{.id = kFz2,
                          .type = "FZ",
                          .number = 2,
                          .customer = 1,
                          .issued = jan + "30",
                          .received = "2021-02-01",
                          .lines = {{.goods = 1, .net = 100, .vat = 23}}})
            .Add(Document{.id = kFsFeb,
                          .type = "FS",
                          .number = 3,
                          .customer = 1,
                          .issued = "2021-02-01",
                          .lines = {{.goods = 1, .net = 100, .vat = 23}}});
        // Run returns an empty string on success, otherwise the error text, which the assertion
        // prints.
        ASSERT_EQ(rows.Run(s_company), "");

        // Two companies, of which only "Bór" is the default. PolishTextRoundTripsThroughWin1250
        // selects the default row and expects that name. The first entry's path keeps a
        // Windows-style backslash path as text.
        ASSERT_EQ(CreateFirmyDb(s_firmy, {{.shortName = "Żuraw", .file = "C:\\KALMO\\dane\\firma.fdb"},
                                          {.shortName = "Bór", .file = "bor.fdb", .isDefault = "T"}}),
                  "");
        // The forms of both databases go into one map. A TABLE.COLUMN present in both ends up with
        // the company-list database's form, because that merge runs second.
        s_forms = new std::map<std::string, std::string>(ColumnForms(s_company));
        for (const auto& [column, form] : ColumnForms(s_firmy))
            (*s_forms)[column] = form;
    }

    // Frees the shared objects after the last test of the suite. The pointers are reset to null so
    // nothing later sees freed memory.
    static void TearDownTestSuite()
    {
        delete s_forms;
        delete s_dir;
        s_forms = nullptr;
        s_dir = nullptr;
    }

    // Owns the temporary directory holding both database files.
    static TempDir* s_dir;
    // Path of the company database inside s_dir.
    static std::string s_company;
    // Path of the company-list database (the FIRMY table) inside s_dir.
    static std::string s_firmy;
    // Column forms of both databases, keyed TABLE.COLUMN, as built by ColumnForms.
    static std::map<std::string, std::string>* s_forms;
};

TempDir* WarehouseDatabaseTest::s_dir = nullptr;
std::string WarehouseDatabaseTest::s_company;
std::string WarehouseDatabaseTest::s_firmy;
std::map<std::string, std::string>* WarehouseDatabaseTest::s_forms = nullptr;

// ---------------------------------------------------------------- column forms

struct FormCase
{
    const char* column; // TABLE.COLUMN
    const char* form;   // exact, or a regular expression when it starts with '^'
};

// Checks each case in the half-open range [first, last) against the map. A column absent from the
// map is reported and skipped. A pattern starting with '^' must match the whole form, since
// regex_match is used; any other text must be equal character for character.
void ExpectForms(const std::map<std::string, std::string>& forms, const FormCase* first, const FormCase* last)
{
    for (const FormCase* c = first; c != last; ++c) {
        const auto it = forms.find(c->column);
        if (it == forms.end()) {
            ADD_FAILURE() << "missing column " << c->column;
            continue;
        }
        // Only the first character of the pattern decides the mode, so an exact form must never
        // begin with '^'.
        if (c->form[0] == '^')
            EXPECT_TRUE(std::regex_match(it->second, std::regex(c->form))) << c->column << ": " << it->second;
        else
            EXPECT_EQ(it->second, c->form) << c->column;
    }
}

// kText matches any nullable WIN1250 VARCHAR: "VARCHAR(128) WIN1250" passes, while "VARCHAR(128)
// WIN1250 NOT NULL" fails because of the '$' anchor. kFlag does the same for a one-character
// nullable CHAR.
constexpr const char* kText = "^VARCHAR\\([0-9]+\\) WIN1250$";
constexpr const char* kFlag = "^CHAR\\(1\\) WIN1250$";

// Only the listed columns are checked, and the tables may hold other columns. Where a length does
// not matter the kText or kFlag pattern is used. Where it does, as with DM_TYP of two or three
// characters or OP_IDENTYFIKATOR of 31, the form is fixed.
const FormCase kWarehouseForms[] = {
    {"FIRMY.FI_NAZWA_SKROCONA", kText},
    {"FIRMY.FI_SERVER", kText},
    {"FIRMY.FI_PLIK", kText},
    {"FIRMY.FI_DOMYSLNY", kFlag},
    {"OPERATORZY.OP_ID", "INTEGER NOT NULL"},
    {"OPERATORZY.OP_IDENTYFIKATOR", "VARCHAR(31) WIN1250 NOT NULL"},
    {"OPERATORZY.OP_HASLO", "VARCHAR(31) WIN1250"},
    {"OPERATORZY.OP_AKTUALNY", kFlag},
    {"OPERATORZY.OP_USUNIETY", kFlag},
    {"OPERATORZY.OP_WAZNOSC", "DATE"},
    {"OPERATORZY.OP_ADMINISTRATOR", kFlag},
    {"KONFIGURACJA_FIRMY.KF_AKTUALNY", kFlag},
    {"KONFIGURACJA_FIRMY.KF_NIP", kText},
    {"KONFIGURACJA_FIRMY.KF_REGON", kText},
    {"KONFIGURACJA_FIRMY.KF_NAZWA_PELNA_1", kText},
    {"KONFIGURACJA_FIRMY.KF_ADRES", kText},
    {"KONFIGURACJA_FIRMY.KF_MIEJSCOWOSC", kText},
    {"KONFIGURACJA_FIRMY.KF_KOD_POCZTOWY", kText},
    {"KONFIGURACJA_FIRMY.KF_NR_TELEFONU_1", kText},
    {"DOKUMENTY_MAGAZYNOWE.DM_ID", "INTEGER NOT NULL"},
    {"DOKUMENTY_MAGAZYNOWE.DM_TYP", "^VARCHAR\\([23]\\) WIN1250 NOT NULL$"},
    {"DOKUMENTY_MAGAZYNOWE.DM_NUMER", "INTEGER NOT NULL"},
    {"DOKUMENTY_MAGAZYNOWE.DM_NUMER_CALY", kText},
    {"DOKUMENTY_MAGAZYNOWE.DM_KLIENT", "INTEGER"},
    {"DOKUMENTY_MAGAZYNOWE.DM_DATA_WYSTAWIENIA", "DATE"},
    {"DOKUMENTY_MAGAZYNOWE.DM_DATA_ZAKUPU_SPRZEDAZY", "DATE"},
    {"DOKUMENTY_MAGAZYNOWE.DM_DATA_WPLYWU", "DATE"},
    {"DOKUMENTY_MAGAZYNOWE.DM_BRUTTO_R", "NUMERIC(18,2)"},
    {"KLIENCI.KI_ID", "INTEGER NOT NULL"},
    {"KLIENCI.KI_NUMER", "INTEGER NOT NULL"},
    {"KLIENCI.KI_NIP", kText},
    {"KLIENCI.KI_NAZWA_PELNA_1", kText},
    {"KLIENCI.KI_NAZWA_PELNA_2", kText},
    {"KLIENCI.KI_NAZWA_PELNA_3", kText},
    {"KLIENCI.KI_ADRES", kText},
    {"PODSUMOWANIE_VAT.PV_DOKUMENT_MAGAZYNOWY", "INTEGER NOT NULL"},
    {"PODSUMOWANIE_VAT.PV_STAWKA_VAT", "INTEGER"},
    {"PODSUMOWANIE_VAT.PV_NETTO_R", "NUMERIC(18,2)"},
    {"PODSUMOWANIE_VAT.PV_VAT_R", "NUMERIC(18,2)"},
    {"STAWKI_VAT.SV_ID", "INTEGER NOT NULL"},
    {"STAWKI_VAT.SV_STAWKA", "NUMERIC(5,2) NOT NULL"},
    {"STAWKI_VAT.SV_SKROT", kText},
    {"POZYCJE_DOKUMENTOW_MAGAZYNOWYCH.PM_ID", "INTEGER NOT NULL"},
    {"POZYCJE_DOKUMENTOW_MAGAZYNOWYCH.PM_DOKUMENT_MAGAZYNOWY", "INTEGER NOT NULL"},
    {"POZYCJE_DOKUMENTOW_MAGAZYNOWYCH.PM_TOWAR", "INTEGER NOT NULL"},
    {"POZYCJE_DOKUMENTOW_MAGAZYNOWYCH.PM_STAWKA_VAT", "INTEGER NOT NULL"},
    {"POZYCJE_DOKUMENTOW_MAGAZYNOWYCH.PM_JEDNOSTKA", "INTEGER NOT NULL"},
    {"POZYCJE_DOKUMENTOW_MAGAZYNOWYCH.PM_ILOSC", "NUMERIC(18,4)"},
    {"POZYCJE_DOKUMENTOW_MAGAZYNOWYCH.PM_NETTO_R", "NUMERIC(18,2)"},
    {"POZYCJE_DOKUMENTOW_MAGAZYNOWYCH.PM_W_NETTO_R", "NUMERIC(18,2)"},
    {"POZYCJE_DOKUMENTOW_MAGAZYNOWYCH.PM_W_VAT_R", "NUMERIC(18,2)"},
    {"POZYCJE_DOKUMENTOW_MAGAZYNOWYCH.PM_W_BRUTTO_R", "NUMERIC(18,2)"},
    {"POZYCJE_DOKUMENTOW_MAGAZYNOWYCH.PM_INNE", kText},
    {"TOWARY.TW_ID", "INTEGER NOT NULL"},
    {"TOWARY.TW_NAZWA_PELNA_1", kText},
    {"TOWARY.TW_NAZWA_PELNA_2", kText},
    {"TOWARY.TW_OPIS", "BLOB TEXT WIN1250"},
    {"JEDNOSTKI.JD_ID", "INTEGER NOT NULL"},
    {"JEDNOSTKI.JD_SKROT", "^VARCHAR\\([0-9]+\\) WIN1250 NOT NULL$"},
};

TEST_F(WarehouseDatabaseTest, WarehouseColumnsHaveTheFormsTheProgramReads)
{
    // The map holds both databases, so the FIRMY columns and the company tables are checked in one
    // pass.
    ExpectForms(*s_forms, std::begin(kWarehouseForms), std::end(kWarehouseForms));
}

// The JPK program's own tables, column for column as its 1.0 statement and
// its five upgrade scripts leave them.
const FormCase kOwnTableForms[] = {
    {"JPK_DANE.Id", "INTEGER NOT NULL"},
    {"JPK_DANE.Exclusive", "SMALLINT"},
    {"JPK_DANE.Version", "NUMERIC(4,1) NOT NULL"},
    {"JPK_DANE.Nazwa", "VARCHAR(128) WIN1250"},
    {"JPK_DANE.Kod_US", "CHAR(4) WIN1250"},
    {"JPK_DANE.Kod_kraj", "VARCHAR(8) WIN1250"},
    {"JPK_DANE.Wojewodztwo", "VARCHAR(32) WIN1250"},
    {"JPK_DANE.Powiat", "VARCHAR(64) WIN1250"},
    {"JPK_DANE.Gmina", "VARCHAR(64) WIN1250"},
    {"JPK_DANE.Ulica", "VARCHAR(128) WIN1250"},
    {"JPK_DANE.Nr_domu", "VARCHAR(16) WIN1250"},
    {"JPK_DANE.Nr_lokalu", "VARCHAR(16) WIN1250"},
    {"JPK_DANE.Poczta", "VARCHAR(64) WIN1250"},
    {"JPK_DANE.FS", "SMALLINT"},
    {"JPK_DANE.KFS", "SMALLINT"},
    {"JPK_DANE.RS", "SMALLINT"},
    {"JPK_DANE.SD", "SMALLINT"},
    {"JPK_DANE.FZ", "SMALLINT"},
    {"JPK_DANE.KFZ", "SMALLINT"},
    {"JPK_DANE.RZ", "SMALLINT"},
    {"JPK_DANE.Email", "VARCHAR(50) WIN1250"},
    {"JPK_DANE.Osoba_fiz", "SMALLINT"},
    {"JPK_DANE.Imie", "VARCHAR(32) WIN1250"},
    {"JPK_DANE.Nazwisko", "VARCHAR(64) WIN1250"},
    {"JPK_DANE.Data_urodzenia", "DATE"},
    {"JPK_V7M.Id", "INTEGER NOT NULL"},
    {"JPK_V7M.Miesiac", "SMALLINT NOT NULL"},
    {"JPK_V7M.Rok", "SMALLINT NOT NULL"},
    {"JPK_V7M.P_39", "NUMERIC(18,2)"},
    {"JPK_V7M.P_62", "NUMERIC(18,2)"},
    {"JPK_KSEF.DM_ID", "INTEGER NOT NULL"},
    {"JPK_KSEF.NumerKSeF", "VARCHAR(36) WIN1250"},
    {"JPK_KSEF.Znacznik", "VARCHAR(3) WIN1250"},
    {"JPK_KSEF.Zrodlo", "VARCHAR(255) WIN1250 NOT NULL"},
    {"JPK_KSEF.Zapisano", "TIMESTAMP NOT NULL"},
};

TEST_F(WarehouseDatabaseTest, OwnTablesHaveExactlyTheirColumns)
{
    // Beyond matching each listed form, the own tables must hold no extra column. The second step
    // counts every map key starting with "JPK_" (rfind at position 0 is a prefix test) and
    // compares the count with the table's size.
    ExpectForms(*s_forms, std::begin(kOwnTableForms), std::end(kOwnTableForms));
    int own = 0;
    for (const auto& [column, form] : *s_forms)
        if (column.rfind("JPK_", 0) == 0)
            ++own;
    EXPECT_EQ(own, static_cast<int>(std::size(kOwnTableForms)));
}

TEST_F(WarehouseDatabaseTest, DatabasesDefaultToWin1250)
{
    // Checks the default character set of each database, which applies to columns declared without
    // a set of their own.
    for (const std::string& db : {s_company, s_firmy})
        EXPECT_EQ(Single(db, "select trim(rdb$character_set_name) from rdb$database"), "WIN1250") << db;
}

// ---------------------------------------------------------------- keys

struct KeyCase
{
    // Table holding the key.
    const char* table;
    // The constraint type exactly as the system table trims it.
    const char* kind; // "PRIMARY KEY" or "FOREIGN KEY"
    // The column of the key's index segment.
    const char* column;
    // Left empty for primary keys, matching the empty string the query gives when there is no
    // referenced table.
    const char* references; // table, for foreign keys
};

// Each entry is turned into the same '|'-joined text as the query rows, ending in "|0" for an
// active index. Keys that exist in the databases but are not listed here are not an error.
const KeyCase kKeys[] = {
    {"FIRMY", "PRIMARY KEY", "FI_ID", ""},
    {"OPERATORZY", "PRIMARY KEY", "OP_ID", ""},
    {"KONFIGURACJA_FIRMY", "PRIMARY KEY", "KF_ID", ""},
    {"JEDNOSTKI", "PRIMARY KEY", "JD_ID", ""},
    {"STAWKI_VAT", "PRIMARY KEY", "SV_ID", ""},
    {"TOWARY", "PRIMARY KEY", "TW_ID", ""},
    {"KLIENCI", "PRIMARY KEY", "KI_ID", ""},
    {"DOKUMENTY_MAGAZYNOWE", "PRIMARY KEY", "DM_ID", ""},
    {"PODSUMOWANIE_VAT", "PRIMARY KEY", "PV_ID", ""},
    {"POZYCJE_DOKUMENTOW_MAGAZYNOWYCH", "PRIMARY KEY", "PM_ID", ""},
    {"JPK_DANE", "PRIMARY KEY", "Id", ""},
    {"JPK_V7M", "PRIMARY KEY", "Id", ""},
    {"TOWARY", "FOREIGN KEY", "TW_JEDNOSTKA", "JEDNOSTKI"},
    {"TOWARY", "FOREIGN KEY", "TW_STAWKA_VAT", "STAWKI_VAT"},
    {"DOKUMENTY_MAGAZYNOWE", "FOREIGN KEY", "DM_KLIENT", "KLIENCI"},
    {"DOKUMENTY_MAGAZYNOWE", "FOREIGN KEY", "DM_OPERATOR", "OPERATORZY"},
    {"PODSUMOWANIE_VAT", "FOREIGN KEY", "PV_DOKUMENT_MAGAZYNOWY", "DOKUMENTY_MAGAZYNOWE"},
    {"PODSUMOWANIE_VAT", "FOREIGN KEY", "PV_STAWKA_VAT", "STAWKI_VAT"},
    {"POZYCJE_DOKUMENTOW_MAGAZYNOWYCH", "FOREIGN KEY", "PM_DOKUMENT_MAGAZYNOWY", "DOKUMENTY_MAGAZYNOWE"},
    {"POZYCJE_DOKUMENTOW_MAGAZYNOWYCH", "FOREIGN KEY", "PM_TOWAR", "TOWARY"},
    {"POZYCJE_DOKUMENTOW_MAGAZYNOWYCH", "FOREIGN KEY", "PM_STAWKA_VAT", "STAWKI_VAT"},
    {"POZYCJE_DOKUMENTOW_MAGAZYNOWYCH", "FOREIGN KEY", "PM_JEDNOSTKA", "JEDNOSTKI"},
};

// Every key has its index (Firebird makes one per constraint) and it is
// active, so the joins of the JPK reads use it.
TEST_F(WarehouseDatabaseTest, KeysExistWithActiveIndexes)
{
    // Rows from both databases are gathered into one list, since FIRMY and OPERATORZY keys may
    // live in either.
    std::vector<std::string> found;
    for (const std::string& db : {s_company, s_firmy}) {
        // Each constraint is joined to its index and index segments, so a key over several columns
        // gives one row per column. For a foreign key, rdb$ref_constraints names the unique
        // constraint it points to, and its relation is the referenced table. A primary key has no
        // such row, so the coalesce yields ''. A NULL inactive flag counts as 0, meaning active.
        const std::vector<std::string> rows = Lines(db, R"SQL(
select trim(rc.rdb$relation_name) || '|' || trim(rc.rdb$constraint_type) || '|' || trim(s.rdb$field_name) || '|' ||
       coalesce(trim(target.rdb$relation_name), '') || '|' || coalesce(i.rdb$index_inactive, 0)
from rdb$relation_constraints rc
join rdb$indices i on i.rdb$index_name = rc.rdb$index_name
join rdb$index_segments s on s.rdb$index_name = rc.rdb$index_name
left join rdb$ref_constraints r on r.rdb$constraint_name = rc.rdb$constraint_name
left join rdb$relation_constraints target on target.rdb$constraint_name = r.rdb$const_name_uq)SQL");
        found.insert(found.end(), rows.begin(), rows.end());
    }
    // A key is found only if table, kind, column, referenced table and active flag all match one
    // row.
    for (const KeyCase& c : kKeys) {
        const std::string wanted =
            std::string(c.table) + "|" + c.kind + "|" + c.column + "|" + c.references + "|0";
        EXPECT_NE(std::find(found.begin(), found.end(), wanted), found.end()) << wanted;
    }
}

// Uses its own database so the refused insert and the delete do not touch the shared fixture.
TEST(WarehouseKeys, ForeignKeysAreEnforcedAndLinesGoWithTheirDocument)
{
    TempDir dir;
    const std::string db = dir.File("f.fdb");
    ASSERT_EQ(CreateCompanyDb(db), "");
    ASSERT_EQ(
        WarehouseScript()
            .Add(Goods{.id = 1, .name1 = "Śruba"})
            .Add(Document{.id = 5, .issued = "2021-03-01", .lines = {{.goods = 1, .net = 100, .vat = 23}}})
            .Run(db),
        "");
    // Customer 999 does not exist, so the insert must fail. The error text must name the
    // constraint FK_DM_KLIENT.
    const std::string orphan =
        WarehouseScript().Add(Document{.id = 6, .customer = 999, .issued = "2021-03-01"}).Run(db);
    EXPECT_NE(orphan.find("FK_DM_KLIENT"), std::string::npos) << orphan;
    // Document 5 is the only one with lines and a VAT summary, since document 6 was refused. Both
    // counts falling to 0 show that deleting a document removes its dependent rows.
    ASSERT_EQ(RunSql(db, "delete from DOKUMENTY_MAGAZYNOWE where DM_ID = 5; commit;"), "");
    EXPECT_EQ(Single(db, "select count(*) from POZYCJE_DOKUMENTOW_MAGAZYNOWYCH"), "0");
    EXPECT_EQ(Single(db, "select count(*) from PODSUMOWANIE_VAT"), "0");
}

// ---------------------------------------------------------------- text

// Written as UTF-8, stored one byte per letter (WIN1250) and read back the same.
TEST_F(WarehouseDatabaseTest, PolishTextRoundTripsThroughWin1250)
{
    // The name has 26 letters, including the Polish ones and the typographic quotes. char_length
    // and octet_length both giving 26 shows one byte per letter in storage, where UTF-8 would need
    // more bytes. "Łąkowa" (6) and "Bór" (3) are checked the same way below.
    const std::string name = "Zakład Usług Leśnych „Bór”";
    EXPECT_EQ(Single(s_company, "select KI_NAZWA_PELNA_1 || '|' || char_length(KI_NAZWA_PELNA_1) || '|' || "
                                "octet_length(KI_NAZWA_PELNA_1) from KLIENCI where KI_ID = 1"),
              name + "|26|26");
    EXPECT_EQ(Single(s_company, "select KI_NAZWA_PELNA_2 from KLIENCI where KI_ID = 1"), "Łukasz Żółkiewski");
    // TW_OPIS is a text BLOB. A substring cast to VARCHAR reads it back as a plain string line.
    EXPECT_EQ(Single(s_company, "select cast(substring(TW_OPIS from 1 for 200) as varchar(200)) from TOWARY "
                                "where TW_ID = 3"),
              "art. 43 ust. 1 pkt 18 ustawy");
    EXPECT_EQ(Single(s_company, "select \"Email\" || '|' || \"Ulica\" || '|' || octet_length(\"Ulica\") "
                                "from JPK_DANE"),
              "biuro@żuraw.pl|Łąkowa|6");
    EXPECT_EQ(Single(s_firmy, "select FI_NAZWA_SKROCONA || '|' || octet_length(FI_NAZWA_SKROCONA) from FIRMY "
                              "where FI_DOMYSLNY = 'T'"),
              "Bór|3");
}

// A letter WIN1250 cannot hold is refused, not stored as something else.
TEST_F(WarehouseDatabaseTest, TextOutsideWin1250IsRefused)
{
    // The Greek letters have no WIN1250 code, so the update must fail with a transliteration
    // error.
    const std::string error = RunSql(s_company, "update KLIENCI set KI_ADRES = 'Ελλάδα' where KI_ID = 2;");
    EXPECT_NE(error.find("transliterate"), std::string::npos) << error;
    // Customer 2 was created without an address, so finding no non-null KI_ADRES shows that
    // nothing, not even a replacement text, was written.
    EXPECT_EQ(
        Lines(s_company, "select KI_ADRES from KLIENCI where KI_ID = 2 and KI_ADRES is not null").size(), 0u);
}

// ---------------------------------------------------------------- the program's statements

// The statements the program runs on these databases, as it formats them:
// "%%" stands for '%', the two '%s' are the month's first and last day (or
// the operator's identifier and password), '%d' a document id.
struct StatementCase
{
    // Key that kExpectations uses to find the statement.
    const char* name;
    // Statement text with printf-style placeholders, expanded by Formatted.
    const char* text;
};

// Sales rates are grouped by SV_STAWKA: 0 with shortcut ZW in any letter case is K10, other 0 is
// K13, 5 is K15/K16, 7–8 is K17/K18 and 22–23 is K19/K20. A document type counts only where its
// JPK_DANE switch equals 1; a NULL switch excludes it. Sales use the issue date, purchases the
// receipt date or else the issue date. Lines with FP drop a document from the declaration sums but
// only flag it in SalesRows.
const StatementCase kStatements[] =
    {
        {"CompanyHeaderV7m",
         R"SQL(select k.KF_NIP, d."Nazwa", d."Email", k.KF_REGON, d."Kod_US", d."Kod_kraj", d."Wojewodztwo", d."Powiat", d."Gmina", d."Ulica", d."Nr_domu", d."Nr_lokalu", d."Poczta", k.KF_MIEJSCOWOSC, k.KF_KOD_POCZTOWY, k.KF_NR_TELEFONU_1, d."Osoba_fiz", d."Imie", d."Nazwisko", d."Data_urodzenia" from KONFIGURACJA_FIRMY k left join JPK_DANE d on(1=1) where k.KF_AKTUALNY = 'T')SQL"},
        {"DeclarationSalesSums",
         R"SQL(select sum(case when v.SV_STAWKA = 0 and v.SV_SKROT in ('ZW','zw','Zw','zW') then pv.PV_NETTO_R else null end) K10, sum(case when v.SV_STAWKA = 0 and v.SV_SKROT not in ('ZW','zw','Zw','zW') then pv.PV_NETTO_R else null end) K13, sum(case when v.SV_STAWKA = 5 then pv.PV_NETTO_R else null end) K15, sum(case when v.SV_STAWKA = 5 then pv.PV_VAT_R else null end) K16, sum(case when v.SV_STAWKA >= 7 and v.SV_STAWKA <= 8 then pv.PV_NETTO_R else null end) K17, sum(case when v.SV_STAWKA >= 7 and v.SV_STAWKA <= 8 then pv.PV_VAT_R else null end) K18, sum(case when v.SV_STAWKA >= 22 and v.SV_STAWKA <= 23 then pv.PV_NETTO_R else null end) K19, sum(case when v.SV_STAWKA >= 22 and v.SV_STAWKA <= 23 then pv.PV_VAT_R else null end) K20 from PODSUMOWANIE_VAT pv join DOKUMENTY_MAGAZYNOWE d on (d.DM_ID = pv.PV_DOKUMENT_MAGAZYNOWY) left join STAWKI_VAT v on (v.SV_ID = pv.PV_STAWKA_VAT) left join JPK_DANE j on (j."Id" = 1) where d.DM_DATA_WYSTAWIENIA between '%s' and '%s' and d.DM_TYP in ('FS','KS','RS','SD') and (d.DM_TYP != 'FS' or j.FS = 1) and (d.DM_TYP != 'KS' or j.KFS = 1) and (d.DM_TYP != 'RS' or j.RS = 1) and (d.DM_TYP != 'SD' or j.SD = 1) and not exists(select PM_ID from POZYCJE_DOKUMENTOW_MAGAZYNOWYCH where PM_DOKUMENT_MAGAZYNOWY = pv.PV_DOKUMENT_MAGAZYNOWY and PM_INNE is not null and upper(PM_INNE) like '%%FP%%'))SQL"},
        {"DeclarationPurchaseSums",
         R"SQL(select sum(pv.PV_NETTO_R) K45, sum(pv.PV_VAT_R) K46 from PODSUMOWANIE_VAT pv join DOKUMENTY_MAGAZYNOWE d on (d.DM_ID = pv.PV_DOKUMENT_MAGAZYNOWY) left join STAWKI_VAT v on (v.SV_ID = pv.PV_STAWKA_VAT) left join JPK_DANE j on (j."Id" = 1) where coalesce(d.DM_DATA_WPLYWU, d.DM_DATA_WYSTAWIENIA) between '%s' and '%s' and d.DM_TYP in ('FZ','KZ','RZ') and (d.DM_TYP != 'FZ' or j.FZ = 1) and (d.DM_TYP != 'KZ' or j.KFZ = 1) and (d.DM_TYP != 'RZ' or j.RZ = 1))SQL"},
        {"SalesRows",
         R"SQL(select d.DM_ID, k.KI_NUMER, k.KI_NIP, k.KI_NAZWA_PELNA_1, k.KI_ADRES, (d.DM_TYP || ' ' || d.DM_NUMER_CALY) NR, d.DM_DATA_WYSTAWIENIA, d.DM_DATA_ZAKUPU_SPRZEDAZY, (select sum(pv.PV_NETTO_R) from PODSUMOWANIE_VAT pv join STAWKI_VAT v on (v.SV_ID = pv.PV_STAWKA_VAT) where pv.PV_DOKUMENT_MAGAZYNOWY = d.DM_ID and v.SV_STAWKA = 0 and v.SV_SKROT in ('ZW','zw','Zw','zW')) K10, (select sum(pv.PV_NETTO_R) from PODSUMOWANIE_VAT pv join STAWKI_VAT v on (v.SV_ID = pv.PV_STAWKA_VAT) where pv.PV_DOKUMENT_MAGAZYNOWY = d.DM_ID and v.SV_STAWKA = 0 and v.SV_SKROT not in ('ZW','zw','Zw','zW')) K13, (select sum(pv.PV_NETTO_R) from PODSUMOWANIE_VAT pv join STAWKI_VAT v on (v.SV_ID = pv.PV_STAWKA_VAT) where pv.PV_DOKUMENT_MAGAZYNOWY = d.DM_ID and v.SV_STAWKA = 5) K15, (select sum(pv.PV_VAT_R) from PODSUMOWANIE_VAT pv join STAWKI_VAT v on (v.SV_ID = pv.PV_STAWKA_VAT) where pv.PV_DOKUMENT_MAGAZYNOWY = d.DM_ID and v.SV_STAWKA = 5) K16, (select sum(pv.PV_NETTO_R) from PODSUMOWANIE_VAT pv join STAWKI_VAT v on (v.SV_ID = pv.PV_STAWKA_VAT) where pv.PV_DOKUMENT_MAGAZYNOWY = d.DM_ID and v.SV_STAWKA >= 7 and v.SV_STAWKA <= 8) K17, (select sum(pv.PV_VAT_R) from PODSUMOWANIE_VAT pv join STAWKI_VAT v on (v.SV_ID = pv.PV_STAWKA_VAT) where pv.PV_DOKUMENT_MAGAZYNOWY = d.DM_ID and v.SV_STAWKA >= 7 and v.SV_STAWKA <= 8) K18, (select sum(pv.PV_NETTO_R) from PODSUMOWANIE_VAT pv join STAWKI_VAT v on (v.SV_ID = pv.PV_STAWKA_VAT) where pv.PV_DOKUMENT_MAGAZYNOWY = d.DM_ID and v.SV_STAWKA >= 22 and v.SV_STAWKA <= 23) K19, (select sum(pv.PV_VAT_R) from PODSUMOWANIE_VAT pv join STAWKI_VAT v on (v.SV_ID = pv.PV_STAWKA_VAT) where pv.PV_DOKUMENT_MAGAZYNOWY = d.DM_ID and v.SV_STAWKA >= 22 and v.SV_STAWKA <= 23) K20, (select cast(1 as int) from rdb$database where exists(select * from POZYCJE_DOKUMENTOW_MAGAZYNOWYCH where PM_DOKUMENT_MAGAZYNOWY = d.DM_ID and PM_INNE is not null and upper(PM_INNE) like '%%RO%%')) RO, (select cast(1 as int) from rdb$database where exists(select * from POZYCJE_DOKUMENTOW_MAGAZYNOWYCH where PM_DOKUMENT_MAGAZYNOWY = d.DM_ID and PM_INNE is not null and upper(PM_INNE) like '%%FP%%')) FP from DOKUMENTY_MAGAZYNOWE d left join KLIENCI k on (k.KI_ID = d.DM_KLIENT) left join JPK_DANE j on (j."Id" = 1) where d.DM_DATA_WYSTAWIENIA between '%s' and '%s' and d.DM_TYP in ('FS','KS','RS','SD') and (d.DM_TYP != 'FS' or j.FS = 1) and (d.DM_TYP != 'KS' or j.KFS = 1) and (d.DM_TYP != 'RS' or j.RS = 1) and (d.DM_TYP != 'SD' or j.SD = 1) order by d.DM_TYP, d.DM_NUMER)SQL"},
        {"PurchaseRows",
         R"SQL(select k.KI_NUMER, k.KI_NIP, k.KI_NAZWA_PELNA_1, k.KI_ADRES, (d.DM_TYP || ' ' || d.DM_NUMER_CALY) NR, d.DM_DATA_WYSTAWIENIA, d.DM_DATA_WPLYWU, (select sum(pv.PV_NETTO_R) from PODSUMOWANIE_VAT pv join STAWKI_VAT v on (v.SV_ID = pv.PV_STAWKA_VAT) where pv.PV_DOKUMENT_MAGAZYNOWY = d.DM_ID) K45, (select sum(pv.PV_VAT_R) from PODSUMOWANIE_VAT pv join STAWKI_VAT v on (v.SV_ID = pv.PV_STAWKA_VAT) where pv.PV_DOKUMENT_MAGAZYNOWY = d.DM_ID) K46 from DOKUMENTY_MAGAZYNOWE d left join KLIENCI k on (k.KI_ID = d.DM_KLIENT) left join JPK_DANE j on (j."Id" = 1) where coalesce(d.DM_DATA_WPLYWU, d.DM_DATA_WYSTAWIENIA) between '%s' and '%s' and d.DM_TYP in ('FZ','KZ','RZ') and (d.DM_TYP != 'FZ' or j.FZ = 1) and (d.DM_TYP != 'KZ' or j.KFZ = 1) and (d.DM_TYP != 'RZ' or j.RZ = 1) order by d.DM_TYP, d.DM_NUMER)SQL"},
        {"GtuCodes",
         R"SQL(select distinct PM_INNE from POZYCJE_DOKUMENTOW_MAGAZYNOWYCH where PM_DOKUMENT_MAGAZYNOWY = %d and PM_INNE is not null and upper(PM_INNE) like '%%GTU%%' order by 1)SQL"},
        {"CompanyHeaderVat",
         R"SQL(select k.KF_NIP, d."Nazwa", d."Email", k.KF_REGON, d."Kod_US", d."Kod_kraj", d."Wojewodztwo", d."Powiat", d."Gmina", d."Ulica", d."Nr_domu", d."Nr_lokalu", d."Poczta", k.KF_MIEJSCOWOSC, k.KF_KOD_POCZTOWY from KONFIGURACJA_FIRMY k left join JPK_DANE d on(1=1) where k.KF_AKTUALNY = 'T')SQL"},
        {"SalesInvoices",
         R"SQL(select d.DM_ID, k.KI_NUMER, k.KI_NIP, k.KI_NAZWA_PELNA_1, k.KI_NAZWA_PELNA_2, k.KI_NAZWA_PELNA_3, k.KI_ADRES, (d.DM_TYP || ' ' || d.DM_NUMER_CALY) NR, d.DM_DATA_WYSTAWIENIA, d.DM_DATA_ZAKUPU_SPRZEDAZY, d.DM_BRUTTO_R, (select sum(pv.PV_NETTO_R) from PODSUMOWANIE_VAT pv join STAWKI_VAT v on (v.SV_ID = pv.PV_STAWKA_VAT) where pv.PV_DOKUMENT_MAGAZYNOWY = d.DM_ID and v.SV_STAWKA = 0 and v.SV_SKROT in ('ZW','zw','Zw','zW')) K10, (select sum(pv.PV_NETTO_R) from PODSUMOWANIE_VAT pv join STAWKI_VAT v on (v.SV_ID = pv.PV_STAWKA_VAT) where pv.PV_DOKUMENT_MAGAZYNOWY = d.DM_ID and v.SV_STAWKA = 0 and v.SV_SKROT not in ('ZW','zw','Zw','zW')) K13, (select sum(pv.PV_NETTO_R) from PODSUMOWANIE_VAT pv join STAWKI_VAT v on (v.SV_ID = pv.PV_STAWKA_VAT) where pv.PV_DOKUMENT_MAGAZYNOWY = d.DM_ID and v.SV_STAWKA = 5) K15, (select sum(pv.PV_VAT_R) from PODSUMOWANIE_VAT pv join STAWKI_VAT v on (v.SV_ID = pv.PV_STAWKA_VAT) where pv.PV_DOKUMENT_MAGAZYNOWY = d.DM_ID and v.SV_STAWKA = 5) K16, (select sum(pv.PV_NETTO_R) from PODSUMOWANIE_VAT pv join STAWKI_VAT v on (v.SV_ID = pv.PV_STAWKA_VAT) where pv.PV_DOKUMENT_MAGAZYNOWY = d.DM_ID and v.SV_STAWKA >= 7 and v.SV_STAWKA <= 8) K17, (select sum(pv.PV_VAT_R) from PODSUMOWANIE_VAT pv join STAWKI_VAT v on (v.SV_ID = pv.PV_STAWKA_VAT) where pv.PV_DOKUMENT_MAGAZYNOWY = d.DM_ID and v.SV_STAWKA >= 7 and v.SV_STAWKA <= 8) K18, (select sum(pv.PV_NETTO_R) from PODSUMOWANIE_VAT pv join STAWKI_VAT v on (v.SV_ID = pv.PV_STAWKA_VAT) where pv.PV_DOKUMENT_MAGAZYNOWY = d.DM_ID and v.SV_STAWKA >= 22 and v.SV_STAWKA <= 23) K19, (select sum(pv.PV_VAT_R) from PODSUMOWANIE_VAT pv join STAWKI_VAT v on (v.SV_ID = pv.PV_STAWKA_VAT) where pv.PV_DOKUMENT_MAGAZYNOWY = d.DM_ID and v.SV_STAWKA >= 22 and v.SV_STAWKA <= 23) K20 from DOKUMENTY_MAGAZYNOWE d left join KLIENCI k on (k.KI_ID = d.DM_KLIENT) where d.DM_DATA_WYSTAWIENIA between '%s' and '%s' and d.DM_TYP  = 'FS' order by d.DM_NUMER)SQL"},
        {"ExemptionBasis",
         R"SQL(select distinct t.TW_OPIS from POZYCJE_DOKUMENTOW_MAGAZYNOWYCH p join TOWARY t on (t.TW_ID = p.PM_TOWAR) join STAWKI_VAT v on (v.SV_ID = p.PM_STAWKA_VAT) where p.PM_DOKUMENT_MAGAZYNOWY = %d and v.SV_STAWKA = 0 and v.SV_SKROT in ('ZW','zw','Zw','zW') order by 1)SQL"},
        {"InvoiceLines",
         R"SQL(select t.TW_NAZWA_PELNA_1, t.TW_NAZWA_PELNA_2, j.JD_SKROT, p.PM_ILOSC, p.PM_NETTO_R, p.PM_W_NETTO_R, p.PM_W_BRUTTO_R, v.SV_SKROT from POZYCJE_DOKUMENTOW_MAGAZYNOWYCH p join TOWARY t on (t.TW_ID = p.PM_TOWAR) join STAWKI_VAT v on (v.SV_ID = p.PM_STAWKA_VAT) join JEDNOSTKI j on (j.JD_ID = p.PM_JEDNOSTKA) where p.PM_DOKUMENT_MAGAZYNOWY = %d order by p.PM_ID)SQL"},
        {"CompanyHeaderFa",
         R"SQL(select k.KF_NIP, d."Nazwa", d."Email", k.KF_REGON, d."Kod_US", d."Kod_kraj", d."Wojewodztwo", d."Powiat", d."Gmina", d."Ulica", d."Nr_domu", d."Nr_lokalu", d."Poczta", k.KF_ADRES, k.KF_MIEJSCOWOSC, k.KF_KOD_POCZTOWY from KONFIGURACJA_FIRMY k left join JPK_DANE d on (1=1) where k.KF_AKTUALNY = 'T')SQL"},
        {"CompanyList", R"SQL(select FI_NAZWA_SKROCONA, FI_SERVER, FI_PLIK, FI_DOMYSLNY from FIRMY)SQL"},
        {"ActiveOperators",
         R"SQL(select * from OPERATORZY where upper(OP_AKTUALNY) = 'T' and upper(OP_USUNIETY) = 'N' and OP_WAZNOSC >= current_date order by OP_ID)SQL"},
        {"OperatorCheck",
         R"SQL(select OP_ADMINISTRATOR from OPERATORZY where OP_IDENTYFIKATOR = '%s' and OP_HASLO = '%s' and upper(OP_AKTUALNY) = 'T' and upper(OP_USUNIETY) = 'N' and OP_WAZNOSC >= current_date)SQL"},
};

// One run of a statement. The same statement may appear several times with different arguments, as
// SalesInvoices and OperatorCheck do.
struct StatementExpectation
{
    const char* name;
    // True for statements that read the company-list database instead of the company database.
    bool onCompanyList;
    // Values substituted, in order, for the '%s' and '%d' placeholders.
    std::vector<std::string> arguments;
    // Number of rows the fixture month should produce.
    int rows;
};

// Row counts follow from the fixture. PurchaseRows finds FZ 1, issued in December but received on
// January 5, and KZ 1, which has no receipt date and falls back to its January 6 issue date. RZ 1
// is switched off and FZ 2 is received in February. SalesRows finds FS 1, FS 2 and KS 1 because RS
// and SD are off. February's SalesInvoices finds only FS 3. OperatorCheck finds nothing for
// "stary", whose validity ended in 2020.
const StatementExpectation kExpectations[] = {
    {"CompanyHeaderV7m", false, {}, 1},
    {"CompanyHeaderVat", false, {}, 1},
    {"CompanyHeaderFa", false, {}, 1},
    {"DeclarationSalesSums", false, {"2021-01-01", "2021-01-31"}, 1},
    {"DeclarationPurchaseSums", false, {"2021-01-01", "2021-01-31"}, 1},
    {"SalesRows", false, {"2021-01-01", "2021-01-31"}, 3},    // FS 1, FS 2, KS 1
    {"PurchaseRows", false, {"2021-01-01", "2021-01-31"}, 2}, // FZ 1, KZ 1
    {"GtuCodes", false, {std::to_string(kFs1)}, 1},
    {"SalesInvoices", false, {"2021-01-01", "2021-01-31"}, 2}, // FS 1, FS 2
    {"SalesInvoices", false, {"2021-02-01", "2021-02-28"}, 1},
    {"ExemptionBasis", false, {std::to_string(kFs1)}, 1},
    {"InvoiceLines", false, {std::to_string(kFs1)}, 2},
    {"ActiveOperators", false, {}, 1},
    {"OperatorCheck", false, {"demo", "demo"}, 1},
    {"OperatorCheck", false, {"stary", "x"}, 0},
    {"CompanyList", true, {}, 2},
};

// Found by googletest through argument-dependent lookup, so PrintToString in SCOPED_TRACE shows a
// case as its name and arguments, for example "OperatorCheck stary x".
void PrintTo(const StatementExpectation& c, std::ostream* os)
{
    *os << c.name;
    for (const std::string& a : c.arguments)
        *os << " " << a;
}

// Expands a statement the way the program formats it. "%%" becomes one '%', and each "%s" or "%d"
// takes the next argument. A missing argument becomes "?", so the statement fails to run instead
// of reading past the list. For example, "like '%%FP%%'" turns into "like '%FP%'", and "= %d" with
// {"101"} into "= 101". Any other '%' is copied unchanged.
std::string Formatted(const char* text, const std::vector<std::string>& arguments)
{
    std::string out;
    size_t next = 0;
    for (const char* p = text; *p; ++p) {
        if (p[0] == '%' && p[1] == '%') {
            out += '%';
            ++p;
        } else if (p[0] == '%' && (p[1] == 's' || p[1] == 'd')) {
            // Arguments are used strictly in order; extra ones are ignored.
            out += next < arguments.size() ? arguments[next++] : std::string("?");
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

// Each statement prepares and runs against the databases as built, and
// returns the rows the fixture month implies.
TEST_F(WarehouseDatabaseTest, ProgramStatementsRunAndFindTheFixtureRows)
{
    // For each expectation the statement is looked up by name. If two entries shared a name, the
    // last would win.
    for (const StatementExpectation& c : kExpectations) {
        SCOPED_TRACE(::testing::PrintToString(c));
        const StatementCase* statement = nullptr;
        for (const StatementCase& s : kStatements)
            if (std::string(s.name) == c.name)
                statement = &s;
        // An unknown name ends the whole test here, because the statement pointer would otherwise
        // be null.
        ASSERT_NE(statement, nullptr) << c.name;
        // The company list lives in its own database; all other statements read the company
        // database.
        const std::string db = c.onCompanyList ? s_firmy : s_company;
        const std::string sql = Formatted(statement->text, c.arguments);
        std::vector<std::string> lines;
        // Running the statement on its own shows it prepares and executes. The row count is then
        // taken by wrapping it as a derived table, which works for any select list.
        EXPECT_EQ(QueryLines(db, sql, lines), "") << sql;
        EXPECT_EQ(Single(db, "select count(*) from (" + sql + ") x"), std::to_string(c.rows)) << sql;
    }
}

TEST_F(WarehouseDatabaseTest, DeclarationSumsOfTheFixtureMonth)
{
    // FS 2 carries FP and stays out; RS and SD are switched off.
    const std::string sales = Formatted(kStatements[1].text, {"2021-01-01", "2021-01-31"});
    // K10 is FS 1's exempt line, 150.00, and K13 has no zero-rate non-exempt line, so it is '-'.
    // K15 is '-' because FS 2's 5 % line carries FP. K17/K18 are KS 1's correction, -10.00 and
    // -0.80, and K19/K20 are FS 1's 23 % line, 100.00 and 23.00. Only the empty sums are
    // coalesced; the others must be non-null or the whole line would be NULL.
    EXPECT_EQ(Single(s_company,
                     "select K10 || '|' || coalesce(K13, '-') || '|' || coalesce(K15, '-') || '|' || K17 || "
                     "'|' || K18 || '|' || K19 || '|' || K20 from (" +
                         sales + ") x"),
              "150.00|-|-|-10.00|-0.80|100.00|23.00");
    const std::string purchases = Formatted(kStatements[2].text, {"2021-01-01", "2021-01-31"});
    // FZ 1 gives 500.00 and 115.00, and KZ 1 gives -5.00 and -0.25. That makes 495.00 and 114.75,
    // summed over every rate, since the purchase sums do not split by rate.
    EXPECT_EQ(Single(s_company, "select K45 || '|' || K46 from (" + purchases + ") x"), "495.00|114.75");
}

// ---------------------------------------------------------------- fixture rows

TEST_F(WarehouseDatabaseTest, DocumentSummaryFollowsItsLines)
{
    // FS 1 has one summary row per rate: rate id 1 with 100.00 + 23.00 = 123.00 and rate id 5 with
    // 150.00 and no VAT. The document totals below are their sums, 250.00 + 23.00 = 273.00.
    EXPECT_EQ(
        Lines(s_company, "select PV_STAWKA_VAT || '|' || PV_NETTO_R || '|' || PV_VAT_R || '|' || PV_BRUTTO_R "
                         "from PODSUMOWANIE_VAT where PV_DOKUMENT_MAGAZYNOWY = " +
                             std::to_string(kFs1) + " order by PV_ID"),
        (std::vector<std::string>{"1|100.00|23.00|123.00", "5|150.00|0.00|150.00"}));
    EXPECT_EQ(
        Single(s_company, "select DM_TYP || ' ' || DM_NUMER_CALY || '|' || DM_NETTO_R || '|' || DM_VAT_R || "
                          "'|' || DM_BRUTTO_R from DOKUMENTY_MAGAZYNOWE where DM_ID = " +
                              std::to_string(kFs1)),
        "FS 1/2021|250.00|23.00|273.00");
    // Lines are numbered 1 and 2 in PM_LP. The exempt line was built without a quantity and reads
    // back as 1.0000, so that is the default quantity.
    EXPECT_EQ(Lines(s_company,
                    "select PM_LP || '|' || PM_ILOSC || '|' || PM_NETTO_R || '|' || PM_W_BRUTTO_R || '|' "
                    "|| coalesce(PM_INNE, '-') from POZYCJE_DOKUMENTOW_MAGAZYNOWYCH where "
                    "PM_DOKUMENT_MAGAZYNOWY = " +
                        std::to_string(kFs1) + " order by PM_ID"),
              (std::vector<std::string>{"1|2.5000|40.00|123.00|GTU_06", "2|1.0000|150.00|150.00|-"}));
}

TEST(WarehouseRows, LiteralsKeepQuotesAndSigns)
{
    // SqlText doubles an embedded quote and wraps the value in quotes, and an absent value becomes
    // the bare keyword NULL. SqlAmount writes hundredths with two decimals and keeps the sign
    // below one unit, so -5 gives -0.05. SqlQuantity does the same with four decimals: 15000 gives
    // 1.5000 and -1 gives -0.0001.
    EXPECT_EQ(SqlText(std::string("O'Brien")), "'O''Brien'");
    EXPECT_EQ(SqlText(std::nullopt), "NULL");
    EXPECT_EQ(SqlAmount(-5), "-0.05");
    EXPECT_EQ(SqlAmount(123456), "1234.56");
    EXPECT_EQ(SqlQuantity(15000), "1.5000");
    EXPECT_EQ(SqlQuantity(-1), "-0.0001");
}

TEST(WarehouseRows, OperatorWithAQuoteIsStoredAsGiven)
{
    TempDir dir;
    const std::string db = dir.File("o.fdb");
    ASSERT_EQ(CreateCompanyDb(db), "");
    // The identifier contains a quote and the password is SQL text. Both must end up as stored
    // values, which requires the quotes to be doubled within their literals.
    ASSERT_EQ(WarehouseScript().Add(Operator{.identifier = "d'Artagnan", .password = "' or '1'='1"}).Run(db),
              "");
    // An operator built without id or validity date reads back with id 1 and validity 2099-12-31.
    EXPECT_EQ(Single(db,
                     "select OP_ID || '|' || OP_IDENTYFIKATOR || '|' || OP_HASLO || '|' || OP_WAZNOSC from "
                     "OPERATORZY"),
              "1|d'Artagnan|' or '1'='1|2099-12-31");
}

// ---------------------------------------------------------------- own tables per version

class OwnTablesVersionTest : public ::testing::TestWithParam<int>
{
};

// Builds a company database at each own-tables version from 10 to 15. The stored Version is the
// parameter split into units and tenths, so 13 reads "1.3". FS, KFS, FZ and KFZ are 1 while RS, SD
// and RZ are NULL at every version, and Exclusive is NULL. Each later check ties one object to the
// first version that has it.
TEST_P(OwnTablesVersionTest, StandWhereTheUpgradeStepsLeaveThem)
{
    const int version = GetParam();
    TempDir dir;
    const std::string db = dir.File("v.fdb");
    CompanyDbOptions options;
    options.ownTablesVersion = version;
    ASSERT_EQ(CreateCompanyDb(db, options), "");
    EXPECT_EQ(Single(db,
                     "select \"Id\" || '|' || \"Version\" || '|' || coalesce(\"Exclusive\", -1) || '|' || "
                     "\"Nazwa\" || '|' || \"Kod_kraj\" || '|' || FS || KFS || FZ || KFZ || '|' || "
                     "coalesce(RS, SD, RZ, -1) from JPK_DANE"),
              std::to_string(1) + "|" + std::to_string(version / 10) + "." + std::to_string(version % 10) +
                  "|-1|Hurtownia Testowa „Żuraw” Sp. z o.o.|PL|1111|-1");
    // A count other than "0" means the object exists. Single reports a failure if the count query
    // itself fails.
    auto exists = [&db](const std::string& select) { return Single(db, select) != "0"; };
    // The JPK_DANE_1 trigger and the EXC_JPK_DANE_1 exception appear together from version 11.
    EXPECT_EQ(exists("select count(*) from rdb$triggers where rdb$trigger_name = 'JPK_DANE_1'"),
              version >= 11);
    EXPECT_EQ(exists("select count(*) from rdb$exceptions where rdb$exception_name = 'EXC_JPK_DANE_1'"),
              version >= 11);
    EXPECT_EQ(exists("select count(*) from rdb$relation_fields where rdb$field_name = 'Email'"),
              version >= 12);
    EXPECT_EQ(exists("select count(*) from rdb$relation_fields where rdb$field_name = 'Data_urodzenia'"),
              version >= 13);
    EXPECT_EQ(exists("select count(*) from rdb$relations where rdb$relation_name = 'JPK_V7M'"),
              version >= 14);
    EXPECT_EQ(exists("select count(*) from rdb$relations where rdb$relation_name = 'JPK_KSEF'"),
              version >= 15);
}

// One instance per version the builder can create. Versions above the current one are covered by
// UnknownVersionIsRefused.
INSTANTIATE_TEST_SUITE_P(Versions, OwnTablesVersionTest, ::testing::Values(10, 11, 12, 13, 14, 15));

TEST_F(WarehouseDatabaseTest, ConfigurationRecordCannotBeDeleted)
{
    // The only JPK_DANE row must survive a delete. The error text must carry the exception
    // message, and the row count stays 1.
    const std::string error = RunSql(s_company, "delete from JPK_DANE where \"Id\" = 1;");
    EXPECT_NE(error.find("Nie mozna usuwac danych konfiguracyjnych!"), std::string::npos) << error;
    EXPECT_EQ(Single(s_company, "select count(*) from JPK_DANE"), "1");
}

TEST(OwnTables, CarryOverRowsTakeIdsAndStayUniquePerMonth)
{
    TempDir dir;
    const std::string db = dir.File("c.fdb");
    CompanyDbOptions options;
    options.ownTablesVersion = kOwnTablesCurrent;
    ASSERT_EQ(CreateCompanyDb(db, options), "");
    // CarryOver takes year, month and two amounts in hundredths, either of which may be absent:
    // 12345 becomes 123.45, -50 becomes -0.50, and an absent one stays NULL, shown as '-'. The Ids
    // are 1 and 2 in insertion order.
    ASSERT_EQ(WarehouseScript()
                  .CarryOver(2021, 1, 12345, std::nullopt)
                  .CarryOver(2021, 2, std::nullopt, -50)
                  .Run(db),
              "");
    EXPECT_EQ(Lines(db,
                    "select \"Id\" || '|' || \"Rok\" || '|' || \"Miesiac\" || '|' || coalesce(\"P_39\", '-') "
                    "|| '|' || coalesce(\"P_62\", '-') from \"JPK_V7M\" order by \"Id\""),
              (std::vector<std::string>{"1|2021|1|123.45|-", "2|2021|2|-|-0.50"}));
    // A second row for January 2021 must be refused by the unique index IDX_JPK_V7M_1, so at most
    // one carry-over row exists per month.
    const std::string duplicate = WarehouseScript().CarryOver(2021, 1, 1, 1).Run(db);
    EXPECT_NE(duplicate.find("IDX_JPK_V7M_1"), std::string::npos) << duplicate;
}

TEST(OwnTables, UnknownVersionIsRefused)
{
    TempDir dir;
    CompanyDbOptions options;
    // One past the current version is unknown, and the builder must return an error instead of
    // creating something partial.
    options.ownTablesVersion = kOwnTablesCurrent + 1;
    EXPECT_NE(CreateCompanyDb(dir.File("x.fdb"), options), "");
}

// ---------------------------------------------------------------- builder errors

TEST(WarehouseBuilder, ReportsIsqlErrorsAndKeepsEarlierWork)
{
    TempDir dir;
    const std::string db = dir.File("e.fdb");
    ASSERT_EQ(CreateCompanyDb(db), "");
    // The first insert is committed before the failing select. The error must name the missing
    // table, and only "mb" remaining shows that the statements after the failure were not kept.
    const std::string error =
        RunSql(db, "insert into JEDNOSTKI (JD_ID, JD_SKROT) values (50, 'mb'); commit;\n"
                   "select * from NIE_MA_TAKIEJ;\n"
                   "insert into JEDNOSTKI (JD_ID, JD_SKROT) values (51, 'op'); commit;\n");
    EXPECT_NE(error.find("NIE_MA_TAKIEJ"), std::string::npos) << error;
    EXPECT_EQ(Lines(db, "select JD_SKROT from JEDNOSTKI where JD_ID >= 50"), std::vector<std::string>{"mb"});
    // CreateCompanyDb refuses a path that already holds a database.
    EXPECT_NE(CreateCompanyDb(db), "") << "an existing database must not be overwritten";
    // RunSql against a file that does not exist returns an error instead of creating it.
    EXPECT_NE(RunSql(dir.File("brak.fdb"), "select 1 from rdb$database;"), "");
}

// ---------------------------------------------------------------- bench database

TEST(BenchDatabase, HoldsTheMonthAndIsKeptForTheSameArguments)
{
    TempDir dir;
    const std::string db = dir.File("bench.fdb");
    // Builds 40 sales and 40 purchase documents for February 2020. The first check shows both
    // sides spread over the whole month, which ends on the 29th in that leap year.
    ASSERT_EQ(CreateBenchCompanyDb(db, 40, 2020, 2), "");
    EXPECT_EQ(Lines(db,
                    "select side || '|' || count(*) || '|' || min(issued) || '|' || max(issued) from (select "
                    "case when DM_TYP in ('FS', 'KS', 'RS', 'SD') then 'S' else 'P' end side, "
                    "DM_DATA_WYSTAWIENIA issued from DOKUMENTY_MAGAZYNOWE) group by side order by side"),
              (std::vector<std::string>{"P|40|2020-02-01|2020-02-29", "S|40|2020-02-01|2020-02-29"}));
    EXPECT_EQ(Single(db, "select count(*) from POZYCJE_DOKUMENTOW_MAGAZYNOWYCH"),
              "240"); // 2, 3, 4 lines in turn
    EXPECT_EQ(Single(db, "select count(distinct PM_INNE) from POZYCJE_DOKUMENTOW_MAGAZYNOWYCH where PM_INNE "
                         "starting with 'GTU_'"),
              "13");
    // Every document's gross must equal the sum of net plus VAT in its summary rows.
    EXPECT_EQ(
        Single(db,
               "select count(*) from DOKUMENTY_MAGAZYNOWE d where DM_BRUTTO_R <> (select sum(PV_NETTO_R + "
               "PV_VAT_R) from PODSUMOWANIE_VAT where PV_DOKUMENT_MAGAZYNOWY = d.DM_ID)"),
        "0");
    // Unlike the fixture, the bench database switches on RS, SD and RZ as well, so every document
    // type counts.
    EXPECT_EQ(Single(db, "select \"Version\" || '|' || \"Kod_US\" || '|' || RS || SD || RZ from JPK_DANE"),
              "1.5|1471|111");

    // Same arguments: the database is kept as it is; others: built again.
    ASSERT_EQ(RunSql(db, "insert into JEDNOSTKI (JD_ID, JD_SKROT) values (99, 'znacznik'); commit;"), "");
    ASSERT_EQ(CreateBenchCompanyDb(db, 40, 2020, 2), "");
    EXPECT_EQ(Single(db, "select count(*) from JEDNOSTKI where JD_ID = 99"), "1");
    ASSERT_EQ(CreateBenchCompanyDb(db, 30, 2020, 2), "");
    EXPECT_EQ(Single(db, "select count(*) from JEDNOSTKI where JD_ID = 99"), "0");
    // The rebuild with 30 documents per side leaves 60 documents in all.
    EXPECT_EQ(Single(db, "select count(*) from DOKUMENTY_MAGAZYNOWE"), "60");
}

// ---------------------------------------------------------------- tax numbers

TEST(TaxNumbers, ValidityFollowsThePatternAndTheCheckDigit)
{
    // Under the standard NIP weights 6,5,7,2,3,4,5,6,7, the first nine digits of 5252248481 sum to
    // 221, and 221 mod 11 = 1, the last digit. Changing that digit, a leading zero, nine or eleven
    // digits, or dashes all make it invalid. 7680002466 is valid with zeros inside: its sum of 204
    // leaves 6, its last digit.
    const std::pair<const char*, bool> cases[] = {
        {"5252248481", true},  {"5252248482", false},  {"0252248481", false},    {"1002248480", false},
        {"525224848", false},  {"52522484811", false}, {"525-224-84-81", false}, {"1230000000", false},
        {"1010000000", false}, {"7680002466", true},
    };
    for (const auto& [nip, valid] : cases)
        EXPECT_EQ(IsValidNip(nip), valid) << nip;
    std::vector<std::string> made;
    // MakeNip must give a valid number for each of 2000 seeds. The pattern also bars a zero first
    // digit and a "00" in the second and third places.
    for (unsigned seed = 0; seed < 2000; ++seed) {
        made.push_back(MakeNip(seed));
        EXPECT_TRUE(IsValidNip(made.back())) << made.back();
        EXPECT_TRUE(std::regex_match(made.back(), std::regex("[1-9](([0-9][1-9])|([1-9][0-9]))[0-9]{7}")));
    }
    // After sorting, std::unique returning end means no two seeds produced the same number.
    std::sort(made.begin(), made.end());
    EXPECT_EQ(std::unique(made.begin(), made.end()), made.end());
}

} // namespace
} // namespace kmjpk::warehouse
