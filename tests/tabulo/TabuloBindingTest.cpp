// The report engine as the program reaches it: loading by name with every
// call resolved, the refusal of an engine that lacks a call, the guard of an
// unloaded engine, inflating a zlib stream and turning pictures into packed
// device-independent bitmaps.
#include "reports/ReportEngine.h"
#include "schema/ScriptResource.h"
#include "support/RecordingInterface.h"

#include <QBuffer>
#include <QColor>
#include <QImage>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>

namespace kmjpk::test {
namespace {

// Compared verbatim with the text of each message that a guarded call shows when no engine is
// loaded.
const std::u16string kNotLoaded = u"TABULO.DLL is not loaded ...\ntabulo_load() function was not called.";

void EnsureLoaded()
{
    // Loads only when needed, so the tests below pass whatever order they run in or whichever of
    // them are filtered.
    if (!ReportEngineLoaded()) {
        ASSERT_NE(tabulo_load(KMJPK_TABULO_PATH), nullptr);
    }
}

uint32_t U32(const uint8_t* p)
{
    // Little-endian read: the bytes 40, 0, 0, 0 give 40.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

TEST(TabuloBinding, RefusesIncompleteOrMissingEngineThenGuardsAndLoads)
{
    // Starts unloaded so that an engine left loaded by another test cannot hide the refusals.
    UnloadReportEngine();
    {
        // Each scenario gets its own recorder, whose scope ends before the next is installed, so
        // event counts stay per scenario.
        RecordingInterface ui;
        EXPECT_EQ(tabulo_load(KMJPK_TABULO_INCOMPLETE_PATH), nullptr);
        EXPECT_FALSE(ReportEngineLoaded());
        ASSERT_EQ(ui.Events().size(), 1u);
        EXPECT_EQ(ui.Events()[0].caption, u"Tabulo error");
        EXPECT_EQ(ui.Events()[0].text, u"Cannot find some exported functions of TABULO.DLL ...");
        EXPECT_EQ(ui.Events()[0].owner, nullptr);
    }
    {
        RecordingInterface ui;
        EXPECT_EQ(tabulo_load("/nonexistent/libtabulo.so"), nullptr);
        ASSERT_EQ(ui.Events().size(), 1u);
        EXPECT_EQ(ui.Events()[0].caption, u"Error");
        EXPECT_EQ(ui.Events()[0].text, u"Cannot load TABULO.DLL ...");
    }
    {
        // Every guarded call without the engine: the message, then the fallback.
        RecordingInterface ui;
        // The five calls below give five messages and these fallbacks: open count 0, exit allowed,
        // uncompress result 1, an empty block and report result 0.
        EXPECT_EQ(TabuGetOpenCount(), 0);
        EXPECT_NE(TabuCanExit(), 0);
        uint32_t length = 4;
        uint8_t out[4];
        EXPECT_EQ(TabuUncompress(out, length, "abcd", 4), 1);
        EXPECT_FALSE(TabuLoadImagePtr("BM", 2));
        EXPECT_EQ(TabuOpenReport(nullptr, u"x.sfm", {}), 0);
        ASSERT_EQ(ui.Messages().size(), 5u);
        // Iterates over all events, not only Messages(), so this also proves that no other kind of
        // event occurred.
        for (const RecordedEvent& e : ui.Events()) {
            EXPECT_EQ(e.caption, u"Tabulo error");
            EXPECT_EQ(e.text, kNotLoaded);
            EXPECT_EQ(e.icon, MessageIcon::Warning);
        }
    }
    // A successful load shows nothing, as the final empty-log check proves.
    RecordingInterface ui;
    ASSERT_NE(tabulo_load(KMJPK_TABULO_PATH), nullptr);
    EXPECT_TRUE(ReportEngineLoaded());
    EXPECT_EQ(TabuGetOpenCount(), 0);
    EXPECT_NE(TabuCanExit(), 0);
    EXPECT_TRUE(ui.Events().empty());
}

TEST(TabuloBinding, InflatesZlibStreams)
{
    EnsureLoaded();
    RecordingInterface ui;
    // A fixed seed keeps the data the same on every run, and values 0 to 6 make it compressible.
    std::mt19937 random(7);
    for (size_t size : {size_t{1}, size_t{1000}, size_t{200000}}) {
        std::vector<uint8_t> original(size);
        for (auto& b : original)
            b = static_cast<uint8_t>(random() % 7); // compressible
        // compress shrinks packedSize to the real stream length; the vector stays at the bound,
        // but only packedSize bytes are passed on.
        uLongf packedSize = compressBound(static_cast<uLong>(size));
        std::vector<uint8_t> packed(packedSize);
        ASSERT_EQ(compress(packed.data(), &packedSize, original.data(), static_cast<uLong>(size)), Z_OK);

        std::vector<uint8_t> out(size);
        uint32_t length = static_cast<uint32_t>(size);
        // Zero means success, and length works in both directions: capacity in, bytes produced
        // out.
        EXPECT_EQ(TabuUncompress(out.data(), length, packed.data(), static_cast<uint32_t>(packedSize)), 0);
        EXPECT_EQ(length, size);
        EXPECT_EQ(out, original);

        // Too small a destination, a cut stream: failures.
        uint32_t shortLength = static_cast<uint32_t>(size - 1);
        // Skipped for one byte, where the shorter destination would have zero capacity.
        if (size > 1) {
            EXPECT_NE(
                TabuUncompress(out.data(), shortLength, packed.data(), static_cast<uint32_t>(packedSize)), 0);
        }
        uint32_t cutLength = static_cast<uint32_t>(size);
        // The destination is full size here, so the failure comes only from the stream cut to half
        // its packed length.
        EXPECT_NE(TabuUncompress(out.data(), cutLength, packed.data(), static_cast<uint32_t>(packedSize / 2)),
                  0);
    }
    // Inflation failures are reported only through return codes, never as messages.
    EXPECT_TRUE(ui.Events().empty());
}

// The upgrade scripts' stored form, unpacked through the engine.
TEST(TabuloBinding, UnpacksResourceScriptsThroughTheEngine)
{
    EnsureLoaded();
    RecordingInterface ui;
    const std::string script = "update JPK_DANE set \"Version\" = 1.4;\r\n";
    uLongf packedSize = compressBound(static_cast<uLong>(script.size()));
    std::vector<uint8_t> packed(packedSize);
    ASSERT_EQ(compress(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(script.data()),
                       static_cast<uLong>(script.size())),
              Z_OK);
    // The resource is a 4-byte little-endian length followed by the zlib stream. For this 38-byte
    // script, pass one states 38 and must unpack; pass two states 39 and must be refused.
    for (uint32_t stated : {static_cast<uint32_t>(script.size()), static_cast<uint32_t>(script.size() + 1)}) {
        WideBuffer resource(1);
        // Low byte first: 38 becomes 38, 0, 0, 0.
        const uint8_t length[4] = {static_cast<uint8_t>(stated), static_cast<uint8_t>(stated >> 8),
                                   static_cast<uint8_t>(stated >> 16), static_cast<uint8_t>(stated >> 24)};
        ASSERT_TRUE(resource.Append(length, 4));
        ASSERT_TRUE(resource.Append(packed.data(), static_cast<int32_t>(packedSize)));
        WideBuffer text(1);
        const bool exact = stated == script.size();
        EXPECT_EQ(UncompressResourceScript(resource, text), exact);
        if (exact) {
            EXPECT_EQ(
                std::string(reinterpret_cast<const char*>(text.Data()), static_cast<size_t>(text.Count())),
                script);
        }
    }
    EXPECT_TRUE(ui.Events().empty());
}

struct PictureCase
{
    // Width and height are used both to draw the image and to check the result, and topLeft is the
    // colour expected at the top-left pixel.
    const char* name;
    const char* format; // Qt writer; null: the bytes below
    std::vector<uint8_t> bytes;
    int width, height;
    QRgb topLeft;
};

// A 1 x 1 GIF whose one pixel is colour 0 of its table: red.
const std::vector<uint8_t> kRedGif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0, 0, 0,  0,
                                      0,   ',', 0,   0,   0,   0,   1, 0, 1, 0, 0,    2, 2, 'D',  1, 0, ';'};

class TabuloPicture : public ::testing::TestWithParam<PictureCase>
{
};

TEST_P(TabuloPicture, BecomesPackedBitmap)
{
    EnsureLoaded();
    const PictureCase& c = GetParam();
    QByteArray bytes;
    if (c.format) {
        // Left half red, right half blue, a row of green at the bottom.
        QImage image(c.width, c.height, QImage::Format_RGB32);
        image.fill(QColor(0, 0, 255));
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width / 2; ++x)
                image.setPixel(x, y, qRgb(255, 0, 0));
        for (int x = 0; x < c.width; ++x)
            image.setPixel(x, c.height - 1, qRgb(0, 255, 0));
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // Quality 100 keeps the JPEG loss within the tolerance used below.
        ASSERT_TRUE(image.save(&buffer, c.format, 100));
    } else {
        bytes =
            QByteArray(reinterpret_cast<const char*>(c.bytes.data()), static_cast<qsizetype>(c.bytes.size()));
    }
    const EngineBlock block = TabuLoadImagePtr(bytes.constData(), static_cast<uint32_t>(bytes.size()));
    ASSERT_TRUE(block);
    const auto* dib = static_cast<const uint8_t*>(block.get());
    // Checks the 40-byte bitmap header: size, width, a positive height meaning bottom-up rows, one
    // plane, 32 bits per pixel and no compression.
    EXPECT_EQ(U32(dib), 40u);
    EXPECT_EQ(U32(dib + 4), static_cast<uint32_t>(c.width));
    EXPECT_EQ(U32(dib + 8), static_cast<uint32_t>(c.height)); // bottom-up
    EXPECT_EQ(dib[12] | dib[13] << 8, 1);
    EXPECT_EQ(dib[14] | dib[15] << 8, 32);
    EXPECT_EQ(U32(dib + 16), 0u);
    // Four bytes per pixel with no palette and no row padding: for the 16 x 8 PNG case that is 40
    // + 4 * 128 = 552.
    EXPECT_EQ(EngineBlockSize(block), 40u + 4u * static_cast<uint32_t>(c.width * c.height));
    // The top row comes last; pixels are blue, green, red, 0.
    const uint8_t* top = dib + 40 + 4 * static_cast<size_t>(c.width) * static_cast<size_t>(c.height - 1);
    auto near = [](int a, int b) { return std::abs(a - b) <= 24; }; // JPEG is lossy
    EXPECT_TRUE(near(top[2], qRed(c.topLeft)) && near(top[1], qGreen(c.topLeft)) &&
                near(top[0], qBlue(c.topLeft)))
        << int(top[2]) << "," << int(top[1]) << "," << int(top[0]);
    // The bottom-right pixel belongs to the green row. The top-right pixel is blue because the red
    // half covers only width / 2 columns, which is 2 of 5 for the BMP case. The GIF case has no
    // format and skips this check.
    if (c.format && std::strcmp(c.format, "JPEG") != 0) { // lossless ones: exact corners
        const uint8_t* bottomRight = dib + 40 + 4 * static_cast<size_t>(c.width - 1);
        EXPECT_TRUE(near(bottomRight[1], 255) && near(bottomRight[2], 0));
        const uint8_t* topRight = top + 4 * static_cast<size_t>(c.width - 1);
        EXPECT_TRUE(near(topRight[0], 255) && near(topRight[2], 0));
    }
}

// The lambda names each instance after its case, for example
// Formats/TabuloPicture.BecomesPackedBitmap/Png.
INSTANTIATE_TEST_SUITE_P(Formats, TabuloPicture,
                         ::testing::Values(PictureCase{"Png", "PNG", {}, 16, 8, qRgb(255, 0, 0)},
                                           PictureCase{"Jpeg", "JPEG", {}, 32, 16, qRgb(255, 0, 0)},
                                           PictureCase{"Bmp", "BMP", {}, 5, 3, qRgb(255, 0, 0)},
                                           PictureCase{"Gif", nullptr, kRedGif, 1, 1, qRgb(255, 0, 0)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TabuloBinding, RefusesBytesThatAreNoPicture)
{
    EnsureLoaded();
    RecordingInterface ui;
    // A bitmap signature followed by junk, and empty input, both give an empty block with no
    // message shown.
    EXPECT_FALSE(TabuLoadImagePtr("BM this is not a bitmap", 23));
    EXPECT_FALSE(TabuLoadImagePtr("", 0));
    EXPECT_TRUE(ui.Events().empty());
}

} // namespace
} // namespace kmjpk::test
