/*
 * Builds Firebird databases and fixture rows for tests by writing SQL text and handing it to the
 * isql-fb and gfix command-line tools as child processes. RunTool starts a tool and turns a
 * failure into an error string; RunIsql writes the SQL to a temporary file and passes it to
 * isql-fb, and every public runner goes through that pair. WarehouseScript appends one INSERT or
 * UPDATE per fixture row to its text, which Run sends in a single call ending in COMMIT.
 * CreateFirmyDb and CreateCompanyDb first create an empty database, then load the schema files,
 * the rows and the upgrade steps in order.
 */
#include "warehouse/WarehouseBuilder.h"

#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#ifndef KMJPK_WAREHOUSE_SQL_DIR
#error "KMJPK_WAREHOUSE_SQL_DIR must name the folder of the warehouse SQL files"
#endif

namespace kmjpk::warehouse {

namespace {

// A bulk load of 100 000 documents takes well under this; a hung isql-fb
// is killed after it.
constexpr int kIsqlTimeoutMs = 15 * 60 * 1000;

// A non-empty KMJPK_ISQL names another isql binary; an unset or empty variable falls back to
// isql-fb on the PATH.
QString IsqlProgram()
{
    const char* custom = std::getenv("KMJPK_ISQL");
    return QString::fromUtf8(custom && *custom ? custom : "isql-fb");
}

// Same rule as IsqlProgram, with KMJPK_GFIX and gfix.
QString GfixProgram()
{
    const char* custom = std::getenv("KMJPK_GFIX");
    return QString::fromUtf8(custom && *custom ? custom : "gfix");
}

// Strips trailing spaces, tabs and carriage returns only, which also removes the CR that
// Windows-style line ends leave after getline.
std::string RightTrim(std::string s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\t'))
        s.pop_back();
    return s;
}

// Error text and standard output of one tool run; callers test success by an empty error.
struct ToolResult
{
    std::string error; // "" on success
    std::string output;
};

// Runs one of the Firebird command-line tools and waits for it (bounded).
ToolResult RunTool(const QString& program, const QStringList& args)
{
    ToolResult result;
    // Stdin is the null device, so a tool that falls back to reading the console gets end-of-file
    // instead of blocking until the timeout.
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The account is always given explicitly; stray defaults would only
    // confuse the server tests.
    env.remove(QStringLiteral("ISC_USER"));
    env.remove(QStringLiteral("ISC_PASSWORD"));
    tool.setProcessEnvironment(env);
    tool.setStandardInputFile(QProcess::nullDevice());
    tool.start(program, args);
    if (!tool.waitForStarted(30000)) {
        result.error = "cannot start " + program.toStdString() + ": " + tool.errorString().toStdString();
        return result;
    }
    // A hung tool is killed, and the five-second wait lets QProcess reap it before the error
    // returns.
    if (!tool.waitForFinished(kIsqlTimeoutMs)) {
        tool.kill();
        tool.waitForFinished(5000);
        result.error = program.toStdString() + " did not finish in time";
        return result;
    }
    result.output = tool.readAllStandardOutput().toStdString();
    const std::string errors = tool.readAllStandardError().toStdString();
    // A crash or a non-zero exit is reported with stderr first, then stdout, then a bare exit-code
    // message, so the error is never empty on failure.
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        result.error = RightTrim(errors);
        if (result.error.empty())
            result.error = RightTrim(result.output);
        if (result.error.empty())
            result.error =
                program.toStdString() + " failed with exit code " + std::to_string(tool.exitCode());
    }
    return result;
}

struct IsqlResult
{
    std::string error; // "" on success
    std::string output;
};

// Runs isql-fb on a script file. `database` empty: the script connects (or
// creates) by itself.
IsqlResult RunIsql(const std::string& database, const std::string& sql, const Connection& as)
{
    // The QTemporaryFile object lives until this function returns, so the script still exists
    // while isql-fb reads it and is removed afterwards.
    IsqlResult result;
    QTemporaryFile script;
    script.setFileTemplate(QDir::tempPath() + QStringLiteral("/kmjpk-wh-XXXXXX.sql"));
    if (!script.open()) {
        result.error = "cannot create a temporary SQL file";
        return result;
    }
    const QByteArray bytes = QByteArray::fromStdString(sql);
    // A short write or a failed flush would make isql-fb run a truncated script, so both count as
    // errors.
    if (script.write(bytes) != bytes.size() || !script.flush()) {
        result.error = "cannot write the temporary SQL file";
        return result;
    }
    script.close();

    // -b makes isql-fb stop at the first failing statement with a non-zero exit, and -ch UTF8 sets
    // the connection character set the SQL text is written in.
    QStringList args{QStringLiteral("-q"),   QStringLiteral("-b"), QStringLiteral("-ch"),
                     QStringLiteral("UTF8"), QStringLiteral("-i"), script.fileName()};
    // Without a database argument no account is passed; a CREATE DATABASE script supplies its own
    // user and password.
    if (!database.empty()) {
        args << QStringLiteral("-user") << QString::fromStdString(as.user) << QStringLiteral("-password")
             << QString::fromStdString(as.password) << QString::fromStdString(database);
    }

    const ToolResult run = RunTool(IsqlProgram(), args);
    result.output = run.output;
    result.error = run.error;
    return result;
}

// Doubles each single quote inside the text: O'Brien becomes 'O''Brien'.
std::string Quoted(const std::string& s)
{
    std::string out = "'";
    for (char c : s) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    out += '\'';
    return out;
}

// Splits the magnitude into whole units and a zero-padded fraction: -12345 with 2 decimals gives
// "-123.45", and 5 gives "0.05". Negating through unsigned arithmetic avoids overflow for the most
// negative value.
std::string FixedDecimal(long long value, int decimals)
{
    unsigned long long magnitude =
        value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    unsigned long long unit = 1;
    for (int i = 0; i < decimals; ++i)
        unit *= 10;
    std::string fraction = std::to_string(magnitude % unit);
    fraction.insert(0, static_cast<size_t>(decimals) - fraction.size(), '0');
    return (value < 0 ? "-" : "") + std::to_string(magnitude / unit) + "." + fraction;
}

// A zero id is replaced by a generator call that increments by one, so the database assigns the
// next number.
std::string IdOrGenerator(int id, const char* generator)
{
    if (id != 0)
        return std::to_string(id);
    return std::string("GEN_ID(") + generator + ", 1)";
}

// Column list and value list of one INSERT, built side by side.
class Insert
{
  public:
    explicit Insert(const char* table) : m_table(table) {}
    Insert& Col(const char* column, const std::string& valueSql)
    {
        if (!m_columns.empty()) {
            m_columns += ", ";
            m_values += ", ";
        }
        m_columns += column;
        m_values += valueSql;
        return *this;
    }
    std::string Sql() const
    {
        return "INSERT INTO " + m_table + " (" + m_columns + ") VALUES (" + m_values + ");\n";
    }

  private:
    std::string m_table, m_columns, m_values;
};

// WIN1250 is the storage character set, while SET NAMES UTF8 tells the engine how the script's
// text is encoded.
std::string CreateDatabaseSql(const std::string& path)
{
    return "SET NAMES UTF8;\nCREATE DATABASE " + Quoted(path) + " USER " + Quoted(kDbUser) + " PASSWORD " +
           Quoted(kDbPassword) + " PAGE_SIZE 8192 DEFAULT CHARACTER SET WIN1250;\n";
}

} // namespace

std::string RunSql(const std::string& database, const std::string& sql, const Connection& as)
{
    return RunIsql(database, sql, as).error;
}

std::string QueryLines(const std::string& database, const std::string& select,
                       std::vector<std::string>& lines, const Connection& as)
{
    // The output vector is cleared first, so on error it is left empty rather than holding stale
    // rows.
    lines.clear();
    std::string sql = "SET HEADING OFF;\n" + select;
    // Trailing blanks and newlines are cut before checking for the terminating semicolon: "SELECT
    // X FROM T \n" becomes "SELECT X FROM T;\n".
    while (!sql.empty() && (sql.back() == '\n' || sql.back() == ' '))
        sql.pop_back();
    if (sql.empty() || sql.back() != ';')
        sql += ';';
    sql += '\n';
    IsqlResult result = RunIsql(database, sql, as);
    if (!result.error.empty())
        return result.error;
    std::istringstream in(result.output);
    std::string line;
    // Lines are trimmed on both sides and empty ones, such as the blank lines isql-fb prints
    // around results, are dropped.
    while (std::getline(in, line)) {
        line = RightTrim(line);
        line.erase(0, line.find_first_not_of(' '));
        if (!line.empty())
            lines.push_back(line);
    }
    return {};
}

std::string ServerPath(const std::string& localPath)
{
    const char* host = std::getenv("KMJPK_FB_HOST");
    if (!host || !*host)
        return {};
    const char* port = std::getenv("KMJPK_FB_PORT");
    return std::string(host) + (port && *port ? "/" + std::string(port) : std::string()) + ":" + localPath;
}

std::string CreateDatabase(const std::string& path)
{
    // The database argument is empty because the script itself creates the file, so the empty
    // Connection is never used.
    if (std::string error = RunIsql({}, CreateDatabaseSql(path) + "COMMIT;\n", {}).error; !error.empty())
        return error;
    // Built databases are scratch data: without a sync per commit a company
    // database is ready in half a second instead of four.
    return SetForcedWrites(path, false);
}

std::string SetForcedWrites(const std::string& path, bool on)
{
    // gfix runs against the local path with the fixed account, so the database must already exist.
    return RunTool(GfixProgram(),
                   {QStringLiteral("-write"), on ? QStringLiteral("sync") : QStringLiteral("async"),
                    QStringLiteral("-user"), QString::fromUtf8(kDbUser), QStringLiteral("-password"),
                    QString::fromUtf8(kDbPassword), QString::fromStdString(path)})
        .error;
}

std::string ReadSqlFile(const std::string& name)
{
    // The file is read in binary mode so its bytes reach isql-fb unchanged. An unreadable file and
    // an empty file both give "", which callers treat as failure.
    std::ifstream in(std::string(KMJPK_WAREHOUSE_SQL_DIR) + "/" + name, std::ios::binary);
    if (!in)
        return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string SqlText(const std::optional<std::string>& text)
{
    return text ? Quoted(*text) : std::string("NULL");
}

std::string SqlAmount(long long hundredths)
{
    return FixedDecimal(hundredths, 2);
}

std::string SqlQuantity(long long tenThousandths)
{
    return FixedDecimal(tenThousandths, 4);
}

std::string SqlInt(const std::optional<int>& value)
{
    return value ? std::to_string(*value) : std::string("NULL");
}

// ---------------------------------------------------------------- WarehouseScript

WarehouseScript& WarehouseScript::Add(const Operator& row)
{
    m_sql += Insert("OPERATORZY")
                 .Col("OP_ID", IdOrGenerator(row.id, "GEN_OPERATORZY"))
                 .Col("OP_IDENTYFIKATOR", Quoted(row.identifier))
                 .Col("OP_HASLO", SqlText(row.password))
                 .Col("OP_IMIE", SqlText(row.firstName))
                 .Col("OP_NAZWISKO", SqlText(row.surname))
                 .Col("OP_AKTUALNY", SqlText(row.active))
                 .Col("OP_USUNIETY", SqlText(row.deleted))
                 .Col("OP_WAZNOSC", SqlText(row.validUntil))
                 .Col("OP_ADMINISTRATOR", SqlText(row.administrator))
                 .Sql();
    return *this;
}

WarehouseScript& WarehouseScript::Add(const Customer& row)
{
    m_sql += Insert("KLIENCI")
                 .Col("KI_ID", IdOrGenerator(row.id, "GEN_KLIENCI"))
                 .Col("KI_NUMER", std::to_string(row.number ? *row.number : row.id))
                 .Col("KI_NAZWA_SKROCONA", SqlText(row.shortName))
                 .Col("KI_NAZWA_PELNA_1", SqlText(row.name1))
                 .Col("KI_NAZWA_PELNA_2", SqlText(row.name2))
                 .Col("KI_NAZWA_PELNA_3", SqlText(row.name3))
                 .Col("KI_NIP", SqlText(row.nip))
                 .Col("KI_ADRES", SqlText(row.address))
                 .Col("KI_MIEJSCOWOSC", SqlText(row.city))
                 .Col("KI_KOD_POCZTOWY", SqlText(row.postcode))
                 .Sql();
    return *this;
}

WarehouseScript& WarehouseScript::Add(const VatRate& row)
{
    m_sql += Insert("STAWKI_VAT")
                 .Col("SV_ID", IdOrGenerator(row.id, "GEN_STAWKI_VAT"))
                 .Col("SV_STAWKA", row.rate)
                 .Col("SV_SKROT", SqlText(row.abbreviation))
                 .Col("SV_OPIS", SqlText(row.description))
                 .Sql();
    return *this;
}

WarehouseScript& WarehouseScript::Add(const Unit& row)
{
    m_sql += Insert("JEDNOSTKI")
                 .Col("JD_ID", IdOrGenerator(row.id, "GEN_JEDNOSTKI"))
                 .Col("JD_SKROT", Quoted(row.abbreviation))
                 .Col("JD_NAZWA", SqlText(row.name))
                 .Sql();
    return *this;
}

WarehouseScript& WarehouseScript::Add(const Goods& row)
{
    m_sql += Insert("TOWARY")
                 .Col("TW_ID", IdOrGenerator(row.id, "GEN_TOWARY"))
                 .Col("TW_INDEKS", SqlText(row.index))
                 .Col("TW_NAZWA_PELNA_1", SqlText(row.name1))
                 .Col("TW_NAZWA_PELNA_2", SqlText(row.name2))
                 .Col("TW_OPIS", SqlText(row.description))
                 .Col("TW_JEDNOSTKA", SqlInt(row.unit))
                 .Col("TW_STAWKA_VAT", SqlInt(row.rate))
                 .Sql();
    return *this;
}

WarehouseScript& WarehouseScript::Add(const Document& row)
{
    // An explicit summary is used as given; otherwise lines with rates 1, 2, 1 and net values
    // 10000, 5000, 2000 give two rows, rate 1 with 12000 and rate 2 with 5000, in order of first
    // appearance.
    std::vector<VatSummary> summary = row.vat;
    if (summary.empty()) {
        for (const DocumentLine& line : row.lines) {
            auto it = summary.begin();
            while (it != summary.end() && it->rate != line.rate)
                ++it;
            if (it == summary.end())
                it = summary.insert(summary.end(), VatSummary{line.rate, 0, 0});
            it->net += line.net;
            it->vat += line.vat;
        }
    }
    long long net = 0, vat = 0;
    for (const VatSummary& s : summary) {
        net += s.net;
        vat += s.vat;
    }
    // An explicit gross overrides the sum only on the document row; each PODSUMOWANIE_VAT row
    // still writes its own net plus vat.
    const long long gross = row.gross ? *row.gross : net + vat;

    std::string fullNumber;
    if (row.fullNumber) {
        fullNumber = *row.fullNumber;
    } else {
        // The year comes from the issue date, or from the receipt date if there is none: number 7
        // issued "2021-03-05" gives "7/2021". With neither date, "2021" is used.
        const std::optional<std::string>& dated = row.issued ? row.issued : row.received;
        fullNumber =
            std::to_string(row.number) + "/" + (dated && dated->size() >= 4 ? dated->substr(0, 4) : "2021");
    }

    // The child rows read the generator's current value with increment 0, which equals the id the
    // document INSERT just drew, because that INSERT comes first in the script.
    const std::string id =
        row.id != 0 ? std::to_string(row.id) : std::string("GEN_ID(GEN_DOKUMENTY_MAGAZYNOWE, 0)");
    m_sql += Insert("DOKUMENTY_MAGAZYNOWE")
                 .Col("DM_ID", IdOrGenerator(row.id, "GEN_DOKUMENTY_MAGAZYNOWE"))
                 .Col("DM_TYP", Quoted(row.type))
                 .Col("DM_NUMER", std::to_string(row.number))
                 .Col("DM_NUMER_CALY", Quoted(fullNumber))
                 .Col("DM_KLIENT", SqlInt(row.customer))
                 .Col("DM_DATA_WYSTAWIENIA", SqlText(row.issued))
                 .Col("DM_DATA_ZAKUPU_SPRZEDAZY", SqlText(row.sold))
                 .Col("DM_DATA_WPLYWU", SqlText(row.received))
                 .Col("DM_NETTO_R", SqlAmount(net))
                 .Col("DM_VAT_R", SqlAmount(vat))
                 .Col("DM_BRUTTO_R", SqlAmount(gross))
                 .Sql();
    for (const VatSummary& s : summary) {
        m_sql += Insert("PODSUMOWANIE_VAT")
                     .Col("PV_DOKUMENT_MAGAZYNOWY", id)
                     .Col("PV_STAWKA_VAT", SqlInt(s.rate))
                     .Col("PV_NETTO_R", SqlAmount(s.net))
                     .Col("PV_VAT_R", SqlAmount(s.vat))
                     .Col("PV_BRUTTO_R", SqlAmount(s.net + s.vat))
                     .Sql();
    }
    int position = 0;
    for (const DocumentLine& line : row.lines) {
        // Rounds half up to hundredths per unit: gross 12300 over quantity 30000 gives (123000000
        // + 15000) / 30000 = 4100, written as 41.00. A zero quantity writes 0.
        const long long lineGross = line.gross ? *line.gross : line.net + line.vat;
        // Unit gross price, as the warehouse program keeps it beside the net one.
        const long long unitGross =
            line.quantity != 0 ? (lineGross * 10000 + line.quantity / 2) / line.quantity : 0;
        m_sql += Insert("POZYCJE_DOKUMENTOW_MAGAZYNOWYCH")
                     .Col("PM_DOKUMENT_MAGAZYNOWY", id)
                     .Col("PM_LP", std::to_string(++position))
                     .Col("PM_TOWAR", std::to_string(line.goods))
                     .Col("PM_STAWKA_VAT", std::to_string(line.rate))
                     .Col("PM_JEDNOSTKA", std::to_string(line.unit))
                     .Col("PM_ILOSC", SqlQuantity(line.quantity))
                     .Col("PM_NETTO_R", SqlAmount(line.unitNet))
                     .Col("PM_BRUTTO_R", SqlAmount(unitGross))
                     .Col("PM_W_NETTO_R", SqlAmount(line.net))
                     .Col("PM_W_VAT_R", SqlAmount(line.vat))
                     .Col("PM_W_BRUTTO_R", SqlAmount(lineGross))
                     .Col("PM_INNE", SqlText(line.other))
                     .Sql();
    }
    return *this;
}

WarehouseScript& WarehouseScript::Add(const CompanyConfig& row)
{
    m_sql += Insert("KONFIGURACJA_FIRMY")
                 .Col("KF_ID", IdOrGenerator(row.id, "GEN_KONFIGURACJA_FIRMY"))
                 .Col("KF_AKTUALNY", SqlText(row.active))
                 .Col("KF_NAZWA_SKROCONA", SqlText(row.shortName))
                 .Col("KF_NAZWA_PELNA_1", SqlText(row.fullName))
                 .Col("KF_NIP", SqlText(row.nip))
                 .Col("KF_REGON", SqlText(row.regon))
                 .Col("KF_ADRES", SqlText(row.address))
                 .Col("KF_MIEJSCOWOSC", SqlText(row.city))
                 .Col("KF_KOD_POCZTOWY", SqlText(row.postcode))
                 .Col("KF_NR_TELEFONU_1", SqlText(row.phone))
                 .Sql();
    return *this;
}

WarehouseScript& WarehouseScript::Set(const JpkDane& row)
{
    // Only set fields become assignments, so the UPDATE never touches columns missing from older
    // schema versions.
    std::string assignments;
    auto set = [&assignments](const char* column, const std::string& valueSql) {
        if (!assignments.empty())
            assignments += ", ";
        assignments += column;
        assignments += " = ";
        assignments += valueSql;
    };
    auto text = [&set](const char* column, const std::optional<std::string>& value) {
        if (value)
            set(column, Quoted(*value));
    };
    auto number = [&set](const char* column, const std::optional<int>& value) {
        if (value)
            set(column, std::to_string(*value));
    };
    // Mixed-case column names must be double-quoted or Firebird would uppercase them; the
    // uppercase register columns below need no quotes.
    text("\"Nazwa\"", row.name);
    text("\"Kod_US\"", row.taxOfficeCode);
    text("\"Kod_kraj\"", row.countryCode);
    text("\"Wojewodztwo\"", row.province);
    text("\"Powiat\"", row.county);
    text("\"Gmina\"", row.commune);
    text("\"Ulica\"", row.street);
    text("\"Nr_domu\"", row.houseNumber);
    text("\"Nr_lokalu\"", row.flatNumber);
    text("\"Poczta\"", row.postOffice);
    text("\"Email\"", row.email);
    number("\"Osoba_fiz\"", row.naturalPerson);
    text("\"Imie\"", row.firstName);
    text("\"Nazwisko\"", row.surname);
    text("\"Data_urodzenia\"", row.birthDate);
    number("FS", row.fs);
    number("KFS", row.kfs);
    number("RS", row.rs);
    number("SD", row.sd);
    number("FZ", row.fz);
    number("KFZ", row.kfz);
    number("RZ", row.rz);
    // NULL assignments come after the values above and are quoted the same way.
    for (const std::string& column : row.nullColumns)
        set(("\"" + column + "\"").c_str(), "NULL");
    // If no field is set and no column is nulled, no statement is added. Only the record with "Id"
    // = 1 is updated.
    if (!assignments.empty())
        m_sql += "UPDATE JPK_DANE SET " + assignments + " WHERE \"Id\" = 1;\n";
    return *this;
}

WarehouseScript& WarehouseScript::CarryOver(int year, int month, std::optional<long long> p39,
                                            std::optional<long long> p62)
{
    // The quoted table and column names match the mixed-case identifiers; a missing amount is
    // written as NULL.
    m_sql += Insert("\"JPK_V7M\"")
                 .Col("\"Rok\"", std::to_string(year))
                 .Col("\"Miesiac\"", std::to_string(month))
                 .Col("\"P_39\"", p39 ? SqlAmount(*p39) : std::string("NULL"))
                 .Col("\"P_62\"", p62 ? SqlAmount(*p62) : std::string("NULL"))
                 .Sql();
    return *this;
}

WarehouseScript& WarehouseScript::Raw(const std::string& sql)
{
    m_sql += sql;
    // Appends a newline when the raw text lacks one, so the next statement starts on a new line.
    if (!m_sql.empty() && m_sql.back() != '\n')
        m_sql += '\n';
    return *this;
}

std::string WarehouseScript::Run(const std::string& database, const Connection& as) const
{
    // The stored text carries no COMMIT; it is added here, so Text() can be embedded in a larger
    // script that commits itself.
    return RunSql(database, m_sql + "COMMIT;\n", as);
}

// ---------------------------------------------------------------- databases

std::string CreateFirmyDb(const std::string& path, const std::vector<CompanyEntry>& companies)
{
    // The schema is read before the database is created, so a missing file leaves no empty
    // database behind.
    const std::string schema = ReadSqlFile("firmy.sql");
    if (schema.empty())
        return "cannot read firmy.sql";
    if (std::string error = CreateDatabase(path); !error.empty())
        return error;
    // Schema, company rows and COMMIT go to isql-fb in one call, so with -b the rows are not
    // reached if the schema fails.
    std::string sql = schema;
    for (const CompanyEntry& c : companies) {
        sql += Insert("FIRMY")
                   .Col("FI_NAZWA_SKROCONA", SqlText(c.shortName))
                   .Col("FI_NAZWA_PELNA", SqlText(c.fullName))
                   .Col("FI_SERVER", SqlText(c.server))
                   .Col("FI_PLIK", SqlText(c.file))
                   .Col("FI_DOMYSLNY", SqlText(c.isDefault))
                   .Sql();
    }
    sql += "COMMIT;\n";
    return RunSql(path, sql);
}

std::string CreateCompanyDb(const std::string& path, const CompanyDbOptions& options)
{
    // The database is created before the SQL files are read, so a read failure or a bad version
    // still leaves an empty database file at the path.
    if (std::string error = CreateDatabase(path); !error.empty())
        return error;
    std::string sql;
    auto append = [&sql](const char* file) {
        const std::string text = ReadSqlFile(file);
        if (text.empty())
            return false;
        sql += text;
        return true;
    };
    if (!append("company.sql"))
        return "cannot read company.sql";
    if (options.standardData && !append("company_data.sql"))
        return "cannot read company_data.sql";
    WarehouseScript rows;
    if (options.config)
        rows.Add(*options.config);
    // The base schema, the standard data and the configuration row are committed before the own
    // tables are added.
    sql += rows.Text() + "COMMIT;\n";

    if (options.ownTablesVersion != 0) {
        // Accepted versions are 10 to kOwnTablesCurrent; anything else in that branch is rejected
        // before any own-table SQL is appended.
        if (options.ownTablesVersion < 10 || options.ownTablesVersion > kOwnTablesCurrent)
            return "no such version of the own tables: " + std::to_string(options.ownTablesVersion);
        if (!append("jpk_dane_1_0.sql"))
            return "cannot read jpk_dane_1_0.sql";
        // Version 13 appends jpk_dane_1_0.sql and then upgrade_1_1, upgrade_1_2 and upgrade_1_3,
        // each step applied in order.
        for (int version = 11; version <= options.ownTablesVersion; ++version) {
            const std::string file = "upgrade_1_" + std::to_string(version - 10) + ".sql";
            if (!append(file.c_str()))
                return "cannot read " + file;
        }
        // The JPK_DANE update is appended only when the own tables were requested, since the
        // record lives in those tables.
        if (options.jpkDane) {
            WarehouseScript dane;
            dane.Set(*options.jpkDane);
            sql += dane.Text() + "COMMIT;\n";
        }
    }
    return RunSql(path, sql);
}

// ---------------------------------------------------------------- tax numbers

namespace {

constexpr int kNipWeights[9] = {6, 5, 7, 2, 3, 4, 5, 6, 7};

// Only the first nine characters are read, so a full ten-digit number can be passed. A result of
// 10 has no digit to represent it.
int NipCheckDigit(const std::string& firstNine)
{
    int sum = 0;
    for (int i = 0; i < 9; ++i)
        sum += (firstNine[static_cast<size_t>(i)] - '0') * kNipWeights[i];
    return sum % 11;
}

} // namespace

bool IsValidNip(const std::string& nip)
{
    if (nip.size() != 10)
        return false;
    for (char c : nip)
        if (c < '0' || c > '9')
            return false;
    // A leading zero, or zeros in both the second and third places, is rejected before the
    // checksum.
    if (nip[0] == '0' || (nip[1] == '0' && nip[2] == '0'))
        return false;
    const int check = NipCheckDigit(nip);
    // Check digit 10 makes any number invalid; otherwise it must equal the tenth digit.
    return check != 10 && check == nip[9] - '0';
}

std::string MakeNip(unsigned seed)
{
    // Prefix 5xx (a real range of tax-office prefixes) followed by the seed;
    // the last free digit is stepped until the check digit exists.
    for (unsigned step = 0;; ++step) {
        char digits[16];
        // Prefixes run from 521 to 590 as the step grows. Seed 7 at step 0 gives "521000007",
        // weighted sum 96, 96 mod 11 = 8, so the result is "5210000078".
        std::snprintf(digits, sizeof digits, "%03u%06u", 521 + step % 70, seed % 1000000);
        const std::string first(digits, 9);
        const int check = NipCheckDigit(first);
        if (check != 10)
            return first + static_cast<char>('0' + check);
    }
}

} // namespace kmjpk::warehouse
