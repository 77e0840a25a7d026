#include "app/MainWindow.h"

#include "app/ChooseCompany.h"
#include "base/Calendar.h"
#include "base/ResourceData.h"
#include "base/Text.h"
#include "base/UserInterface.h"
#include "companydata/CompanyDataDialog.h"
#include "db/ClientLibrary.h"
#include "db/ConnectionTable.h"
#include "db/DbStatement.h"
#include "db/DbValue.h"
#include "jpk/JpkCommands.h"
#include "ksefdialog/KsefDialog.h"
#include "platform/Clock.h"
#include "reports/EmbeddedReports.h"
#include "reports/ReportEngine.h"
#include "session/AppGlobals.h"
#include "ui/BreakDialog.h"
#include "ui/CommandGuard.h"
#include "ui/LogoImage.h"
#include "ui/WindowProperties.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QUrl>

namespace kmjpk {
namespace {

ReportExitCheck g_reportExitCheck;
std::function<void(const QUrl&)> g_linkOpener;

// The colour pairs of the window, as the system's 0x00BBGGRR values; the
// fourth is the button face and comes from the palette.
constexpr uint32_t kColourRefs[12] = {0x80FFFF, 0xFFC8FF, 0xFF00FF, 0,        0x808080, 0xFFFFFF,
                                      0xFFFF80, 0x00FF80, 0x00FF00, 0x008000, 0x0000FF, 0x000000};

QColor FromColourRef(uint32_t ref)
{
    return QColor(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF);
}

// The commands a successful login enables, in the order they are enabled.
constexpr int kCompanyCommands[] = {201, 390, 400, 391, 401, 402, 403, 500, 404};

// Control 104 as the amount readers and writers of the database layer see it.
class CarryOverControl : public AmountControl
{
  public:
    explicit CarryOverControl(QLineEdit* edit) : m_edit(edit) {}
    std::u16string GetText() const override
    {
        return m_edit ? m_edit->text().toStdU16String() : std::u16string();
    }
    void SetText(const std::u16string& text) override
    {
        if (m_edit)
            m_edit->setText(QString::fromStdU16String(text));
    }

  private:
    QLineEdit* m_edit;
};

// The amount of `column` in the first row of `sql`, in hundredths: nullopt
// when the statement fails; 0 when there is no row or the value is NULL.
std::optional<int64_t> QueryAmount(const std::u16string& sql, const char16_t* column)
{
    DbConnection connection = static_cast<DbConnection>(Globals().companyDb);
    WideBuffer rows;
    WideBuffer columns;
    if (!DbQuery(&rows, connection, sql.c_str(), &columns, true))
        return std::nullopt;
    if (DbRowCount(rows, columns) < 1)
        return 0;
    int64_t value = 0;
    int scale = 0;
    if (!DbColumnAmount(column, columns, DbRowAt(rows, columns, 0), value, scale))
        return 0;
    while (scale < 2) {
        value *= 10;
        ++scale;
    }
    while (scale > 2) {
        value /= 10;
        --scale;
    }
    return value;
}

} // namespace

MainWindow::MainWindow()
{
    WideBuffer bytes(1);
    if (LoadResourceData(bytes, "KALMO_JPG") && bytes.Count() > 0)
        m_logo = LoadLogoImage(
            QByteArray(reinterpret_cast<const char*>(bytes.Data()), static_cast<qsizetype>(bytes.Count())));
    for (size_t i = 0; i < m_colours.size(); ++i)
        m_colours[i] = FromColourRef(kColourRefs[i]);
    m_colours[3] = QPalette().color(QPalette::Button);
}

MainWindow::~MainWindow()
{
    DetachMaskedEdit(m_carryOver);
}

int MainWindow::Run(QWidget* owner)
{
    return RunDialog(u"MAIN_DLG", owner, this);
}

void MainWindow::OnInitDialog()
{
    QDialog* window = Window();
    Globals().mainWindow = window;
    window->setWindowTitle(QString::fromStdU16String(Globals().caption));
    window->setWindowIcon(QIcon(QStringLiteral(":/icon/KALMO")));

    // A caption bar with the system menu, a minimise and a close box; the
    // window keeps the size its controls were laid out for.
    window->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint);
    window->setFixedSize(window->size());

    const std::u16string client = ClientLibraryPath();
    if (!client.empty())
        ShowClientLibrary(QString::fromStdU16String(FormatText(u"Klient DLL:  %s", client.c_str())));

    const LocalDateTime today = LocalNow();
    SetControlText(window, 101, QString::number(today.year));
    if (auto* months = qobject_cast<QComboBox*>(Item(102))) {
        months->clear();
        for (int month = 1; month <= 12; ++month) {
            const std::u16string name = MonthName(month);
            months->addItem(QString::fromStdU16String(FormatText(u"%02d. %s", month, name.c_str())));
        }
        months->setCurrentIndex(today.month - 1);
    }
    if (auto* correction = qobject_cast<QCheckBox*>(Item(103)))
        correction->setChecked(false);

    DetachMaskedEdit(m_carryOver);
    m_carryOver = AttachMaskedEdit(MaskStyle::Amount, 32, 104, window);

    if (auto* link = qobject_cast<QLabel*>(Item(800))) {
        link->setText(QString::fromStdU16String(FormatText(u"<a href=\"%s\">Kalmo JPK</a>", kMakerLink)));
        connect(link, &QLabel::linkActivated, this, [](const QString& target) {
            const QUrl url(target);
            if (g_linkOpener)
                g_linkOpener(url);
            else
                QDesktopServices::openUrl(url);
        });
    }

    for (int id : kCompanyCommands)
        EnableControl(window, id, false);
    UpdateCompanyField();

    window->installEventFilter(this);
    if (Globals().config.CheckVersionAtStart()) {
        // As a posted key: the question comes once the window is up.
        QMetaObject::invokeMethod(
            window,
            [window] {
                QKeyEvent f11(QEvent::KeyPress, Qt::Key_F11, Qt::NoModifier);
                QCoreApplication::sendEvent(window, &f11);
            },
            Qt::QueuedConnection);
    }
}

void MainWindow::OnDestroy()
{
    if (Window())
        Window()->removeEventFilter(this);
    DetachMaskedEdit(m_carryOver);
    if (Globals().mainWindow == Window())
        Globals().mainWindow = nullptr;
}

void MainWindow::ShowClientLibrary(const QString& line)
{
    // A long path is shortened in the middle to the width of the line; the
    // whole of it is in the tooltip.
    auto* label = qobject_cast<QLabel*>(Item(90));
    if (!label)
        return;
    const QString shown = label->fontMetrics().elidedText(line, Qt::ElideMiddle, label->width());
    label->setText(shown);
    label->setToolTip(shown == line ? QString() : line);
}

void MainWindow::OnCommand(int controlId)
{
    // One command at a time: nothing clicked while this one runs starts
    // another, during it or after it.
    if (CommandGuard::Running() || !Window())
        return;
    {
        CommandGuard guard(Window());
        // A connection the database engine has shut (server stopped, the
        // attachment killed, the database shut down) is never worked on:
        // it is let go before and after every command.
        if (controlId == 200 || DropShutConnection())
            RunCommand(controlId);
        DropShutConnection();
    }
    UpdateCompanyField();
    if (m_terminating && Window())
        QMetaObject::invokeMethod(
            this, [this] { Terminate(); }, Qt::QueuedConnection);
}

void MainWindow::RunCommand(int controlId)
{
    switch (controlId) {
    case 200:
        ChangeCompany();
        break;
    case 201:
        OpenCompanyDataDialog(Window(), m_colours[0]);
        break;
    case 202:
        InformationBox();
        break;
    case 203:
        DownloadNewVersion(Window());
        break;
    case 390:
    case 400:
    case 391:
    case 500:
        RunJpkCommand(controlId);
        break;
    case 401:
    case 402:
    case 403: {
        std::array<std::u16string, 7> parameters;
        if (ReadReportParameters(parameters))
            OpenEmbeddedReport(Window(), controlId - 400, parameters);
        break;
    }
    case 404: {
        // "Numery KSeF": the invoices of the month chosen in the window.
        int year = 0, month = 0;
        if (CheckPeriodFields(year, month) == 0)
            OpenKsefDialog(Window(), year, month, m_colours[0]);
        break;
    }
    case 801:
        FetchCarryOver();
        break;
    default:
        break;
    }
}

bool MainWindow::DropShutConnection()
{
    AppGlobals& globals = Globals();
    if (globals.companyDb == 0)
        return true;
    DbConnection db = static_cast<DbConnection>(globals.companyDb);
    isc_db_handle* database = DbDatabaseHandle(db);
    if (database) {
        const ISC_SCHAR items[] = {isc_info_attachment_id, isc_info_end};
        ISC_SCHAR answer[32] = {};
        ISC_STATUS_ARRAY status{};
        Client().isc_database_info(status, database, sizeof items, items, sizeof answer, answer);
        if (!(status[0] == 1 && status[1] > 0))
            return true;
    }
    // The engine no longer serves it: detach what can be detached and
    // forget it either way.
    DbDisconnect(db);
    globals.companyDb = 0;
    SetControlText(Window(), 104, QString());
    UpdateCompanyField();
    Ui().ShowMessage(
        Window(), globals.caption,
        u"Połączenie z bazą danych firmy zostało zamknięte ...\nWybierz firmę (Firma) i zaloguj się "
        u"ponownie.",
        MessageIcon::Warning);
    return false;
}

void MainWindow::ChangeCompany()
{
    const AppGlobals& globals = Globals();
    const int db = globals.companyDb;
    const std::u16string path = globals.companyDbPath;
    const std::u16string name = globals.selectedCompanyName;
    ChooseCompany(Window());
    if (globals.companyDb == db && globals.companyDbPath == path && globals.selectedCompanyName == name)
        return;
    // The carry-over amount belongs to the company it was typed or fetched
    // for: it goes with it, and the new company's own is fetched.
    SetControlText(Window(), 104, QString());
    if (globals.companyDb == 0)
        return;
    const ReportPeriod period = ReadPeriod();
    if (period.year >= 1990 && period.year <= 2200 && period.month >= 1 && period.month <= 12)
        FetchCarryOver();
}

void MainWindow::Terminate()
{
    // As if the window were closed and "Zakończyć pracę ?" answered Yes:
    // whatever dialog of a command is up is cancelled first, and a running
    // command is let finish.
    m_terminating = true;
    if (!Window())
        return;
    if (CommandGuard::Running()) {
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != Window()) {
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        }
        // Once more after the command's next step; OnCommand comes back when
        // the command is over.
        QMetaObject::invokeMethod(
            this, [this] { Terminate(); }, Qt::QueuedConnection);
        return;
    }
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != Window()) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        QMetaObject::invokeMethod(
            this, [this] { Terminate(); }, Qt::QueuedConnection);
        return;
    }
    EndDialog(2);
}

void MainWindow::OnCloseRequest()
{
    ConfirmExit();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != Window())
        return false;
    if (event->type() == QEvent::Paint) {
        PaintBand();
        return false;
    }
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F11) {
        // A key posted at opening may arrive after the window was closed.
        if (Window()->isVisible() && !CommandGuard::Running()) {
            CommandGuard guard(Window());
            AskAndDownloadNewVersion(Window());
        }
        return true;
    }
    return false;
}

QRect MainWindow::LogoRect(const QRect& band)
{
    const int w = band.width();
    const int h = band.height();
    const int bottom = band.top() + h;
    const int left = band.left() + w * 5 / 100;
    const int lower = bottom - h / 10;
    const int upper = lower - h * 9 / 10;
    return QRect(left, upper, w * 9 / 10, lower - upper);
}

void MainWindow::PaintBand()
{
    QWidget* marker = Item(300);
    if (!marker)
        return;
    const QRect band = marker->geometry();
    const int w = band.width();
    const int h = band.height();
    QPainter painter(Window());
    for (int i = 0; i < 200; ++i) {
        const int from = band.left() + w * i / 200;
        const int to = band.left() + w * (i + 1) / 200;
        const int level = (i + 56) % 256;
        painter.fillRect(QRect(from, band.top(), to - from, h), QColor(0, level, level));
    }
    if (!m_logo.isNull())
        DrawImageFitted(m_logo, painter, LogoRect(band));

    // Arial bold, 16 points as a cell height; the em is about 7/8 of it.
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setBold(true);
    font.setPixelSize(16 * Window()->logicalDpiY() / 72 * 7 / 8);
    painter.setFont(font);
    const QRect lines(band.left() + w * 2 / 100, band.top(), band.right() + 1 - (band.left() + w * 2 / 100),
                      h * 98 / 100);
    painter.setPen(Qt::white);
    painter.drawText(lines, Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine,
                     QString::fromStdU16String(FormatText(u"%s   %s", kMakerName, kMakerWeb)));
    const QRect whole(band.left(), band.top(), w, h * 98 / 100);
    painter.setPen(Qt::black);
    painter.drawText(whole, Qt::AlignRight | Qt::AlignBottom | Qt::TextSingleLine,
                     QString::fromStdU16String(FormatText(u"wersja:  %s      Data:  %s   ",
                                                          Globals().programVersion.c_str(),
                                                          Globals().releaseDate.c_str())));
}

ReportPeriod MainWindow::ReadPeriod() const
{
    ReportPeriod period;
    period.year = ParseYearText(ControlText(Window(), 101).left(31).toStdU16String());
    if (auto* months = qobject_cast<QComboBox*>(Item(102)))
        period.month = months->currentIndex() + 1;
    if (auto* correction = qobject_cast<QCheckBox*>(Item(103)))
        period.correction = correction->isChecked();
    period.carryOver = ControlText(Window(), 104).toStdU16String();
    return period;
}

void MainWindow::ShowError(const std::u16string& text, int focusControl)
{
    Ui().ShowMessage(Window(), Globals().caption, text, MessageIcon::Warning);
    if (QWidget* control = Item(focusControl))
        control->setFocus();
}

// Year and month of the controls; 0 when usable, else the control the
// message sent the focus to.
int MainWindow::CheckPeriodFields(int& year, int& month)
{
    const ReportPeriod period = ReadPeriod();
    year = period.year;
    month = period.month;
    const int focus = CheckReportPeriod(Window(), period);
    if (focus != 0) {
        if (QWidget* control = Item(focus))
            control->setFocus();
    }
    return focus;
}

bool MainWindow::ReadReportParameters(std::array<std::u16string, 7>& parameters)
{
    parameters[0] = Globals().companyDbPath;
    int year = 0;
    int month = 0;
    if (CheckPeriodFields(year, month) != 0)
        return false;
    parameters[1] = FormatText(u"%d", month);
    parameters[2] = FormatText(u"%d", year);
    parameters[3] = FormatText(u"%04d-%02d-01", year, month);
    parameters[4] = FormatText(u"%04d-%02d-%02d", year, month, DaysInMonth(month, year));
    parameters[5].assign(1, u'0');
    parameters[6].clear();
    return true;
}

void MainWindow::FetchCarryOver()
{
    int year = 0;
    int month = 0;
    if (CheckPeriodFields(year, month) != 0)
        return;
    auto* edit = qobject_cast<QLineEdit*>(Item(104));
    CarryOverControl control(edit);

    const int previousYear = month == 1 ? year - 1 : year;
    const int previousMonth = month == 1 ? 12 : month - 1;
    const std::optional<int64_t> p62 =
        QueryAmount(FormatText(u"select P_62 from JPK_V7M where \"Rok\" = %d and \"Miesiac\" = %d",
                               previousYear, previousMonth),
                    u"P_62");
    if (!p62) {
        control.SetText(u"");
        return;
    }
    if (*p62 != 0) {
        WriteAmountItem(control, *p62);
        return;
    }
    const std::optional<int64_t> p39 = QueryAmount(
        FormatText(u"select P_39 from JPK_V7M where \"Rok\" = %d and \"Miesiac\" = %d", year, month),
        u"P_39");
    if (p39 && *p39 != 0) {
        WriteAmountItem(control, *p39);
        return;
    }
    control.SetText(u"");
}

void MainWindow::InformationBox()
{
    Ui().ShowMessage(
        Window(), Globals().caption,
        FormatText(u"%s\nul. Kwiatowa 7, 31-416 Kraków\nbiuro@kalmo-soft.pl\n%s", kMakerName, kMakerWeb),
        MessageIcon::Information);
}

bool MainWindow::ConfirmExit()
{
    // The report engine decides whether its windows let the program go; the
    // number it shows is the engine's count.
    if (g_reportExitCheck.canExit && !g_reportExitCheck.canExit()) {
        const int open = g_reportExitCheck.openCount ? g_reportExitCheck.openCount() : 0;
        Ui().ShowMessage(
            Window(), Globals().caption,
            FormatText(u"Liczba otwartych okien raportów: %d.\nNajpierw zamknij raporty ...", open),
            MessageIcon::Warning);
        return false;
    }
    if (!Ui().AskYesNo(Window(), Globals().caption, u"Zakończyć pracę ?", MessageIcon::Question))
        return false;
    EndDialog(2);
    return true;
}

void MainWindow::RunJpkCommand(int controlId)
{
    const ReportPeriod period = ReadPeriod();
    JpkCommandResult result;
    switch (controlId) {
    case 391:
        result = CreateJpkV7m(Window(), period);
        break;
    case 390:
        result = CreateJpkVat(Window(), period, 2);
        break;
    case 400:
        result = CreateJpkVat(Window(), period, 3);
        break;
    case 500:
        result = CreateJpkFa(Window(), period);
        break;
    default:
        return;
    }
    if (result.focusControl != 0) {
        if (QWidget* control = Item(result.focusControl))
            control->setFocus();
    }
}

void MainWindow::UpdateCompanyField()
{
    // Pale yellow while a company database is open, the button face otherwise.
    auto* edit = qobject_cast<QLineEdit*>(Item(100));
    if (!edit)
        return;
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, Globals().companyDb != 0 ? m_colours[0] : m_colours[3]);
    edit->setPalette(palette);
}

ReportExitCheck MainWindow::EngineExitCheck()
{
    return {[] { return TabuCanExit() != 0; }, [] { return TabuGetOpenCount(); }};
}

void MainWindow::SetReportExitCheck(ReportExitCheck check)
{
    g_reportExitCheck = std::move(check);
}

void MainWindow::SetLinkOpener(std::function<void(const QUrl&)> opener)
{
    g_linkOpener = std::move(opener);
}

} // namespace kmjpk
