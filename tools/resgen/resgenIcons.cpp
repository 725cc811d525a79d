// Icons and cursors, drawn on a 32 x 32 design grid and scaled to their size.

#include "resgenImages.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>
#include <functional>

namespace resgen {
namespace {

// Paints icons and cursors in code instead of loading artwork. Two tables pair a name and a pixel
// size with a drawing function; makeIcons runs each function on a painter scaled to a 32-unit
// square and collects the images in memory with their target folder. Glyph functions are reused at
// other places and sizes through inBox. Pen and brush are shared state that a glyph sets before
// drawing and leaves behind, so the order of calls decides both the colors and what covers what.
const double kPi = 3.14159265358979323846;

const QColor kInk(45, 48, 55);
const QColor kSteel(160, 172, 186);
const QColor kSteelDark(96, 106, 122);
const QColor kBlue(38, 110, 216);
const QColor kLightBlue(150, 195, 245);
const QColor kGreen(40, 160, 70);
const QColor kRed(214, 52, 52);
const QColor kYellow(240, 196, 32);
const QColor kOrange(240, 140, 24);
const QColor kMagenta(222, 40, 200);
const QColor kPaper(252, 252, 246);
// Upper and lower sheet in plates(). The first color also serves glyphs that show a single sheet.
const QColor kPlateA(120, 170, 225);
const QColor kPlateB(225, 180, 110);

using Draw = std::function<void(QPainter&)>;

// Returns a w x h image painted by draw, which works in 32 units whatever the pixel size. At 16
// pixels the scale is 0.5, so a pen of width 1.5 comes out 0.75 pixel wide.
QImage paintIcon(int w, int h, const Draw& draw)
{
    QImage img(w, h, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels; without the fill, garbage would show wherever the glyph
    // does not paint.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(w / 32.0, h / 32.0);
    draw(p);
    // The painter has to let go of the image before it is handed out.
    p.end();
    return img;
}

// The width is in grid units and scales with the painter. Round caps reach half the width past
// each end: a width 5 line starting at x 7 already shows at x 4.5.
void pen(QPainter& p, const QColor& c, double w)
{
    p.setPen(QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

// The brush stays set until it is replaced, so glyphs that want a bare outline must switch to
// Qt::NoBrush themselves.
void fill(QPainter& p, const QColor& c)
{
    p.setBrush(c);
}

// Draws fn on the 32-unit grid mapped into the rectangle r.
void inBox(QPainter& p, const QRectF& r, const Draw& fn)
{
    // Save and restore bring back the transform, pen, brush and font, so a boxed glyph leaves no
    // trace in what is drawn after it.
    p.save();
    p.translate(r.topLeft());
    // The offset is applied in the outer units because translate comes first. For r = (8, 8, 20,
    // 20) the scale is 0.625 and the glyph's point (16, 16) lands on (18, 18). A rectangle that is
    // not square stretches the glyph.
    p.scale(r.width() / 32.0, r.height() / 32.0);
    fn(p);
    p.restore();
}

// px is in grid units like the rest: 22 becomes 11 pixels in a 16-pixel icon. The font and the pen
// color stay set afterwards.
void text(QPainter& p, const QRectF& r, const QString& s, const QColor& c, int px, bool bold = true)
{
    // Qt substitutes another font when this family is not installed, so letter shapes can differ
    // between machines.
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(px);
    f.setBold(bold);
    p.setFont(f);
    p.setPen(c);
    p.drawText(r, Qt::AlignCenter, s);
}

// Draws a shaft from a and a filled head whose tip lies exactly on b. The head is head units long
// and 1.2 times that wide. From (16, 3) to (16, 29) with head 14, its base lies at y 15 and spans
// x 7.6 to 24.4.
void arrow(QPainter& p, QPointF a, QPointF b, const QColor& c, double w = 2.5, double head = 6)
{
    const QPointF d = b - a;
    const double len = std::hypot(d.x(), d.y());
    // Two equal points give no direction and would divide by zero. Nothing is drawn and the
    // painter keeps its settings.
    if (len <= 0)
        return;
    const QPointF u = d / len;
    const QPointF nrm(-u.y(), u.x());
    const QPointF base = b - u * head;
    pen(p, c, w);
    // The shaft ends half a unit inside the head: far enough to leave no seam, and short of b so
    // that a thick round cap cannot show beyond the tip.
    p.drawLine(a, base + u * 0.5);
    // Without an outline the head keeps its exact size. The pen stays off for the caller.
    p.setPen(Qt::NoPen);
    fill(p, c);
    p.drawPolygon(QPolygonF({b, base + nrm * (head * 0.6), base - nrm * (head * 0.6)}));
}

// The disc covers about x and y 17.5 to 31.5, the lower right corner, so a badge goes on after the
// glyph it marks. Callers often shrink the glyph to 26 or 28 units to leave it room.
void badge(QPainter& p, const QColor& c, bool plus)
{
    pen(p, Qt::white, 1.5);
    fill(p, c);
    p.drawEllipse(QPointF(24.5, 24.5), 7, 7);
    pen(p, Qt::white, 2.5);
    p.drawLine(QPointF(20.5, 24.5), QPointF(28.5, 24.5));
    if (plus)
        p.drawLine(QPointF(24.5, 20.5), QPointF(24.5, 28.5));
}

void plusBadge(QPainter& p) { badge(p, kGreen, true); }
void minusBadge(QPainter& p) { badge(p, kRed, false); }

void tile(QPainter& p, const QColor& c)
{
    // darker(140) divides the brightness by 1.4, so the border follows whatever color is passed.
    pen(p, c.darker(140), 1.5);
    fill(p, c);
    p.drawRoundedRect(QRectF(2, 2, 28, 28), 5, 5);
}

// --- glyphs on the 32-unit grid ---

void bolt(QPainter& p)
{
    pen(p, kInk, 1.5);
    fill(p, kSteel);
    p.drawRect(QRectF(13, 11, 6, 18));
    pen(p, kSteelDark, 1.2);
    // Thread lines start at y 15, 18, 21, 24 and 27. The last one ends at 28.5, still inside the
    // shank, which ends at 29.
    for (double y = 15; y < 28; y += 3)
        p.drawLine(QPointF(13, y), QPointF(19, y + 1.5));
    pen(p, kInk, 1.5);
    fill(p, kSteel.lighter(110));
    p.drawPolygon(QPolygonF({{7, 11}, {9, 4}, {23, 4}, {25, 11}}));
    pen(p, kSteelDark, 1.2);
    p.drawLine(QPointF(13, 4.5), QPointF(12.5, 10.5));
    p.drawLine(QPointF(19, 4.5), QPointF(19.5, 10.5));
}

void rivet(QPainter& p)
{
    pen(p, kInk, 1.5);
    fill(p, kSteel);
    p.drawRect(QRectF(13, 11, 6, 14));
    QPainterPath tail;
    tail.moveTo(11, 29);
    tail.lineTo(13, 24);
    tail.lineTo(19, 24);
    tail.lineTo(21, 29);
    tail.closeSubpath();
    p.drawPath(tail);
    QPainterPath dome;
    dome.moveTo(6, 12);
    // The control points at y 2 only pull the curve: it peaks at 12 - 0.75 x 10 = 4.5.
    dome.cubicTo(6, 2, 26, 2, 26, 12);
    dome.closeSubpath();
    fill(p, kSteel.lighter(110));
    p.drawPath(dome);
}

void clamp(QPainter& p)
{
    // The frame is a single outline, traced round the outside and back along the inner edge, so
    // one fill gives a C that is open to the right.
    QPainterPath c;
    c.moveTo(24, 4);
    c.lineTo(8, 4);
    c.lineTo(4, 8);
    c.lineTo(4, 24);
    c.lineTo(8, 28);
    c.lineTo(24, 28);
    c.lineTo(24, 23);
    c.lineTo(10, 23);
    c.lineTo(10, 9);
    c.lineTo(24, 9);
    c.closeSubpath();
    pen(p, kInk, 1.5);
    fill(p, kOrange);
    p.drawPath(c);
    fill(p, kSteel);
    // Spindle, pad and sheet stack without gaps: the spindle ends at y 17, the pad at 20, and the
    // sheet at 23, which is the inner edge of the lower jaw.
    p.drawRect(QRectF(18, 9, 4, 8));
    p.drawRect(QRectF(16, 17, 8, 3));
    fill(p, kPlateA);
    p.drawRect(QRectF(14, 20, 16, 3));
}

void probe(QPainter& p)
{
    pen(p, kInk, 1.5);
    fill(p, kRed);
    p.drawRoundedRect(QRectF(12, 2, 8, 16), 2, 2);
    fill(p, kSteel);
    p.drawPolygon(QPolygonF({{12, 18}, {20, 18}, {16, 30}}));
    pen(p, Qt::white, 1.5);
    p.drawLine(QPointF(14.5, 5), QPointF(14.5, 14));
}

void swirl(QPainter& p, const QColor& c = kBlue)
{
    QPainterPath s;
    for (int i = 0; i <= 120; ++i) {
        const double t = i / 120.0 * 5.5 * kPi;
        const double r = 1.0 + 2.2 * t;
        const QPointF q(16 + r * std::cos(t) * 0.95, 16 + r * std::sin(t) * 0.95);
        // The path must begin at the first point; with lineTo alone it would start with a stray
        // line from the origin.
        if (i == 0)
            s.moveTo(q);
        else
            s.lineTo(q);
    }
    // drawPath fills open paths as if they were closed, so a brush left over from earlier would
    // flood the spiral.
    p.setBrush(Qt::NoBrush);
    pen(p, c, 2.5);
    p.drawPath(s);
}

void plates(QPainter& p, double gap = 4, bool withGap = true)
{
    pen(p, kInk, 1.2);
    fill(p, kPlateA);
    // Both sheets are 7 high and lie symmetrically about y 16. With gap 4 the upper one covers y 7
    // to 14 and the lower one 18 to 25.
    p.drawRect(QRectF(2, 16 - gap / 2 - 7, 28, 7));
    fill(p, kPlateB);
    // Without withGap the lower sheet starts exactly where the upper one ends, at 16 - gap / 2.
    p.drawRect(QRectF(2, 16 + (withGap ? gap / 2 : -gap / 2), 28, 7));
}

void holeGlyph(QPainter& p)
{
    pen(p, kInk, 1.5);
    fill(p, kSteel);
    p.drawEllipse(QPointF(16, 16), 13, 13);
    fill(p, kInk);
    p.drawEllipse(QPointF(16, 16), 7, 7);
}

// Fills the chosen face first and lays the edges over it, so the wire frame stays visible. A
// number outside 1 to 7 gives the bare wire cube.
void cubeFaces(QPainter& p, int face)
{
    // Oblique cube: front square, back square shifted up and right.
    const QPointF f0(5, 13), f1(19, 13), f2(19, 27), f3(5, 27);
    // Y grows downward, so -8 lifts the back square. Front and back together span 5 to 27 in both
    // directions, which centers the cube on the grid.
    const QPointF o(8, -8);
    const QPointF b0 = f0 + o, b1 = f1 + o, b2 = f2 + o, b3 = f3 + o;
    const QColor hi(kBlue.red(), kBlue.green(), kBlue.blue(), 200);
    // The lower opacity is for the faces seen through the cube: back, left and bottom.
    const QColor hidden(kBlue.red(), kBlue.green(), kBlue.blue(), 110);
    p.setPen(Qt::NoPen);
    auto face4 = [&](QPointF a, QPointF b, QPointF c, QPointF d, const QColor& col) {
        fill(p, col);
        p.drawPolygon(QPolygonF({a, b, c, d}));
    };
    // 1 front, 2 back, 3 left, 4 right, 5 top, 6 bottom, 7 iso (three faces).
    switch (face) {
    case 1: face4(f0, f1, f2, f3, hi); break;
    case 2: face4(b0, b1, b2, b3, hidden); break;
    case 3: face4(f0, b0, b3, f3, hidden); break;
    case 4: face4(f1, b1, b2, f2, hi); break;
    case 5: face4(f0, f1, b1, b0, hi); break;
    case 6: face4(f3, f2, b2, b3, hidden); break;
    case 7:
        // The three faces turned to the viewer are opaque and differ in shade, which gives the
        // solid look; the other views use see-through blue.
        face4(f0, f1, f2, f3, QColor(120, 170, 230));
        face4(f0, f1, b1, b0, QColor(185, 215, 250));
        face4(f1, b1, b2, f2, QColor(70, 120, 190));
        break;
    default: break;
    }
    p.setBrush(Qt::NoBrush);
    QPen dashed(kInk, 1.0, Qt::DashLine);
    p.setPen(dashed);
    // The dashed edges are the three that meet in b3, the one corner behind the cube. The solid
    // edges come later and cover their ends.
    p.drawLine(f3, b3);
    p.drawLine(b3, b0);
    p.drawLine(b3, b2);
    pen(p, kInk, 1.5);
    p.drawPolygon(QPolygonF({f0, f1, f2, f3}));
    p.drawLine(f0, b0);
    p.drawLine(f1, b1);
    p.drawLine(f2, b2);
    p.drawLine(b0, b1);
    p.drawLine(b1, b2);
}

void camera(QPainter& p)
{
    pen(p, kInk, 1.5);
    fill(p, kSteelDark);
    p.drawRoundedRect(QRectF(3, 10, 26, 17), 3, 3);
    p.drawRect(QRectF(10, 6, 9, 4));
    fill(p, kLightBlue);
    p.drawEllipse(QPointF(16, 18.5), 6, 6);
    fill(p, kInk);
    p.drawEllipse(QPointF(16, 18.5), 2.5, 2.5);
    fill(p, kYellow);
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(23, 12, 3, 2));
}

void folder(QPainter& p, bool open)
{
    pen(p, kInk, 1.5);
    fill(p, QColor(222, 176, 64));
    p.drawPolygon(QPolygonF({{2, 8}, {11, 8}, {14, 11}, {28, 11}, {28, 27}, {2, 27}}));
    fill(p, QColor(246, 208, 98));
    // Only the front flap differs: slanted and reaching x 31 when open, an upright rectangle when
    // closed.
    if (open)
        p.drawPolygon(QPolygonF({{7, 15}, {31, 15}, {27, 27}, {2, 27}}));
    else
        p.drawRect(QRectF(2, 14, 26, 13));
}

void page(QPainter& p, bool lines = false)
{
    pen(p, kInk, 1.5);
    fill(p, kPaper);
    p.drawPolygon(QPolygonF({{6, 2}, {20, 2}, {27, 9}, {27, 30}, {6, 30}}));
    fill(p, QColor(215, 215, 205));
    p.drawPolygon(QPolygonF({{20, 2}, {20, 9}, {27, 9}}));
    if (lines) {
        pen(p, kSteelDark, 1.5);
        // Five text lines from y 13 to 27 in steps of 3.5; those with odd i stop at x 20 instead
        // of 23, which gives a ragged right edge.
        for (int i = 0; i < 5; ++i)
            p.drawLine(QPointF(10, 13 + 3.5 * i), QPointF(i % 2 ? 20 : 23, 13 + 3.5 * i));
    }
}

void disk(QPainter& p)
{
    pen(p, kInk, 1.5);
    fill(p, kBlue);
    p.drawPolygon(QPolygonF({{3, 3}, {25, 3}, {29, 7}, {29, 29}, {3, 29}}));
    fill(p, Qt::white);
    p.drawRect(QRectF(8, 3, 14, 9));
    fill(p, kInk);
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(17, 5, 3, 5));
    pen(p, kInk, 1.2);
    fill(p, kPaper);
    p.drawRect(QRectF(7, 17, 18, 12));
}

void calculator(QPainter& p, const QColor& c)
{
    pen(p, kInk, 1.5);
    fill(p, c);
    p.drawRoundedRect(QRectF(5, 2, 22, 28), 3, 3);
    fill(p, QColor(225, 240, 220));
    p.drawRect(QRectF(8, 5, 16, 6));
    pen(p, kInk, 1.0);
    fill(p, c.darker(125));
    // Nine keys in columns at x 8, 14 and 20; the last column ends at 24, level with the display's
    // right edge.
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            p.drawRect(QRectF(8 + 6 * k, 14 + 5.3 * r, 4, 3.5));
    pen(p, kInk, 1.6);
    p.drawLine(QPointF(18, 7), QPointF(22, 7));
    p.drawLine(QPointF(18, 9), QPointF(22, 9));
}

void rainbowRect(QPainter& p, const QRectF& r, bool horizontal = true)
{
    // The gradient axis is taken from the rectangle, so the stops stretch with it. For r = (2, 2,
    // 28, 28) green, at stop 0.5, lies on x 16. Blue is at the left or top end, red at the other.
    QLinearGradient g(r.topLeft(), horizontal ? r.topRight() : r.bottomLeft());
    g.setColorAt(0.0, QColor(0, 0, 255));
    g.setColorAt(0.25, QColor(0, 255, 255));
    g.setColorAt(0.5, QColor(0, 255, 0));
    g.setColorAt(0.75, QColor(255, 255, 0));
    g.setColorAt(1.0, QColor(255, 0, 0));
    pen(p, kInk, 1.2);
    p.setBrush(g);
    p.drawRect(r);
}

void binaryRect(QPainter& p, const QRectF& r)
{
    // The halves are filled without a pen and framed once at the end; outlining each half would
    // draw a dark line down the middle.
    p.setPen(Qt::NoPen);
    fill(p, QColor(0, 0, 255));
    p.drawRect(QRectF(r.left(), r.top(), r.width() / 2, r.height()));
    fill(p, QColor(255, 0, 0));
    p.drawRect(QRectF(r.center().x(), r.top(), r.width() / 2, r.height()));
    p.setBrush(Qt::NoBrush);
    pen(p, kInk, 1.2);
    p.drawRect(r);
}

void magnifier(QPainter& p)
{
    pen(p, kInk, 4);
    // The handle comes first because its inner end, about 8.5 units from the lens center, lies
    // under the lens of radius 9.
    p.drawLine(QPointF(19, 19), QPointF(28, 28));
    pen(p, kInk, 2);
    fill(p, QColor(210, 230, 255, 200));
    p.drawEllipse(QPointF(13, 13), 9, 9);
}

void pointer(QPainter& p)
{
    // Arrow pointer with its tip at the top-left corner.
    QPolygonF a({{0.5, 0.5}, {0.5, 17}, {4.5, 13}, {7.5, 20}, {10.5, 18.7}, {7.5, 12}, {13, 12}});
    // The white edge keeps the black arrow visible on dark backgrounds.
    pen(p, Qt::white, 1.5);
    fill(p, Qt::black);
    p.drawPolygon(a);
}

void crosshair(QPainter& p, const QColor& c)
{
    p.setBrush(Qt::NoBrush);
    pen(p, c, 2);
    p.drawEllipse(QPointF(16, 16), 9, 9);
    // The arms cross the ring of radius 9 and stop 5 units short of the center, leaving the target
    // point free.
    p.drawLine(QPointF(16, 2), QPointF(16, 11));
    p.drawLine(QPointF(16, 21), QPointF(16, 30));
    p.drawLine(QPointF(2, 16), QPointF(11, 16));
    p.drawLine(QPointF(21, 16), QPointF(30, 16));
}

void pin(QPainter& p, const QColor& c)
{
    QPainterPath s;
    s.moveTo(16, 30);
    s.cubicTo(9, 20, 5, 16, 5, 11);
    // Qt counts positive angles counter-clockwise, so the negative sweep goes from (5, 11) over
    // the top to (27, 11). A positive one would pass below and cut through the body of the pin.
    s.arcTo(QRectF(5, 0, 22, 22), 180, -180);
    s.cubicTo(27, 16, 23, 20, 16, 30);
    pen(p, kInk, 1.5);
    fill(p, c);
    p.drawPath(s);
    fill(p, Qt::white);
    p.drawEllipse(QPointF(16, 11), 4, 4);
}

void gear(QPainter& p)
{
    QPainterPath g;
    const int teeth = 8;
    for (int i = 0; i < teeth * 4; ++i) {
        const double a = 2 * kPi * i / (teeth * 4);
        // Each tooth takes four of the 32 points: two on the outer radius and two on the inner.
        // The points are 11.25 degrees apart, and the steps between the radii become the sloping
        // flanks.
        const double r = (i % 4 < 2) ? 14 : 10.5;
        const QPointF q(16 + r * std::cos(a), 16 + r * std::sin(a));
        if (i == 0)
            g.moveTo(q);
        else
            g.lineTo(q);
    }
    g.closeSubpath();
    // A path fills by the odd-even rule unless told otherwise, so this inner circle becomes a
    // transparent hole.
    g.addEllipse(QPointF(16, 16), 4.5, 4.5);
    pen(p, kInk, 1.5);
    fill(p, kSteel);
    p.drawPath(g);
}

void barChart(QPainter& p)
{
    pen(p, kInk, 1.5);
    p.drawLine(QPointF(3, 3), QPointF(3, 29));
    p.drawLine(QPointF(3, 29), QPointF(29, 29));
    const double h[] = {8, 14, 20, 12, 6};
    for (int i = 0; i < 5; ++i) {
        fill(p, i == 2 ? kOrange : kBlue);
        pen(p, kInk, 1);
        // The bars stand on y 28 and grow upward, hence 28 - h[i] as the top: the tallest, 20,
        // starts at y 8.
        p.drawRect(QRectF(6 + 4.6 * i, 28 - h[i], 3.6, h[i]));
    }
}

void curvedArrow(QPainter& p, bool redo)
{
    p.save();
    // Mirrors the undo drawing: x becomes 32 - x, so (10, 12) lands on (22, 12). The translation
    // must come before the flip, or the arrow would end up outside the grid.
    if (redo) {
        p.translate(32, 0);
        p.scale(-1, 1);
    }
    QPainterPath a;
    a.moveTo(10, 12);
    a.cubicTo(16, 4, 30, 6, 27, 19);
    a.cubicTo(25, 25, 20, 27, 15, 27);
    p.setBrush(Qt::NoBrush);
    pen(p, kBlue, 3.5);
    p.drawPath(a);
    p.setPen(Qt::NoPen);
    fill(p, kBlue);
    p.drawPolygon(QPolygonF({{3, 6}, {15, 9}, {6, 18}}));
    p.restore();
}

void circularArrow(QPainter& p, const QColor& c)
{
    p.setBrush(Qt::NoBrush);
    pen(p, c, 3);
    // drawArc takes sixteenths of a degree, counter-clockwise from three o'clock. The arc starts
    // at 60 degrees and runs 290, leaving 70 degrees open.
    p.drawArc(QRectF(5, 5, 22, 22), 60 * 16, 290 * 16);
    const double a = 60 * kPi / 180;
    // The head sits at the start of the arc, about (21.5, 6.5). The sine is subtracted because y
    // grows downward; 11 is the arc's radius.
    const QPointF end(16 + 11 * std::cos(a), 16 - 11 * std::sin(a));
    p.setPen(Qt::NoPen);
    fill(p, c);
    p.drawPolygon(QPolygonF({end + QPointF(-6, -3), end + QPointF(3, 5), end + QPointF(3, -7)}));
}

void dotGrid(QPainter& p, const QRectF& r, int n, const QColor& c, double rad = 1.6)
{
    p.setPen(Qt::NoPen);
    fill(p, c);
    // The dots lie in the centers of n x n equal cells, not on the border. For r = (3, 3, 20, 20)
    // and n = 3 the columns are at x 6.33, 13 and 19.67.
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < n; ++k)
            p.drawEllipse(QPointF(r.left() + r.width() * (i + 0.5) / n,
                                  r.top() + r.height() * (k + 0.5) / n),
                          rad, rad);
}

void meshGrid(QPainter& p, const QRectF& r, int n, const QColor& c)
{
    p.setBrush(Qt::NoBrush);
    pen(p, c, 1.2);
    // n cells need n + 1 lines in each direction, hence <=. n must be at least 1, since it is a
    // divisor.
    for (int i = 0; i <= n; ++i) {
        const double x = r.left() + r.width() * i / n;
        const double y = r.top() + r.height() * i / n;
        p.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
        p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
    }
}

// The letter picks the motif and select the badge: green plus or red minus. An unknown letter
// gives the badge alone.
void selectionIcon(QPainter& p, char what, bool select)
{
    switch (what) {
    case 'a':  // all: every item inside a dashed frame
        dotGrid(p, QRectF(3, 3, 20, 20), 3, kBlue, 2.2);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(kInk, 1.5, Qt::DashLine));
        p.drawRect(QRectF(1.5, 1.5, 23, 23));
        break;
    case 'i':  // identical: two equal bolts
        inBox(p, QRectF(0, 2, 18, 18), bolt);
        // The second box overlaps the first by 8 units, so the right bolt covers part of the left
        // one.
        inBox(p, QRectF(10, 2, 18, 18), bolt);
        break;
    case 's':  // single: the pointer on one item
        p.setPen(Qt::NoPen);
        fill(p, kBlue);
        p.drawEllipse(QPointF(8, 8), 4.5, 4.5);
        inBox(p, QRectF(8, 8, 20, 20), pointer);
        break;
    case 'q':  // quad: a dragged rectangle
        dotGrid(p, QRectF(4, 4, 18, 18), 2, kBlue, 2.2);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(kInk, 1.5, Qt::DashLine));
        p.drawRect(QRectF(2.5, 2.5, 17, 17));
        inBox(p, QRectF(18, 18, 14, 14), pointer);
        // Select has no effect on this motif, so its callers add the badge themselves.
        return;  // the pointer takes the badge corner
    default: break;
    }
    if (select)
        plusBadge(p);
    else
        minusBadge(p);
}

// The default size suits one letter; a two-letter label needs a smaller px, such as the 15 used
// for "JS".
void letterTile(QPainter& p, const QString& s, const QColor& c, int px = 22)
{
    tile(p, c);
    text(p, QRectF(0, 0, 32, 32), s, Qt::white, px);
}

void gapArrows(QPainter& p)
{
    // With gap 10 the free space runs from y 11 to 21. The arrows start in the middle and their
    // tips stop 0.2 short of the sheets.
    plates(p, 10);
    arrow(p, QPointF(10, 16), QPointF(10, 11.2), kRed, 2, 4);
    arrow(p, QPointF(10, 16), QPointF(10, 20.8), kRed, 2, 4);
    arrow(p, QPointF(22, 16), QPointF(22, 11.2), kRed, 2, 4);
    arrow(p, QPointF(22, 16), QPointF(22, 20.8), kRed, 2, 4);
}

void forceArrows(QPainter& p)
{
    pen(p, kInk, 1.2);
    fill(p, kPlateA);
    p.drawRect(QRectF(2, 22, 28, 7));
    // The tips end at y 21, one unit above the sheet, so they do not sink into its outline.
    for (double x : {7.0, 16.0, 25.0})
        arrow(p, QPointF(x, 3), QPointF(x, 21), kRed, 2.5, 6);
}

// One square image still to be painted. makeIcons appends ".png" to the name, and size is the edge
// in pixels; draw works in grid units and does not see it.
struct Named {
    QString name;
    int size;
    Draw draw;
};

// Only stores the drawing functions; nothing is painted yet. Names become file names and resource
// aliases, so they must not repeat here or among the cursors. Adding or removing an entry also
// changes the total that the generator's main checks.
QList<Named> iconTable()
{
    QList<Named> t;
    auto add = [&](const char* n, int size, Draw d) {
        t.push_back({QString::fromLatin1(n), size, std::move(d)});
    };

    // Toolbar and action icons.
    add("tb_add_clamp", 32, [](QPainter& p) { inBox(p, QRectF(0, 0, 26, 26), clamp); plusBadge(p); });
    add("tb_add_fastener", 32, [](QPainter& p) { inBox(p, QRectF(0, 0, 28, 28), bolt); plusBadge(p); });
    add("tb_add_probe", 32, [](QPainter& p) { inBox(p, QRectF(0, 0, 28, 28), probe); plusBadge(p); });
    add("tb_add_rivet", 32, [](QPainter& p) { inBox(p, QRectF(0, 0, 28, 28), rivet); plusBadge(p); });
    // The wrapper is needed because swirl takes a color as well: a default argument is not part of
    // a function's type, so swirl itself does not fit Draw, while bolt or clamp does.
    add("tb_add_swirl", 32, [](QPainter& p) { inBox(p, QRectF(0, 0, 26, 26), [](QPainter& q) { swirl(q); }); plusBadge(p); });
    add("tb_arrange_by_gap", 32, [](QPainter& p) {
        plates(p, 8);
        for (double x : {6.0, 16.0, 26.0}) {
            pen(p, kInk, 1);
            fill(p, kSteel);
            p.drawRect(QRectF(x - 1.5, 4, 3, 24));
        }
    });
    add("tb_arrange_by_number", 32, [](QPainter& p) {
        dotGrid(p, QRectF(2, 14, 28, 16), 4, kBlue, 2.4);
        text(p, QRectF(0, 0, 32, 14), "123", kInk, 12);
    });
    add("tb_calc_green", 32, [](QPainter& p) { calculator(p, QColor(181, 230, 29)); });
    add("tb_calc_grey", 32, [](QPainter& p) { calculator(p, QColor(196, 196, 196)); });
    add("tb_calc_red", 32, [](QPainter& p) { calculator(p, QColor(255, 174, 201)); });
    add("tb_cam_back", 32, [](QPainter& p) { cubeFaces(p, 2); });
    add("tb_cam_bot", 32, [](QPainter& p) { cubeFaces(p, 6); });
    add("tb_cam_front", 32, [](QPainter& p) { cubeFaces(p, 1); });
    add("tb_cam_iso", 32, [](QPainter& p) { cubeFaces(p, 7); });
    add("tb_cam_left", 32, [](QPainter& p) { cubeFaces(p, 3); });
    add("tb_cam_pan", 32, [](QPainter& p) {
        const QPointF c(16, 16);
        for (QPointF d : {QPointF(0, -13), QPointF(0, 13), QPointF(-13, 0), QPointF(13, 0)})
            arrow(p, c, c + d, kBlue, 3, 7);
    });
    add("tb_cam_projection", 32, [](QPainter& p) {
        pen(p, kInk, 1.5);
        fill(p, QColor(150, 195, 245, 160));
        p.drawPolygon(QPolygonF({{12, 10}, {29, 3}, {29, 29}, {12, 22}}));
        fill(p, kInk);
        p.drawEllipse(QPointF(5, 16), 3, 3);
        p.setPen(QPen(kInk, 1, Qt::DashLine));
        p.drawLine(QPointF(5, 16), QPointF(12, 10));
        p.drawLine(QPointF(5, 16), QPointF(12, 22));
    });
    add("tb_cam_right", 32, [](QPainter& p) { cubeFaces(p, 4); });
    add("tb_cam_rotate", 32, [](QPainter& p) { circularArrow(p, kBlue); });
    add("tb_cam_top", 32, [](QPainter& p) { cubeFaces(p, 5); });
    add("tb_cam_zoom_fit", 32, [](QPainter& p) {
        pen(p, kInk, 2.5);
        p.setBrush(Qt::NoBrush);
        // sx and sy choose the corner, and their sign turns both strokes inward: for -1, -1 the
        // corner is (3, 3) and the strokes end at (9, 3) and (3, 9).
        for (int sx : {-1, 1})
            for (int sy : {-1, 1}) {
                const QPointF c(16 + 13 * sx, 16 + 13 * sy);
                p.drawLine(c, c - QPointF(6 * sx, 0));
                p.drawLine(c, c - QPointF(0, 6 * sy));
            }
        pen(p, kInk, 1.5);
        fill(p, kLightBlue);
        p.drawRect(QRectF(9, 9, 14, 14));
    });
    add("tb_camera", 16, camera);
    add("tb_cameraLoad", 32, [](QPainter& p) {
        inBox(p, QRectF(0, 0, 28, 28), camera);
        arrow(p, QPointF(25, 31), QPointF(25, 17), kGreen, 3, 7);
    });
    add("tb_cameraSave", 32, [](QPainter& p) {
        inBox(p, QRectF(0, 0, 28, 28), camera);
        inBox(p, QRectF(17, 17, 15, 15), disk);
    });
    add("tb_closeProj", 32, [](QPainter& p) {
        folder(p, false);
        pen(p, kRed, 4);
        p.drawLine(QPointF(17, 17), QPointF(29, 29));
        p.drawLine(QPointF(29, 17), QPointF(17, 29));
    });
    add("tb_colors", 16, [](QPainter& p) {
        pen(p, kInk, 1.5);
        fill(p, QColor(240, 225, 190));
        p.drawEllipse(QRectF(2, 4, 28, 24));
        // Colors and positions are paired by index, so both arrays must keep the length the loop
        // uses.
        const QColor cs[] = {kRed, kYellow, kGreen, kBlue};
        const QPointF at[] = {{9, 11}, {17, 9}, {24, 14}, {21, 22}};
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 4; ++i) {
            fill(p, cs[i]);
            p.drawEllipse(at[i], 3.6, 3.6);
        }
    });
    add("tb_copy_element", 32, [](QPainter& p) {
        pen(p, kInk, 1.5);
        fill(p, kPaper);
        p.drawRect(QRectF(3, 3, 16, 16));
        fill(p, kLightBlue);
        p.drawRect(QRectF(13, 13, 16, 16));
        inBox(p, QRectF(4, 4, 14, 14), bolt);
        inBox(p, QRectF(14, 14, 14, 14), bolt);
    });
    add("tb_copy_pattern", 16, [](QPainter& p) {
        pen(p, kInk, 1.5);
        fill(p, kPaper);
        p.drawRect(QRectF(2, 2, 18, 18));
        fill(p, kLightBlue);
        p.drawRect(QRectF(12, 12, 18, 18));
        dotGrid(p, QRectF(12, 12, 18, 18), 3, kBlue, 2);
    });
    add("tb_deform3d", 32, [](QPainter& p) {
        // One closed outline: the upper wave from left to right, then the lower one back, which
        // gives the bent sheet its thickness.
        QPainterPath w;
        w.moveTo(2, 22);
        w.cubicTo(10, 10, 20, 30, 30, 16);
        w.lineTo(30, 22);
        w.cubicTo(20, 36, 10, 16, 2, 28);
        w.closeSubpath();
        pen(p, kInk, 1.5);
        fill(p, kPlateA);
        p.drawPath(w);
        arrow(p, QPointF(16, 2), QPointF(16, 17), kRed, 3, 6);
    });
    add("tb_fastening_force", 16, [](QPainter& p) { letterTile(p, "F", kRed); });
    add("tb_fastening_gap", 16, [](QPainter& p) { gapArrows(p); });
    add("tb_fastening_index", 16, [](QPainter& p) { letterTile(p, "#", kSteelDark); });
    add("tb_fastening_info", 32, [](QPainter& p) {
        pen(p, kInk, 1.5);
        fill(p, kBlue);
        p.drawEllipse(QPointF(16, 16), 13, 13);
        text(p, QRectF(0, 0, 32, 32), "i", Qt::white, 20);
    });
    add("tb_fastening_name", 16, [](QPainter& p) { letterTile(p, "N", kGreen); });
    add("tb_fastening_pos", 16, [](QPainter& p) { crosshair(p, kRed); });
    add("tb_fastening_pressure", 16, [](QPainter& p) { letterTile(p, "P", kOrange); });
    add("tb_fastening_type", 16, [](QPainter& p) { inBox(p, QRectF(-2, 0, 32, 32), bolt); });
    add("tb_gap_arrows", 32, gapArrows);
    add("tb_gap_balls", 32, [](QPainter& p) {
        const QColor cs[] = {QColor(0, 0, 255), QColor(0, 255, 0), QColor(255, 255, 0), QColor(255, 0, 0)};
        const QPointF at[] = {{8, 22}, {14, 12}, {22, 20}, {24, 8}};
        pen(p, kInk, 1.2);
        for (int i = 0; i < 4; ++i) {
            fill(p, cs[i]);
            p.drawEllipse(at[i], 5.5, 5.5);
        }
    });
    add("tb_gap_binary", 32, [](QPainter& p) {
        binaryRect(p, QRectF(2, 2, 28, 28));
        text(p, QRectF(0, 0, 32, 32), "G", Qt::white, 20);
    });
    add("tb_gap_rainbow", 32, [](QPainter& p) {
        rainbowRect(p, QRectF(2, 2, 28, 28));
        text(p, QRectF(0, 0, 32, 32), "G", kInk, 20);
    });
    add("tb_holes", 16, [](QPainter& p) {
        pen(p, kInk, 1.5);
        fill(p, kPlateA);
        p.drawRect(QRectF(1, 1, 30, 30));
        // Two by two dots give hole centers at 8.5 and 23.5 in each direction; with radius 5 they
        // stay clear of each other and of the edge.
        dotGrid(p, QRectF(1, 1, 30, 30), 2, kInk, 5);
    });
    add("tb_js", 32, [](QPainter& p) { letterTile(p, "JS", kYellow.darker(110), 15); });
    add("tb_light", 16, [](QPainter& p) {
        pen(p, kInk, 1.5);
        fill(p, QColor(255, 236, 120));
        p.drawEllipse(QPointF(16, 12), 10, 10);
        fill(p, kSteel);
        p.drawRect(QRectF(11, 21, 10, 8));
    });
    add("tb_measure_distance", 32, [](QPainter& p) {
        pen(p, kInk, 1.5);
        fill(p, kYellow);
        p.drawRect(QRectF(2, 18, 28, 10));
        pen(p, kInk, 1.2);
        // Nine ticks, 3 units apart from x 4 to 28. Those with even i reach down to y 24, the
        // others only to 21, like a ruler's long and short marks.
        for (int i = 0; i <= 8; ++i)
            p.drawLine(QPointF(4 + 3 * i, 18), QPointF(4 + 3 * i, i % 2 ? 21 : 24));
        // arrow draws a single head, so the dimension line is made of two arrows leaving its
        // middle.
        arrow(p, QPointF(16, 9), QPointF(3, 9), kRed, 2, 5);
        arrow(p, QPointF(16, 9), QPointF(29, 9), kRed, 2, 5);
    });
    add("tb_monitor", 32, [](QPainter& p) {
        pen(p, kInk, 1.5);
        fill(p, kPaper);
        // Angles are in sixteenths of a degree, so this is the upper half of the circle. Its
        // center, (16, 20), is where the needle and its hub are placed.
        p.drawPie(QRectF(2, 6, 28, 28), 0, 180 * 16);
        pen(p, kRed, 2.5);
        p.drawLine(QPointF(16, 20), QPointF(24, 11));
        fill(p, kInk);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(16, 20), 2.5, 2.5);
    });
    add("tb_mp", 32, [](QPainter& p) {
        // The box is 24 wide and 32 high, so the pin is squeezed to three quarters of its width.
        inBox(p, QRectF(0, 0, 24, 32), [](QPainter& q) { pin(q, kMagenta); });
        text(p, QRectF(14, 16, 18, 16), "MP", kInk, 9);
    });
    add("tb_multinet", 16, [](QPainter& p) {
        meshGrid(p, QRectF(2, 2, 18, 18), 3, kBlue);
        meshGrid(p, QRectF(12, 12, 18, 18), 3, kRed);
    });
    add("tb_new", 32, [](QPainter& p) { page(p); });
    add("tb_no_texture", 32, [](QPainter& p) {
        pen(p, kInk, 1.5);
        fill(p, QColor(200, 200, 200));
        p.drawRect(QRectF(3, 3, 26, 26));
        pen(p, kRed, 3);
        p.drawLine(QPointF(5, 27), QPointF(27, 5));
    });
    add("tb_open", 32, [](QPainter& p) { folder(p, true); });
    add("tb_point_explore", 32, [](QPainter& p) {
        inBox(p, QRectF(8, 8, 24, 24), [](QPainter& q) { crosshair(q, kRed); });
        inBox(p, QRectF(2, 2, 26, 26), pointer);
    });
    add("tb_pressure_binary", 32, [](QPainter& p) {
        binaryRect(p, QRectF(2, 2, 28, 28));
        text(p, QRectF(0, 0, 32, 32), "P", Qt::white, 20);
    });
    add("tb_pressure_rainbow", 32, [](QPainter& p) {
        rainbowRect(p, QRectF(2, 2, 28, 28));
        text(p, QRectF(0, 0, 32, 32), "P", kInk, 20);
    });
    add("tb_question", 32, [](QPainter& p) {
        pen(p, kInk, 1.5);
        fill(p, kBlue);
        p.drawEllipse(QPointF(16, 16), 13, 13);
        text(p, QRectF(0, 0, 32, 32), "?", Qt::white, 20);
    });
    add("tb_redo", 32, [](QPainter& p) { curvedArrow(p, true); });
    add("tb_save", 32, disk);
    add("tb_select_fg", 32, [](QPainter& p) {
        dotGrid(p, QRectF(2, 2, 20, 20), 3, kBlue, 2.2);
        pen(p, kGreen, 4);
        p.drawLine(QPointF(14, 22), QPointF(20, 28));
        p.drawLine(QPointF(20, 28), QPointF(30, 14));
    });
    add("tb_select_sa", 32, [](QPainter& p) { selectionIcon(p, 'a', true); });
    add("tb_select_si", 32, [](QPainter& p) { selectionIcon(p, 'i', true); });
    // The pointer occupies the usual badge corner, so this badge is scaled to 0.6875 and moved to
    // a center near (12.8, 26.8).
    add("tb_select_sq", 32, [](QPainter& p) { selectionIcon(p, 'q', true); inBox(p, QRectF(-4, 10, 22, 22), plusBadge); });
    add("tb_select_ss", 32, [](QPainter& p) { selectionIcon(p, 's', true); });
    add("tb_select_ua", 32, [](QPainter& p) { selectionIcon(p, 'a', false); });
    add("tb_select_ui", 32, [](QPainter& p) { selectionIcon(p, 'i', false); });
    add("tb_select_uq", 32, [](QPainter& p) { selectionIcon(p, 'q', false); inBox(p, QRectF(-4, 10, 22, 22), minusBadge); });
    add("tb_select_us", 32, [](QPainter& p) { selectionIcon(p, 's', false); });
    add("tb_test_fasteners_force", 32, [](QPainter& p) {
        barChart(p);
        text(p, QRectF(14, 0, 18, 14), "F", kRed, 13);
    });
    add("tb_test_fasteners_gap", 32, [](QPainter& p) {
        barChart(p);
        text(p, QRectF(14, 0, 18, 14), "G", kRed, 13);
    });
    add("tb_toolbars", 16, [](QPainter& p) {
        pen(p, kInk, 1.5);
        fill(p, kPaper);
        p.drawRect(QRectF(2, 2, 28, 28));
        p.setPen(Qt::NoPen);
        fill(p, kBlue);
        p.drawRect(QRectF(3, 3, 26, 7));
        fill(p, kSteel);
        p.drawRect(QRectF(3, 11, 26, 5));
    });
    add("tb_undo", 32, [](QPainter& p) { curvedArrow(p, false); });

    // Tree, tab and dialog icons.
    add("ico_bestfit_tab", 16, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        fill(p, kBlue);
        const QPointF pts[] = {{5, 24}, {9, 22}, {13, 17}, {17, 17}, {21, 12}, {26, 8}};
        for (const QPointF& q : pts)
            p.drawEllipse(q, 3.5, 3.5);
        pen(p, kRed, 2.5);
        p.drawLine(QPointF(2, 27), QPointF(30, 5));
    });
    add("ico_calc_pressure", 32, [](QPainter& p) {
        forceArrows(p);
        text(p, QRectF(16, 0, 16, 16), "P", kInk, 12);
    });
    add("ico_calculate_forces", 32, [](QPainter& p) {
        inBox(p, QRectF(0, 0, 28, 28), bolt);
        arrow(p, QPointF(26, 4), QPointF(26, 28), kRed, 3, 7);
    });
    add("ico_calculate_forces_in_nodes", 32, [](QPainter& p) {
        meshGrid(p, QRectF(2, 14, 28, 16), 2, kSteelDark);
        // The rectangle is wider than the grid on purpose: cells 14 units wide put the dot columns
        // at x 2, 16 and 30, on the mesh's vertical lines and under the arrows.
        dotGrid(p, QRectF(-5, 7, 42, 30), 3, kInk, 2.2);
        for (double x : {2.0, 16.0, 30.0})
            arrow(p, QPointF(x, 1), QPointF(x, 12), kRed, 2, 5);
    });
    add("ico_clamp", 16, clamp);
    add("ico_clump_tab", 16, [](QPainter& p) {
        pen(p, kInk, 1);
        fill(p, kOrange);
        const QPointF pts[] = {{10, 10}, {20, 9}, {15, 17}, {8, 21}, {22, 20}, {16, 26}};
        for (const QPointF& q : pts)
            p.drawEllipse(q, 4.5, 4.5);
    });
    add("ico_current", 16, [](QPainter& p) {
        pen(p, kInk, 1.5);
        fill(p, kYellow);
        p.drawPolygon(QPolygonF({{3, 10}, {16, 10}, {16, 3}, {29, 16}, {16, 29}, {16, 22}, {3, 22}}));
    });
    add("ico_customize", 32, gear);
    // Draws nothing, which leaves a fully transparent image. The entry still produces a file, so
    // the name can be loaded like the others.
    add("ico_empty", 16, [](QPainter&) {});
    add("ico_export_contact", 16, [](QPainter& p) {
        // With gap 0 the sheets touch at y 16, and the arrow starts from that contact line.
        plates(p, 0, false);
        arrow(p, QPointF(16, 16), QPointF(29, 3), kGreen, 3.5, 9);
    });
    add("ico_export_net", 32, [](QPainter& p) {
        meshGrid(p, QRectF(2, 8, 22, 22), 3, kBlue);
        arrow(p, QPointF(14, 18), QPointF(30, 2), kGreen, 3, 8);
    });
    add("ico_fastener", 16, bolt);
    add("ico_fastenings", 16, [](QPainter& p) {
        inBox(p, QRectF(-4, 0, 26, 26), bolt);
        inBox(p, QRectF(10, 6, 26, 26), bolt);
    });
    add("ico_gap_tab", 16, gapArrows);
    add("ico_geo_tab", 16, [](QPainter& p) { cubeFaces(p, 7); });
    add("ico_geometry", 16, [](QPainter& p) { cubeFaces(p, 7); });
    add("ico_hole", 16, holeGlyph);
    add("ico_hole_tab", 16, [](QPainter& p) {
        inBox(p, QRectF(0, 0, 20, 20), holeGlyph);
        inBox(p, QRectF(12, 12, 20, 20), holeGlyph);
    });
    add("ico_init_gap", 32, [](QPainter& p) {
        inBox(p, QRectF(0, 0, 32, 32), gapArrows);
        text(p, QRectF(11, 9, 10, 14), "0", kInk, 11);
    });
    add("ico_monitor_grey", 16, [](QPainter& p) { pin(p, QColor(150, 150, 150)); });
    add("ico_monitor_magenta", 16, [](QPainter& p) { pin(p, kMagenta); });
    add("ico_probe", 16, probe);
    add("ico_rivet", 16, rivet);
    add("ico_s_continue", 16, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        fill(p, kGreen);
        p.drawPolygon(QPolygonF({{4, 4}, {22, 16}, {4, 28}}));
        p.drawRect(QRectF(23, 4, 5, 24));
    });
    add("ico_s_go", 16, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        fill(p, kGreen);
        p.drawPolygon(QPolygonF({{6, 3}, {28, 16}, {6, 29}}));
    });
    add("ico_s_restart", 16, [](QPainter& p) { circularArrow(p, kGreen); });
    add("ico_s_run", 16, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        fill(p, kGreen);
        p.drawPolygon(QPolygonF({{2, 5}, {16, 16}, {2, 27}}));
        p.drawPolygon(QPolygonF({{15, 5}, {29, 16}, {15, 27}}));
    });
    add("ico_s_step", 16, [](QPainter& p) {
        arrow(p, QPointF(16, 2), QPointF(16, 24), kGreen, 4, 10);
        pen(p, kInk, 3);
        p.drawLine(QPointF(5, 29), QPointF(27, 29));
    });
    add("ico_script", 32, [](QPainter& p) { page(p, true); });
    add("ico_sealant", 16, [](QPainter& p) {
        QPainterPath d;
        d.moveTo(16, 2);
        d.cubicTo(16, 2, 5, 16, 5, 21);
        // The positive sweep runs counter-clockwise from the left side through the bottom to the
        // right, closing the drop from below; pin() sweeps the other way to go over the top.
        d.arcTo(QRectF(5, 10, 22, 20), 180, 180);
        d.cubicTo(27, 16, 16, 2, 16, 2);
        pen(p, kInk, 1.5);
        fill(p, QColor(110, 200, 190));
        p.drawPath(d);
    });
    add("ico_sealant_tab", 16, [](QPainter& p) {
        plates(p, 4);
        p.setPen(Qt::NoPen);
        fill(p, QColor(70, 180, 170));
        // Four units high from y 14, this fills exactly the space that plates leaves for gap 4.
        p.drawRect(QRectF(2, 14, 28, 4));
    });
    add("ico_swirl", 16, [](QPainter& p) { swirl(p); });

    // Dialog buttons.
    add("btn_delete", 16, [](QPainter& p) {
        pen(p, kRed, 5);
        p.drawLine(QPointF(7, 7), QPointF(25, 25));
        p.drawLine(QPointF(25, 7), QPointF(7, 25));
    });
    add("btn_down", 16, [](QPainter& p) { arrow(p, QPointF(16, 3), QPointF(16, 29), kBlue, 5, 14); });
    add("btn_new", 16, [](QPainter& p) {
        pen(p, kGreen, 5);
        p.drawLine(QPointF(16, 5), QPointF(16, 27));
        p.drawLine(QPointF(5, 16), QPointF(27, 16));
    });
    add("btn_up", 16, [](QPainter& p) { arrow(p, QPointF(16, 29), QPointF(16, 3), kBlue, 5, 14); });
    return t;
}

// Cursors: 32 x 32, the hot spot at the top-left corner where the pointer's
// tip lies; the tool's sign sits below and to the right.
QList<Named> cursorTable()
{
    QList<Named> t;
    auto add = [&](const QString& n, Draw sign) {
        // The sign is captured by value because the stored function runs after add has returned.
        // It is drawn first, in the box from 13 to 32, so the pointer stays on top and its tip is
        // never covered.
        t.push_back({n, 32, [sign](QPainter& p) {
                         inBox(p, QRectF(13, 13, 19, 19), sign);
                         pointer(p);
                     }});
    };
    add(QStringLiteral("cur_clamp"), clamp);
    add(QStringLiteral("cur_drill"), [](QPainter& p) { swirl(p); });
    add(QStringLiteral("cur_fastener"), bolt);
    // The badge normally sits in a corner. This box enlarges it 1.5625 times and moves its center
    // to about (16.3, 16.3), so it fills the middle of the sign.
    add(QStringLiteral("cur_minus"), [](QPainter& p) { inBox(p, QRectF(-22, -22, 50, 50), minusBadge); });
    add(QStringLiteral("cur_plus"), [](QPainter& p) { inBox(p, QRectF(-22, -22, 50, 50), plusBadge); });
    add(QStringLiteral("cur_probe"), probe);
    add(QStringLiteral("cur_rivet"), rivet);
    add(QStringLiteral("cur_zoom"), magnifier);
    for (int i = 1; i <= 9; ++i) {
        // The text is copied into the lambda; a reference would dangle, since the drawing runs
        // long after this loop pass has ended.
        const QString digit = QString::number(i);
        add("cur" + digit, [digit](QPainter& p) {
            pen(p, kInk, 1.5);
            fill(p, kYellow);
            p.drawEllipse(QPointF(16, 16), 14, 14);
            text(p, QRectF(0, 0, 32, 32), digit, kInk, 22);
        });
    }
    return t;
}

} // namespace

// Paints both tables, icons first, and returns the images without touching the disk. A
// QGuiApplication must exist by then, because some entries draw text and Qt needs it for fonts.
QList<ImageFile> makeIcons()
{
    QList<ImageFile> out;
    for (const Named& n : iconTable())
        out.push_back({n.name + ".png", "icons",
                       paintIcon(n.size, n.size, n.draw)});
    // Cursors are painted in the same way and differ only in their folder.
    for (const Named& n : cursorTable())
        out.push_back({n.name + ".png", "cursors",
                       paintIcon(n.size, n.size, n.draw)});
    return out;
}

} // namespace resgen
