/*
 * Runs the JPK_V7M, JPK_VAT and JPK_FA commands, which turn a month's data into an XML file. Each
 * command goes through the same order: check the period, confirm with the user, choose the output
 * folder, read the company header and check it, then append the head, each section's rows and
 * control sums, and the end to a JpkDocumentWriter, and commit through Finish. Any refused
 * question, failed check or failed read returns the JpkCommandResult as it stands at that moment.
 * Its path is set only once every check has passed, and written becomes true only after a
 * successful commit. A Progress window wraps each read and closes on every exit path.
 */
#include "jpk/JpkCommands.h"

#include "base/Calendar.h"
#include "base/FixedPoint.h"
#include "base/Text.h"
#include "db/DbStatement.h"
#include "jpk/GtuCodes.h"
#include "jpk/JpkControlSums.h"
#include "jpk/JpkDocumentWriter.h"
#include "jpk/JpkFaDocument.h"
#include "jpk/JpkKsefMarks.h"
#include "jpk/JpkReads.h"
#include "jpk/JpkV7mDocument.h"
#include "jpk/JpkVatDocument.h"
#include "jpk/XmlText.h"
#include "platform/CodePage.h"
#include "session/AppGlobals.h"

#include <algorithm>
#include <filesystem>
#include <initializer_list>

namespace kmjpk {
namespace {

void Warn(WindowHandle owner, const std::u16string& text)
{
    Ui().ShowMessage(owner, Globals().caption, text, MessageIcon::Warning);
}

bool Confirm(WindowHandle owner, const std::u16string& text)
{
    return Ui().AskYesNo(owner, Globals().caption, text, MessageIcon::Question);
}

// The "Zaczekaj ..." window around one read; closed on every path.
class Progress
{
  public:
    // The window opens as soon as the object is built, so the wait text shows before the read
    // starts.
    Progress(WindowHandle owner, const char16_t* line) : m_window(Ui().OpenProgress(owner, u"Zaczekaj ..."))
    {
        Ui().SetProgressLine(m_window, 100, line);
    }
    ~Progress() { Close(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    WindowHandle Window() const { return m_window; }
    // m_open makes closing happen at most once, so an explicit Close followed by the destructor
    // closes the window a single time.
    void Close()
    {
        if (m_open)
            Ui().CloseProgress(m_window);
        m_open = false;
    }

  private:
    WindowHandle m_window;
    bool m_open = true;
};

// The folder choice every JPK command shares: from the last output folder,
// or the current folder when there is none; the choice becomes the last one.
bool ChooseOutputFolder(WindowHandle owner, std::u16string& folder)
{
    // When no folder is stored, the process's current directory is used. A failed current_path
    // sets ec and gives an empty path instead of throwing.
    std::u16string start = Globals().config.LastOutputFolder();
    if (start.empty()) {
        std::error_code ec;
        start = Utf8ToUtf16(std::filesystem::current_path(ec).string());
    }
    std::u16string chosen;
    if (!Ui().ChooseFolder(owner, start, chosen))
        return false;
    // An item that is no folder of the file system gives no place to write.
    if (chosen.empty())
        return false;
    // The folder is stored only after a usable choice, so a cancelled dialog keeps the earlier
    // folder for next time.
    Globals().config.SetLastOutputFolder(chosen);
    folder = chosen;
    return true;
}

// nameFormat takes the company's file name, the month and the year, in that order. For example,
// folder "/out", format "jpk_%s_%02d_%04d.xml", company "ABC" and month 3 give "/out/jpk_ABC_03_"
// followed by the four-digit year and ".xml".
std::u16string FilePath(const std::u16string& folder, const char16_t* nameFormat, int year, int month)
{
    const std::u16string company = CompanyFileName(Globals().selectedCompanyName);
    std::u16string path = folder;
    // A slash is added only when the folder lacks one at its end, so "/out" and "/out/" give the
    // same path.
    if (path.empty() || path.back() != u'/')
        path += u'/';
    path += FormatText(nameFormat, company.c_str(), month, year);
    return path;
}

// Puts the finished document in place and says how it went. True when the
// file is complete and in place.
bool Finish(WindowHandle owner, JpkDocumentWriter& writer)
{
    const std::u16string& path = writer.TargetPath();
    // Commit reports how the file got into place. Only open and write failures get a message here,
    // and each message names the target path.
    switch (writer.Commit()) {
    case JpkWriteStatus::Ok:
        return true;
    case JpkWriteStatus::OpenFailed:
        Warn(owner, FormatText(u"Błąd otwarcia pliku:\n%s", path.c_str()));
        return false;
    case JpkWriteStatus::WriteFailed:
        Warn(owner, FormatText(u"Błąd zapisu pliku:\n%s", path.c_str()));
        return false;
    case JpkWriteStatus::Refused:
        return false; // the check has said why
    }
    // This line is reached only for a status outside the four cases handled above.
    return false;
}

void Created(WindowHandle owner, const std::u16string& path)
{
    Ui().ShowMessage(owner, Globals().caption, FormatText(u"Utworzono plik:\n%s", path.c_str()),
                     MessageIcon::Information);
}

// Unlike Missing, Empty treats blanks as present: a value of a single space passes Empty but
// counts as missing.
bool Empty(const std::optional<std::u16string>& value)
{
    return !value || value->empty();
}

// A company value the document needs: absent, empty or only blanks is
// missing (the schema would get an empty or a blank element).
bool Missing(const std::u16string& value)
{
    // Only U+0020 counts as a blank. "" and "   " are missing, while " A" or a lone tab is not.
    return value.find_first_not_of(u' ') == std::u16string::npos;
}

bool Missing(const std::optional<std::u16string>& value)
{
    return !value || Missing(*value);
}

// One company value a document's schema requires, under the caption of the
// company data dialog where the user fills it in.
struct RequiredValue
{
    const char16_t* caption;
    bool missing;
};

// Says in one message which company values the document `document` needs
// and lacks; true when none is missing.
bool CompanyDataComplete(WindowHandle owner, const char16_t* document,
                         std::initializer_list<RequiredValue> values)
{
    // The captions of the missing values are joined with ", " in the order given. For example, a
    // missing Nazwa and Kod kraju give "Nazwa, Kod kraju", so a single warning lists everything to
    // fill in.
    std::u16string names;
    for (const RequiredValue& v : values) {
        if (!v.missing)
            continue;
        if (!names.empty())
            names += u", ";
        names += v.caption;
    }
    if (names.empty())
        return true;
    Warn(owner, FormatText(u"Brak danych firmy potrzebnych do pliku %s:\n%s\n\nUzupełnij je w oknie "
                           u"„Uzupełnienie informacji”.",
                           document, names.c_str()));
    return false;
}

// Shows the message of a control sum out of range; true when it is in range.
bool InRange(WindowHandle owner, const AmountSum& sum, const char16_t* element)
{
    if (!sum.Overflowed())
        return true;
    Warn(owner, SumOutOfRangeMessage(element));
    return false;
}

// P_39 and P_62 of the month, for the next month's carry-over. False when a
// statement cannot be run (the statement layer has shown why).
bool StoreCarryOver(int year, int month, int64_t p39, int64_t p62)
{
    DbConnection db = static_cast<DbConnection>(Globals().companyDb);
    // Both amounts go through FormatFixed and are placed in the SQL as unquoted numeric literals.
    const std::u16string p39Text = FormatFixed(2, p39, 2);
    const std::u16string p62Text = FormatFixed(2, p62, 2);
    WideBuffer rows(0), columns(0);
    if (!DbQueryWhole(
            &rows, db,
            FormatText(u"select \"Id\" from JPK_V7M where \"Rok\" = %d and \"Miesiac\" = %d", year, month)
                .c_str(),
            &columns))
        return false;
    // If a row for the year and month exists and its Id has a value, that row is updated.
    // Otherwise a new row is inserted. Both statements get true as their last argument.
    if (DbRowCount(rows, columns) > 0 && DbColumnValue(u"Id", columns, DbRowAt(rows, columns, 0)))
        return DbExecute(
            db,
            FormatText(u"update JPK_V7M set P_39 = %s, P_62 = %s where \"Rok\" = %d and \"Miesiac\" = %d",
                       p39Text.c_str(), p62Text.c_str(), year, month)
                .c_str(),
            true);
    return DbExecute(db,
                     FormatText(u"insert into JPK_V7M(\"Miesiac\",\"Rok\",P_39,P_62) values(%d, %d, %s, %s)",
                                month, year, p39Text.c_str(), p62Text.c_str())
                         .c_str(),
                     true);
}

} // namespace

// Spaces, slashes, backslashes, C0 controls, DEL and the 0x80..0x9F range become '_', so "AB/C 1"
// becomes "AB_C_1". All other characters stay, letters with diacritics included.
std::u16string CompanyFileName(const std::u16string& shortName)
{
    std::u16string name = shortName;
    for (char16_t& c : name)
        if (c == u' ' || c == u'/' || c == u'\\' || c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0))
            c = u'_';
    return name;
}

JpkCommandResult CreateJpkV7m(WindowHandle owner, const ReportPeriod& period, JpkReadStrategy strategy)
{
    JpkCommandResult result;
    // A nonzero answer from CheckReportPeriod ends the command at once and is handed back in
    // focusControl.
    if ((result.focusControl = CheckReportPeriod(owner, period)) != 0)
        return result;
    const int year = period.year;
    const int month = period.month;

    int64_t carryOver = 0;
    // An unreadable carry-over, and below a refused zero carry-over, return kCarryOverControl in
    // focusControl.
    if (!ReadCarryOverAmount(owner, period, carryOver)) {
        result.focusControl = kCarryOverControl;
        return result;
    }
    // A carry-over that rounds to zero whole units, for example 49 hundredths, needs the user's
    // consent to go on.
    if (RoundToWholeUnits(carryOver) == 0 &&
        !Confirm(owner, u"Nie wypełniona: kwota przeniesienia ...\nJesteś pewien ?")) {
        result.focusControl = kCarryOverControl;
        return result;
    }
    // The period picks the version, which supplies the writer's kind, the number in the question
    // and whether KSeF markers are read and written.
    const V7mVersion& version = V7mVersionFor(year, month);
    // The KSeF markers are known before anything else is read for the file:
    // the question about the invoices without a number comes before the
    // last confirmation (so the batch tool lists them before it stops for
    // want of --yes) and long before any writing.
    MonthKsefMarks marks;
    if (version.ksefMarkers) {
        if (!ReadMonthKsefMarks(year, month, marks))
            return result;
        // Unnumbered(true) counts sales and Unnumbered(false) counts purchases. The question with
        // their labels appears only when their sum is above 0, and a No stops before the folder is
        // chosen.
        const int salesBfk = marks.Unnumbered(true);
        const int purchaseBfk = marks.Unnumbered(false);
        if (salesBfk + purchaseBfk > 0 &&
            !Ui().AskYesNoAbout(owner, Globals().caption, BfkQuestion(salesBfk, purchaseBfk),
                                marks.UnnumberedLabels(), MessageIcon::Question))
            return result;
    }
    if (!Confirm(owner, FormatText(u"Zostanie utworzony JPK_V7M (%d) za miesiąc:\n%s %04d\n\nKontynuować ???",
                                   version.number, MonthName(month).c_str(), year)))
        return result;
    std::u16string folder;
    if (!ChooseOutputFolder(owner, folder))
        return result;

    V7mHead head;
    if (!ReadCompanyHeader(head.company))
        return result;
    const CompanyHeaderData& c = head.company;
    // An absent naturalPerson counts as 0. A nonzero one requires a first name, a surname and a
    // date of birth, each checked in turn with its own message.
    if (c.naturalPerson.value_or(0) != 0) {
        if (Empty(c.firstName)) {
            Warn(owner, u"Osoba fizyczna: Brak pola \"Imię\" ...");
            return result;
        }
        if (Empty(c.surname)) {
            Warn(owner, u"Osoba fizyczna: Brak pola \"Nazwisko\" ...");
            return result;
        }
        if (!c.dateOfBirth) {
            Warn(owner, u"Osoba fizyczna: Brak pola \"Data urodzenia\" ...");
            return result;
        }
    }
    // An absent tax number is read as empty text, and a number that CleanTaxNumber reduces to
    // nothing also stops the command.
    if (CleanTaxNumber(c.taxNumber.value_or(u"")).empty()) {
        Warn(owner, u"DO Zurozed: Brak NIP-u firmy ...");
        return result;
    }
    if (Empty(c.email)) {
        Warn(owner, u"Brak adresu Email firmy ...");
        return result;
    }
    if (Empty(c.taxOffice)) {
        Warn(owner, u"Brak kodu urzędu skarbowego firmy ...");
        return result;
    }
    // The code must be exactly four UTF-16 units long. Its characters themselves are not checked
    // here.
    if (c.taxOffice->size() != 4) {
        Warn(owner, u"Wadliwy kodu urzędu skarbowego firmy ...");
        return result;
    }
    // A natural person is named by the fields checked above.
    if (c.naturalPerson.value_or(0) == 0 &&
        !CompanyDataComplete(owner, u"JPK_V7M", {{u"Nazwa", Missing(c.fullName)}}))
        return result;

    // The path is set only after every company check, so any earlier stop leaves result.path
    // empty.
    result.path = FilePath(folder, u"JPK_V7M_%s_%02d_%04d.xml", year, month);
    head.version = &version;
    head.creationTime = JpkCreationTime(year, month);
    head.correction = period.correction;
    head.year = year;
    head.month = month;

    DeclarationSums sums;
    {
        // The Progress object lives only inside the braces, so its window closes when the read
        // ends, before any overflow warning.
        Progress progress(owner, u"Odczyt danych: Deklaracja VAT");
        if (!ReadDeclarationSums(year, month, sums))
            return result;
    }
    // The declaration is computed from the sums and the carry-over. An overflowed position stops
    // the command before the writer exists.
    head.declaration = ComputeV7mDeclaration(sums, carryOver);
    if (head.declaration.overflowed) {
        Warn(owner, SumOutOfRangeMessage(u"pozycji deklaracji VAT-7"));
        return result;
    }

    JpkDocumentWriter writer(version.kind, result.path, owner);
    // The append calls follow the document's order: head, sales rows, sales control, purchase
    // rows, purchase control, end.
    AppendV7mHead(writer, head);
    {
        std::vector<SalesRow> rows;
        MonthGtuCodes monthCodes;
        {
            Progress progress(owner, u"Odczyt danych: Sprzedaże");
            if (!ReadSalesRows(year, month, progress.Window(), rows))
                return result;
            // WholeMonth reads the whole month's GTU texts in one go, inside the same progress
            // window, and skips this read when there are no sales. PerDocument reads the texts row
            // by row below.
            if (strategy == JpkReadStrategy::WholeMonth && !rows.empty() &&
                !ReadMonthGtuCodes(year, month, monthCodes))
                return result;
        }
        // The output tax is summed over every row before any row is appended, so an out-of-range
        // sum stops with no sales rows written.
        const AmountSum outputTax = V7mOutputTax(rows);
        if (!InRange(owner, outputTax, u"PodatekNalezny"))
            return result;
        std::vector<std::u16string> codes;
        for (size_t i = 0; i < rows.size(); ++i) {
            GtuSet gtu = 0;
            if (strategy == JpkReadStrategy::PerDocument) {
                if (!ReadGtuCodes(codes, rows[i].documentId))
                    return result;
                gtu = ParseGtuCodes(codes);
            } else if (const auto* found = monthCodes.Find(rows[i].documentId)) {
                gtu = ParseGtuCodes(*found);
            }
            // Rows are numbered from 1 in read order. When the version has no KSeF markers, each
            // row gets a default KsefMarker.
            AppendV7mSalesRow(writer, static_cast<int>(i) + 1, rows[i], gtu,
                              version.ksefMarkers ? marks.SalesMarker(rows[i].documentId) : KsefMarker{});
        }
        // The sales control is appended even for a month with no sales, with a count of 0.
        AppendV7mSalesCtrl(writer, static_cast<int>(rows.size()), outputTax.Value());
    }
    {
        std::vector<PurchaseRow> rows;
        {
            Progress progress(owner, u"Odczyt danych: Zakupy");
            if (!ReadPurchaseRows(year, month, progress.Window(), rows))
                return result;
        }
        // The input tax is summed and checked before any purchase row is appended, in the same way
        // as the sales.
        const AmountSum inputTax = InputTax(rows);
        if (!InRange(owner, inputTax, u"PodatekNaliczony"))
            return result;
        for (size_t i = 0; i < rows.size(); ++i)
            AppendV7mPurchaseRow(writer, static_cast<int>(i) + 1, rows[i],
                                 version.ksefMarkers ? marks.PurchaseMarker(rows[i].documentId)
                                                     : KsefMarker{});
        // As with sales, this control is written unconditionally.
        AppendV7mPurchaseCtrl(writer, static_cast<int>(rows.size()), inputTax.Value());
    }
    AppendV7mEnd(writer);
    // The file counts as made only with its carry-over stored: the checked
    // document waits beside the target until the store has run, and a store
    // that cannot be run leaves the earlier file as it was.
    if (writer.Complete() != JpkWriteStatus::Ok) {
        // Finish is called here only to report the writer's failed status, and the command stops
        // with written still false.
        Finish(owner, writer);
        return result;
    }
    if (!StoreCarryOver(year, month, head.declaration.p39, head.declaration.p62)) {
        // Discarding drops the document that waited beside the target, so whatever file was
        // already at the path stays.
        writer.Discard();
        return result;
    }
    if (!Finish(owner, writer))
        return result;
    result.written = true;
    Created(owner, result.path);
    return result;
}

JpkCommandResult CreateJpkVat(WindowHandle owner, const ReportPeriod& period, int variant)
{
    JpkCommandResult result;
    if ((result.focusControl = CheckReportPeriod(owner, period)) != 0)
        return result;
    const int year = period.year;
    const int month = period.month;
    // Variant 2 selects the "(2)" question and Vat2. Any other value selects "(3)" and Vat3.
    const char16_t* question =
        variant == 2 ? u"Zostanie utworzony JPK VAT (2) za miesiąc:\n%s %04d\n\nKontynuować ???"
                     : u"Zostanie utworzony JPK VAT (3) za miesiąc:\n%s %04d\n\nKontynuować ???";
    if (!Confirm(owner, FormatText(question, MonthName(month).c_str(), year)))
        return result;
    std::u16string folder;
    if (!ChooseOutputFolder(owner, folder))
        return result;

    VatHead head;
    head.variant = variant;
    if (!ReadVatHeader(head.company))
        return result;
    if (CleanTaxNumber(head.company.taxNumber).empty()) {
        Warn(owner, u"DO Zurozed: Brak NIP-u firmy ...");
        return result;
    }
    const VatHeaderData& c = head.company;
    // Only variant 2 checks the tax office code and requires the city and country code. The other
    // variants require only the name.
    if (variant == 2) {
        if (c.taxOffice.empty()) {
            Warn(owner, u"DO Zurozed: Brak kodu urzędu skarbowego firmy ...");
            return result;
        }
        if (c.taxOffice.size() != 4) {
            Warn(owner, u"DO Zurozed: Wadliwy kodu urzędu skarbowego firmy ...");
            return result;
        }
        if (!CompanyDataComplete(owner, u"JPK_VAT",
                                 {{u"Nazwa", Missing(c.fullName)},
                                  {u"Miejscowość", Missing(c.city)},
                                  {u"Kod kraju", Missing(c.country)}}))
            return result;
    } else if (!CompanyDataComplete(owner, u"JPK_VAT", {{u"Nazwa", Missing(c.fullName)}})) {
        return result;
    }
    result.path = FilePath(folder, u"jpk_%s_%02d_%04d.xml", year, month);
    head.creationTime = JpkCreationTime(year, month);
    head.correction = period.correction;
    head.year = year;
    head.month = month;

    JpkDocumentWriter writer(variant == 2 ? JpkDocumentKind::Vat2 : JpkDocumentKind::Vat3, result.path,
                             owner);
    AppendVatHead(writer, head);
    {
        std::vector<SalesRow> rows;
        {
            Progress progress(owner, u"Odczyt danych: Sprzedaże");
            if (!ReadSalesRows(year, month, progress.Window(), rows))
                return result;
        }
        const AmountSum outputTax = VatOutputTax(rows);
        if (!InRange(owner, outputTax, u"PodatekNalezny"))
            return result;
        for (size_t i = 0; i < rows.size(); ++i)
            AppendVatSalesRow(writer, variant, static_cast<int>(i) + 1, rows[i]);
        // Unlike V7M, each section's control is written only when the section has rows.
        if (!rows.empty())
            AppendVatSalesCtrl(writer, static_cast<int>(rows.size()), outputTax.Value());
    }
    {
        std::vector<PurchaseRow> rows;
        {
            Progress progress(owner, u"Odczyt danych: Zakupy");
            if (!ReadPurchaseRows(year, month, progress.Window(), rows))
                return result;
        }
        const AmountSum inputTax = InputTax(rows);
        if (!InRange(owner, inputTax, u"PodatekNaliczony"))
            return result;
        for (size_t i = 0; i < rows.size(); ++i)
            AppendVatPurchaseRow(writer, variant, static_cast<int>(i) + 1, rows[i]);
        if (!rows.empty())
            AppendVatPurchaseCtrl(writer, static_cast<int>(rows.size()), inputTax.Value());
    }
    AppendVatEnd(writer);
    if (!Finish(owner, writer))
        return result;
    result.written = true;
    Created(owner, result.path);
    return result;
}

JpkCommandResult CreateJpkFa(WindowHandle owner, const ReportPeriod& period, JpkReadStrategy strategy)
{
    JpkCommandResult result;
    if ((result.focusControl = CheckReportPeriod(owner, period)) != 0)
        return result;
    const int year = period.year;
    const int month = period.month;
    // The period's version supplies both the writer's kind and the number shown in the question.
    const FaVersion& version = FaVersionFor(year, month);
    // The file of the older periods keeps its question; the later one names
    // its version.
    const std::u16string question =
        version.number == 3
            ? FormatText(u"Zostanie utworzony JPK Faktura za miesiąc:\n%s %04d\n\nKontynuować ???",
                         MonthName(month).c_str(), year)
            : FormatText(u"Zostanie utworzony JPK_FA (%d) za miesiąc:\n%s %04d\n\nKontynuować ???",
                         version.number, MonthName(month).c_str(), year);
    if (!Confirm(owner, question))
        return result;
    std::u16string folder;
    if (!ChooseOutputFolder(owner, folder))
        return result;

    FaHead head;
    if (!ReadSellerHeader(head.seller))
        return result;
    if (CleanTaxNumber(head.seller.taxNumber).empty()) {
        Warn(owner, u"DO Zurozed: Brak NIP-u firmy ...");
        return result;
    }
    if (head.seller.taxOffice.empty()) {
        Warn(owner, u"DO Zurozed: Brak kodu urzędu skarbowego firmy ...");
        return result;
    }
    if (head.seller.taxOffice.size() != 4) {
        Warn(owner, u"DO Zurozed: Wadliwy kodu urzędu skarbowego firmy ...");
        return result;
    }
    // Podmiot1 and the seller's name and address of every invoice (P_3C,
    // P_3D). The address of the invoices is the one of the warehouse's
    // company record, which the dialog does not hold.
    const VatHeaderData& c = head.seller;
    // All nine values are checked together, so the single warning names every gap at once.
    if (!CompanyDataComplete(owner, u"JPK_FA",
                             {{u"Nazwa", Missing(c.fullName)},
                              {u"Kod pocztowy", Missing(c.postalCode)},
                              {u"Miejscowość", Missing(c.city)},
                              {u"Kod kraju", Missing(c.country)},
                              {u"Województwo", Missing(c.province)},
                              {u"Powiat", Missing(c.district)},
                              {u"Gmina", Missing(c.commune)},
                              {u"Nr domu", Missing(c.house)},
                              {u"Adres", Missing(c.address)}}))
        return result;
    result.path = FilePath(folder, u"jpk_fa_%s_%02d_%04d.xml", year, month);
    head.version = &version;
    head.creationTime = JpkCreationTime(year, month);
    head.year = year;
    head.month = month;

    JpkDocumentWriter writer(version.kind, result.path, owner);
    // The head is appended before the invoices are read, so an empty month must discard the writer
    // explicitly below.
    AppendFaHead(writer, head);
    std::vector<SalesInvoice> invoices;
    {
        Progress progress(owner, u"Odczyt danych: Faktury sprzedaży");
        if (!QuerySalesInvoices(year, month, progress.Window(), invoices,
                                strategy == JpkReadStrategy::WholeMonth))
            return result;
    }
    // The schema wants at least one invoice and one line: a month without
    // them gets no file.
    if (invoices.empty()) {
        writer.Discard();
        Warn(owner, u"Brak faktur sprzedaży w wybranym miesiącu ...");
        return result;
    }
    // The gross total of every invoice is checked before any invoice is appended.
    const AmountSum invoiceTotal = InvoiceGrossTotal(invoices);
    if (!InRange(owner, invoiceTotal, u"WartoscFaktur"))
        return result;
    for (const SalesInvoice& invoice : invoices)
        AppendFaInvoice(writer, invoice, head.seller);
    AppendFaInvoiceCtrl(writer, static_cast<int>(invoices.size()), invoiceTotal.Value());

    // lineCount and lineTotal cover only lines that are actually appended, so the line control
    // matches what the file holds.
    int lineCount = 0;
    AmountSum lineTotal; // of the written P_11 values
    {
        Progress progress(owner, u"Odczyt danych: Pozycje faktur sprzedaży");
        // Whole month: the lines of a slice of consecutive invoices of the
        // list (a range of their numbers) per statement, so that only one
        // slice is held at a time and a month takes the same number of
        // statements however its ids and numbers run.
        MonthInvoiceLines slice;
        std::vector<InvoiceLine> lines;
        // A slice holds up to kInvoiceSlice invoices and grows while the next invoice shares the
        // last one's serial, so all invoices of one number land in the same slice. For example,
        // with a slice size of 3 and serials 1,2,3,3,4, the first slice takes four invoices
        // (serials 1..3) and the next one starts at serial 4.
        for (size_t first = 0, end = 0; first < invoices.size(); first = end) {
            end = std::min(invoices.size(), first + kInvoiceSlice);
            while (end < invoices.size() && invoices[end].serial == invoices[end - 1].serial)
                ++end;
            // For WholeMonth, one statement reads the lines for the serial range from the slice's
            // first invoice to its last. PerDocument skips this statement and reads each invoice
            // below.
            if (strategy == JpkReadStrategy::WholeMonth &&
                !QueryInvoiceLinesOfNumbers(year, month, invoices[first].serial, invoices[end - 1].serial,
                                            slice))
                return result;
            for (size_t i = first; i < end; ++i) {
                const SalesInvoice& invoice = invoices[i];
                // these starts at lines, which is cleared for every invoice, so an invoice absent
                // from the slice writes no lines. A found invoice uses the slice's own vector
                // without copying.
                const std::vector<InvoiceLine>* these = &lines;
                lines.clear();
                if (strategy == JpkReadStrategy::PerDocument) {
                    if (!QueryInvoiceLines(invoice.documentId, lines))
                        return result;
                } else if (const auto* found = slice.Find(invoice.documentId)) {
                    these = &found->lines;
                }
                lineCount += static_cast<int>(these->size());
                for (const InvoiceLine& line : *these) {
                    lineTotal.Add(line.net);
                    AppendFaLine(writer, invoice.number, line);
                }
            }
        }
    }
    // Lines are appended as they are read, so a month whose invoices have no lines can only be
    // detected here. Its already-appended invoices are discarded with the writer.
    if (lineCount == 0) {
        writer.Discard();
        Warn(owner, u"Brak pozycji faktur sprzedaży w wybranym miesiącu ...");
        return result;
    }
    // The line total is known only after every line has been appended. An overflow stops the
    // command here, before the line control and the commit.
    if (!InRange(owner, lineTotal, u"WartoscWierszyFaktur"))
        return result;
    AppendFaLineCtrl(writer, lineCount, lineTotal.Value());
    AppendFaEnd(writer);
    if (!Finish(owner, writer))
        return result;
    // written is set only after Finish has put the complete file in place.
    result.written = true;
    Created(owner, result.path);
    return result;
}

} // namespace kmjpk
