/*
 * Tests the logo helpers. FittedImageRect places a picture in a rectangle, keeping its aspect
 * ratio and centring it. DrawImageFitted paints the picture there, PictureFormat tells the format
 * from the leading bytes, and LoadLogoImage decodes a byte array into an image. The fit cases give
 * the exact rectangles expected, including how odd margins are rounded.
 */
#include "ui/LogoImage.h"

#include <QBuffer>
#include <QPainter>

#include <gtest/gtest.h>

namespace kmjpk {
namespace {

// Picture size, target rectangle and the rectangle FittedImageRect must return; name becomes the
// test instance name.
struct FitCase
{
    const char* name;
    QSize picture;
    QRect rect;
    QRect expected;
};

class FittedImage : public ::testing::TestWithParam<FitCase>
{
};

TEST_P(FittedImage, KeepsAspectAndCentres)
{
    EXPECT_EQ(FittedImageRect(GetParam().picture, GetParam().rect), GetParam().expected);
}

// Traces: a 100x50 picture in 400x300 is not enlarged, and its margins are (400-100)/2=150 and
// (300-50)/2=125. A 800x200 picture scales by 400/800 to 400x100, with top (300-100)/2=100. A
// 300x600 picture scales by 300/600 to 150x300, with left 10+(400-150)/2=135. For 101x51 the
// margin (400-101)/2=149.5 becomes 149. A 50x50 picture in a rectangle of height 0 comes out
// 40x40, sized from the width alone.
INSTANTIATE_TEST_SUITE_P(
    Sizes, FittedImage,
    ::testing::Values(FitCase{"SmallStaysCentred", {100, 50}, {0, 0, 400, 300}, {150, 125, 100, 50}},
                      FitCase{"WideShrinksToWidth", {800, 200}, {0, 0, 400, 300}, {0, 100, 400, 100}},
                      FitCase{"TallShrinksToHeight", {300, 600}, {10, 20, 400, 300}, {135, 20, 150, 300}},
                      FitCase{"SameAspectFillsTheRect", {800, 600}, {5, 5, 400, 300}, {5, 5, 400, 300}},
                      FitCase{"ExactFitStays", {400, 300}, {0, 0, 400, 300}, {0, 0, 400, 300}},
                      FitCase{"OddMarginsTruncate", {101, 51}, {0, 0, 400, 300}, {149, 124, 101, 51}},
                      FitCase{"FlatRectTakesTheWidth", {50, 50}, {0, 0, 40, 0}, {0, 0, 40, 40}}),
    [](const auto& info) { return std::string(info.param.name); });

// The 80x20 picture is smaller than the 200x100 canvas, so it is drawn unscaled from (60,40) to
// (139,59). The probes sit just inside and just outside that box. A null image draws nothing and
// returns false.
TEST(FittedImage, DrawsThePictureInsideItsPlaceOnly)
{
    QImage picture(80, 20, QImage::Format_RGB32);
    picture.fill(QColor(200, 10, 10));
    QImage canvas(200, 100, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        ASSERT_TRUE(DrawImageFitted(picture, painter, QRect(0, 0, 200, 100)));
        EXPECT_FALSE(DrawImageFitted(QImage(), painter, QRect(0, 0, 200, 100)));
    }
    EXPECT_EQ(canvas.pixelColor(100, 50), QColor(200, 10, 10));
    EXPECT_EQ(canvas.pixelColor(61, 41), QColor(200, 10, 10));
    EXPECT_EQ(canvas.pixelColor(59, 50), QColor(Qt::white));
    EXPECT_EQ(canvas.pixelColor(100, 38), QColor(Qt::white));
}

// Leading bytes and the code PictureFormat must return for them; 0 means not recognised.
struct FormatCase
{
    const char* name;
    QByteArray bytes;
    int format;
};

class PictureFormats : public ::testing::TestWithParam<FormatCase>
{
};

TEST_P(PictureFormats, RecognisedByTheirFirstBytes)
{
    EXPECT_EQ(PictureFormat(GetParam().bytes), GetParam().format);
}

// JFIF counts at offset 20 but not at offset 130, so only a leading stretch of the data is
// searched. GIF needs "a" as its sixth byte, and the two bytes "BM" alone are enough.
INSTANTIATE_TEST_SUITE_P(Signatures, PictureFormats,
                         ::testing::Values(FormatCase{"Bmp", "BMxxxx", 1}, FormatCase{"BmpTwoBytes", "BM", 1},
                                           FormatCase{"Jpeg", QByteArray("\xFF\xD8\xFF\xE0", 4), 2},
                                           FormatCase{"JfifLater", QByteArray(20, 'x') + "JFIF", 2},
                                           FormatCase{"JfifBeyond128", QByteArray(130, 'x') + "JFIF", 0},
                                           FormatCase{"Gif", "GIF89a", 3},
                                           FormatCase{"GifWithoutA", "GIF89b", 0},
                                           FormatCase{"TiffIntel", "II*\0", 4},
                                           FormatCase{"TiffMotorola", "MM\0*", 4},
                                           FormatCase{"Icon", QByteArray("\0\0\1\0\1\0", 6), 5},
                                           FormatCase{"Png", "\x89PNG\r\n", 6}, FormatCase{"Empty", "", 0},
                                           FormatCase{"Text", "hello", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A PNG made in memory decodes back with its size and pixel colour. Both a recognised signature
// followed by undecodable bytes and unrecognised bytes give a null image.
TEST(LogoImage, DecodesKnownFormatsOnly)
{
    QImage source(8, 4, QImage::Format_RGB32);
    source.fill(QColor(0, 128, 255));
    QByteArray png;
    // The QBuffer writes into png, so the saved bytes are exactly what LoadLogoImage reads
    // afterwards.
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    ASSERT_TRUE(source.save(&buffer, "PNG"));
    const QImage decoded = LoadLogoImage(png);
    ASSERT_FALSE(decoded.isNull());
    EXPECT_EQ(decoded.size(), QSize(8, 4));
    EXPECT_EQ(decoded.pixelColor(3, 2), QColor(0, 128, 255));
    // "BM" counts as a bitmap; whether it decodes is the decoder's business.
    EXPECT_TRUE(LoadLogoImage("BMnot a bitmap").isNull());
    EXPECT_TRUE(LoadLogoImage("no picture").isNull());
}

} // namespace
} // namespace kmjpk
