#pragma once
// A report laid out in pages. Coordinates are decipoints (1/720 inch) on an
// A4 page; PaintPage scales them onto whatever device rectangle it is given,
// so the preview, the printer and the PDF writer draw the same pages.

#include "ReportModel.h"

#include <QPageLayout>
#include <QRectF>

class QPainter;
class QPagedPaintDevice;

namespace tabulo {

class ReportLayout
{
  public:
    ReportLayout(const ReportDef& report, const ReportData& data, const ParameterValues& values);

    int PageCount() const { return static_cast<int>(m_pages.size()); }
    QSizeF PageSize() const { return {m_pageWidth, m_pageHeight}; } // decipoints
    QPageLayout::Orientation Orientation() const;
    // Draws page `index` (0-based) filling `target` (device coordinates).
    void PaintPage(QPainter& painter, int index, const QRectF& target) const;
    // Every page onto a PDF writer or printer; false when painting fails.
    bool PaintAll(QPagedPaintDevice& device) const;

  private:
    enum class ItemType { Title, Company, Heading, SectionTitle, ColumnHeads, Row, Total };
    struct Item
    {
        ItemType type;
        int section = -1;
        int row = -1;
        double y = 0;
    };
    struct SectionGeometry
    {
        std::vector<double> x;     // left edge of each column
        std::vector<double> width; // width of each column
        bool twoLines = false;
    };

    double RowHeight(int section, int row) const; // row -1: headings and totals
    void PaintItem(QPainter& painter, const Item& item) const;
    // `captions`: the column heads, printed whole like the amounts.
    void PaintCells(QPainter& painter, int section, double y, const std::vector<QString>& texts, bool bold,
                    bool captions) const;

    const ReportDef& m_report;
    const ReportData& m_data;
    ParameterValues m_values;
    double m_pageWidth = 0;
    double m_pageHeight = 0;
    double m_margin = 0;
    double m_line = 0;
    std::vector<SectionGeometry> m_geometry;
    std::vector<std::vector<Item>> m_pages;
};

} // namespace tabulo
