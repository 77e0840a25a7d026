// The three reports of the fixture month (the month of the reference JPK
// files in tests/data/jpk), rendered by the report engine into PDF and read
// back with pdftotext: page footers, section titles, Polish names, the FP
// row, and each section's totals against the figures of the JPK file; the
// temporary report files; the report windows and their count.
#include "reports/EmbeddedReports.h"
#include "reports/ReportEngine.h"
#include "support/RecordingInterface.h"
#include "platform/CodePage.h"
#include "support/TempDir.h"
#include "warehouse/WarehouseBuilder.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>

namespace kmjpk::test {
namespace {

namespace wh = kmjpk::warehouse;
namespace fs = std::filesystem;

// The fixture month, March 2021: sales of every kind the registers know,
// purchases dated by receipt or by issue, customers without tax number or
// address, exempt goods with their legal basis, GTU/FP/RO markers.
wh::WarehouseScript FixtureMonth()
{
    wh::WarehouseScript s;
    s.Add(wh::Customer{.id = 1, .nip = "987-654-32-10", .name1 = "Klient <Pierwszy> & Syn",
                       .address = "ul. Polna 1, 00-950 Warszawa"});
    s.Add(wh::Customer{.id = 2, .name1 = "Jan", .name3 = "Nowak"}); // no tax number, no address
    s.Add(wh::Customer{.id = 3, .nip = "5213017228", .name1 = "Dostawca Sp. z o.o."}); // no address
    s.Add(wh::Customer{.id = 4, .nip = "7740001454", .name1 = "Sklep Bez Adresu"});
    s.Add(wh::Goods{.id = 1, .name1 = "Towar A", .rate = wh::kRate23});
    s.Add(wh::Goods{.id = 2, .name1 = "Książka", .name2 = "szkolna", .description = "art. 43 ust. 1 pkt 1",
                    .unit = wh::kUnitPiece, .rate = wh::kRateExempt});
    s.Add(wh::Goods{.id = 3, .name1 = "Usługa medyczna", .description = "art. 113", .unit = wh::kUnitService,
                    .rate = wh::kRateExempt});
    s.Add(wh::Goods{.id = 4, .name1 = "Eksport", .rate = wh::kRate0});
    s.Add(wh::Goods{.id = 5, .name1 = "Chleb", .unit = wh::kUnitKg, .rate = wh::kRate5});
    s.Add(wh::Goods{.id = 6, .name1 = "Obiad", .rate = wh::kRate8});

    using L = wh::DocumentLine;
    s.Add(wh::Document{.id = 1, .type = "FS", .number = 1, .fullNumber = "1/03/2021", .customer = 1,
                       .issued = "2021-03-05", .sold = "2021-03-04",
                       .lines = {L{.goods = 1, .quantity = 25000, .unitNet = 4000, .net = 10000, .vat = 2300,
                                   .other = "GTU_12"},
                                 L{.goods = 4, .rate = wh::kRate0, .quantity = 30000, .unitNet = 1000, .net = 3000,
                                   .other = "gtu_05 "},
                                 L{.goods = 1, .quantity = 10000, .unitNet = 1000, .net = 1000, .vat = 230,
                                   .other = "GTU_12"}}});
    s.Add(wh::Document{.id = 2, .type = "FS", .number = 2, .fullNumber = "2/03/2021", .customer = 2,
                       .issued = "2021-03-10",
                       .lines = {L{.goods = 2, .rate = wh::kRateExempt, .quantity = 1250, .unitNet = 16000,
                                   .net = 2000},
                                 L{.goods = 3, .rate = wh::kRateExempt, .unit = wh::kUnitService, .quantity = 10000,
                                   .unitNet = 5000, .net = 5000},
                                 L{.goods = 2, .rate = wh::kRateExempt, .quantity = 10000, .unitNet = 500,
                                   .net = 500}}});
    s.Add(wh::Document{.id = 3, .type = "FS", .number = 3, .fullNumber = "3/03/2021", .customer = 4,
                       .issued = "2021-03-15", .sold = "2021-03-15",
                       .lines = {L{.goods = 6, .rate = wh::kRate8, .quantity = 20000, .unitNet = 5000,
                                   .net = 10000, .vat = 800, .other = "RO"},
                                 L{.goods = 5, .rate = wh::kRate5, .unit = wh::kUnitKg, .quantity = 15000,
                                   .unitNet = 400, .net = 600, .vat = 30}}});
    // A receipt with FP: in the register as FP, out of the declaration sums.
    s.Add(wh::Document{.id = 4, .type = "KS", .number = 1, .fullNumber = "1/2021", .customer = 1,
                       .issued = "2021-03-20",
                       .lines = {L{.goods = 1, .quantity = 10000, .unitNet = 20000, .net = 20000, .vat = 4600,
                                   .other = "RO FP GTU_06"}}});
    // RS is switched off in JPK_DANE; April is another month.
    s.Add(wh::Document{.id = 5, .type = "RS", .number = 1, .customer = 1, .issued = "2021-03-21",
                       .lines = {L{.goods = 1, .net = 10000, .vat = 2300}}});
    s.Add(wh::Document{.id = 6, .type = "FS", .number = 4, .customer = 1, .issued = "2021-04-01",
                       .lines = {L{.goods = 1, .net = 10000, .vat = 2300}}});
    // Purchases.
    s.Add(wh::Document{.id = 11, .type = "FZ", .number = 1, .fullNumber = "F/100/2021", .customer = 3,
                       .issued = "2021-03-02", .received = "2021-03-03",
                       .lines = {L{.goods = 1, .quantity = 100000, .unitNet = 3000, .net = 30000, .vat = 6900}}});
    s.Add(wh::Document{.id = 12, .type = "FZ", .number = 2, .fullNumber = "F/7/2021", .customer = 1,
                       .issued = "2021-02-26", .received = "2021-03-01",
                       .lines = {L{.goods = 6, .rate = wh::kRate8, .net = 10000, .vat = 800}}});
    s.Add(wh::Document{.id = 13, .type = "FZ", .number = 3, .customer = 1, .issued = "2021-03-29",
                       .received = "2021-04-02", .lines = {L{.goods = 1, .net = 10000, .vat = 2300}}});
    s.Add(wh::Document{.id = 14, .type = "KZ", .number = 1, .fullNumber = "KZ/1/2021", .customer = 4,
                       .issued = "2021-03-15",
                       .lines = {L{.goods = 4, .rate = wh::kRate0, .net = 4000, .vat = 0}}});
    return s;
}

wh::JpkDane FixtureJpkDane()
{
    wh::JpkDane d;
    d.taxOfficeCode = "1471";
    d.countryCode = "PL";
    d.province = "łódzkie";
    d.county = "Łódź";
    d.commune = "Łódź";
    d.street = "Łąkowa";
    d.houseNumber = "12";
    d.flatNumber = "3";
    d.postOffice = "Łódź";
    d.email = "biuro@zuraw.pl";
    d.naturalPerson = 0;
    return d;
}

std::string FixtureDatabase()
{
    static std::string path;
    static TempDir* dir = nullptr;
    if (path.empty()) {
        dir = new TempDir; // lives for the whole test program
        const std::string p = dir->File("firma.fdb");
        wh::CompanyDbOptions options;
        options.ownTablesVersion = wh::kOwnTablesCurrent;
        options.jpkDane = FixtureJpkDane();
        EXPECT_EQ(wh::CreateCompanyDb(p, options), "");
        EXPECT_EQ(FixtureMonth().Run(p), "");
        path = p;
    }
    return path;
}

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
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QString::fromStdString(pdf), QStringLiteral("-")});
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
        const ReportParameters p = MakeReportParameters(Utf8ToUtf16Path(FixtureDatabase()), 2021, 3);
        EXPECT_TRUE(RenderEmbeddedReport(report, p, Utf8ToUtf16Path(pdf)));
        EXPECT_TRUE(fs::exists(pdf));
        return PdfText(pdf);
    }
    static std::u16string Utf8ToUtf16Path(const std::string& s) { return QString::fromStdString(s).toStdU16String(); }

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

    const std::string vat = "Hurtownia_Testowa_03_2021_Vat3.xml";
    const QStringList sales = TotalLines(text, QStringLiteral("Sprzedaże"));
    ASSERT_EQ(sales.size(), 2);
    EXPECT_TRUE(sales[0].contains(QStringLiteral("Razem: ") + JpkFigure(vat, QStringLiteral("LiczbaWierszySprzedazy"))));
    // Second line: the copies with 0 for FP rows; their tax is the output tax
    // of the register.
    const auto copies = AmountsOn(sales[1]);
    ASSERT_EQ(copies.size(), 9u) << sales[1].toStdString();
    EXPECT_EQ(copies.back(), Hundredths(JpkFigure(vat, QStringLiteral("PodatekNalezny"))));
    // First line: all rows, the FP receipt's 46,00 of tax included.
    const auto all = AmountsOn(sales[0]);
    ASSERT_EQ(all.size(), 9u);
    EXPECT_EQ(all.back() - copies.back(), 4600);

    const QStringList purchases = TotalLines(text, QStringLiteral("Zakupy"));
    ASSERT_EQ(purchases.size(), 2);
    EXPECT_TRUE(purchases[0].contains(QStringLiteral("Razem: ") + JpkFigure(vat, QStringLiteral("LiczbaWierszyZakupow"))));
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
    const QStringList total2 = TotalLines(invoices, QStringLiteral("Faktury sprzedaży"));
    ASSERT_FALSE(total2.isEmpty());
    EXPECT_TRUE(total2[0].contains(QStringLiteral("Razem: ") + JpkFigure(fa, QStringLiteral("LiczbaFaktur"))));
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
    // Line values: net, tax, gross; the gross of the lines is the JPK's line
    // total, and the invoices' gross (second line) is the invoice total.
    const auto lineSums = AmountsOn(total3[0]);
    ASSERT_EQ(lineSums.size(), 3u) << total3[0].toStdString();
    EXPECT_EQ(lineSums[2], Hundredths(JpkFigure(fa, QStringLiteral("WartoscWierszyFaktur"))));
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
    const ReportParameters p = MakeReportParameters(Utf8ToUtf16Path(FixtureDatabase()), 2021, 3);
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
    const ReportParameters p = MakeReportParameters(Utf8ToUtf16Path(FixtureDatabase()), 2021, 3);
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

} // namespace
} // namespace kmjpk::test
