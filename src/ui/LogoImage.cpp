/*
 * Recognises a logo by its leading bytes and decodes only data it recognises. It works out where
 * the picture lands in a rectangle, shrunk with its aspect kept and centred, and draws it there.
 * PictureFormat checks the formats in a fixed order and the first match wins.
 */
#include "ui/LogoImage.h"

#include <QPainter>

namespace kmjpk {

int PictureFormat(const QByteArray& bytes)
{
    const auto at = [&bytes](int i) { return static_cast<unsigned char>(bytes[i]); };
    const int n = static_cast<int>(bytes.size());
    if (n >= 2 && bytes.startsWith("BM"))
        return 1;
    if ((n >= 3 && at(0) == 0xFF && at(1) == 0xD8 && at(2) == 0xFF) || bytes.left(128).contains("JFIF"))
        return 2;
    if (n > 5 && bytes.startsWith("GIF") && bytes[5] == 'a')
        return 3;
    if (n >= 2 && (bytes.startsWith("II") || bytes.startsWith("MM")))
        return 4;
    if (n > 5 && at(0) == 0 && at(1) == 0 && at(2) == 1 && at(3) == 0 && at(5) == 0)
        return 5;
    if (n > 3 && bytes.mid(1, 3) == "PNG")
        return 6;
    return 0;
}

QImage LoadLogoImage(const QByteArray& bytes)
{
    // Unrecognised bytes never reach the decoder; recognised but damaged data still comes back
    // null from fromData.
    if (PictureFormat(bytes) == 0)
        return QImage();
    return QImage::fromData(bytes);
}

QRect FittedImageRect(QSize picture, const QRect& rect)
{
    const int width = rect.width();
    const int height = rect.height();
    int drawnWidth = picture.width();
    int drawnHeight = picture.height();
    // Example: a 400×200 picture in a 100×100 rect has a = 2 and r = 1, so it is drawn 100×50 and
    // moved down by 25. A 50×30 picture fits as it is and lands at +25, +35.
    if (drawnWidth > width || drawnHeight > height) {
        const double a = picture.height() ? double(picture.width()) / picture.height() : 0.0;
        const double r = height ? double(width) / height : 0.0;
        if (a > r) {
            drawnWidth = width;
            drawnHeight = a != 0.0 ? static_cast<int>(width / a) : 0;
        } else if (a < r) {
            drawnWidth = static_cast<int>(height * a);
            drawnHeight = height;
        } else {
            drawnWidth = width;
            drawnHeight = height;
        }
    }
    int left = rect.left();
    int top = rect.top();
    if (drawnWidth < width)
        left += (width - drawnWidth) / 2;
    if (drawnHeight < height)
        top += (height - drawnHeight) / 2;
    return QRect(left, top, drawnWidth, drawnHeight);
}

bool DrawImageFitted(const QImage& picture, QPainter& painter, const QRect& rect)
{
    if (picture.isNull() || !painter.isActive())
        return false;
    // save/restore keeps the smoothing hint from leaking into the caller's later drawing.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(FittedImageRect(picture.size(), rect), picture);
    painter.restore();
    return true;
}

} // namespace kmjpk
