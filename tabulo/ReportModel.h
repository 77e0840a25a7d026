#pragma once
// The engine's report files and the data they produce.
//
// A report file is UTF-8 text, one directive per line ('#' starts a comment
// line):
//
//   tabulo-report 1                  first line, format version
//   title TEXT                       printed at the top of the first page
//   heading TEXT                     printed under the title; %1..%7 stand
//                                    for the parameter values
//   company SQL                      one line; the first row of its result
//                                    names whose report it is: its text
//                                    columns joined with ", " print on a
//                                    line of their own under the title
//   parameter N NAME                 names the parameters 1..7
//   login USER PASSWORD CHARSET      the database account of the queries
//   font FAMILY SIZE                 points; rows print in this size
//   orientation landscape|portrait
//   footer TEXT                      every page; %n page, %N page count
//   section TITLE                    starts a section; the lines below
//                                    until the next section belong to it
//   query SQL                        one line; '%4' and '%5' (any %1..%7)
//                                    take the parameter values, quotes doubled
//   mark COLUMN                      rows whose COLUMN is non-zero print in red
//                                    and their "copy" amounts are 0
//   key COLUMN                       rows with the same COLUMN value form a group
//   column CAPTION | SOURCE | WIDTH | KIND [| OPTIONS]
//
// SOURCE names result columns: "A, B" joins texts with ", ", "A+B+C" adds
// amounts (NULL counts as 0). WIDTH is millimetres. KIND is text, date,
// amount (hundredths), quantity (4 decimals) or flag (prints the caption
// when the value is non-zero). OPTIONS, separated by blanks: total (summed
// in the section's total row), copy (0 on marked rows), group (printed on
// the first row of a group only, summed once per group), line2 (printed on
// a second line, under the first-line column with the same SOURCE).

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

namespace tabulo {

enum class ColumnKind { Text, Date, Amount, Quantity, Flag };

struct ColumnDef
{
    QString caption;
    QString source;
    QStringList names; // result columns the source reads
    bool sum = false;  // "A+B": added; otherwise texts joined
    double widthMm = 20;
    ColumnKind kind = ColumnKind::Text;
    bool total = false;
    bool copy = false;
    bool group = false;
    bool line2 = false;
};

struct SectionDef
{
    QString title;
    QString query;
    QString mark;
    QString key;
    std::vector<ColumnDef> columns;
};

struct ReportDef
{
    QString title;
    QString heading;
    QString companyQuery;
    QString footer = QStringLiteral("Strona %n / %N");
    QString fontFamily = QStringLiteral("Arial");
    int fontSize = 7;
    bool landscape = true;
    QString user, password, charset;
    std::array<QString, 7> parameterNames;
    std::vector<SectionDef> sections;
};

// Reads a report file; false with `error` set when it is not one.
bool ParseReport(const QByteArray& bytes, ReportDef& report, QString& error);
bool LoadReportFile(const QString& path, ReportDef& report, QString& error);

// The seven parameter values, index 0 = parameter 1.
using ParameterValues = std::array<QString, 7>;
// %1..%7 replaced by the values; `quote` doubles single quotes (SQL text).
QString SubstituteParameters(const QString& text, const ParameterValues& values, bool quote);

struct Cell
{
    QString text;
    int64_t value = 0; // amounts in hundredths, quantities in 1/10000
    bool empty = true;
};

struct ReportRow
{
    std::vector<Cell> cells; // one per column of the section
    bool marked = false;
    bool groupStart = true;
};

struct SectionData
{
    std::vector<ReportRow> rows;
    std::vector<int64_t> totals; // one per column; meaningful for "total" columns
    int groups = 0;
};

struct ReportData
{
    QString company; // the line of the "company" query, empty without one
    std::vector<SectionData> sections;
};

// Formats hundredths (decimals 2) or ten-thousandths (4) as "-1 234,56".
QString FormatAmount(int64_t value, int decimals);

// Connects with the report's login to `database` (parameter 1), runs every
// section's query and fills `data`. The Firebird client must be loaded.
bool RunReportQueries(const ReportDef& report, const ParameterValues& values, ReportData& data,
                      QString& error);

} // namespace tabulo
