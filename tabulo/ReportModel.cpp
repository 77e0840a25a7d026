/*
 * Reads a line-based report definition, fills the %1 to %7 parameters into its texts, runs its
 * queries and turns the result rows into cells, totals and group counts for ReportLayout.
 * ParseReport, or LoadReportFile for a path, must succeed first. RunReportQueries then uses
 * parameter 1 as the database path, substitutes all parameters into each query with single quotes
 * doubled, and reads every row through ReadCell. Amounts stay scaled integers, hundredths for
 * amounts and ten-thousandths for quantities, from ReadNumber through the totals to FormatAmount.
 */
#include "ReportModel.h"

#include "db/ConnectionTable.h"
#include "db/DbStatement.h"

#include <QFile>

namespace tabulo {

using namespace kmjpk;

namespace {

// Parses "CAPTION | SOURCE | WIDTH | KIND [| OPTIONS]"; any part after the fifth is ignored.
// Example: "Brutto | NETTO + VAT | 25 | amount | total" sums two result columns into one 25 mm
// cell and adds it to the section total.
bool ParseColumn(const QString& spec, ColumnDef& column, QString& error)
{
    const QStringList parts = spec.split(QLatin1Char('|'));
    if (parts.size() < 4) {
        error = QStringLiteral("column needs CAPTION | SOURCE | WIDTH | KIND: ") + spec;
        return false;
    }
    column.caption = parts[0].trimmed();
    column.source = parts[1].trimmed();
    // A '+' anywhere makes the names a sum. Otherwise commas separate names whose texts are
    // joined. One source cannot mix both.
    column.sum = column.source.contains(QLatin1Char('+'));
    for (const QString& name :
         column.source.split(column.sum ? QLatin1Char('+') : QLatin1Char(','), Qt::SkipEmptyParts))
        column.names << name.trimmed();
    bool ok = false;
    column.widthMm = parts[2].trimmed().toDouble(&ok);
    // A source with no names is rejected as well, since ReadCell reads names[0] for flags.
    if (!ok || column.widthMm <= 0 || column.names.isEmpty()) {
        error = QStringLiteral("bad column: ") + spec;
        return false;
    }
    const QString kind = parts[3].trimmed();
    if (kind == QLatin1String("text"))
        column.kind = ColumnKind::Text;
    else if (kind == QLatin1String("date"))
        column.kind = ColumnKind::Date;
    else if (kind == QLatin1String("amount"))
        column.kind = ColumnKind::Amount;
    else if (kind == QLatin1String("quantity"))
        column.kind = ColumnKind::Quantity;
    else if (kind == QLatin1String("flag"))
        column.kind = ColumnKind::Flag;
    else {
        error = QStringLiteral("unknown column kind: ") + kind;
        return false;
    }
    if (parts.size() > 4) {
        // Options are space-separated words; repeating one has no further effect.
        for (const QString& option : parts[4].split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (option == QLatin1String("total"))
                column.total = true;
            else if (option == QLatin1String("copy"))
                column.copy = true;
            else if (option == QLatin1String("group"))
                column.group = true;
            else if (option == QLatin1String("line2"))
                column.line2 = true;
            else {
                error = QStringLiteral("unknown column option: ") + option;
                return false;
            }
        }
    }
    return true;
}

} // namespace

bool ParseReport(const QByteArray& bytes, ReportDef& report, QString& error)
{
    // The report is reset first so a failed parse never leaves an earlier report behind. On error
    // it holds whatever was read before the bad line.
    report = ReportDef();
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    // The header must match exactly after trimming, and trimming every line also drops a trailing
    // '\r'.
    if (lines.isEmpty() || lines[0].trimmed() != QLatin1String("tabulo-report 1")) {
        error = QStringLiteral("not a report file");
        return false;
    }
    SectionDef* section = nullptr;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // The key is the first word; the trimmed rest of the line is its value.
        const qsizetype blank = line.indexOf(QLatin1Char(' '));
        const QString key = blank < 0 ? line : line.left(blank);
        const QString rest = blank < 0 ? QString() : line.mid(blank + 1).trimmed();
        if (key == QLatin1String("section")) {
            report.sections.emplace_back();
            section = &report.sections.back();
            section->title = rest;
        } else if (section && key == QLatin1String("query")) {
            section->query = rest;
        } else if (section && key == QLatin1String("mark")) {
            section->mark = rest;
        } else if (section && key == QLatin1String("key")) {
            section->key = rest;
        } else if (section && key == QLatin1String("column")) {
            ColumnDef column;
            if (!ParseColumn(rest, column, error))
                return false;
            section->columns.push_back(column);
        } else if (key == QLatin1String("title")) {
            report.title = rest;
        } else if (key == QLatin1String("heading")) {
            report.heading = rest;
        } else if (!section && key == QLatin1String("company")) {
            report.companyQuery = rest;
        } else if (key == QLatin1String("footer")) {
            report.footer = rest;
        } else if (key == QLatin1String("orientation")) {
            // Any value other than "portrait", including an empty one, means landscape.
            report.landscape = rest != QLatin1String("portrait");
        } else if (key == QLatin1String("font")) {
            const QStringList parts = rest.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (!parts.isEmpty())
                report.fontFamily = parts[0];
            if (parts.size() > 1)
                report.fontSize = qBound(4, parts[1].toInt(), 24);
        } else if (key == QLatin1String("login")) {
            const QStringList parts = rest.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (parts.size() != 3) {
                error = QStringLiteral("login needs USER PASSWORD CHARSET");
                return false;
            }
            report.user = parts[0];
            report.password = parts[1];
            report.charset = parts[2];
        } else if (key == QLatin1String("parameter")) {
            const qsizetype space = rest.indexOf(QLatin1Char(' '));
            // Without a space, left(-1) yields the whole value, so "parameter 3" gives parameter 3
            // an empty name. A non-number reads as 0 and is rejected.
            const int number = rest.left(space).toInt();
            if (number < 1 || number > 7) {
                error = QStringLiteral("parameter number out of range: ") + rest;
                return false;
            }
            // A repeated parameter line overwrites the earlier name.
            report.parameterNames[static_cast<size_t>(number - 1)] =
                space < 0 ? QString() : rest.mid(space + 1);
        } else {
            error = QStringLiteral("unknown line: ") + line;
            return false;
        }
    }
    // This check runs after all lines are read, so within a section, query and column lines may
    // come in any order.
    for (const SectionDef& s : report.sections) {
        if (s.query.isEmpty() || s.columns.empty()) {
            error = QStringLiteral("section without query or columns: ") + s.title;
            return false;
        }
    }
    if (report.sections.empty()) {
        error = QStringLiteral("report without sections");
        return false;
    }
    return true;
}

bool LoadReportFile(const QString& path, ReportDef& report, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read the report file ") + path;
        return false;
    }
    return ParseReport(file.readAll(), report, error);
}

// Replaces %1 to %7 with values[0] to values[6]. Other % sequences, such as %8, %% or a trailing
// %, are copied unchanged. With quote, single quotes in a value are doubled for use inside SQL
// string literals: O'Neil becomes O''Neil. Inserted values are not scanned again.
QString SubstituteParameters(const QString& text, const ParameterValues& values, bool quote)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('%') && i + 1 < text.size() && text[i + 1] >= QLatin1Char('1') &&
            text[i + 1] <= QLatin1Char('7')) {
            QString value = values[static_cast<size_t>(text[i + 1].unicode() - u'1')];
            if (quote)
                value.replace(QLatin1Char('\''), QStringLiteral("''"));
            out += value;
            // Skips the digit just consumed.
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

// Formats a scaled integer with decimals digits after a comma and no-break spaces between
// thousands. Example: -123456789 with 2 decimals gives -1 234 567,89, and 5 gives 0,05.
QString FormatAmount(int64_t value, int decimals)
{
    const bool negative = value < 0;
    // Negating in unsigned arithmetic also handles the most negative int64_t, which has no
    // positive counterpart.
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    uint64_t unit = 1;
    for (int i = 0; i < decimals; ++i)
        unit *= 10;
    const QString whole = QString::number(magnitude / unit);
    QString grouped;
    for (qsizetype i = 0; i < whole.size(); ++i) {
        // A separator goes before each digit that has a multiple of three digits to its right: in
        // 1234567, before the 2 and before the 5.
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped += QChar(0x00A0); // no-break space: a number stays one word
        grouped += whole[i];
    }
    QString text = negative ? QStringLiteral("-") + grouped : grouped;
    if (decimals > 0)
        text +=
            QLatin1Char(',') + QString::number(magnitude % unit).rightJustified(decimals, QLatin1Char('0'));
    return text;
}

namespace {

// Reads one named result column as hundredths (or 1/10000 for quantities).
bool ReadNumber(const QString& name, const WideBuffer& columns, const DbRow* row, int decimals,
                int64_t& value)
{
    int scale = 0;
    const std::u16string n = name.toStdU16String();
    if (!DbColumnAmount(n.c_str(), columns, row, value, scale))
        return false;
    // When the database has fewer decimals than wanted, the value scales up exactly: 123 at scale
    // 1 becomes 1230 at scale 2.
    while (scale < decimals) {
        value *= 10;
        ++scale;
    }
    while (scale > decimals) {
        // Half away from zero, as amounts are rounded elsewhere.
        value = (value + (value < 0 ? -5 : 5)) / 10;
        --scale;
    }
    return true;
}

// Tries the column as text, then as a date shown as YYYY-MM-DD, then as an integer. When none of
// the three reads succeeds, the result is empty.
QString ReadText(const QString& name, const WideBuffer& columns, const DbRow* row)
{
    const std::u16string n = name.toStdU16String();
    std::u16string text;
    if (DbColumnText(n.c_str(), columns, row, text))
        return QString::fromStdU16String(text).trimmed();
    DbDate date{};
    if (DbColumnDate(n.c_str(), columns, row, date))
        return QStringLiteral("%1-%2-%3")
            .arg(date.year, 4, 10, QLatin1Char('0'))
            .arg(date.month, 2, 10, QLatin1Char('0'))
            .arg(date.day, 2, 10, QLatin1Char('0'));
    int64_t value = 0;
    if (DbColumnInteger(n.c_str(), columns, row, value))
        return QString::number(value);
    return QString();
}

Cell ReadCell(const ColumnDef& column, const WideBuffer& columns, const DbRow* row, bool marked)
{
    Cell cell;
    switch (column.kind) {
    case ColumnKind::Amount:
    case ColumnKind::Quantity: {
        const int decimals = column.kind == ColumnKind::Amount ? 2 : 4;
        bool any = false;
        // Every name that reads adds in and names that fail are skipped; the cell is empty only if
        // none of them read.
        for (const QString& name : column.names) {
            int64_t v = 0;
            if (ReadNumber(name, columns, row, decimals, v)) {
                cell.value += v;
                any = true;
            }
        }
        // With copy on a marked row, the amount is forced to 0 and shown as 0, so it adds nothing
        // to the total either.
        if (column.copy && marked) {
            cell.value = 0;
            any = true;
        }
        cell.empty = !any;
        if (any)
            cell.text = FormatAmount(cell.value, decimals);
        break;
    }
    case ColumnKind::Flag: {
        int64_t v = 0;
        // A flag reads only its first name. A zero or unreadable value leaves the cell blank;
        // otherwise the cell shows the column caption.
        cell.empty = !ReadNumber(column.names[0], columns, row, 0, v) || v == 0;
        cell.value = cell.empty ? 0 : 1;
        if (!cell.empty)
            cell.text = column.caption;
        break;
    }
    case ColumnKind::Text:
    case ColumnKind::Date: {
        QStringList parts;
        for (const QString& name : column.names) {
            const QString text = ReadText(name, columns, row);
            if (!text.isEmpty())
                parts << text;
        }
        // Empty parts are dropped before joining, so no stray ", " appears.
        cell.text = parts.join(QStringLiteral(", "));
        cell.empty = cell.text.isEmpty();
        break;
    }
    }
    return cell;
}

// A row is marked when the section names a mark column and that column reads as a nonzero integer;
// an unreadable value counts as unmarked.
bool IsMarked(const SectionDef& section, const WideBuffer& columns, const DbRow* row)
{
    if (section.mark.isEmpty())
        return false;
    int64_t v = 0;
    return ReadNumber(section.mark, columns, row, 0, v) && v != 0;
}

} // namespace

bool RunReportQueries(const ReportDef& report, const ParameterValues& values, ReportData& data,
                      QString& error)
{
    // The output is reset so a failure leaves no rows from an earlier run.
    data = ReportData();
    DbConnection db = 0;
    const std::u16string user = report.user.toStdU16String();
    const std::u16string password = report.password.toStdU16String();
    // Parameter 1 is always the database path; queries can also use it as %1.
    const std::u16string path = values[0].toStdU16String();
    if (path.empty()) {
        error = QStringLiteral("no database given (parameter 1)");
        return false;
    }
    // A zero handle counts as failure even when DbConnect reports success.
    if (!DbConnect(db, user.c_str(), path.c_str(), password.c_str()) || db == 0) {
        error = QStringLiteral("cannot connect to ") + values[0];
        return false;
    }
    bool ok = true;
    if (!report.companyQuery.isEmpty()) {
        const std::u16string sql = SubstituteParameters(report.companyQuery, values, true).toStdU16String();
        WideBuffer rows;
        WideBuffer columns;
        if (!DbQuery(&rows, db, sql.c_str(), &columns, true)) {
            error = QStringLiteral("the company query failed");
            DbDisconnect(db);
            return false;
        }
        // Only the first row is used: its non-blank columns, in result order and joined with ", ",
        // make up the company line.
        if (DbRowCount(rows, columns) > 0) {
            const DbRow* row = DbRowAt(rows, columns, 0);
            QStringList parts;
            for (int32_t c = 0; c < columns.Count(); ++c) {
                const DbColumn* column = DbColumnAt(columns, c);
                // Stops at the first column that cannot be fetched.
                if (!column)
                    break;
                const QString text = ReadText(QString::fromStdU16String(column->name), columns, row);
                if (!text.trimmed().isEmpty())
                    parts << text.trimmed();
            }
            data.company = parts.join(QStringLiteral(", "));
        }
    }
    for (const SectionDef& section : report.sections) {
        SectionData out;
        out.totals.assign(section.columns.size(), 0);
        const std::u16string sql = SubstituteParameters(section.query, values, true).toStdU16String();
        WideBuffer rows;
        WideBuffer columns;
        // A failing section stops the loop but still reaches DbDisconnect below; data keeps the
        // sections read before it.
        if (!DbQuery(&rows, db, sql.c_str(), &columns, true)) {
            error = QStringLiteral("the query of section \"%1\" failed").arg(section.title);
            ok = false;
            break;
        }
        QString previousKey;
        bool first = true;
        for (int32_t i = 0; i < DbRowCount(rows, columns); ++i) {
            const DbRow* row = DbRowAt(rows, columns, i);
            ReportRow r;
            r.marked = IsMarked(section, columns, row);
            // Groups are runs of equal key text, so the query must sort by the key: keys A, A, B,
            // A make three groups.
            if (!section.key.isEmpty()) {
                const QString key = ReadText(section.key, columns, row);
                r.groupStart = first || key != previousKey;
                previousKey = key;
            }
            first = false;
            if (r.groupStart)
                ++out.groups;
            for (size_t c = 0; c < section.columns.size(); ++c) {
                const ColumnDef& column = section.columns[c];
                r.cells.push_back(ReadCell(column, columns, row, r.marked));
                // group columns keep their text only on a group's first row; later rows lose the
                // text and skip the total. Example: a document total repeated on each of its three
                // item rows is printed and summed once.
                if (column.group && !r.groupStart) {
                    r.cells.back().text.clear();
                    continue;
                }
                if (column.total)
                    out.totals[c] += r.cells.back().value;
            }
            out.rows.push_back(std::move(r));
        }
        data.sections.push_back(std::move(out));
    }
    DbDisconnect(db);
    return ok;
}

} // namespace tabulo
