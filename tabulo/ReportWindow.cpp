/*
 * Shows one prepared report as pages stacked in a scrolling view, with zoom, printing and PDF
 * saving that all draw through the same ReportLayout. The window builds that layout from the
 * report and data it owns, and PagesView only keeps a reference to it, so the layout has to exist
 * before the view. Each window adds itself to a static set in its constructor and removes itself
 * in its destructor. OpenCount and CloseAll read that set.
 */
#include "ReportWindow.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include <set>

namespace tabulo {

namespace {

std::set<ReportWindow*>& OpenWindows()
{
    // A function-local static, so the set exists before the first window registers.
    static std::set<ReportWindow*> windows;
    return windows;
}

constexpr double kGap = 12; // pixels between pages

} // namespace

// All pages one under the other at the chosen zoom (1.0 = 96 pixels per inch).
class PagesView : public QWidget
{
  public:
    // Sizes itself at once, so the scroll area knows the full height before the first paint.
    explicit PagesView(const ReportLayout& layout) : m_layout(layout) { Resize(); }

    void SetZoom(double zoom)
    {
        m_zoom = zoom;
        Resize();
        update();
    }
    double Zoom() const { return m_zoom; }

  protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(128, 128, 128));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const QSizeF page = PagePixels();
        for (int i = 0; i < m_layout.PageCount(); ++i) {
            const QRectF target(kGap, kGap + i * (page.height() + kGap), page.width(), page.height());
            m_layout.PaintPage(painter, i, target);
        }
    }

  private:
    // The page size is in decipoints, 720 per inch, and becomes pixels at 96 per inch times the
    // zoom. For example, 7200 decipoints give 960 pixels at zoom 1 and 1200 at zoom 1.25.
    QSizeF PagePixels() const
    {
        const QSizeF size = m_layout.PageSize(); // decipoints
        return {size.width() / 720.0 * 96.0 * m_zoom, size.height() / 720.0 * 96.0 * m_zoom};
    }
    // The fixed size lets the scroll area cover every page: one page wide plus a gap on each side,
    // and one gap above each page and below the last. Three pages of 1000 pixels give 3 * 1012 +
    // 12 = 3048.
    void Resize()
    {
        const QSizeF page = PagePixels();
        setFixedSize(static_cast<int>(page.width() + 2 * kGap),
                     static_cast<int>(m_layout.PageCount() * (page.height() + kGap) + kGap));
    }

    const ReportLayout& m_layout;
    double m_zoom = 1.0;
};

ReportWindow::ReportWindow(QWidget* owner, std::unique_ptr<ReportDef> report,
                           std::unique_ptr<ReportData> data, const ParameterValues& values)
    : QWidget(owner, Qt::Window), m_report(std::move(report)), m_data(std::move(data))
{
    // Closing deletes the window, and its destructor then removes it from the open set.
    setAttribute(Qt::WA_DeleteOnClose);
    OpenWindows().insert(this);
    // Built before PagesView, which keeps a reference to this layout.
    m_layout = std::make_unique<ReportLayout>(*m_report, *m_data, values);
    setWindowTitle(m_report->title);

    auto* tools = new QHBoxLayout;
    auto* zoomOut = new QPushButton(QStringLiteral("−"), this);
    auto* zoomIn = new QPushButton(QStringLiteral("+"), this);
    auto* fitWidth = new QPushButton(QStringLiteral("Szerokość strony"), this);
    auto* print = new QPushButton(QStringLiteral("Drukuj ..."), this);
    auto* pdf = new QPushButton(QStringLiteral("Zapisz PDF ..."), this);
    auto* close = new QPushButton(QStringLiteral("Zamknij"), this);
    zoomOut->setObjectName(QStringLiteral("zoomOut"));
    zoomIn->setObjectName(QStringLiteral("zoomIn"));
    print->setObjectName(QStringLiteral("print"));
    pdf->setObjectName(QStringLiteral("savePdf"));
    m_zoomLabel = new QLabel(this);
    tools->addWidget(zoomOut);
    tools->addWidget(m_zoomLabel);
    tools->addWidget(zoomIn);
    tools->addWidget(fitWidth);
    tools->addStretch(1);
    tools->addWidget(print);
    tools->addWidget(pdf);
    tools->addWidget(close);

    m_view = new PagesView(*m_layout);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidget(m_view);
    m_scroll->setAlignment(Qt::AlignHCenter);
    m_scroll->setBackgroundRole(QPalette::Dark);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(tools);
    layout->addWidget(m_scroll, 1);

    connect(zoomIn, &QPushButton::clicked, this, [this] { SetZoom(Zoom() * 1.25); });
    connect(zoomOut, &QPushButton::clicked, this, [this] { SetZoom(Zoom() / 1.25); });
    connect(fitWidth, &QPushButton::clicked, this, [this] {
        // This is the page width in pixels at zoom 1. The zoom leaves one gap on each side, so a
        // 1000-pixel viewport and a 960-pixel page give (1000 - 24) / 960, about 1.02.
        const double page = m_layout->PageSize().width() / 720.0 * 96.0;
        SetZoom((m_scroll->viewport()->width() - 2 * kGap) / page);
    });
    connect(print, &QPushButton::clicked, this, [this] { Print(); });
    connect(pdf, &QPushButton::clicked, this, [this] { AskAndSavePdf(); });
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    // "Rejestr sprzedaży i zakupów VAT 03-2021.pdf": the title and the month
    // (parameters 2 and 3), without characters a file name cannot hold.
    QString name = m_report->title;
    // The month is padded to two digits, so 3 and 2021 add " 03-2021". If either value is empty,
    // only the title is used.
    if (!values[1].isEmpty() && !values[2].isEmpty())
        name += QStringLiteral(" %1-%2").arg(values[1].rightJustified(2, QLatin1Char('0')), values[2]);
    // A title "A/B" becomes "A_B".
    name.replace(QRegularExpression(QStringLiteral("[/\\\\:*?\"<>|\\x00-\\x1f]")), QStringLiteral("_"));
    m_pdfName =
        name.trimmed().isEmpty() ? QStringLiteral("raport.pdf") : name.trimmed() + QStringLiteral(".pdf");

    resize(1100, 760);
    // Goes through SetZoom so the label shows 100% from the start.
    SetZoom(1.0);
}

ReportWindow::~ReportWindow()
{
    OpenWindows().erase(this);
}

int ReportWindow::OpenCount()
{
    return static_cast<int>(OpenWindows().size());
}

void ReportWindow::CloseAll()
{
    // Walks a copy, because each delete runs the destructor, which erases from the live set.
    const std::set<ReportWindow*> windows = OpenWindows();
    for (ReportWindow* window : windows)
        delete window;
}

void ReportWindow::SetZoom(double zoom)
{
    // The zoom is held between 25% and 400%, so repeated presses of + stop at 4.0.
    m_view->SetZoom(qBound(0.25, zoom, 4.0));
    UpdateZoomLabel();
}

double ReportWindow::Zoom() const
{
    return m_view->Zoom();
}

void ReportWindow::UpdateZoomLabel()
{
    // The percentage is rounded: 1.25 * 1.25 = 1.5625 shows as 156%.
    m_zoomLabel->setText(QStringLiteral("%1%").arg(qRound(Zoom() * 100)));
}

bool ReportWindow::SaveAsPdf(const QString& path) const
{
    QPdfWriter writer(path);
    writer.setTitle(m_report->title);
    writer.setCreator(QStringLiteral("Tabulo"));
    // The result is whatever PaintAll reports for the file at `path`.
    return m_layout->PaintAll(writer);
}

void ReportWindow::Print()
{
    QPrinter printer(QPrinter::HighResolution);
    // Full page, so the layout's coordinates start at the paper corner rather than at the
    // printable margin.
    printer.setFullPage(true);
    QPrintDialog dialog(&printer, this);
    // Nothing prints when the dialog is cancelled.
    if (dialog.exec() == QDialog::Accepted)
        m_layout->PaintAll(printer);
}

void ReportWindow::keyPressEvent(QKeyEvent* event)
{
    // Escape closes the window, as it closes any dialog.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

std::unique_ptr<QFileDialog> ReportWindow::MakePdfDialog()
{
    auto dialog = std::make_unique<QFileDialog>(this, QStringLiteral("Zapisz PDF"), QDir::currentPath(),
                                                QStringLiteral("PDF (*.pdf)"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setDefaultSuffix(QStringLiteral("pdf"));
    // Proposes the name built in the constructor, in the current directory.
    dialog->selectFile(m_pdfName);
    return dialog;
}

QString ReportWindow::WithPdfSuffix(const QString& path)
{
    // The ending is matched in any case: "a.PDF" stays as it is, "a.txt" becomes "a.txt.pdf", and
    // an empty path stays empty.
    if (path.isEmpty() || QFileInfo(path).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0)
        return path;
    return path + QStringLiteral(".pdf");
}

void ReportWindow::AskAndSavePdf()
{
    std::unique_ptr<QFileDialog> dialog = MakePdfDialog();
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return;
    const QString path = WithPdfSuffix(dialog->selectedFiles().constFirst());
    if (!path.isEmpty())
        SaveAsPdf(path);
}

} // namespace tabulo
