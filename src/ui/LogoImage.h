#pragma once
// The logo picture of the main window: recognised by its first bytes,
// decoded, and drawn fitted into a rectangle.

#include <QByteArray>
#include <QImage>
#include <QRect>

class QPainter;

namespace kmjpk {

// 1 BMP, 2 JPEG, 3 GIF, 4 TIFF, 5 Windows icon, 6 PNG, 0 none of these;
// the first test that fits wins.
int PictureFormat(const QByteArray& bytes);

// The decoded picture, a null image when the bytes are of no known format
// or cannot be decoded (then the window paints without a logo).
QImage LoadLogoImage(const QByteArray& bytes);

// Where a picture of `picture` size lands in `rect`: at its own size when it
// fits, else shrunk keeping its aspect to the width or the height; centred.
QRect FittedImageRect(QSize picture, const QRect& rect);

// Draws the whole picture smoothly into its fitted place; false for a null
// picture or painter.
bool DrawImageFitted(const QImage& picture, QPainter& painter, const QRect& rect);

} // namespace kmjpk
