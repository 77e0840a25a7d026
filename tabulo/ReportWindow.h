#pragma once
// The report window: the pages of one report, zoom, print and save as PDF.
// Non-modal, owned by the window that opened it, deleted when closed. The
// engine counts the windows alive (tabu_can_exit, tabu_get_open_count).

#include "ReportLayout.h"

#include <QWidget>

#include <memory>

class QLabel;
class QScrollArea;

namespace tabulo {

class PagesView;

class ReportWindow : public QWidget
{
  public:
    ReportWindow(QWidget* owner, std::unique_ptr<ReportDef> report, std::unique_ptr<ReportData> data,
                 const ParameterValues& values);
    ~ReportWindow() override;

    static int OpenCount();
    static void CloseAll();

    void SetZoom(double zoom);
    double Zoom() const;
    bool SaveAsPdf(const QString& path) const;
    int PageCount() const { return m_layout->PageCount(); }

  private:
    void Print();
    void AskAndSavePdf();
    void UpdateZoomLabel();

    std::unique_ptr<ReportDef> m_report;
    std::unique_ptr<ReportData> m_data;
    std::unique_ptr<ReportLayout> m_layout;
    PagesView* m_view = nullptr;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_zoomLabel = nullptr;
};

} // namespace tabulo
