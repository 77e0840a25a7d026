#pragma once
// The report window: the pages of one report, zoom, print and save as PDF.
// Non-modal, owned by the window that opened it, deleted when closed. The
// engine counts the windows alive (tabu_can_exit, tabu_get_open_count).

#include "ReportLayout.h"

#include <QWidget>

#include <memory>

class QFileDialog;
class QKeyEvent;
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
    // The name "Zapisz PDF ..." proposes: the report's title and its month.
    QString ProposedPdfName() const { return m_pdfName; }
    // The save dialog of "Zapisz PDF ...", before it is shown.
    std::unique_ptr<QFileDialog> MakePdfDialog();
    // A name typed without an ending gets ".pdf".
    static QString WithPdfSuffix(const QString& path);
    QScrollArea* ScrollArea() const { return m_scroll; }
    int PageCount() const { return m_layout->PageCount(); }

  protected:
    void keyPressEvent(QKeyEvent* event) override;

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
    QString m_pdfName;
};

} // namespace tabulo
