// The engine's exported calls.

#include "TabuloApi.h"

#include "ReportModel.h"
#include "ReportWindow.h"

#include "db/ClientLibrary.h"

#include <QApplication>
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QPdfWriter>

#include <zlib.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

using namespace tabulo;

// The engine's single process-wide state. ownApplication is set only when tabu_create_result had
// to create its own application object, and tabu_exit deletes it.
struct EngineState
{
    std::u16string fbclient;
    std::u16string logo;
    int dialogFonts = 0;
    bool initialised = false;
    QGuiApplication* ownApplication = nullptr;
};

EngineState& State()
{
    static EngineState state;
    return state;
}

QString FromWide(const char16_t* text)
{
    // A null pointer becomes a null QString, so a missing file name or value reads as empty.
    return text ? QString::fromUtf16(text) : QString();
}

// Always logs to stderr. The message box appears only under a widget application, so under the
// QGuiApplication used for PDF output the message is only logged.
void Complain(QWidget* owner, const QString& text)
{
    std::fprintf(stderr, "tabulo: %s\n", text.toLocal8Bit().constData());
    // Not modal: the caller goes on, the person reads it when he likes.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        auto* box =
            new QMessageBox(QMessageBox::Warning, QStringLiteral("Tabulo"), text, QMessageBox::Ok, owner);
        box->setAttribute(Qt::WA_DeleteOnClose);
        // open() returns at once, and the box deletes itself when it is closed.
        box->open();
    }
}

// Loads the client library from the path given to tabu_set_fbclient on first use and keeps it
// until tabu_exit unloads it.
bool EnsureClient(QString& error)
{
    if (kmjpk::ClientLibraryLoaded())
        return true;
    if (kmjpk::LoadClientLibrary(State().fbclient))
        return true;
    error = QStringLiteral("cannot load the Firebird client library");
    return false;
}

// The report file and its data, ready for a window or a PDF.
bool PrepareReport(const QString& file, const ParameterValues& values, std::unique_ptr<ReportDef>& report,
                   std::unique_ptr<ReportData>& data, QString& error)
{
    // Both objects are created even when a later step fails; the callers then drop them.
    report = std::make_unique<ReportDef>();
    data = std::make_unique<ReportData>();
    // The report file is read before the client is loaded, so a bad file fails without loading the
    // database library.
    if (!LoadReportFile(file, *report, error))
        return false;
    if (!EnsureClient(error))
        return false;
    return RunReportQueries(*report, values, *data, error);
}

void StoreValue(ParameterValues& values, int number, const char16_t* text)
{
    // Numbers outside 1..7 are ignored, and a number given twice keeps its last value.
    if (number >= 1 && number <= 7)
        values[static_cast<size_t>(number - 1)] = FromWide(text);
}

// Blocks handed out by the engine carry their size in front of them.
void* AllocateBlock(uint32_t size)
{
    // The 16 zeroed bytes in front of the block hold its size in the first four. tabu_memory_size
    // reads them back, and tabu_free_memory frees from that start.
    auto* raw = static_cast<unsigned char*>(std::calloc(1, size + 16u));
    if (!raw)
        return nullptr;
    std::memcpy(raw, &size, sizeof size);
    return raw + 16;
}

} // namespace

extern "C" {

void tabu_init(void)
{
    State().initialised = true;
}

void tabu_exit(void)
{
    // Report windows go first, then the application object made for PDF output, then the client
    // library.
    ReportWindow::CloseAll();
    if (State().ownApplication) {
        delete State().ownApplication;
        State().ownApplication = nullptr;
    }
    if (kmjpk::ClientLibraryLoaded())
        kmjpk::UnloadClientLibrary();
    State().initialised = false;
}

void tabu_set_fbclient(const char16_t* libraryPath)
{
    State().fbclient = libraryPath ? std::u16string(libraryPath) : std::u16string();
}

void tabu_set_dialog_fonts(int mode)
{
    State().dialogFonts = mode;
}

void tabu_set_logo(const char16_t* text, int show)
{
    State().logo = show && text ? std::u16string(text) : std::u16string();
}

int tabu_open_report(void* owner, int mode, const char16_t* reportFile, int reserved, int count, ...)
{
    (void)mode;
    (void)reserved;
    ParameterValues values;
    std::va_list args;
    // After `count` come `count` parameter numbers, then `count` string pointers in the same
    // order, then five ints that are read and dropped. tabulo-screenshot passes 7, 7 and 5.
    va_start(args, count);
    std::vector<int> numbers;
    for (int i = 0; i < count; ++i)
        numbers.push_back(va_arg(args, int));
    for (int i = 0; i < count; ++i)
        StoreValue(values, numbers[static_cast<size_t>(i)], va_arg(args, const char16_t*));
    for (int i = 0; i < 5; ++i)
        (void)va_arg(args, int);
    va_end(args);

    auto* ownerWidget = static_cast<QWidget*>(owner);
    // Windows need a QApplication. A QGuiApplication made for PDFs is not enough, and then no
    // message box can be shown either.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        std::fprintf(stderr, "tabulo: report windows need a widget application\n");
        return 0;
    }
    std::unique_ptr<ReportDef> report;
    std::unique_ptr<ReportData> data;
    QString error;
    if (!PrepareReport(FromWide(reportFile), values, report, data, error)) {
        Complain(ownerWidget, error);
        return 0;
    }
    // Non-modal: the call returns 1 while the window stays open, parented to ownerWidget and
    // counted until it closes.
    auto* window = new ReportWindow(ownerWidget, std::move(report), std::move(data), values);
    window->show();
    return 1;
}

int tabu_create_result(const char16_t* reportFile, const char16_t* pdfFile, int count, const int32_t* numbers,
                       const char16_t* const* values)
{
    if (!QCoreApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // These are static because the application object keeps referring to argc and argv for its
        // whole life.
        static int argc = 1;
        static char name[] = "tabulo";
        static char* argv[] = {name, nullptr};
        State().ownApplication = new QGuiApplication(argc, argv);
    }
    // Reached when the host created a plain QCoreApplication, which has no GUI.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        std::fprintf(stderr, "tabulo: PDF output needs a graphical application object\n");
        return 0;
    }
    ParameterValues parameterValues;
    // A null numbers or values array leaves every parameter empty.
    for (int i = 0; i < count && numbers && values; ++i)
        StoreValue(parameterValues, numbers[i], values[i]);
    std::unique_ptr<ReportDef> report;
    std::unique_ptr<ReportData> data;
    QString error;
    if (!PrepareReport(FromWide(reportFile), parameterValues, report, data, error)) {
        std::fprintf(stderr, "tabulo: %s\n", error.toLocal8Bit().constData());
        return 0;
    }
    // The same layout the window draws, painted straight into the PDF file.
    const ReportLayout layout(*report, *data, parameterValues);
    QPdfWriter writer(FromWide(pdfFile));
    writer.setTitle(report->title);
    writer.setCreator(QStringLiteral("Tabulo"));
    if (!layout.PaintAll(writer)) {
        std::fprintf(stderr, "tabulo: cannot write %s\n", FromWide(pdfFile).toLocal8Bit().constData());
        return 0;
    }
    return 1;
}

int tabu_can_exit(void)
{
    // Returns 1 only when no report window is alive.
    return ReportWindow::OpenCount() == 0 ? 1 : 0;
}

int tabu_get_open_count(void)
{
    return ReportWindow::OpenCount();
}

int tabu_uncompress(void* dest, uint32_t* destLength, const void* source, uint32_t sourceLength)
{
    if (!dest || !destLength || !source)
        return 1;
    // *destLength holds the room in dest on entry and the bytes produced on return. The function
    // returns 0 on success and 1 on any failure or null pointer.
    uLongf produced = *destLength;
    const int result =
        uncompress(static_cast<Bytef*>(dest), &produced, static_cast<const Bytef*>(source), sourceLength);
    *destLength = static_cast<uint32_t>(produced);
    return result == Z_OK ? 0 : 1;
}

void* tabu_load_image_ptr(const void* bytes, uint32_t count)
{
    if (!bytes || count == 0)
        return nullptr;
    const QImage decoded = QImage::fromData(
        QByteArray::fromRawData(static_cast<const char*>(bytes), static_cast<qsizetype>(count)));
    if (decoded.isNull())
        return nullptr;
    // RGB32 gives four bytes per pixel, matching the 32-bit rows written below.
    const QImage image = decoded.convertToFormat(QImage::Format_RGB32);
    const uint32_t width = static_cast<uint32_t>(image.width());
    const uint32_t height = static_cast<uint32_t>(image.height());
    const uint32_t rowBytes = width * 4;
    // The 40-byte header plus the pixels: a 2 by 3 image needs 40 + 8 * 3 = 64 bytes. Totals above
    // the limit are refused before anything is allocated.
    const uint64_t total = 40ull + static_cast<uint64_t>(rowBytes) * height;
    if (total > 0x7FFFFFF0ull)
        return nullptr;
    auto* block = static_cast<unsigned char*>(AllocateBlock(static_cast<uint32_t>(total)));
    if (!block)
        return nullptr;
    // BITMAPINFOHEADER, little-endian: size, width, height (positive:
    // bottom-up rows), planes 1, 32 bits, BI_RGB, image size, 2835 pixels
    // per metre (72 dpi) both ways, no colour table.
    auto put32 = [block](size_t offset, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            block[offset + static_cast<size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
    };
    auto put16 = [block](size_t offset, uint16_t v) {
        block[offset] = static_cast<unsigned char>(v);
        block[offset + 1] = static_cast<unsigned char>(v >> 8);
    };
    put32(0, 40);
    put32(4, width);
    put32(8, height);
    put16(12, 1);
    put16(14, 32);
    put32(16, 0);
    put32(20, rowBytes * height);
    put32(24, 2835);
    put32(28, 2835);
    put32(32, 0);
    put32(36, 0);
    // Output row y is image row height-1-y, so the bottom of the picture is stored first. Each
    // pixel is written as blue, green, red, then a zero byte.
    for (uint32_t y = 0; y < height; ++y) {
        const auto* line =
            reinterpret_cast<const QRgb*>(image.constScanLine(static_cast<int>(height - 1 - y)));
        unsigned char* out = block + 40 + static_cast<size_t>(y) * rowBytes;
        for (uint32_t x = 0; x < width; ++x) {
            out[4 * x] = static_cast<unsigned char>(qBlue(line[x]));
            out[4 * x + 1] = static_cast<unsigned char>(qGreen(line[x]));
            out[4 * x + 2] = static_cast<unsigned char>(qRed(line[x]));
            out[4 * x + 3] = 0;
        }
    }
    return block;
}

uint32_t tabu_memory_size(const void* block)
{
    if (!block)
        return 0;
    uint32_t size = 0;
    // Reads the size that AllocateBlock stored 16 bytes before the pointer it handed out.
    std::memcpy(&size, static_cast<const unsigned char*>(block) - 16, sizeof size);
    return size;
}

void tabu_free_memory(void* block)
{
    // Frees the calloc pointer 16 bytes before the handed-out one; a null block is ignored.
    if (block)
        std::free(static_cast<unsigned char*>(block) - 16);
}

} // extern "C"
