// Pictures that are not icons: letters, colour ramps, the legend bar, the
// font texture, logo, window icon and splash image.

#include "resgenImages.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace resgen {
namespace {

// The result colour ramp: blue, cyan, green, yellow, red at equal steps.
QRgb rampColor(float x)
{
    // Five stops give four segments, each a quarter of the range wide, and the channels are
    // interpolated linearly inside a segment.
    static const int stops[5][3] = {{0, 0, 255}, {0, 255, 255}, {0, 255, 0}, {255, 255, 0}, {255, 0, 0}};
    // Values outside 0 to 1 take the end colours, so callers need not clamp.
    x = std::min(1.0f, std::max(0.0f, x));
    // The cap at 3 matters for x = 1: the product is 4, and stops[q + 1] would then read past the
    // table. With the cap, q = 3 and t = 1, which gives pure red.
    const int q = std::min(3, int(x * 4));
    // Example: x = 0.625 gives q = 2 and t = 0.5, halfway from green to yellow, so the result is
    // (127, 255, 0) after truncation.
    const float t = (x - 0.25f * q) * 4.0f;
    int c[3];
    for (int k = 0; k < 3; ++k)
        c[k] = int(stops[q][k] * (1.0f - t) + stops[q + 1][k] * t);
    return qRgb(c[0], c[1], c[2]);
}

// The size is in pixels, not points, so it does not depend on the resolution of the paint device.
// Qt silently substitutes another font when the family is not installed, so the generated letters
// can differ between machines.
QFont sansFont(int px, bool bold = true, const char* family = "DejaVu Sans")
{
    QFont f(QString::fromLatin1(family));
    f.setPixelSize(px);
    f.setBold(bold);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

// Leaves its font and pen set on the painter. As Qt::TextDontClip is not passed, text larger than
// r is cut at its edge; fontTexture() relies on this to keep a 9 pixel font from spilling into
// neighbouring 8 pixel cells.
void drawCentered(QPainter& p, const QRectF& r, const QString& s, const QFont& f, const QColor& c)
{
    p.setFont(f);
    p.setPen(c);
    p.drawText(r, Qt::AlignCenter, s);
}

// White letter on black; the x letter keeps an alpha channel, y and z are RGB.
QImage axisLetter(const QString& s, bool withAlpha)
{
    QImage img(64, 64, withAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // The fill is opaque, so even in the ARGB32 case each pixel ends with alpha 255; withAlpha
    // changes only the pixel format, not the look.
    img.fill(QColor(0, 0, 0));
    QPainter p(&img);
    p.setRenderHint(QPainter::TextAntialiasing);
    drawCentered(p, QRectF(0, 0, 64, 64), s, sansFont(52), Qt::white);
    return img;
}

QImage tileLetter(const QString& s, const QColor& c)
{
    QImage img(32, 32, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, so the corners outside the rounded tile need this
    // clear.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c.darker(150), 1.5));
    p.setBrush(c);
    // The inset leaves room for the outline: the 1.5 wide pen reaches 0.75 beyond the rectangle,
    // from 0.75 to 31.25, and is not cut by the 32 pixel image.
    p.drawRoundedRect(QRectF(1.5, 1.5, 29, 29), 5, 5);
    drawCentered(p, QRectF(0, 0, 32, 32), s, sansFont(24), Qt::white);
    return img;
}

QImage rainbowHorizontal()
{
    QImage img(108, 16, QImage::Format_RGB32);
    for (int x = 0; x < 108; ++x) {
        // Dividing by 107, the last column, rather than by the width makes column 107 reach
        // exactly 1 and so pure red.
        const QRgb c = rampColor(float(x) / 107.0f);
        for (int y = 0; y < 16; ++y)
            img.setPixel(x, y, c);
    }
    return img;
}

QImage rainbowPalette()
{
    QImage img(64, 16, QImage::Format_Indexed8);
    QVector<QRgb> table;
    for (int i = 0; i < 64; ++i)
        table.push_back(rampColor(float(i) / 63.0f));
    // The table must be in place before the pixels are written, because setPixel() on an indexed
    // image takes a table index, not a colour, and rejects an index outside the table.
    img.setColorTable(table);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x)
            img.setPixel(x, y, uint(x));
    // Each row holds the indices 0 to 63 in order, so column and palette entry are the same
    // number.
    return img;
}

// Vertical legend bar: maximum (red) at the top, minimum (blue) at the
// bottom, six ticks 63 pixels apart. The tick values are written later at
// x = 30 or 35 on the baselines y = 19 + 63 k, right of the bar.
QImage legendBar()
{
    QImage img(194, 336, QImage::Format_RGB32);
    img.fill(Qt::white);
    // Both ends are inclusive. The span of 315 is five tick steps of 63, so changing top or bottom
    // also means changing the tick spacing.
    const int top = 14, bottom = 329, left = 6, right = 24;
    for (int y = top; y <= bottom; ++y) {
        const QRgb c = rampColor(float(bottom - y) / float(bottom - top));
        for (int x = left; x <= right; ++x)
            img.setPixel(x, y, c);
    }
    QPainter p(&img);
    p.setPen(QPen(QColor(40, 40, 40), 1));
    // QPainter draws a rectangle's right and bottom lines at x + width and y + height, so the
    // frame runs from 5 to 25 and 13 to 330, just outside the coloured pixels.
    p.drawRect(left - 1, top - 1, right - left + 2, bottom - top + 2);
    for (int k = 0; k < 6; ++k) {
        // Tick k marks the ramp value 1 - k / 5. For k = 1, y is 77 and (329 - 77) / 315 = 0.8.
        // The last tick falls on y = 329, the bottom row of the bar.
        const int y = top + 63 * k;
        p.drawLine(right + 1, y, right + 5, y);
    }
    return img;
}

// 16 x 16 cells of 8 x 8 pixels; cell r * 16 + c holds the Latin-1
// character of that code, white on black.
QImage fontTexture()
{
    QImage rgb(128, 128, QImage::Format_RGB32);
    rgb.fill(Qt::black);
    QPainter p(&rgb);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont f = sansFont(9, false, "DejaVu Sans Mono");
    for (int code = 33; code < 256; ++code) {
        // Codes 127 to 159 are control characters and 160 is the no-break space; their cells stay
        // black, as do those of codes 0 to 32.
        if (code >= 127 && code < 161)
            continue;
        // Example: 'A' is code 65, so column 1 and row 4, and its cell starts at pixel (8, 32).
        const QRectF cell((code % 16) * 8, (code / 16) * 8, 8, 8);
        drawCentered(p, cell, QString(QChar(code)), f, Qt::white);
    }
    // Painting has to be finished before the image is converted. The grey level of the result is
    // then the antialiased coverage of the glyph.
    p.end();
    return rgb.convertToFormat(QImage::Format_Grayscale8);
}

// Draws in the painter's current transform, which lets logo() shrink the shape and windowIcon()
// shift it. It replaces the painter's pen and brush, so callers set their own again afterwards.
void drawPlane(QPainter& p, const QColor& body)
{
    // Top view of an aircraft on a 32 x 32 grid, nose up.
    QPainterPath s;
    // The outline is symmetric about x = 16: a point at x on one side has a partner at 32 - x on
    // the other, so move both together.
    s.moveTo(16, 1);
    s.cubicTo(18, 3, 18, 8, 18, 11);
    s.lineTo(31, 19);
    s.lineTo(31, 22);
    s.lineTo(18, 19);
    s.lineTo(17.5, 26);
    s.lineTo(22, 29.5);
    s.lineTo(22, 31);
    s.lineTo(16, 29.5);
    s.lineTo(10, 31);
    s.lineTo(10, 29.5);
    s.lineTo(14.5, 26);
    s.lineTo(14, 19);
    s.lineTo(1, 22);
    s.lineTo(1, 19);
    s.lineTo(14, 11);
    s.cubicTo(14, 8, 14, 3, 16, 1);
    s.closeSubpath();
    p.setPen(QPen(body.darker(160), 1));
    p.setBrush(body);
    p.drawPath(s);
}

QImage logo()
{
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient g(QPointF(12, 10), 20);
    g.setColorAt(0, QColor(90, 160, 240));
    g.setColorAt(1, QColor(20, 60, 150));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(QRectF(0.5, 0.5, 31, 31));
    p.save();
    // The 32 unit grid shrinks to 24 pixels, and the 4 pixel margin centres it in the disc.
    // Translating before scaling keeps that margin at 4; the other order would make it 3.
    p.translate(4, 4);
    p.scale(0.75, 0.75);
    drawPlane(p, Qt::white);
    p.restore();
    return img;
}

QImage logoMask()
{
    QImage img(32, 32, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // Same ellipse as the disc in logo(); the two must change together or the mask no longer fits
    // the picture.
    p.drawEllipse(QRectF(0.5, 0.5, 31, 31));
    return img;
}

QImage windowIcon()
{
    QImage img(37, 32, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Centres the 32 unit grid in the 37 pixel width: (37 - 32) / 2 = 2.5. The circles below use
    // the same shifted coordinates.
    p.translate(2.5, 0);
    drawPlane(p, QColor(38, 110, 216));
    p.setPen(QPen(QColor(120, 60, 0), 1));
    p.setBrush(QColor(240, 140, 24));
    // 6 and 26 are mirror positions about x = 16, placing one circle at the rear edge of each
    // wing.
    for (double x : {6.0, 26.0})
        p.drawEllipse(QPointF(x, 19.8), 1.8, 1.8);
    return img;
}

QImage splash()
{
    const int w = 630, h = 248;
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient bg(0, 0, 0, h);
    bg.setColorAt(0, QColor(16, 40, 92));
    bg.setColorAt(1, QColor(40, 100, 170));
    // Covers the whole image, so no separate fill is needed beforehand.
    p.fillRect(0, 0, w, h, bg);

    // Two overlapping plates joined by a row of fasteners, coloured by gap.
    p.save();
    // Plates and fasteners use coordinates local to this offset; the matching restore() returns to
    // image coordinates for the text. Later shapes cover earlier ones, so the fasteners must come
    // last.
    p.translate(400, 56);
    p.setPen(QPen(QColor(230, 235, 245), 1.5));
    p.setBrush(QColor(150, 175, 205));
    p.drawPolygon(QPolygonF({{0, 40}, {150, 0}, {210, 60}, {60, 100}}));
    p.setBrush(QColor(205, 185, 150));
    p.drawPolygon(QPolygonF({{10, 70}, {160, 30}, {212, 92}, {62, 132}}));
    for (int i = 0; i < 6; ++i) {
        // The centres run from (48, 80) to (168, 48), rising 6.4 per 24 across, the same slope as
        // the long plate edges (40 per 150).
        const QPointF c(48 + 24 * i, 80 - 6.4 * i);
        // Dividing by 5 spreads the six fasteners over the full ramp, from blue at the first to
        // red at the last.
        const QRgb col = rampColor(i / 5.0f);
        p.setPen(QPen(QColor(30, 30, 30), 1));
        p.setBrush(QColor(col));
        p.drawEllipse(c, 7, 4.5);
    }
    p.restore();

    p.setPen(Qt::white);
    p.setFont(sansFont(42));
    p.drawText(QRectF(34, 48, 400, 64), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("KYLN Simulator"));
    p.setPen(QColor(200, 220, 245));
    p.setFont(sansFont(17, false));
    p.drawText(QRectF(36, 112, 380, 28), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Assembly of aircraft structures"));
    p.setFont(sansFont(13, false));
    p.drawText(QRectF(36, 140, 380, 24), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("contact, gaps and fastener forces"));
    p.setPen(QPen(QColor(240, 140, 24), 3));
    p.drawLine(QPointF(36, 176), QPointF(300, 176));
    p.setPen(QColor(180, 200, 230));
    p.setFont(sansFont(11, false));
    p.drawText(QRectF(36, 200, 380, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Loading..."));
    return img;
}

} // namespace

// Needs a live QGuiApplication, since several pictures draw text and Qt's font system depends on
// it. Each entry gives the file name, a group name and the finished image.
QList<ImageFile> makePictures()
{
    QList<ImageFile> out;
    out.push_back({"let_c.png", "icons", tileLetter("C", QColor(38, 110, 216))});
    out.push_back({"let_d.png", "icons", tileLetter("D", QColor(40, 160, 70))});
    out.push_back({"let_s.png", "icons", tileLetter("S", QColor(240, 140, 24))});
    out.push_back({"let_x.png", "icons", axisLetter("X", true)});
    out.push_back({"let_y.png", "icons", axisLetter("Y", false)});
    out.push_back({"let_z.png", "icons", axisLetter("Z", false)});
    out.push_back({"rainbow_g.png", "textures", rainbowHorizontal()});
    out.push_back({"rainbow_p.png", "textures", rainbowPalette()});
    out.push_back({"gapcolor_vert.png", "textures", legendBar()});
    out.push_back({"font.png", "textures", fontTexture()});
    out.push_back({"logo.png", "images", logo()});
    out.push_back({"logo_mask.png", "images", logoMask()});
    out.push_back({"velmar_sim.png", "images", windowIcon()});
    out.push_back({"q480.png", "images", splash()});
    return out;
}

} // namespace resgen
