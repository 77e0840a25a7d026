/*
 * Lays out a report definition and its query data as A4 pages of positioned items, then paints
 * those pages. The constructor does the work once. It computes each section's column positions and
 * widths. It then walks the title lines, sections, rows and totals, starting a new page whenever
 * the next item would reach into the footer room, and keeps each page as a list of items with
 * their y. PaintPage and PaintAll only replay those lists through PaintItem and PaintCells. The
 * layout holds references to the ReportDef and ReportData, and painting reads texts and row
 * heights from them again, so both must outlive the layout and stay unchanged.
 */
#include "ReportLayout.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>

namespace tabulo {

namespace {

// A4 sides in decipoints: 210 mm is about 5953 and 297 mm about 8419.
constexpr double kA4Short = 210.0 * 720.0 / 25.4;
constexpr double kA4Long = 297.0 * 720.0 / 25.4;

double FromMm(double mm)
{
    // 720 decipoints per inch over 25.4 mm per inch; the 10 mm margin becomes about 283.5.
    return mm * 720.0 / 25.4;
}

bool RightAligned(ColumnKind kind)
{
    // Numbers line up on their right edge; text, dates and flags stay left.
    return kind == ColumnKind::Amount || kind == ColumnKind::Quantity;
}

} // namespace

ReportLayout::ReportLayout(const ReportDef& report, const ReportData& data, const ParameterValues& values)
    : m_report(report), m_data(data), m_values(values)
{
    m_pageWidth = report.landscape ? kA4Long : kA4Short;
    m_pageHeight = report.landscape ? kA4Short : kA4Long;
    m_margin = FromMm(10);
    // The font size is in points, so times 10 gives decipoints, and 1.45 adds line spacing: size 9
    // gives a line of 130.5.
    m_line = report.fontSize * 10 * 1.45;
    const double usable = m_pageWidth - 2 * m_margin;

    // Columns of the first line side by side, shrunk together when they do
    // not fit; second-line columns under their first-line twin.
    for (const SectionDef& section : report.sections) {
        SectionGeometry g;
        double total = 0;
        for (const ColumnDef& c : section.columns)
            if (!c.line2)
                total += FromMm(c.widthMm);
        // One factor for all columns keeps their proportions. Example: the landscape usable width
        // is about 7852, so columns summing to 300 mm (about 8504) get a factor of about 0.923.
        // Narrower sets keep factor 1 and leave the right side empty.
        const double factor = total > usable ? usable / total : 1.0;
        double x = m_margin;
        double x2 = m_margin;
        for (const ColumnDef& c : section.columns) {
            if (c.line2) {
                // Under its twin of the first line, else next on the second.
                g.twoLines = true;
                g.x.push_back(x2);
                g.width.push_back(FromMm(c.widthMm) * factor);
                bool twin = false;
                // The twin is the first first-line column with the same source text. Its index i
                // into section.columns is also its index into g.x and g.width, which get one entry
                // per column in column order.
                for (size_t i = 0; i < section.columns.size() && !twin; ++i) {
                    if (!section.columns[i].line2 && section.columns[i].source == c.source) {
                        g.x.back() = g.x[i];
                        g.width.back() = g.width[i];
                        twin = true;
                    }
                }
                if (!twin)
                    x2 += g.width.back();
            } else {
                g.x.push_back(x);
                g.width.push_back(FromMm(c.widthMm) * factor);
                x += g.width.back();
            }
        }
        // m_geometry is indexed like report.sections; RowHeight and PaintCells rely on that.
        m_geometry.push_back(g);
    }

    const double top = m_margin;
    // Two lines are kept free at the bottom; PaintPage draws the footer in the lower one.
    const double bottom = m_pageHeight - m_margin - 2 * m_line; // room for the footer
    std::vector<Item> page;
    double y = top;
    // Moving out of page and then clearing it leaves an empty vector for the next page; y restarts
    // at the top margin.
    auto newPage = [&] {
        m_pages.push_back(std::move(page));
        page.clear();
        y = top;
    };
    // An item stores only its top y; its height just advances the cursor and is worked out again
    // when painting.
    auto place = [&](ItemType type, int section, int row, double height) {
        page.push_back(Item{type, section, row, y});
        y += height;
    };
    place(ItemType::Title, -1, -1, m_line * 2);
    if (!data.company.isEmpty())
        place(ItemType::Company, -1, -1, m_line * 1.5);
    if (!report.heading.isEmpty())
        place(ItemType::Heading, -1, -1, m_line * 1.5);
    for (int s = 0; s < static_cast<int>(report.sections.size()); ++s) {
        const double heads = RowHeight(s, -1) + m_line * 0.3;
        const double titleHeight = m_line * 2;
        y += m_line * 0.5;
        // The section title, the heads and the first row stay together, so a title never ends a
        // page alone. The page-empty test avoids pushing an empty page when even that group cannot
        // fit. When a new page starts, the half-line gap added above is dropped.
        if (y + titleHeight + heads + RowHeight(s, 0) > bottom && !page.empty())
            newPage();
        place(ItemType::SectionTitle, s, -1, titleHeight);
        place(ItemType::ColumnHeads, s, -1, heads);
        // Expects one SectionData per section; at() throws std::out_of_range otherwise.
        const SectionData& data = m_data.sections.at(static_cast<size_t>(s));
        for (int r = 0; r < static_cast<int>(data.rows.size()); ++r) {
            const double row = RowHeight(s, r);
            // Each continuation page repeats the column heads but not the section title.
            if (y + row > bottom) {
                newPage();
                place(ItemType::ColumnHeads, s, -1, heads);
            }
            place(ItemType::Row, s, r, row);
        }
        // The totals band is one heading-sized row plus half a line for the rule above it.
        const double total = RowHeight(s, -1) + m_line * 0.5;
        if (y + total > bottom) {
            newPage();
            place(ItemType::ColumnHeads, s, -1, heads);
        }
        place(ItemType::Total, s, -1, total);
    }
    // newPage only pushes the pages it closes, so the page still being filled is added here.
    m_pages.push_back(std::move(page));
}

QPageLayout::Orientation ReportLayout::Orientation() const
{
    return m_report.landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
}

double ReportLayout::RowHeight(int section, int row) const
{
    const size_t s = static_cast<size_t>(section);
    // In a single-line section every row, heading and total is one line.
    if (!m_geometry.at(s).twoLines)
        return m_line;
    // Headings and totals of a two-line section always take both lines, since captions and totals
    // may sit on the second.
    if (row < 0)
        return m_line * 2;
    // A row prints its second line only when something is on it.
    const SectionDef& def = m_report.sections.at(s);
    const SectionData& data = m_data.sections.at(s);
    // An out-of-range row counts as two lines; the constructor asks for row 0 of sections that may
    // have no rows.
    if (static_cast<size_t>(row) >= data.rows.size())
        return m_line * 2;
    const ReportRow& r = data.rows[static_cast<size_t>(row)];
    // Cells pair with columns by index; a row with fewer cells than columns is checked only over
    // the cells it has.
    for (size_t c = 0; c < def.columns.size() && c < r.cells.size(); ++c)
        if (def.columns[c].line2 && !r.cells[c].text.isEmpty())
            return m_line * 2;
    return m_line;
}

void ReportLayout::PaintCells(QPainter& painter, int section, double y, const std::vector<QString>& texts,
                              bool bold, bool captions) const
{
    const SectionDef& def = m_report.sections.at(static_cast<size_t>(section));
    const SectionGeometry& g = m_geometry.at(static_cast<size_t>(section));
    QFont font(m_report.fontFamily);
    font.setStyleHint(QFont::SansSerif);
    // This is the same size the constructor used for m_line, so the text fits the row height.
    font.setPixelSize(m_report.fontSize * 10);
    font.setBold(bold);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const double pad = m_line * 0.15;
    for (size_t c = 0; c < def.columns.size() && c < texts.size(); ++c) {
        if (texts[c].isEmpty())
            continue;
        const ColumnDef& column = def.columns[c];
        // Second-line columns are drawn one line lower; pad trims 15% of a line from each side.
        const QRectF cell(g.x[c] + pad, y + (column.line2 ? m_line : 0), g.width[c] - 2 * pad, m_line);
        // Second-line values in blue-grey, unless the row is marked red.
        const QPen pen = painter.pen();
        // The pen set by PaintItem decides the colour: red for marked rows, black otherwise.
        // Marked rows therefore stay red on both lines.
        if (column.line2 && pen.color() == QColor(Qt::black))
            painter.setPen(QColor(40, 60, 130));
        const int align = Qt::AlignVCenter | (RightAligned(column.kind) ? Qt::AlignRight : Qt::AlignLeft);
        // Measured with the full-size font, so a text that fits is drawn unchanged.
        const double needed = metrics.horizontalAdvance(texts[c]);
        if (needed <= cell.width()) {
            painter.drawText(cell, align, texts[c]);
        } else if (column.kind == ColumnKind::Text && !captions) {
            // Names and addresses may lose their end ...
            painter.drawText(cell, align, metrics.elidedText(texts[c], Qt::ElideRight, cell.width()));
        } else {
            // ... an amount, a date, a number or a caption never does: it
            // is printed whole in a smaller font.
            QFont smaller = font;
            // The size shrinks by the overflow ratio: a 90 decipoint font, a 300-wide cell and a
            // 400-wide text give 67. qMax keeps the size at least 1.
            smaller.setPixelSize(qMax(1, static_cast<int>(font.pixelSize() * cell.width() / needed)));
            painter.setFont(smaller);
            painter.drawText(cell, align, texts[c]);
            painter.setFont(font);
        }
        // The pen is restored per cell so the blue-grey of one second-line column does not carry
        // over to the next column.
        painter.setPen(pen);
    }
}

void ReportLayout::PaintItem(QPainter& painter, const Item& item) const
{
    const double left = m_margin;
    const double right = m_pageWidth - m_margin;
    QFont font(m_report.fontFamily);
    font.setStyleHint(QFont::SansSerif);
    // Every item starts from a black pen and a fresh font, so no style leaks from one item to the
    // next.
    painter.setPen(Qt::black);
    switch (item.type) {
    case ItemType::Title:
        font.setPixelSize((m_report.fontSize + 6) * 10);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(QRectF(left, item.y, right - left, m_line * 2), Qt::AlignLeft | Qt::AlignVCenter,
                         m_report.title);
        break;
    case ItemType::Company:
        font.setPixelSize((m_report.fontSize + 2) * 10);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(QRectF(left, item.y, right - left, m_line * 1.5), Qt::AlignLeft | Qt::AlignVCenter,
                         m_data.company);
        break;
    case ItemType::Heading:
        font.setPixelSize((m_report.fontSize + 1) * 10);
        painter.setFont(font);
        painter.drawText(QRectF(left, item.y, right - left, m_line * 1.5), Qt::AlignLeft | Qt::AlignVCenter,
                         SubstituteParameters(m_report.heading, m_values, false));
        break;
    case ItemType::SectionTitle:
        font.setPixelSize((m_report.fontSize + 3) * 10);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(QRectF(left, item.y, right - left, m_line * 2), Qt::AlignLeft | Qt::AlignVCenter,
                         m_report.sections.at(static_cast<size_t>(item.section)).title);
        break;
    case ItemType::ColumnHeads: {
        const SectionDef& def = m_report.sections.at(static_cast<size_t>(item.section));
        const double height = RowHeight(item.section, -1);
        // The grey band spans the printable width and, in a two-line section, both lines.
        painter.fillRect(QRectF(left, item.y, right - left, height), QColor(230, 230, 230));
        std::vector<QString> captions;
        for (const ColumnDef& c : def.columns)
            captions.push_back(c.caption);
        // captions=true: column heads are never cut short, only shrunk.
        PaintCells(painter, item.section, item.y, captions, true, true);
        painter.setPen(QPen(Qt::black, 4));
        painter.drawLine(QPointF(left, item.y + height), QPointF(right, item.y + height));
        break;
    }
    case ItemType::Row: {
        const SectionData& data = m_data.sections.at(static_cast<size_t>(item.section));
        const ReportRow& row = data.rows.at(static_cast<size_t>(item.row));
        const SectionDef& def = m_report.sections.at(static_cast<size_t>(item.section));
        // When the section has a key, a grey rule goes above each new group, but never above the
        // section's first row.
        if (!def.key.isEmpty() && row.groupStart && item.row > 0) {
            painter.setPen(QPen(QColor(150, 150, 150), 2));
            painter.drawLine(QPointF(left, item.y), QPointF(right, item.y));
        }
        std::vector<QString> texts;
        for (const Cell& cell : row.cells)
            texts.push_back(cell.text);
        // PaintCells reads this pen to choose the second-line colour.
        painter.setPen(row.marked ? QColor(200, 0, 0) : QColor(Qt::black));
        PaintCells(painter, item.section, item.y, texts, false, false);
        break;
    }
    case ItemType::Total: {
        const SectionDef& def = m_report.sections.at(static_cast<size_t>(item.section));
        const SectionData& data = m_data.sections.at(static_cast<size_t>(item.section));
        const double y = item.y + m_line * 0.25;
        painter.setPen(QPen(Qt::black, 4));
        painter.drawLine(QPointF(left, y), QPointF(right, y));
        std::vector<QString> texts(def.columns.size());
        for (size_t c = 0; c < def.columns.size(); ++c) {
            const ColumnDef& column = def.columns[c];
            // Quantities carry four decimals and everything else two, matching how ReadCell scaled
            // them.
            if (column.total)
                texts[c] = FormatAmount(data.totals[c], column.kind == ColumnKind::Quantity ? 4 : 2);
        }
        const int rows = static_cast<int>(data.rows.size());
        const QString count = def.key.isEmpty()
                                  ? QStringLiteral("Razem: %1").arg(rows)
                                  : QStringLiteral("Razem: %1 dok., %2 poz.").arg(data.groups).arg(rows);
        painter.setPen(Qt::black);
        // The count takes the first column (and the ones after it that have
        // no total).
        size_t span = 0;
        // Example: for the columns date, name and amount with total, span is 2, so the count may
        // run across the date and name columns.
        while (span < def.columns.size() && !def.columns[span].total && !def.columns[span].line2)
            ++span;
        // The first cell's text gives way to the count.
        texts[0].clear();
        PaintCells(painter, item.section, y, texts, true, false);
        font.setPixelSize(m_report.fontSize * 10);
        font.setBold(true);
        painter.setFont(font);
        const auto& g = m_geometry.at(static_cast<size_t>(item.section));
        // When span is 0, that is when the first column has a total or sits on the second line,
        // the count gets a fixed 40 mm.
        const double spanRight = span > 0 ? g.x[span - 1] + g.width[span - 1] : left + FromMm(40);
        painter.drawText(QRectF(left + m_line * 0.15, y, spanRight - left, m_line),
                         Qt::AlignLeft | Qt::AlignVCenter, count);
        break;
    }
    }
}

void ReportLayout::PaintPage(QPainter& painter, int index, const QRectF& target) const
{
    painter.save();
    painter.translate(target.topLeft());
    // Maps the decipoint page onto target. x and y scale separately, so a target with another
    // aspect ratio stretches the page.
    painter.scale(target.width() / m_pageWidth, target.height() / m_pageHeight);
    painter.fillRect(QRectF(0, 0, m_pageWidth, m_pageHeight), Qt::white);
    for (const Item& item : m_pages.at(static_cast<size_t>(index)))
        PaintItem(painter, item);

    QString footer = m_report.footer;
    // %n is the page number counted from 1; %N is the page count.
    footer.replace(QStringLiteral("%n"), QString::number(index + 1));
    footer.replace(QStringLiteral("%N"), QString::number(PageCount()));
    QFont font(m_report.fontFamily);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(m_report.fontSize * 10);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(m_margin, m_pageHeight - m_margin - m_line, m_pageWidth - 2 * m_margin, m_line),
                     Qt::AlignCenter, footer);
    painter.restore();
}

bool ReportLayout::PaintAll(QPagedPaintDevice& device) const
{
    // Zero margins make device.width() and height() the whole sheet, which PaintPage fills edge to
    // edge. The orientation matches the page size the layout was built for.
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), Orientation(), QMarginsF(0, 0, 0, 0)));
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    for (int i = 0; i < PageCount(); ++i) {
        // Every page except the first needs newPage; painter.begin already opened the first one.
        if (i > 0 && !device.newPage())
            return false;
        PaintPage(painter, i, QRectF(0, 0, device.width(), device.height()));
    }
    return painter.end();
}

} // namespace tabulo
