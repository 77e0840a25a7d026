#pragma once
// Builds the warehouse system's databases for tests, the demo installation
// and the benchmarks: "firmy.fdb" and company databases, created with the
// embedded engine from the SQL kept beside this file (tests/warehouse/sql),
// default character set WIN1250.
//
// Everything runs through `isql-fb` as a child process, so this library does
// not depend on the program's own database layer and can build fixtures for
// testing it. SQL text and all strings here are UTF-8; isql-fb talks UTF8 to
// the engine, which stores the text in WIN1250.
//
// Functions that can fail return the error text ("" on success), so a test
// writes ASSERT_EQ(RunSql(db, sql), "") and sees isql-fb's message on failure.

#include <optional>
#include <string>
#include <vector>

namespace kmjpk::warehouse {

// The warehouse system's fixed database account; every database built here
// is owned by it.
inline constexpr const char* kDbUser = "NL_NVVVQ";
inline constexpr const char* kDbPassword = "58LiraP24";

// Ids of the standard rows every company database gets (company_data.sql).
inline constexpr int kUnitPiece = 1;       // "szt."
inline constexpr int kUnitKg = 2;          // "kg"
inline constexpr int kUnitLitre = 3;       // "l"
inline constexpr int kUnitService = 4;     // "usł."
inline constexpr int kUnitSquareMetre = 5; // "m2"
inline constexpr int kRate23 = 1;          // 23, "23"
inline constexpr int kRate8 = 2;           // 8, "8"
inline constexpr int kRate5 = 3;           // 5, "5"
inline constexpr int kRate0 = 4;           // 0, "0%" (zero-rated)
inline constexpr int kRateExempt = 5;      // 0, "ZW" (exempt)

// The schema version of the JPK program's own tables (JPK_DANE, JPK_V7M)
// as a scaled integer: 10 = 1.0 ... 15 = 1.5.
inline constexpr int kOwnTablesCurrent = 15;

// ---------------------------------------------------------------- isql-fb

struct Connection
{
    std::string user = kDbUser;
    std::string password = kDbPassword;
};

// Runs UTF-8 SQL against a database (a file path for the embedded engine, or
// "host/port:path" through a server). Stops at the first failing statement;
// work committed before it stays. Returns "" or the error text.
std::string RunSql(const std::string& database, const std::string& sql, const Connection& as = {});

// Runs a query and gives back the lines isql-fb prints for it without
// headings, blanks trimmed at both ends, empty lines dropped: one line per row for a
// single-column select (concatenate columns with || for more). A text blob
// column prints its contents on lines of its own: cast it to VARCHAR.
std::string QueryLines(const std::string& database, const std::string& select,
                       std::vector<std::string>& lines, const Connection& as = {});

// The name under which the loopback server started by tools/fbserver.sh
// (KMJPK_FB_HOST, KMJPK_FB_PORT in the environment) reaches a local database
// file: "127.0.0.1/3050:/tmp/x.fdb"; "" when no server is set up.
std::string ServerPath(const std::string& localPath);

// Creates an empty database owned by NL_NVVVQ with default character set
// WIN1250, forced writes off (scratch data). Fails when the file exists.
std::string CreateDatabase(const std::string& path);
// Forced writes on or off (gfix -write sync|async).
std::string SetForcedWrites(const std::string& path, bool on);

// The SQL kept in the repository, by file name ("company.sql" ...); "" when
// the file cannot be read.
std::string ReadSqlFile(const std::string& name);

// ---------------------------------------------------------------- SQL literals

// 'text' with quotes doubled, or NULL.
std::string SqlText(const std::optional<std::string>& text);
// Hundredths as a NUMERIC(18,2) literal: -12345 -> -123.45.
std::string SqlAmount(long long hundredths);
// Ten-thousandths as a NUMERIC(18,4) literal: 15000 -> 1.5000.
std::string SqlQuantity(long long tenThousandths);
std::string SqlInt(const std::optional<int>& value);

// ---------------------------------------------------------------- rows

// One row of FIRMY. FI_DOMYSLNY is 'T' for the default company.
struct CompanyEntry
{
    std::optional<std::string> shortName{};
    std::optional<std::string> file{}; // FI_PLIK, e.g. "C:\\KALMO\\dane\\firma1.fdb"
    std::optional<std::string> server{};
    std::optional<std::string> isDefault = "N";
    std::optional<std::string> fullName{};
};

// The current record of KONFIGURACJA_FIRMY (KF_AKTUALNY = 'T').
struct CompanyConfig
{
    int id = 1;
    std::optional<std::string> active = "T";
    std::optional<std::string> shortName = "Hurtownia Testowa";
    std::optional<std::string> fullName = "Hurtownia Testowa „Żuraw” Sp. z o.o.";
    std::optional<std::string> nip = "5252248481";
    std::optional<std::string> regon = "012345678";
    std::optional<std::string> address = "ul. Łąkowa 12/3";
    std::optional<std::string> city = "Łódź";
    std::optional<std::string> postcode = "90-001";
    std::optional<std::string> phone = "42 630 12 34";
};

struct Operator
{
    int id = 0; // 0: from the generator
    std::string identifier{};
    std::optional<std::string> password{};
    std::optional<std::string> active = "T";
    std::optional<std::string> deleted = "N";
    std::optional<std::string> validUntil = "2099-12-31";
    std::optional<std::string> administrator = "N";
    std::optional<std::string> firstName{};
    std::optional<std::string> surname{};
};

struct Customer
{
    int id = 0;
    std::optional<int> number{}; // KI_NUMER, defaults to id
    std::optional<std::string> nip{};
    std::optional<std::string> name1{};
    std::optional<std::string> name2{};
    std::optional<std::string> name3{};
    std::optional<std::string> address{};
    std::optional<std::string> city{};
    std::optional<std::string> postcode{};
    std::optional<std::string> shortName{};
};

struct VatRate
{
    int id = 0;
    std::string rate = "23"; // SV_STAWKA as a numeric literal
    std::optional<std::string> abbreviation = "23";
    std::optional<std::string> description{};
};

struct Unit
{
    int id = 0;
    std::string abbreviation{};
    std::optional<std::string> name{};
};

struct Goods
{
    int id = 0;
    std::optional<std::string> name1{};
    std::optional<std::string> name2{};
    std::optional<std::string> description{}; // TW_OPIS (text blob)
    std::optional<int> unit = kUnitPiece;
    std::optional<int> rate = kRate23;
    std::optional<std::string> index{};
};

// One PODSUMOWANIE_VAT row; gross is net + vat.
struct VatSummary
{
    std::optional<int> rate{};
    long long net = 0; // hundredths
    long long vat = 0;
};

// One POZYCJE_DOKUMENTOW_MAGAZYNOWYCH row (PM_ID from the generator, so the
// lines keep the order they are given in).
struct DocumentLine
{
    int goods = 0;
    int rate = kRate23;
    int unit = kUnitPiece;
    long long quantity = 10000;         // ten-thousandths
    long long unitNet = 0;              // PM_NETTO_R, hundredths
    long long net = 0;                  // PM_W_NETTO_R
    long long vat = 0;                  // PM_W_VAT_R
    std::optional<long long> gross{};   // PM_W_BRUTTO_R, net + vat when not given
    std::optional<std::string> other{}; // PM_INNE: "GTU_06", "FP", "RO" ...
};

struct Document
{
    int id = 0;
    std::string type = "FS";
    int number = 1;
    std::optional<std::string> fullNumber{}; // default "<number>/<year of issue>"
    std::optional<int> customer{};
    std::optional<std::string> issued{};   // "YYYY-MM-DD"
    std::optional<std::string> sold{};     // DM_DATA_ZAKUPU_SPRZEDAZY
    std::optional<std::string> received{}; // DM_DATA_WPLYWU
    std::optional<long long> gross{};      // DM_BRUTTO_R, sum of the summary when not given
    // The VAT summary; when empty it is derived from the lines, one row per
    // rate in order of first appearance.
    std::vector<VatSummary> vat{};
    std::vector<DocumentLine> lines{};
};

// The JPK program's configuration record ("Id" = 1). Only the fields that are
// set are written (an UPDATE), so it works at every schema version as long as
// the named columns exist there.
struct JpkDane
{
    std::optional<std::string> name{};          // "Nazwa"
    std::optional<std::string> taxOfficeCode{}; // "Kod_US"
    std::optional<std::string> countryCode{};
    std::optional<std::string> province{}; // "Wojewodztwo"
    std::optional<std::string> county{};   // "Powiat"
    std::optional<std::string> commune{};  // "Gmina"
    std::optional<std::string> street{};
    std::optional<std::string> houseNumber{};
    std::optional<std::string> flatNumber{};
    std::optional<std::string> postOffice{}; // "Poczta"
    std::optional<std::string> email{};
    std::optional<int> naturalPerson{}; // "Osoba_fiz"
    std::optional<std::string> firstName{};
    std::optional<std::string> surname{};
    std::optional<std::string> birthDate{};
    // Register switches; unset ones keep their value.
    std::optional<int> fs{}, kfs{}, rs{}, sd{}, fz{}, kfz{}, rz{};
    // Write NULL into these quoted columns ("Email", "Kod_US" ...).
    std::vector<std::string> nullColumns{};
};

// Collects fixture rows as SQL and runs them in one isql-fb call.
class WarehouseScript
{
  public:
    WarehouseScript& Add(const Operator& row);
    WarehouseScript& Add(const Customer& row);
    WarehouseScript& Add(const VatRate& row);
    WarehouseScript& Add(const Unit& row);
    WarehouseScript& Add(const Goods& row);
    WarehouseScript& Add(const Document& row);
    WarehouseScript& Add(const CompanyConfig& row);
    WarehouseScript& Set(const JpkDane& row);
    // A row of the carry-over table JPK_V7M ("Id" from its generator).
    WarehouseScript& CarryOver(int year, int month, std::optional<long long> p39,
                               std::optional<long long> p62);
    WarehouseScript& Raw(const std::string& sql);

    const std::string& Text() const { return m_sql; }
    std::string Run(const std::string& database, const Connection& as = {}) const;

  private:
    std::string m_sql{};
};

// ---------------------------------------------------------------- databases

std::string CreateFirmyDb(const std::string& path, const std::vector<CompanyEntry>& companies);

struct CompanyDbOptions
{
    // Units and VAT rates with the ids above.
    bool standardData = true;
    // The current KONFIGURACJA_FIRMY record; none when empty.
    std::optional<CompanyConfig> config = CompanyConfig{};
    // 0: no JPK_DANE; 10 .. 15: JPK_DANE created as the JPK program creates
    // it (1.0) and taken step by step to that version, JPK_V7M from 1.4 on,
    // JPK_KSEF from 1.5 on.
    int ownTablesVersion = 0;
    // Written after the own tables, when they exist.
    std::optional<JpkDane> jpkDane{};
};

std::string CreateCompanyDb(const std::string& path, const CompanyDbOptions& options = {});

// ---------------------------------------------------------------- tax numbers

// True for ten digits of the form [1-9]((\d[1-9])|([1-9]\d))\d{7} with a
// correct check digit (weights 6 5 7 2 3 4 5 6 7, modulo 11).
bool IsValidNip(const std::string& nip);
// A valid tax number derived from seed (different seeds, different numbers,
// for seeds below 10^6).
std::string MakeNip(unsigned seed);

// ---------------------------------------------------------------- bulk data

// A company database (own tables current, JPK_DANE filled so that every JPK
// command runs) holding `count` sales and `count` purchase documents issued
// in one month, about three lines each, GTU markers on some lines. Built
// inside the engine with EXECUTE BLOCK; deterministic. When `path` already
// exists and was built for the same arguments (a marker file beside it says
// so), it is kept as it is. With `shuffledIds` the document ids run in no
// order against the numbers.
std::string CreateBenchCompanyDb(const std::string& path, int count, int year, int month,
                                 bool shuffledIds = false);

// ---------------------------------------------------------------- demo installation

// Writes the demo installation into `folder`: "registry.ini" (the registry
// stand-in: section [Software\KALMO-Soft\KALMO-System MG] with ServerName
// empty, ServerPath = folder, ProgramPath = the folder of libfbclient.so.2),
// "dane/firmy.fdb" with two companies ("Jagódka", the default, and
// "Ślusarz", a natural person) and their databases holding `year` of
// documents: every document type, every VAT rate, GTU_01 .. GTU_13, FP and
// RO, exempt goods with their legal basis, valid tax numbers, JPK_DANE at
// the current version with tax-office code and e-mail, and the operator "demo" / "demo".
// Deterministic. Fails when any of the databases exists already.
std::string CreateDemoInstallation(const std::string& folder, int year = 2021);
// The company database file names of the demo, under "dane/".
std::vector<std::string> DemoCompanyFiles();

} // namespace kmjpk::warehouse
