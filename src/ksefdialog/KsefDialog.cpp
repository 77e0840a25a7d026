/*
 * Shows the chosen month's invoices from the company connection and lets the user set a KSeF
 * number, a marker or nothing on the selected one, or import KSeF files for many at once. The
 * database holds the state: Reload reads the month into m_all, Fill copies the rows that pass the
 * "bez numeru" filter into m_shown and rebuilds the list, and the list's row index is the index
 * into m_shown. SelectionChanged and KindChanged bring the kind, number and save controls in line
 * with the selected row. Save and Import write through the KSeF layer and then call Reload, so the
 * list always shows what was stored.
 */
#include "ksefdialog/KsefDialog.h"

#include "base/Calendar.h"
#include "base/FixedPoint.h"
#include "base/UserInterface.h"
#include "db/ServerInfo.h"
#include "platform/CodePage.h"
#include "session/AppGlobals.h"
#include "ui/MaskedEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>

#include <cstdio>

namespace kmjpk {
namespace {

// Control ids of the "KSEF_DLG" resource; OnCommand and Item look controls up by these numbers.
constexpr int kCaption = 100;
constexpr int kList = 101;
constexpr int kMissingOnly = 102;
constexpr int kNumber = 103;
constexpr int kSave = 104;
constexpr int kKind = 105;
constexpr int kOutcome = 106;
constexpr int kImport = 107;

// The kinds of control 105, in this order.
const char16_t* const kKinds[] = {u"numer KSeF", u"OFF", u"BFK", u"DI", u"brak"};
// Index 0 of kKinds selects a typed number and index 4 clears the entry; indices 1 to 3 are
// markers whose text Save passes on as the marker value.
constexpr int kChoiceNumber = 0;
constexpr int kChoiceNone = 4;

// A selection that reaches more than this is read with the progress window.
constexpr qint64 kLongImportBytes = 1 << 20;

// A function-local static, so a chooser installed by SetKsefFileChooser stays in force for every
// later dialog until it is replaced; an empty function means ChooseFiles is used.
KsefFileChooser& Chooser()
{
    static KsefFileChooser chooser;
    return chooser;
}

DbConnection CompanyConnection()
{
    // Taken from the globals on each call, so every read and write goes to the company database
    // open at that moment.
    return static_cast<DbConnection>(Globals().companyDb);
}

QString Q(const std::u16string& text)
{
    return QString::fromStdU16String(text);
}

QString DateText(const DbDate& date)
{
    return QStringLiteral("%1-%2-%3")
        .arg(date.year, 4, 10, QLatin1Char('0'))
        .arg(date.month, 2, 10, QLatin1Char('0'))
        .arg(date.day, 2, 10, QLatin1Char('0'));
}

// Gross amounts the Polish way: "1 234,56".
QString AmountText(const std::optional<int64_t>& gross)
{
    if (!gross)
        return {};
    // Right to left, a non-breaking space goes in before every third digit left of the comma, so
    // earlier insertions do not shift later positions. For example, "1234,56" has the comma at 4
    // and gets a space at 1, giving "1 234,56". For "-1234,56" firstDigit is 1 and the space goes
    // in at 2, so no separator ever lands after the minus sign.
    QString text = Q(FormatFixed(2, *gross, 2));
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    const int point = text.indexOf(QLatin1Char(','));
    const int firstDigit = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    for (int i = point - 3; i > firstDigit; i -= 3)
        text.insert(i, QChar(0x00A0));
    return text;
}

// A document with neither a number nor a marker is painted in m_missingColour and is the only kind
// kept when "bez numeru" is checked.
bool Missing(const KsefDocument& d)
{
    return d.ksefNumber.empty() && d.marker.empty();
}

std::vector<std::string> ChooseFiles(QWidget* owner)
{
    QMenu menu(owner);
    QAction* files = menu.addAction(QStringLiteral("&Pliki ..."));
    QAction* folder = menu.addAction(QStringLiteral("&Katalog ..."));
    QWidget* button = owner ? Control(owner, kImport) : nullptr;
    // The menu opens under the bottom-left corner of the "Importuj ..." button, or at the mouse
    // cursor when that button cannot be found.
    QAction* chosen = menu.exec(button ? button->mapToGlobal(QPoint(0, button->height())) : QCursor::pos());
    std::vector<std::string> paths;
    if (chosen == files) {
        const QStringList names = QFileDialog::getOpenFileNames(
            owner, QStringLiteral("Pliki KSeF"), QString(),
            QStringLiteral("Pliki KSeF (*.json *.xml *.zip *.JSON *.XML *.ZIP);;Wszystkie pliki (*)"));
        // Qt's toStdString gives UTF-8, which is the form ImportKsefFiles and KsefFileChooser
        // expect for paths.
        for (const QString& name : names)
            paths.push_back(name.toStdString());
    } else if (chosen == folder) {
        const QString name =
            QFileDialog::getExistingDirectory(owner, QStringLiteral("Katalog z plikami KSeF"));
        if (!name.isEmpty())
            paths.push_back(name.toStdString());
    }
    return paths;
}

} // namespace

void SetKsefFileChooser(KsefFileChooser chooser)
{
    Chooser() = std::move(chooser);
}

KsefDialog::KsefDialog(int year, int month, QColor missingColour)
    : m_year(year), m_month(month), m_missingColour(missingColour)
{
}

KsefDialog::~KsefDialog() = default;

int KsefDialog::Run(QWidget* owner)
{
    return RunDialog(u"KSEF_DLG", owner, this);
}

void KsefDialog::OnInitDialog()
{
    QDialog* window = Window();
    SetControlText(
        window, kCaption,
        QStringLiteral("Faktury sprzedaży i zakupu: %1 %2").arg(Q(MonthName(m_month))).arg(m_year));
    if (auto* kinds = qobject_cast<QComboBox*>(Item(kKind)))
        for (const char16_t* kind : kKinds)
            kinds->addItem(QString::fromUtf16(kind));
    // Upper case as it is typed; KSeF numbers have no small letters.
    m_numberEdit = AttachMaskedEdit(MaskStyle::Upper, 37, kNumber, window);

    if (auto* list = qobject_cast<QTableWidget*>(Item(kList))) {
        list->setColumnCount(5);
        list->setHorizontalHeaderLabels({QStringLiteral("Dokument"), QStringLiteral("Data wystawienia"),
                                         QStringLiteral("Kontrahent"), QStringLiteral("Brutto"),
                                         QStringLiteral("Numer KSeF / znacznik")});
        list->verticalHeader()->setVisible(false);
        list->horizontalHeader()->setStretchLastSection(true);
        list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + 8);
        list->setColumnWidth(0, 140);
        list->setColumnWidth(1, 125);
        list->setColumnWidth(2, 170);
        list->setColumnWidth(3, 95);
        QObject::connect(list, &QTableWidget::itemSelectionChanged, window, [this] { SelectionChanged(); });
    }
    if (auto* kinds = qobject_cast<QComboBox*>(Item(kKind)))
        QObject::connect(kinds, &QComboBox::currentIndexChanged, window, [this] { KindChanged(); });
    if (auto* number = qobject_cast<QLineEdit*>(Item(kNumber)))
        QObject::connect(number, &QLineEdit::returnPressed, window, [this] { Save(); });

    DbConnection db = CompanyConnection();
    TablePrivileges privileges;
    // The dialog becomes read-only only when the privilege query succeeds and reports that update
    // or insert is missing. If the query itself fails, the controls stay enabled.
    if (DbTablePrivileges(u"JPK_KSEF", db, Globals().systemUser.c_str(), &privileges) &&
        (!privileges.update || !privileges.insert)) {
        m_readOnly = true;
        for (int id : {kKind, kNumber, kSave, kImport})
            EnableControl(window, id, false);
    }
    // Passing 0 as the document to keep makes Fill select the first row, if there is one.
    Reload(0);
    if (QWidget* list = Item(kList))
        list->setFocus();
}

void KsefDialog::OnCommand(int controlId)
{
    switch (controlId) {
    case kMissingOnly:
        // The id is read before Fill, because Fill replaces m_shown and leaves the old selection
        // pointer dangling.
        Fill(Selected() ? Selected()->id : 0);
        break;
    case kSave:
        Save();
        break;
    case kImport:
        Import();
        break;
    // Id 2 is "Zamknij"; the dialog returns 2, which Run passes on.
    case 2:
        EndDialog(2);
        break;
    default:
        break;
    }
}

void KsefDialog::OnDestroy()
{
    DetachMaskedEdit(m_numberEdit);
}

void KsefDialog::Reload(int32_t keepDocument)
{
    DbConnection db = CompanyConnection();
    // When the read fails the list is left empty rather than showing an earlier month's rows; the
    // database layer has already shown the error.
    if (!ReadKsefMonth(db, m_year, m_month, m_all))
        m_all.clear();
    Fill(keepDocument);
}

void KsefDialog::Fill(int32_t keepDocument)
{
    auto* list = qobject_cast<QTableWidget*>(Item(kList));
    auto* missingOnly = qobject_cast<QCheckBox*>(Item(kMissingOnly));
    if (!list)
        return;
    const bool onlyMissing = missingOnly && missingOnly->isChecked();
    m_shown.clear();
    for (const KsefDocument& d : m_all)
        if (!onlyMissing || Missing(d))
            m_shown.push_back(d);

    // Without the blocker, each change to the rows would fire itemSelectionChanged while m_shown
    // and the table disagree. SelectionChanged is called once at the end instead.
    const QSignalBlocker blocker(list);
    list->clearContents();
    list->setRowCount(static_cast<int>(m_shown.size()));
    // The first row is preselected unless keepDocument is found among the shown rows; an empty
    // list gets no current cell at all.
    int keepRow = m_shown.empty() ? -1 : 0;
    for (size_t i = 0; i < m_shown.size(); ++i) {
        const KsefDocument& d = m_shown[i];
        const int row = static_cast<int>(i);
        const QString values[] = {Q(d.Title()), DateText(d.issued), Q(d.contractorName), AmountText(d.gross),
                                  Q(d.ksefNumber.empty() ? d.marker : d.ksefNumber)};
        for (int column = 0; column < 5; ++column) {
            auto* item = new QTableWidgetItem(values[column]);
            if (column == 3)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (Missing(d))
                item->setBackground(m_missingColour);
            list->setItem(row, column, item);
        }
        if (d.id == keepDocument)
            keepRow = row;
    }
    if (keepRow >= 0)
        list->setCurrentCell(keepRow, 0);
    SelectionChanged();
}

const KsefDocument* KsefDialog::Selected() const
{
    auto* list = qobject_cast<QTableWidget*>(Item(kList));
    if (!list)
        return nullptr;
    const int row = list->currentRow();
    // Null when nothing is selected. The pointer points into m_shown, so it is valid only until
    // the next Fill.
    return row >= 0 && row < static_cast<int>(m_shown.size()) ? &m_shown[static_cast<size_t>(row)] : nullptr;
}

void KsefDialog::SelectionChanged()
{
    const KsefDocument* d = Selected();
    auto* kinds = qobject_cast<QComboBox*>(Item(kKind));
    if (!kinds)
        return;
    int kind = kChoiceNumber;
    if (d && !d->marker.empty())
        kind = d->marker == u"OFF" ? 1 : d->marker == u"BFK" ? 2 : 3;
    kinds->setCurrentIndex(kind);
    SetControlText(Window(), kNumber, d ? Q(d->ksefNumber) : QString());
    if (!m_readOnly)
        for (int id : {kKind, kNumber, kSave})
            EnableControl(Window(), id, d != nullptr);
    // KindChanged runs again here because setCurrentIndex fires currentIndexChanged only when the
    // index actually changes, and the number field's state also depends on the new selection.
    KindChanged();
}

void KsefDialog::KindChanged()
{
    auto* kinds = qobject_cast<QComboBox*>(Item(kKind));
    // In read-only mode the controls were disabled in OnInitDialog, and returning early keeps them
    // disabled.
    if (!kinds || m_readOnly)
        return;
    const bool number = kinds->currentIndex() == kChoiceNumber;
    EnableControl(Window(), kNumber, number && Selected() != nullptr);
    if (!number)
        SetControlText(Window(), kNumber, QString());
}

void KsefDialog::Save()
{
    const KsefDocument* d = Selected();
    auto* kinds = qobject_cast<QComboBox*>(Item(kKind));
    if (m_readOnly || !d || !kinds)
        return;
    const int kind = kinds->currentIndex();
    KsefEntryKind entry = KsefEntryKind::Clear;
    std::u16string value;
    if (kind == kChoiceNumber) {
        entry = KsefEntryKind::Number;
        value = ControlText(Window(), kNumber).trimmed().toStdU16String();
    } else if (kind != kChoiceNone) {
        entry = KsefEntryKind::Marker;
        value = kKinds[kind];
    }
    // The id is copied because Reload rebuilds m_shown and invalidates d. On failure nothing was
    // changed, so the selection stays where it was; a refused number gets the focus back so it can
    // be corrected.
    const int32_t id = d->id;
    std::u16string problem;
    DbConnection db = CompanyConnection();
    if (!SetKsefEntry(db, id, entry, value, problem)) {
        if (!problem.empty())
            Ui().ShowMessage(Window(), kProgramCaption, problem, MessageIcon::Warning);
        if (QWidget* number = Item(kNumber); number && entry == KsefEntryKind::Number)
            number->setFocus();
        return;
    }
    // On success the list is reloaded from the database, with the same document kept selected.
    Reload(id);
    if (QWidget* list = Item(kList))
        list->setFocus();
}

void KsefDialog::Import()
{
    if (m_readOnly)
        return;
    // An empty path list means the user cancelled and nothing is read.
    const std::vector<std::string> paths = Chooser() ? Chooser()(Window()) : ChooseFiles(Window());
    if (paths.empty())
        return;

    // Many files, a folder or a big file: the progress window shows how far
    // the reading is, and the dialog keeps painting.
    bool long_ = paths.size() > 1;
    for (const std::string& path : paths) {
        const QFileInfo info(QString::fromStdString(path));
        // 1 << 20 bytes is 1 MiB. For example, two small files, one folder, or a single 2 MB file
        // each open the progress window; one small file does not.
        long_ = long_ || info.isDir() || info.size() > kLongImportBytes;
    }
    WindowHandle progress = long_ ? Ui().OpenProgress(Window(), u"Zaczekaj ...") : nullptr;
    if (progress)
        Ui().SetProgressLine(progress, 100, u"Czytanie plików KSeF ...");
    Ui().SetWaitCursor(true);
    KsefReadResult read;
    KsefImportResult result;
    DbConnection db = CompanyConnection();
    const bool done =
        ImportKsefFiles(db, paths, read, result, {}, [progress](int files, const std::string& name) {
            if (progress) {
                Ui().SetProgressLine(progress, 101,
                                     u"Przeczytane pliki: " + Utf8ToUtf16(std::to_string(files)));
                Ui().SetProgressLine(progress, 102, Utf8ToUtf16(name));
                Ui().KeepAlive();
            }
            return true;
        });
    Ui().SetWaitCursor(false);
    if (progress)
        Ui().CloseProgress(progress);
    // When read.error is empty, the failure came from a database statement whose error was already
    // shown. In both cases nothing was stored and m_lastImport keeps the previous result.
    if (!done) {
        if (!read.error.empty())
            Ui().ShowMessage(Window(), kProgramCaption, read.error + u"\nNic nie zapisano.",
                             MessageIcon::Warning);
        return;
    }
    m_lastImport = result;
    std::u16string counts;
    for (const std::u16string& line : CountLines(result.counts))
        counts += (counts.empty() ? u"" : u", ") + line;
    SetControlText(Window(), kOutcome, Q(u"Ostatni import: " + counts));
    std::u16string text = u"Import numerów KSeF zakończony.\n";
    for (const std::u16string& line : CountLines(result.counts))
        text += u"\n" + line;
    // The records left over, so that the person can see what to complete by hand.
    constexpr size_t kShownProblems = 15;
    if (!result.problems.empty())
        text += u"\n";
    // Tabs in ProblemLine become spaces for the message box. At most 15 problems are listed, so 20
    // problems show 15 lines and "... (5 więcej)".
    for (size_t i = 0; i < result.problems.size() && i < kShownProblems; ++i) {
        std::u16string line = ProblemLine(result.problems[i]);
        for (char16_t& c : line)
            if (c == u'\t')
                c = u' ';
        text += u"\n" + line;
    }
    if (result.problems.size() > kShownProblems)
        text +=
            u"\n... (" + Utf8ToUtf16(std::to_string(result.problems.size() - kShownProblems)) + u" więcej)";
    Ui().ShowMessage(Window(), kProgramCaption, text, MessageIcon::Information);
    // The selected id is taken from the old m_shown before Reload replaces it, so the same invoice
    // stays selected after the import.
    Reload(Selected() ? Selected()->id : 0);
}

void OpenKsefDialog(QWidget* mainWindow, int year, int month, QColor missingColour)
{
    KsefDialog dialog(year, month, missingColour);
    dialog.Run(mainWindow);
}

} // namespace kmjpk
