// Draws the logo and the icon of KALMO-System JPK with QPainter, so the
// artwork is ours and can be redrawn at any time.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

// Shared by the logo and icon: navy ends the logo background gradient, teal is its bottom stripe,
// paper fills the sheet.
const QColor kNavy(12, 44, 84);
const QColor kTeal(0, 150, 160);
const QColor kPaper(250, 252, 252);

// The mark: a sheet of paper with a folded corner, three lines of a register
// and a tick, on a teal tile.
void DrawMark(QPainter& p, const QRectF& tile)
{
    // Every measure is a fraction of the tile width, so one drawing serves the 72-pixel logo tile
    // and the 60-pixel icon tile; the height is never read, so the tile is taken as square. At s =
    // 72 the corners round by 12.96 and the sheet is 37.44 by 51.84.
    const qreal s = tile.width();
    QPainterPath rounded;
    rounded.addRoundedRect(tile, s * 0.18, s * 0.18);
    QLinearGradient tileFill(tile.topLeft(), tile.bottomRight());
    tileFill.setColorAt(0, QColor(0, 182, 190));
    tileFill.setColorAt(1, QColor(0, 110, 130));
    p.fillPath(rounded, tileFill);

    const QRectF sheet(tile.left() + s * 0.24, tile.top() + s * 0.14, s * 0.52, s * 0.72);
    const qreal fold = s * 0.16;
    QPainterPath page;
    page.moveTo(sheet.topLeft());
    page.lineTo(sheet.right() - fold, sheet.top());
    page.lineTo(sheet.right(), sheet.top() + fold);
    page.lineTo(sheet.bottomRight());
    page.lineTo(sheet.bottomLeft());
    page.closeSubpath();
    p.fillPath(page, kPaper);
    // Drawn after the page so the darker triangle covers the cut corner and reads as the folded
    // flap.
    QPainterPath corner;
    corner.moveTo(sheet.right() - fold, sheet.top());
    corner.lineTo(sheet.right() - fold, sheet.top() + fold);
    corner.lineTo(sheet.right(), sheet.top() + fold);
    corner.closeSubpath();
    p.fillPath(corner, QColor(180, 210, 215));

    QPen line(QColor(120, 150, 165), s * 0.04, Qt::SolidLine, Qt::RoundCap);
    p.setPen(line);
    for (int i = 0; i < 3; ++i) {
        // The three lines sit 0.22, 0.34 and 0.46 of the tile width below the sheet top.
        const qreal y = sheet.top() + s * (0.22 + 0.12 * i);
        p.drawLine(QPointF(sheet.left() + s * 0.08, y), QPointF(sheet.right() - s * 0.10, y));
    }
    QPen tick(QColor(0, 150, 70), s * 0.075, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(tick);
    QPainterPath check;
    check.moveTo(sheet.left() + s * 0.12, sheet.bottom() - s * 0.17);
    check.lineTo(sheet.left() + s * 0.22, sheet.bottom() - s * 0.08);
    check.lineTo(sheet.left() + s * 0.42, sheet.bottom() - s * 0.30);
    p.drawPath(check);
}

QImage DrawLogo()
{
    // Opaque RGB32 suits the JPEG, which has no alpha; the gradient below covers every pixel.
    QImage image(420, 96, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient back(0, 0, 0, image.height());
    back.setColorAt(0, QColor(20, 62, 110));
    back.setColorAt(1, kNavy);
    p.fillRect(image.rect(), back);
    p.fillRect(QRect(0, image.height() - 5, image.width(), 5), kTeal);

    DrawMark(p, QRectF(14, 10, 72, 72));

    QFont title(QStringLiteral("DejaVu Sans"));
    title.setBold(true);
    title.setPixelSize(38);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRectF(102, 6, 310, 48), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("KALMO"));
    // Measured with the trailing space in the same font, so "JPK" starts one space after "KALMO"
    // in its own colour.
    const qreal kalmoWidth = QFontMetricsF(title).horizontalAdvance(QStringLiteral("KALMO "));
    p.setPen(QColor(90, 220, 225));
    p.drawText(QRectF(102 + kalmoWidth, 6, 200, 48), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("JPK"));

    QFont subtitle(QStringLiteral("DejaVu Sans"));
    subtitle.setPixelSize(15);
    p.setFont(subtitle);
    p.setPen(QColor(205, 225, 235));
    p.drawText(QRectF(104, 54, 310, 24), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Jednolity Plik Kontrolny"));
    return image;
}

QImage DrawIcon()
{
    // A new QImage holds undefined pixels; filling it transparent keeps the area outside the
    // rounded tile see-through in the PNG.
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    DrawMark(p, QRectF(2, 2, 60, 60));
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    // Set before QGuiApplication is built so the tool runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: kmjpk-make-logo <resources folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // Both files are written before either result is checked, so one failure never skips the
    // other.
    const bool logo = DrawLogo().save(out.filePath(QStringLiteral("KALMO_JPG.jpg")), "JPEG", 92);
    const bool icon = DrawIcon().save(out.filePath(QStringLiteral("KALMO.png")), "PNG");
    if (!logo || !icon) {
        std::fprintf(stderr, "kmjpk-make-logo: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
