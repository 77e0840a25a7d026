// The three reports of the fixture month (the month of the reference JPK
// files in tests/data/jpk), rendered by the report engine into PDF and read
// back with pdftotext: page footers, section titles, Polish names, the FP
// row, and each section's totals against the figures of the JPK file; the
// temporary report files; the report windows and their count.
#include "platform/CodePage.h"
#include "reports/EmbeddedReports.h"
#include "reports/ReportEngine.h"
#include "reports/ReportFixture.h"
#include "support/RecordingInterface.h"
#include "support/TempDir.h"
#include "warehouse/WarehouseBuilder.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>

namespace kmjpk::test {
namespace {

namespace fs = std::filesystem;

// A figure of a JPK reference file: the text of the first element `name`.
QString JpkFigure(const std::string& file, const QString& name)
{
    const QString xml = QString::fromStdString(ReadFileBytes(SourceDir() + "/tests/data/jpk/" + file));
    const QRegularExpression re(QStringLiteral("<(?:tns:)?%1>([^<]*)<").arg(name));
    const auto m = re.match(xml);
    return m.hasMatch() ? m.captured(1) : QStringLiteral("missing ") + name;
}

// "1234.50" (JPK) and "1 234,50" (report) as hundredths.
long long Hundredths(QString text)
{
    text.remove(QChar(0x00A0)).remove(QLatin1Char(' ')).replace(QLatin1Char(','), QLatin1Char('.'));
    return std::llround(text.toDouble() * 100);
}

QString PdfText(const std::string& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"),
            {QStringLiteral("-layout"), QString::fromStdString(pdf), QStringLiteral("-")});
    EXPECT_TRUE(p.waitForFinished(60000));
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The amounts printed on a line, left to right.
std::vector<long long> AmountsOn(const QString& line)
{
    static const QRegularExpression amount(QStringLiteral("-?\\d{1,3}(?:\\x{00A0}\\d{3})*,\\d\\d(?!\\d)"));
    std::vector<long long> values;
    for (auto it = amount.globalMatch(line); it.hasNext();)
        values.push_back(Hundredths(it.next().captured(0)));
    return values;
}

// The total line of the section titled `title` (the first "Razem:" after it)
// and the line below it.
QStringList TotalLines(const QString& text, const QString& title)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    qsizetype i = 0;
    while (i < lines.size() && lines[i].trimmed() != title)
        ++i;
    while (i < lines.size() && !lines[i].contains(QStringLiteral("Razem:")))
        ++i;
    if (i >= lines.size())
        return {};
    return {lines[i], i + 1 < lines.size() ? lines[i + 1] : QString()};
}

// Pixels of clear red on the first page of a PDF.
int RedPixels(const std::string& pdf)
{
    const QString base = QString::fromStdString(pdf) + QStringLiteral(".page");
    QProcess raster;
    raster.start(QStringLiteral("pdftoppm"),
                 {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-f"),
                  QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), QString::fromStdString(pdf),
                  base});
    EXPECT_TRUE(raster.waitForFinished(60000));
    const QImage page(base + QStringLiteral("-1.png"));
    EXPECT_FALSE(page.isNull());
    int red = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            red += c.red() > 150 && c.green() < 90 && c.blue() < 90;
        }
    return red;
}

class ReportsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!ReportEngineLoaded()) {
            ASSERT_NE(tabulo_load(KMJPK_TABULO_PATH), nullptr);
        }
        TabuSetFbClient(u"");
        TabuInit();
        m_previous = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString(m_dir.Path()));
    }
    void TearDown() override { QDir::setCurrent(m_previous); }

    QString Render(int report)
    {
        const std::string pdf = m_dir.File("raport" + std::to_string(report) + ".pdf");
        const ReportParameters p = MakeReportParameters(Utf8ToUtf16Path(ReportFixtureDatabase()), 2021, 3);
        EXPECT_TRUE(RenderEmbeddedReport(report, p, Utf8ToUtf16Path(pdf)));
        EXPECT_TRUE(fs::exists(pdf));
        return PdfText(pdf);
    }
    static std::u16string Utf8ToUtf16Path(const std::string& s)
    {
        return QString::fromStdString(s).toStdU16String();
    }

    TempDir m_dir;
    QString m_previous;
};

TEST_F(ReportsTest, SalesAndPurchaseRegisterMatchesJpkVat)
{
    const QString text = Render(1);
    EXPECT_TRUE(text.contains(QStringLiteral("Strona 1 / ")));
    EXPECT_TRUE(text.contains(QStringLiteral("Sprzedaże")));
    EXPECT_TRUE(text.contains(QStringLiteral("Zakupy")));
    EXPECT_TRUE(text.contains(QStringLiteral("Dostawca Sp. z o.o.")));
    // The receipt with FP is in the register, marked.
    const auto fpLine = text.split(QLatin1Char('\n')).filter(QStringLiteral("KS 1/2021"));
    ASSERT_EQ(fpLine.size(), 1);
    EXPECT_TRUE(fpLine[0].contains(QRegularExpression(QStringLiteral("\\bFP\\s*$"))));

    // FP rows are printed in red: the page has red ink (report 2 has none).
    EXPECT_GT(RedPixels(m_dir.File("raport1.pdf")), 20);

    const std::string vat = "Hurtownia_Testowa_03_2021_Vat3.xml";
    const QStringList sales = TotalLines(text, QStringLiteral("Sprzedaże"));
    ASSERT_EQ(sales.size(), 2);
    EXPECT_TRUE(sales[0].contains(QStringLiteral("Razem: ") +
                                  JpkFigure(vat, QStringLiteral("LiczbaWierszySprzedazy"))));
    // Second line: the copies with 0 for FP rows.
    const auto copies = AmountsOn(sales[1]);
    ASSERT_EQ(copies.size(), 9u) << sales[1].toStdString();
    // First line: all rows, the FP receipt's 46,00 of tax included; their tax
    // is the output tax of JPK_VAT, whose schema knows no FP mark.
    const auto all = AmountsOn(sales[0]);
    ASSERT_EQ(all.size(), 9u);
    EXPECT_EQ(all.back(), Hundredths(JpkFigure(vat, QStringLiteral("PodatekNalezny"))));
    EXPECT_EQ(all.back() - copies.back(), 4600);

    const QStringList purchases = TotalLines(text, QStringLiteral("Zakupy"));
    ASSERT_EQ(purchases.size(), 2);
    EXPECT_TRUE(purchases[0].contains(QStringLiteral("Razem: ") +
                                      JpkFigure(vat, QStringLiteral("LiczbaWierszyZakupow"))));
    const auto purchaseTotals = AmountsOn(purchases[0]);
    ASSERT_EQ(purchaseTotals.size(), 2u);
    EXPECT_EQ(purchaseTotals[1], Hundredths(JpkFigure(vat, QStringLiteral("PodatekNaliczony"))));
}

TEST_F(ReportsTest, InvoiceReportsMatchJpkFa)
{
    const std::string fa = "Hurtownia_Testowa_03_2021_Fa.xml";
    const QString invoices = Render(2);
    EXPECT_TRUE(invoices.contains(QStringLiteral("Faktury sprzedaży")));
    EXPECT_TRUE(invoices.contains(QStringLiteral("Strona 1 / 1")));
    EXPECT_EQ(RedPixels(m_dir.File("raport2.pdf")), 0);
    const QStringList total2 = TotalLines(invoices, QStringLiteral("Faktury sprzedaży"));
    ASSERT_FALSE(total2.isEmpty());
    EXPECT_TRUE(
        total2[0].contains(QStringLiteral("Razem: ") + JpkFigure(fa, QStringLiteral("LiczbaFaktur"))));
    const auto sums2 = AmountsOn(total2[0]);
    ASSERT_FALSE(sums2.empty());
    EXPECT_EQ(sums2.front(), Hundredths(JpkFigure(fa, QStringLiteral("WartoscFaktur"))));

    const QString lines = Render(3);
    EXPECT_TRUE(lines.contains(QStringLiteral("Książka, szkolna")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Usługa medyczna")));
    const QStringList total3 = TotalLines(lines, QStringLiteral("Faktury sprzedaży"));
    ASSERT_EQ(total3.size(), 2);
    EXPECT_TRUE(total3[0].contains(QStringLiteral("Razem: %1 dok., %2 poz.")
                                       .arg(JpkFigure(fa, QStringLiteral("LiczbaFaktur")),
                                            JpkFigure(fa, QStringLiteral("LiczbaWierszyFaktur")))));
    // Line values: net, tax, gross; the net of the lines is the JPK's line
    // total (the sum of P_11), and the invoices' gross (second line) is the
    // invoice total.
    const auto lineSums = AmountsOn(total3[0]);
    ASSERT_EQ(lineSums.size(), 3u) << total3[0].toStdString();
    EXPECT_EQ(lineSums[0], Hundredths(JpkFigure(fa, QStringLiteral("WartoscWierszyFaktur"))));
    EXPECT_EQ(lineSums[0] + lineSums[1], lineSums[2]);
    const auto invoiceSums = AmountsOn(total3[1]);
    ASSERT_FALSE(invoiceSums.empty());
    EXPECT_EQ(invoiceSums.front(), Hundredths(JpkFigure(fa, QStringLiteral("WartoscFaktur"))));
}

TEST_F(ReportsTest, TemporaryFileTakesFreeNumberedNameAndIsRemoved)
{
    RecordingInterface ui;
    ASSERT_TRUE(WriteFileBytes("tmp_rap1.sfm", "occupied"));
    ASSERT_TRUE(WriteFileBytes("tmp_rap1_xxx_1.sfm", "occupied"));
    std::string name;
    ASSERT_TRUE(WriteReportTemplate(nullptr, 1, name));
    EXPECT_EQ(name, "tmp_rap1_xxx_2.sfm");
    WideBuffer resource(1);
    const std::string written = ReadFileBytes(name);
    EXPECT_EQ(written.rfind("tabulo-report 1", 0), 0u);
    EXPECT_EQ(written, ReadFileBytes(SourceDir() + "/resources/reports/RAP1.rep"));
    fs::remove(name);

    // The render removes its file as soon as the engine returns.
    const ReportParameters p = MakeReportParameters(Utf8ToUtf16Path(ReportFixtureDatabase()), 2021, 3);
    ASSERT_TRUE(RenderEmbeddedReport(2, p, u"r.pdf"));
    EXPECT_FALSE(fs::exists("tmp_rap2.sfm"));
    EXPECT_EQ(ReadFileBytes("tmp_rap1.sfm"), "occupied");

    // Every name taken: a message instead of trying for ever.
    for (int i = 2; i <= kReportFileNameTries; ++i)
        ASSERT_TRUE(WriteFileBytes("tmp_rap1_xxx_" + std::to_string(i) + ".sfm", ""));
    EXPECT_FALSE(WriteReportTemplate(nullptr, 1, name));
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0], u"Nie można utworzyć pliku tymczasowego raportu: tmp_rap1.sfm ...");
    // An unknown report: silently nothing.
    EXPECT_FALSE(WriteReportTemplate(nullptr, 4, name));
    EXPECT_EQ(ui.Messages().size(), 1u);
}

TEST_F(ReportsTest, ReportWindowsAreCountedUntilClosed)
{
    RecordingInterface ui;
    QWidget owner;
    owner.show();
    const ReportParameters p = MakeReportParameters(Utf8ToUtf16Path(ReportFixtureDatabase()), 2021, 3);
    ASSERT_TRUE(OpenEmbeddedReport(&owner, 1, p));
    EXPECT_FALSE(fs::exists("tmp_rap1.sfm"));
    ASSERT_TRUE(OpenEmbeddedReport(&owner, 3, p));
    EXPECT_EQ(TabuGetOpenCount(), 2);
    EXPECT_EQ(TabuCanExit(), 0);
    QWidgetList windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->parentWidget() == &owner)
            windows << w;
    ASSERT_EQ(windows.size(), 2);
    EXPECT_TRUE(windows[0]->windowTitle().contains(QStringLiteral("Rejestr")) ||
                windows[1]->windowTitle().contains(QStringLiteral("Rejestr")));
    windows[0]->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TabuGetOpenCount(), 1);
    windows[1]->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TabuGetOpenCount(), 0);
    EXPECT_NE(TabuCanExit(), 0);
    EXPECT_TRUE(ui.Events().empty());
}

TEST_F(ReportsTest, EveryAmountIsWholeAndTheCompanyIsNamed)
{
    const std::string vat = "Hurtownia_Testowa_03_2021_Vat3.xml";
    const QString name = JpkFigure(vat, QStringLiteral("PelnaNazwa"));
    const QString nip = JpkFigure(vat, QStringLiteral("NIP"));
    // A number, a date or a caption cut short ends in the ellipsis right
    // after a digit or inside a heading word.
    static const QRegularExpression cutNumber(QStringLiteral("[\\d,.\\-]\\x{2026}"));
    for (int report = 1; report <= 3; ++report) {
        const QString text = Render(report);
        EXPECT_TRUE(text.contains(name)) << report;
        EXPECT_TRUE(text.contains(QStringLiteral("NIP ") + nip)) << report;
        EXPECT_FALSE(text.contains(cutNumber)) << report << text.toStdString();
        // Every column head prints whole.
        const QString definition = QString::fromStdString(
            ReadFileBytes(SourceDir() + "/resources/reports/RAP" + std::to_string(report) + ".rep"));
        for (const QString& line : definition.split(QLatin1Char('\n'))) {
            if (!line.startsWith(QStringLiteral("column ")))
                continue;
            const QString caption = line.mid(7).section(QLatin1Char('|'), 0, 0).trimmed();
            EXPECT_TRUE(text.contains(caption)) << report << " " << caption.toStdString();
        }
        // Every total of every section has all its figures.
        for (const QString& line : text.split(QLatin1Char('\n')).filter(QStringLiteral("Razem:")))
            EXPECT_FALSE(line.contains(QChar(0x2026))) << line.toStdString();
    }
    // The largest figures of the month are there, whole: the output tax and
    // the invoices' total.
    const QString register1 = Render(1);
    const auto sales = AmountsOn(TotalLines(register1, QStringLiteral("Sprzedaże")).value(0));
    ASSERT_FALSE(sales.empty());
    EXPECT_EQ(sales.back(), Hundredths(JpkFigure(vat, QStringLiteral("PodatekNalezny"))));
}

TEST_F(ReportsTest, ReportWindowScrollsSavesAPdfByNameAndClosesOnEscape)
{
    RecordingInterface ui;
    QWidget owner;
    owner.show();
    const ReportParameters p = MakeReportParameters(Utf8ToUtf16Path(ReportFixtureDatabase()), 2021, 3);
    ASSERT_TRUE(OpenEmbeddedReport(&owner, 1, p));
    QWidget* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->parentWidget() == &owner)
            window = w;
    ASSERT_NE(window, nullptr);
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    // The scroll bar at its right end shows the right edge of the page.
    auto* scroll = window->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    window->resize(500, 400);
    QCoreApplication::processEvents();
    QScrollBar* bar = scroll->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    const QRect page = scroll->widget()->geometry();
    EXPECT_EQ(page.right(), scroll->viewport()->width() - 1);
    bar->setValue(0);
    EXPECT_EQ(scroll->widget()->geometry().left(), 0);

    // "Zapisz PDF ..." proposes a name; one typed without ".pdf" gets it.
    QString proposed;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        proposed = name->text();
        dialog->selectFile(QString::fromStdString(m_dir.File("marzec")));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    auto* save = window->findChild<QPushButton*>(QStringLiteral("savePdf"));
    ASSERT_NE(save, nullptr);
    save->click();
    EXPECT_EQ(proposed, QStringLiteral("Rejestr sprzedaży i zakupów VAT 03-2021.pdf"));
    EXPECT_TRUE(fs::exists(m_dir.File("marzec.pdf")));
    EXPECT_TRUE(PdfText(m_dir.File("marzec.pdf")).contains(QStringLiteral("Sprzedaże")));

    // Escape closes it.
    QTest::keyClick(window, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TabuGetOpenCount(), 0);
}

} // namespace
} // namespace kmjpk::test
