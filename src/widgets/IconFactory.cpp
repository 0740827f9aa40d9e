/*
 * Builds the icons named by IconId from drawing code rather than image files. CIconFactory::Icon
 * wraps the drawing chosen by ArtFor in a CPaintedIconEngine, which scales a 32 x 32 grid onto
 * whatever rectangle Qt asks for, so icons stay sharp at any size. The drawing helpers set pen and
 * brush through Fill or Stroke and then paint in grid units, and ArtFor composes them, often
 * adding a DrawBadge mark in a corner. Disabled icons are faded while painting and also turned
 * grey when rendered to a pixmap.
 */
#include "widgets/IconFactory.h"

#include <QIcon>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>
#include <functional>

namespace {

// Every icon is drawn on a 32 x 32 grid and scaled to the size asked for.
using Art = std::function<void(QPainter&)>;

// These colours are shared by every helper; outlines and highlights are derived from them with
// darker and lighter, so changing one here recolours each icon that uses it.
const QColor kBlue(0x2f, 0x6f, 0xd0);
const QColor kGreen(0x2e, 0x9e, 0x4f);
const QColor kRed(0xd6, 0x45, 0x41);
const QColor kAmber(0xe8, 0xa3, 0x3b);
const QColor kGrey(0x78, 0x84, 0x92);
const QColor kPurple(0x7a, 0x56, 0xc8);
const QColor kTeal(0x1f, 0x9a, 0xa6);
const QColor kInk(0x37, 0x41, 0x4f);
const QColor kPaper(0xfa, 0xfb, 0xfc);
const QColor kBoard(0x3b, 0x8a, 0x5a);

// Grey, keeping the transparency: disabled commands must read as disabled at a glance.
void Desaturate(QImage& image)
{
    // Works in place on 32-bit pixels, so the image must be a 32-bit format; pixmap passes
    // ARGB32_Premultiplied. In premultiplied data r, g and b never exceed alpha, and qGray is a
    // weighted average of them, so the grey written back stays valid premultiplied data.
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grey = qGray(line[x]);
            line[x] = qRgba(grey, grey, grey, qAlpha(line[x]));
        }
    }
}

// Holds one drawing and replays it on demand. Qt calls paint to draw straight onto a painter and
// pixmap for a rendered image of a given size, and both run the same art. clone gives a copied
// QIcon an engine of its own.
class CPaintedIconEngine final : public QIconEngine {
public:
    explicit CPaintedIconEngine(Art art) : m_art(std::move(art)) {}

    // Maps the 32 x 32 grid onto rect. A 16 x 16 rect gives a scale of 0.5, so the grid point (24,
    // 24) lands 12 pixels right of and below rect's top-left. save and restore hand the caller's
    // painter back unchanged, because the art changes pen, brush and transforms.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(rect.topLeft());
        painter->scale(rect.width() / 32.0, rect.height() / 32.0);
        // Disabled icons are drawn at 35% opacity; the pixmap path greys them as well.
        if (mode == QIcon::Disabled)
            painter->setOpacity(0.35);
        m_art(*painter);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        // The image starts transparent, so anything the art leaves unpainted stays see-through in
        // the pixmap.
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            paint(&p, QRect(QPoint(0, 0), size), mode, state);
        }
        if (mode == QIcon::Disabled)
            Desaturate(image);
        return QPixmap::fromImage(image);
    }

    // The copy holds its own copy of the std::function and draws the same art.
    QIconEngine* clone() const override { return new CPaintedIconEngine(m_art); }

private:
    // The drawing, in grid units. When ArtFor has no case for the id, this is its empty lambda,
    // which draws nothing.
    Art m_art;
};

// ---- primitives ----

void Fill(QPainter& p, const QColor& c, qreal width = 1.5)
{
    // For solid shapes: the fill is c and the outline is c.darker(150), so each shape edges itself
    // without a separate colour. Round caps and joins keep corners soft once the grid is scaled.
    p.setPen(QPen(c.darker(150), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(c);
}

void Stroke(QPainter& p, const QColor& c, qreal width = 2.5)
{
    // For lines only: NoBrush makes later rect, ellipse and path calls draw outlines instead of
    // filled shapes. Each helper relies on the last Fill or Stroke before a draw call, so their
    // order matters.
    p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
}

void Document(QPainter& p)
{
    // A page with its top-right corner folded. The path cuts the corner from (19, 2.5) to (25.5,
    // 9), and the polyline draws the fold's crease. Fill sets the paper brush, and the pen is then
    // replaced with kInk so the outline is dark.
    QPainterPath page;
    page.moveTo(6, 2.5);
    page.lineTo(19, 2.5);
    page.lineTo(25.5, 9);
    page.lineTo(25.5, 29.5);
    page.lineTo(6, 29.5);
    page.closeSubpath();
    Fill(p, kPaper);
    p.setPen(QPen(kInk, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(page);
    p.drawPolyline(QPolygonF({QPointF(19, 2.5), QPointF(19, 9), QPointF(25.5, 9)}));
    Stroke(p, kGrey, 1.5);
    for (qreal y : {14.0, 18.0, 22.0})
        p.drawLine(QPointF(10, y), QPointF(21, y));
}

// The marks that DrawBadge can put inside its disc.
enum class Badge { Plus, Check, Cross, Up, Down, Play, Pause, Exclaim, Question };

// Draws a disc ringed in white, centred at `at` with radius r, and then the mark in white strokes
// scaled by k = r / 2. With the defaults (24, 24) and 7.5, k is 3.75, the disc reaches 31.5 in the
// bottom-right corner, and the plus spans 20.25 to 27.75. Each mark is placed relative to the
// centre, so callers move or shrink a badge through at and r alone.
void DrawBadge(QPainter& p, Badge b, const QColor& c, QPointF at = QPointF(24, 24), qreal r = 7.5)
{
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(c);
    p.drawEllipse(at, r, r);
    Stroke(p, Qt::white, 2.2);
    const qreal k = r * 0.5;
    const qreal x = at.x(), y = at.y();
    switch (b) {
    case Badge::Plus:
        p.drawLine(QPointF(x - k, y), QPointF(x + k, y));
        p.drawLine(QPointF(x, y - k), QPointF(x, y + k));
        break;
    case Badge::Check:
        p.drawPolyline(QPolygonF({QPointF(x - k, y), QPointF(x - k * 0.2, y + k * 0.8), QPointF(x + k, y - k * 0.7)}));
        break;
    case Badge::Cross:
        p.drawLine(QPointF(x - k * 0.8, y - k * 0.8), QPointF(x + k * 0.8, y + k * 0.8));
        p.drawLine(QPointF(x + k * 0.8, y - k * 0.8), QPointF(x - k * 0.8, y + k * 0.8));
        break;
    case Badge::Up:
        p.drawLine(QPointF(x, y + k), QPointF(x, y - k));
        p.drawPolyline(QPolygonF({QPointF(x - k * 0.8, y - k * 0.1), QPointF(x, y - k), QPointF(x + k * 0.8, y - k * 0.1)}));
        break;
    case Badge::Down:
        p.drawLine(QPointF(x, y - k), QPointF(x, y + k));
        p.drawPolyline(QPolygonF({QPointF(x - k * 0.8, y + k * 0.1), QPointF(x, y + k), QPointF(x + k * 0.8, y + k * 0.1)}));
        break;
    case Badge::Play: {
        // The play mark is a solid triangle, so it drops the pen and fills white instead of
        // stroking.
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({QPointF(x - k * 0.6, y - k), QPointF(x + k, y), QPointF(x - k * 0.6, y + k)}));
        break;
    }
    case Badge::Pause:
        p.drawLine(QPointF(x - k * 0.45, y - k * 0.8), QPointF(x - k * 0.45, y + k * 0.8));
        p.drawLine(QPointF(x + k * 0.45, y - k * 0.8), QPointF(x + k * 0.45, y + k * 0.8));
        break;
    case Badge::Exclaim:
        p.drawLine(QPointF(x, y - k), QPointF(x, y + k * 0.25));
        // With the round-capped 2.2 pen, drawPoint gives a round dot as wide as the stroke.
        p.drawPoint(QPointF(x, y + k * 0.95));
        break;
    case Badge::Question: {
        QPainterPath q;
        q.moveTo(x - k * 0.7, y - k * 0.4);
        // Two cubic curves make the hook of the question mark, ending just below the centre, with
        // its dot drawn under it.
        q.cubicTo(x - k * 0.7, y - k * 1.3, x + k * 0.9, y - k * 1.3, x + k * 0.7, y - k * 0.3);
        q.cubicTo(x + k * 0.5, y + k * 0.2, x, y, x, y + k * 0.35);
        p.drawPath(q);
        p.drawPoint(QPointF(x, y + k * 1.0));
        break;
    }
    }
}

// An integrated-circuit body with four short pins on each side, each pin at the centre of one of
// four equal slices of that side. For body (7, 7, 18, 18) each slice is 4.5 wide, so the pins sit
// at 9.25, 13.75, 18.25 and 22.75. Each pin runs 3 units outward from the body's edge. The lighter
// dot near the top-left corner is drawn last, over the body.
void Chip(QPainter& p, QRectF body, const QColor& c)
{
    Stroke(p, kGrey, 1.6);
    const int pins = 4;
    for (int i = 0; i < pins; ++i) {
        const qreal fx = body.left() + body.width() * (i + 0.5) / pins;
        const qreal fy = body.top() + body.height() * (i + 0.5) / pins;
        p.drawLine(QPointF(fx, body.top() - 3), QPointF(fx, body.top()));
        p.drawLine(QPointF(fx, body.bottom()), QPointF(fx, body.bottom() + 3));
        p.drawLine(QPointF(body.left() - 3, fy), QPointF(body.left(), fy));
        p.drawLine(QPointF(body.right(), fy), QPointF(body.right() + 3, fy));
    }
    Fill(p, c);
    p.drawRoundedRect(body, 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(c.lighter(150));
    p.drawEllipse(QPointF(body.left() + 3.5, body.top() + 3.5), 1.4, 1.4);
}

// Walks 2 x teeth steps of pi / teeth radians each, alternating between the full radius r for a
// tooth and 0.78 r for a gap; 9 teeth give steps of 20 degrees. Each step is a straight chord
// trimmed by 0.08 rad at both ends, so the jump between radii becomes a slanted flank. The ellipse
// added at the centre becomes a hole through the odd-even fill.
void Gear(QPainter& p, QPointF c, qreal r, const QColor& color, int teeth = 8)
{
    QPainterPath path;
    for (int i = 0; i < teeth * 2; ++i) {
        const qreal a0 = M_PI * i / teeth;
        const qreal a1 = M_PI * (i + 1) / teeth;
        const qreal rr = (i % 2 == 0) ? r : r * 0.78;
        QPointF p0 = c + QPointF(std::cos(a0 + 0.08) * rr, std::sin(a0 + 0.08) * rr);
        QPointF p1 = c + QPointF(std::cos(a1 - 0.08) * rr, std::sin(a1 - 0.08) * rr);
        if (i == 0)
            path.moveTo(p0);
        else
            path.lineTo(p0);
        path.lineTo(p1);
    }
    path.closeSubpath();
    path.addEllipse(c, r * 0.32, r * 0.32);
    path.setFillRule(Qt::OddEvenFill);
    Fill(p, color);
    p.drawPath(path);
}

// A screen, stand and foot. The caller picks the screen colour, and Touch and Scope draw over the
// screen area from 5.5 to 26.5 across and 7.5 to 20.5 down.
void Monitor(QPainter& p, const QColor& screen)
{
    Fill(p, kInk);
    p.drawRoundedRect(QRectF(3, 5, 26, 18), 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(screen);
    p.drawRect(QRectF(5.5, 7.5, 21, 13));
    Fill(p, kGrey);
    p.drawRect(QRectF(13, 23, 6, 3));
    p.drawRoundedRect(QRectF(9, 26, 14, 2.5), 1, 1);
}

// drawArc counts in sixteenths of a degree, hence the x 16. The arc starts at 60 degrees and runs
// 280 degrees counter-clockwise, leaving an 80-degree gap on the right. The arrow head sits at the
// arc's start; sin is negated because y grows downward. For Reboot, centre (16, 17) and r 11 put
// the tip at about (21.5, 7.5).
void CircleArrow(QPainter& p, QPointF c, qreal r, const QColor& color, qreal width = 3)
{
    Stroke(p, color, width);
    QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
    p.drawArc(box, 60 * 16, 280 * 16);
    const qreal a = qDegreesToRadians(60.0);
    QPointF tip = c + QPointF(std::cos(a) * r, -std::sin(a) * r);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPolygon(QPolygonF({tip + QPointF(-5.5, -3.5), tip + QPointF(2.5, -4.5), tip + QPointF(-1.5, 3.5)}));
}

// A window with a dark title bar and one highlighted pane chosen by which: 0 left, 1 right, and
// any other value the bottom. CaptionBar passes 3 with kPaper, so its bottom pane matches the
// window and only the title bar stands out.
void Panels(QPainter& p, const QColor& highlight, int which)
{
    Fill(p, kPaper);
    p.drawRoundedRect(QRectF(3, 4, 26, 24), 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawRect(QRectF(3.75, 4.75, 24.5, 4));
    p.setBrush(highlight);
    if (which == 0)
        p.drawRect(QRectF(4.5, 10.5, 8, 16.5)); // a side pane
    else if (which == 1)
        p.drawRect(QRectF(20, 10.5, 7.5, 16.5));
    else
        p.drawRect(QRectF(4.5, 20.5, 23, 6.5)); // a bottom pane
}

// Three tracks, with knobs at different heights drawn after them so that each knob covers its
// track.
void Sliders(QPainter& p)
{
    Stroke(p, kInk, 2);
    for (qreal x : {8.0, 16.0, 24.0})
        p.drawLine(QPointF(x, 4), QPointF(x, 28));
    Fill(p, kBlue);
    p.drawRoundedRect(QRectF(4.5, 16, 7, 5), 1.5, 1.5);
    p.drawRoundedRect(QRectF(12.5, 8, 7, 5), 1.5, 1.5);
    p.drawRoundedRect(QRectF(20.5, 19, 7, 5), 1.5, 1.5);
}

// Two chain links drawn along a -45 degree axis through the centre (16, 16). When whole, the
// rounded rects overlap from -1 to 1, so they interlock. When broken, they sit 8 apart, and the
// four short strokes after restore, in unrotated grid units, mark the break. Both paths call
// restore once, which keeps it matched to the save.
void Link(QPainter& p, const QColor& c, bool broken)
{
    Stroke(p, c, 3.4);
    p.save();
    p.translate(16, 16);
    p.rotate(-45);
    if (broken) {
        p.drawRoundedRect(QRectF(-15, -4.5, 11, 9), 4.5, 4.5);
        p.drawRoundedRect(QRectF(4, -4.5, 11, 9), 4.5, 4.5);
        p.restore();
        Stroke(p, c, 2);
        p.drawLine(QPointF(14, 8), QPointF(13, 4));
        p.drawLine(QPointF(18, 24), QPointF(19, 28));
        p.drawLine(QPointF(8, 14), QPointF(4, 13));
        p.drawLine(QPointF(24, 18), QPointF(28, 19));
        return;
    }
    p.drawRoundedRect(QRectF(-14, -4.5, 15, 9), 4.5, 4.5);
    p.drawRoundedRect(QRectF(-1, -4.5, 15, 9), 4.5, 4.5);
    p.restore();
}

// A plug body with two prongs on top and a cable below; the prongs and cable are stroked in a
// darker shade of the body colour.
void Plug(QPainter& p, const QColor& c)
{
    Fill(p, c);
    p.drawRoundedRect(QRectF(9, 11, 14, 11), 2.5, 2.5);
    Stroke(p, c.darker(140), 2.6);
    p.drawLine(QPointF(13, 5), QPointF(13, 11));
    p.drawLine(QPointF(19, 5), QPointF(19, 11));
    p.drawLine(QPointF(16, 22), QPointF(16, 29));
}

// Three dots along the bottom edge. The Connecting icons add them under a plug or chip.
void Dots(QPainter& p, const QColor& c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    for (qreal x : {8.0, 16.0, 24.0})
        p.drawEllipse(QPointF(x, 27.5), 2.2, 2.2);
}

// The bell's outline is one closed path; the clapper and the top knob are separate circles in the
// same Fill.
void Bell(QPainter& p, const QColor& c)
{
    QPainterPath bell;
    bell.moveTo(5, 23);
    bell.quadTo(8, 20, 8, 14);
    bell.cubicTo(8, 6, 24, 6, 24, 14);
    bell.quadTo(24, 20, 27, 23);
    bell.closeSubpath();
    Fill(p, c);
    p.drawPath(bell);
    p.drawEllipse(QPointF(16, 25.5), 2.8, 2.8);
    p.drawEllipse(QPointF(16, 5.5), 1.6, 1.6);
}

// Twelve tick marks, one every pi / 6, run between radii 10 and 11.2, inside the rim of radius
// 12.5. The hands are stroked before the ticks.
void Clock(QPainter& p)
{
    Fill(p, kPaper);
    p.setPen(QPen(kBlue, 2.5));
    p.drawEllipse(QPointF(16, 16), 12.5, 12.5);
    Stroke(p, kInk, 2.2);
    p.drawLine(QPointF(16, 16), QPointF(16, 8));
    p.drawLine(QPointF(16, 16), QPointF(22, 19));
    Stroke(p, kGrey, 1.5);
    for (int i = 0; i < 12; ++i) {
        const qreal a = M_PI * i / 6;
        p.drawLine(QPointF(16 + std::cos(a) * 10, 16 + std::sin(a) * 10), QPointF(16 + std::cos(a) * 11.2, 16 + std::sin(a) * 11.2));
    }
}

// The odd-even fill turns the small circle into a hole in the key's bow. The bit is a separate
// polygon in the same Fill.
void Key(QPainter& p)
{
    Fill(p, kAmber);
    QPainterPath key;
    key.addEllipse(QPointF(10, 12), 7, 7);
    key.addEllipse(QPointF(8.5, 10.5), 2.2, 2.2);
    key.setFillRule(Qt::OddEvenFill);
    p.drawPath(key);
    p.drawPolygon(QPolygonF({QPointF(15, 15), QPointF(28, 28), QPointF(25, 30), QPointF(23, 28), QPointF(21, 29),
                             QPointF(19, 27), QPointF(20.5, 25.5), QPointF(13, 18)}));
}

// The glass is a closed path of two cubic curves meeting at the base; the grey screw base is drawn
// over its bottom, with one thread line.
void Bulb(QPainter& p, const QColor& c)
{
    QPainterPath bulb;
    bulb.moveTo(11, 21);
    bulb.cubicTo(4, 15, 6, 3, 16, 3);
    bulb.cubicTo(26, 3, 28, 15, 21, 21);
    bulb.closeSubpath();
    Fill(p, c);
    p.drawPath(bulb);
    Fill(p, kGrey);
    p.drawRoundedRect(QRectF(11, 21, 10, 7), 1.5, 1.5);
    Stroke(p, kGrey.darker(150), 1.2);
    p.drawLine(QPointF(11.5, 24.5), QPointF(20.5, 24.5));
}

// fraction is the share of the 19-unit inner width that is filled. LowPower passes 0.3, which
// gives a bar 5.7 wide.
void Battery(QPainter& p, const QColor& level, qreal fraction)
{
    Fill(p, kPaper);
    p.drawRoundedRect(QRectF(3, 9, 23, 14), 2.5, 2.5);
    p.setBrush(kGrey);
    p.drawRect(QRectF(26, 13, 3, 6));
    p.setPen(Qt::NoPen);
    p.setBrush(level);
    p.drawRect(QRectF(5, 11, 19 * fraction, 10));
}

// A gas cylinder whose valve is drawn as two grey rects above the body; the white stroke is a band
// across it.
void Cylinder(QPainter& p, const QColor& c)
{
    Fill(p, c);
    p.drawRoundedRect(QRectF(9, 8, 14, 22), 6, 6);
    Fill(p, kGrey);
    p.drawRect(QRectF(13.5, 3, 5, 5));
    p.drawRect(QRectF(11, 2, 10, 2.5));
    Stroke(p, Qt::white, 1.6);
    p.drawLine(QPointF(12, 17), QPointF(20, 17));
}

// A half dial. drawPie from 0 to 180 degrees gives the upper half of the circle, and three
// 60-degree arcs colour it green on the left, amber at the top and red on the right. The needle
// starts at the pie's centre (16, 19) and points close to the border between amber and red.
void Gauge(QPainter& p)
{
    Fill(p, kPaper);
    p.setPen(QPen(kInk, 2));
    p.drawPie(QRectF(3, 6, 26, 26), 0, 180 * 16);
    Stroke(p, kGreen, 3);
    p.drawArc(QRectF(6, 9, 20, 20), 120 * 16, 60 * 16);
    Stroke(p, kAmber, 3);
    p.drawArc(QRectF(6, 9, 20, 20), 60 * 16, 60 * 16);
    Stroke(p, kRed, 3);
    p.drawArc(QRectF(6, 9, 20, 20), 0, 60 * 16);
    Stroke(p, kInk, 2.2);
    p.drawLine(QPointF(16, 19), QPointF(21, 11));
}

// Red, white and red rings are drawn from the outside in, each over the last. The crosshair
// strokes stop short of the rings.
void Target(QPainter& p)
{
    p.setPen(QPen(kRed.darker(130), 1.2));
    p.setBrush(kRed);
    p.drawEllipse(QPointF(16, 16), 13, 13);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(16, 16), 9, 9);
    p.setBrush(kRed);
    p.drawEllipse(QPointF(16, 16), 5, 5);
    Stroke(p, kInk, 1.6);
    p.drawLine(QPointF(16, 1), QPointF(16, 8));
    p.drawLine(QPointF(16, 24), QPointF(16, 31));
    p.drawLine(QPointF(1, 16), QPointF(8, 16));
    p.drawLine(QPointF(24, 16), QPointF(31, 16));
}

// Three rows 8 apart. The middle box is left as paper, an unfilled item between two green ones.
// Fill and Stroke are reset inside the loop because each row switches between them.
void Checklist(QPainter& p)
{
    Fill(p, kPaper);
    p.drawRoundedRect(QRectF(4, 3, 24, 26), 2, 2);
    for (int i = 0; i < 3; ++i) {
        const qreal y = 8 + i * 8;
        Fill(p, i == 1 ? kPaper : kGreen, 1.2);
        p.drawRect(QRectF(7, y - 2.5, 5, 5));
        Stroke(p, kGrey, 1.8);
        p.drawLine(QPointF(15, y), QPointF(25, y));
    }
}

// Two curling strokes and one short straight line, all in a single Stroke.
void Wind(QPainter& p)
{
    Stroke(p, kTeal, 2.6);
    QPainterPath w1;
    w1.moveTo(3, 11);
    w1.lineTo(20, 11);
    w1.cubicTo(26, 11, 26, 3, 20, 4);
    p.drawPath(w1);
    QPainterPath w2;
    w2.moveTo(3, 17);
    w2.lineTo(25, 17);
    w2.cubicTo(31, 17, 31, 25, 25, 25);
    p.drawPath(w2);
    p.drawLine(QPointF(6, 23), QPointF(16, 23));
}

void MemoryStick(QPainter& p)
{
    Fill(p, kBoard);
    p.drawRect(QRectF(2, 9, 28, 13));
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    for (qreal x : {4.5, 11.5, 18.5})
        p.drawRect(QRectF(x, 11.5, 5.5, 6));
    p.setBrush(kAmber);
    for (int i = 0; i < 9; ++i)
        p.drawRect(QRectF(3.5 + i * 2.9, 22, 1.6, 3));
}

// A card outline with a clipped top-right corner, four contacts near the top, and a blue label.
void SdCardShape(QPainter& p)
{
    Fill(p, kInk);
    p.drawPolygon(QPolygonF({QPointF(7, 3), QPointF(21, 3), QPointF(26, 8), QPointF(26, 29), QPointF(7, 29)}));
    p.setPen(Qt::NoPen);
    p.setBrush(kAmber);
    for (int i = 0; i < 4; ++i)
        p.drawRect(QRectF(10 + i * 3.5, 5, 2, 5));
    p.setBrush(kBlue);
    p.drawRect(QRectF(9.5, 15, 14, 10));
}

// A stick drawn upright in coordinates rotated -45 degrees about the centre, so it appears
// diagonal; save and restore keep the rotation from reaching later drawing.
void UsbStick(QPainter& p)
{
    p.save();
    p.translate(16, 16);
    p.rotate(-45);
    Fill(p, kBlue);
    p.drawRoundedRect(QRectF(-7, -12, 14, 17), 2, 2);
    Fill(p, QColor(0xc9, 0xcf, 0xd6));
    p.drawRect(QRectF(-5, 5, 10, 8));
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawRect(QRectF(-3, 8, 2, 2));
    p.drawRect(QRectF(1, 8, 2, 2));
    p.restore();
}

// The connecting lines are stroked first, and the boxes filled after them cover the line ends.
void Network(QPainter& p, const QColor& c)
{
    Stroke(p, kInk, 2);
    p.drawLine(QPointF(16, 9), QPointF(16, 16));
    p.drawLine(QPointF(6, 16), QPointF(26, 16));
    p.drawLine(QPointF(6, 16), QPointF(6, 22));
    p.drawLine(QPointF(26, 16), QPointF(26, 22));
    p.drawLine(QPointF(16, 16), QPointF(16, 22));
    Fill(p, c);
    p.drawRoundedRect(QRectF(11, 2.5, 10, 7), 1.5, 1.5);
    for (qreal x : {6.0, 16.0, 26.0})
        p.drawRoundedRect(QRectF(x - 4.5, 22, 9, 7), 1.5, 1.5);
}

// A network plug shape with its latch tab at the bottom and six contacts spaced 2.7 apart.
void EthernetPlug(QPainter& p)
{
    Fill(p, kTeal);
    p.drawPolygon(QPolygonF({QPointF(5, 6), QPointF(27, 6), QPointF(27, 22), QPointF(21, 22), QPointF(21, 26),
                             QPointF(11, 26), QPointF(11, 22), QPointF(5, 22)}));
    p.setPen(Qt::NoPen);
    p.setBrush(kAmber);
    for (int i = 0; i < 6; ++i)
        p.drawRect(QRectF(8.5 + i * 2.7, 8.5, 1.5, 5));
}

// A single filled zigzag polygon, coloured by the caller.
void Lightning(QPainter& p, const QColor& c)
{
    Fill(p, c);
    p.drawPolygon(QPolygonF({QPointF(18, 2), QPointF(7, 18), QPointF(15, 18), QPointF(12, 30), QPointF(25, 12),
                             QPointF(17, 12), QPointF(21, 2)}));
}

// An open switch. The blade rises from the left terminal at (9, 22) to (22, 13) and does not reach
// the right terminal at (23, 22). The coil above is linked to the blade by a short stroke.
void Relay(QPainter& p)
{
    Stroke(p, kInk, 2.5);
    p.drawLine(QPointF(3, 22), QPointF(9, 22));
    p.drawLine(QPointF(23, 22), QPointF(29, 22));
    p.drawLine(QPointF(9, 22), QPointF(22, 13));
    Fill(p, kPaper);
    p.drawEllipse(QPointF(9, 22), 2.5, 2.5);
    p.drawEllipse(QPointF(23, 22), 2.5, 2.5);
    Fill(p, kAmber, 1.2);
    p.drawRoundedRect(QRectF(10, 4, 12, 6), 2, 2);
    Stroke(p, kGrey, 1.5);
    p.drawLine(QPointF(16, 10), QPointF(16, 16));
}

// Rotated -35 degrees about the centre for the eraser body; the baseline is drawn after restore,
// so it stays level.
void Eraser(QPainter& p)
{
    p.save();
    p.translate(16, 16);
    p.rotate(-35);
    Fill(p, QColor(0xf0, 0x8a, 0x9a));
    p.drawRoundedRect(QRectF(-12, -6, 14, 12), 1.5, 1.5);
    Fill(p, kBlue);
    p.drawRoundedRect(QRectF(2, -6, 10, 12), 1.5, 1.5);
    p.restore();
    Stroke(p, kGrey, 1.6);
    p.drawLine(QPointF(4, 29), QPointF(28, 29));
}

// Sand lies in both halves: a triangle at the top and a heap at the bottom, over the
// paper-coloured glass.
void Hourglass(QPainter& p)
{
    Fill(p, kGrey);
    p.drawRect(QRectF(6, 3, 20, 3));
    p.drawRect(QRectF(6, 26, 20, 3));
    Fill(p, kPaper);
    p.drawPolygon(QPolygonF({QPointF(8, 6), QPointF(24, 6), QPointF(17.5, 16), QPointF(24, 26), QPointF(8, 26), QPointF(14.5, 16)}));
    p.setPen(Qt::NoPen);
    p.setBrush(kAmber);
    p.drawPolygon(QPolygonF({QPointF(11, 9), QPointF(21, 9), QPointF(16, 15)}));
    p.drawPolygon(QPolygonF({QPointF(16, 20), QPointF(22, 25.5), QPointF(10, 25.5)}));
}

// The arc starts at 120 degrees and runs 300, leaving 60 degrees open around the top, where the
// vertical stroke passes.
void Power(QPainter& p, const QColor& c)
{
    Stroke(p, c, 3.2);
    p.drawArc(QRectF(5, 6, 22, 22), 120 * 16, 300 * 16);
    p.drawLine(QPointF(16, 3), QPointF(16, 15));
}

// A blue cover with a page edge along the bottom and two white title lines.
void Book(QPainter& p)
{
    Fill(p, kBlue);
    p.drawRoundedRect(QRectF(6, 3, 20, 26), 2, 2);
    Fill(p, kPaper, 1);
    p.drawRect(QRectF(9, 24, 17, 3));
    Stroke(p, Qt::white, 1.8);
    p.drawLine(QPointF(11, 9), QPointF(22, 9));
    p.drawLine(QPointF(11, 13), QPointF(19, 13));
}

// The back of the folder, with its tab, is drawn first; the lighter front flap then covers its
// lower part.
void Folder(QPainter& p)
{
    Fill(p, kAmber);
    p.drawPolygon(QPolygonF({QPointF(3, 7), QPointF(12, 7), QPointF(15, 10), QPointF(29, 10), QPointF(29, 27), QPointF(3, 27)}));
    Fill(p, kAmber.lighter(125));
    p.drawPolygon(QPolygonF({QPointF(3, 27), QPointF(7, 14), QPointF(31, 14), QPointF(29, 27)}));
}

void InfoCircle(QPainter& p, const QColor& c)
{
    Fill(p, c);
    p.drawEllipse(QPointF(16, 16), 13, 13);
    Stroke(p, Qt::white, 3.2);
    p.drawLine(QPointF(16, 14), QPointF(16, 23));
    p.drawPoint(QPointF(16, 9));
}

// The last of the four lines ends at 18 instead of 25, like a paragraph's short last line.
void ListLines(QPainter& p)
{
    Fill(p, kPaper);
    p.drawRoundedRect(QRectF(3, 4, 26, 24), 2, 2);
    Stroke(p, kGrey, 2);
    for (qreal y : {10.0, 15.0, 20.0, 25.0})
        p.drawLine(QPointF(7, y), QPointF(y == 25.0 ? 18 : 25, y));
}

// Eight bands 3 apart and 2.2 high, coloured top to bottom in the order of fills.
void Map(QPainter& p)
{
    Fill(p, kPaper);
    p.drawRect(QRectF(4, 3, 24, 26));
    p.setPen(Qt::NoPen);
    const QColor fills[] = {kBlue, kBlue, kGreen, kGreen, kGreen, kAmber, kAmber, kGrey};
    for (int i = 0; i < 8; ++i) {
        p.setBrush(fills[i]);
        p.drawRect(QRectF(6, 5 + i * 3, 20, 2.2));
    }
}

// Each bar starts where the last one ended plus a 1.2 gap, so the varying widths give the barcode
// its rhythm.
void Barcode(QPainter& p)
{
    Fill(p, kPaper);
    p.drawRoundedRect(QRectF(2, 6, 28, 20), 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    const qreal widths[] = {1.5, 0.8, 2.2, 0.8, 1.5, 2.2, 0.8, 1.5, 0.8, 2.2};
    qreal x = 5;
    for (qreal w : widths) {
        p.drawRect(QRectF(x, 9, w, 14));
        x += w + 1.2;
    }
}

// The odd-even fill cuts the thumb hole out of the palette; the four colour dots follow.
void Palette(QPainter& p)
{
    QPainterPath path;
    path.addEllipse(QPointF(16, 16), 13, 11.5);
    path.addEllipse(QPointF(20, 22), 3, 3);
    path.setFillRule(Qt::OddEvenFill);
    Fill(p, kPaper);
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    const QColor dots[] = {kRed, kAmber, kGreen, kBlue};
    const QPointF at[] = {{9, 14}, {13, 9}, {19.5, 9}, {24, 14}};
    for (int i = 0; i < 4; ++i) {
        p.setBrush(dots[i]);
        p.drawEllipse(at[i], 2.6, 2.6);
    }
}

// A crosshair with a ring over a light screen, marking a touch point.
void Touch(QPainter& p)
{
    Monitor(p, QColor(0xdc, 0xe9, 0xf8));
    Stroke(p, kRed, 1.6);
    p.drawLine(QPointF(10, 14), QPointF(22, 14));
    p.drawLine(QPointF(16, 9), QPointF(16, 19));
    p.drawEllipse(QPointF(16, 14), 3, 3);
}

// A dark slot block with four openings, and a card standing in the second one, with an amber
// contact near its lower end.
void CardSlotsShape(QPainter& p)
{
    Fill(p, kInk);
    p.drawRoundedRect(QRectF(2, 18, 28, 11), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(kGrey.lighter(140));
    for (int i = 0; i < 4; ++i)
        p.drawRect(QRectF(4 + i * 6.8, 20.5, 4.5, 3));
    Fill(p, kBoard);
    p.drawRect(QRectF(10.8, 3, 4.5, 19.5));
    p.setPen(Qt::NoPen);
    p.setBrush(kAmber);
    p.drawRect(QRectF(11.6, 18, 2.9, 2.5));
}

// The second sheet is drawn after the first and covers its lower right; the text lines are on the
// front sheet only.
void Copy(QPainter& p)
{
    Fill(p, kPaper);
    p.drawRoundedRect(QRectF(4, 3, 16, 20), 1.5, 1.5);
    p.drawRoundedRect(QRectF(12, 9, 16, 20), 1.5, 1.5);
    Stroke(p, kGrey, 1.5);
    for (qreal y : {15.0, 19.0, 23.0})
        p.drawLine(QPointF(15, y), QPointF(25, y));
}

// A trace over a dark screen: flat, one spike, then flat again.
void Scope(QPainter& p)
{
    Monitor(p, QColor(0x17, 0x2a, 0x3a));
    Stroke(p, kGreen.lighter(140), 1.6);
    p.drawPolyline(QPolygonF({QPointF(6, 16), QPointF(10, 16), QPointF(12, 10), QPointF(15, 19), QPointF(18, 12),
                              QPointF(20, 16), QPointF(26, 16)}));
}

// Maps each IconId to a lambda that composes the helpers. None of them captures anything, so
// copying the returned Art for clone costs little.
Art ArtFor(IconId id)
{
    switch (id) {
    case IconId::NewTest: return [](QPainter& p) { Document(p); DrawBadge(p, Badge::Plus, kGreen); };
    case IconId::Open: return [](QPainter& p) { Folder(p); };
    case IconId::Save: return [](QPainter& p) { Document(p); DrawBadge(p, Badge::Check, kBlue); };
    case IconId::StartCycleTest: return [](QPainter& p) { Hourglass(p); DrawBadge(p, Badge::Play, kGreen); };
    case IconId::StopCycleTest: return [](QPainter& p) { Hourglass(p); DrawBadge(p, Badge::Cross, kRed); };
    case IconId::Manual: return [](QPainter& p) { Book(p); };
    case IconId::About: return [](QPainter& p) { InfoCircle(p, kTeal); };
    case IconId::Exit: return [](QPainter& p) { Power(p, kGrey); };
    case IconId::DeviceInfo: return [](QPainter& p) { InfoCircle(p, kBlue); };
    case IconId::SetClock: return [](QPainter& p) { Clock(p); };
    case IconId::Reboot: return [](QPainter& p) { CircleArrow(p, QPointF(16, 17), 11, kGreen, 3.4); };
    case IconId::Hang: return [](QPainter& p) { Hourglass(p); };
    case IconId::PowerDown: return [](QPainter& p) { Power(p, kRed); };
    case IconId::LowPower: return [](QPainter& p) { Battery(p, kAmber, 0.3); };
    // The badge moves to the top-right corner, at (24, 8), with a smaller radius.
    case IconId::ClearErrors: return [](QPainter& p) { Eraser(p); DrawBadge(p, Badge::Exclaim, kRed, QPointF(24, 8), 6.5); };
    case IconId::ResetAlarms: return [](QPainter& p) { Bell(p, kAmber); DrawBadge(p, Badge::Cross, kRed, QPointF(24, 24), 6.5); };
    case IconId::Configure: return [](QPainter& p) { Gear(p, QPointF(16, 16), 13, kBlue, 9); };
    case IconId::Hardware: return [](QPainter& p) { Chip(p, QRectF(7, 7, 18, 18), kInk); DrawBadge(p, Badge::Plus, kBlue, QPointF(24, 24), 6); };
    case IconId::ChannelSettings: return [](QPainter& p) { Sliders(p); };
    case IconId::Reinitialize: return [](QPainter& p) { CircleArrow(p, QPointF(14, 16), 10, kAmber, 3.2); DrawBadge(p, Badge::Exclaim, kRed, QPointF(24, 24), 6.5); };
    case IconId::ResetPassword: return [](QPainter& p) { Key(p); };
    case IconId::Calibration: return [](QPainter& p) { Target(p); };
    case IconId::ChannelSelection: return [](QPainter& p) { Checklist(p); };
    case IconId::FreshAir: return [](QPainter& p) { Wind(p); };
    case IconId::GasAdjust: return [](QPainter& p) { Cylinder(p, kAmber); };
    // Input420 and Output420 share the gauge and differ only by a down or up badge in the top-left
    // corner.
    case IconId::Input420: return [](QPainter& p) { Gauge(p); DrawBadge(p, Badge::Down, kBlue, QPointF(6.5, 7), 6); };
    case IconId::Output420: return [](QPainter& p) { Gauge(p); DrawBadge(p, Badge::Up, kGreen, QPointF(6.5, 7), 6); };
    case IconId::Leds: return [](QPainter& p) { Bulb(p, QColor(0xf6, 0xd3, 0x45)); };
    case IconId::McuPins: return [](QPainter& p) { Chip(p, QRectF(7, 7, 18, 18), kInk); };
    case IconId::Relays: return [](QPainter& p) { Relay(p); };
    case IconId::Peripherals: return [](QPainter& p) { Plug(p, kBlue); };
    case IconId::Memory: return [](QPainter& p) { MemoryStick(p); };
    case IconId::CardSlots: return [](QPainter& p) { CardSlotsShape(p); };
    case IconId::TouchScreen: return [](QPainter& p) { Touch(p); };
    case IconId::Modbus: return [](QPainter& p) { Network(p, kTeal); };
    case IconId::SdCard: return [](QPainter& p) { SdCardShape(p); };
    case IconId::UsbDrive: return [](QPainter& p) { UsbStick(p); };
    case IconId::Ethernet: return [](QPainter& p) { EthernetPlug(p); };
    case IconId::LelCurrent: return [](QPainter& p) { Lightning(p, kAmber); };
    case IconId::TestScreen: return [](QPainter& p) { Monitor(p, QColor(0x8f, 0xc1, 0xf0)); };
    case IconId::SaveLogs: return [](QPainter& p) { Document(p); DrawBadge(p, Badge::Down, kBlue); };
    case IconId::ModbusView: return [](QPainter& p) { Scope(p); };
    case IconId::BootLoaderStart: return [](QPainter& p) { Chip(p, QRectF(5, 5, 17, 17), kPurple); DrawBadge(p, Badge::Pause, kAmber); };
    case IconId::FirmwareStart: return [](QPainter& p) { Chip(p, QRectF(5, 5, 17, 17), kInk); DrawBadge(p, Badge::Play, kGreen); };
    case IconId::FirmwareUpgrade: return [](QPainter& p) { Chip(p, QRectF(5, 5, 17, 17), kPurple); DrawBadge(p, Badge::Up, kBlue); };
    case IconId::FirmwareErase: return [](QPainter& p) { Chip(p, QRectF(5, 5, 17, 17), kPurple); DrawBadge(p, Badge::Cross, kRed); };
    case IconId::FirmwareVerify: return [](QPainter& p) { Chip(p, QRectF(5, 5, 17, 17), kPurple); DrawBadge(p, Badge::Check, kGreen); };
    case IconId::DeviceMap: return [](QPainter& p) { Map(p); };
    case IconId::SerialNumber: return [](QPainter& p) { Barcode(p); };
    case IconId::StatusPane: return [](QPainter& p) { Panels(p, kBlue, 0); };
    case IconId::InputsOutputsPane: return [](QPainter& p) { Panels(p, kGreen, 1); };
    case IconId::LogPane: return [](QPainter& p) { Panels(p, kGrey, 2); };
    case IconId::ResetLayout: return [](QPainter& p) { Panels(p, kTeal, 0); DrawBadge(p, Badge::Up, kAmber, QPointF(24, 24), 6.5); };
    // Passing 3 picks the bottom pane in Panels; with kPaper it vanishes into the window, leaving
    // the title bar.
    case IconId::CaptionBar: return [](QPainter& p) { Panels(p, kPaper, 3); };
    case IconId::WindowManager: return [](QPainter& p) { ListLines(p); };
    case IconId::Look: return [](QPainter& p) { Palette(p); };
    case IconId::Copy: return [](QPainter& p) { Copy(p); };
    case IconId::Clear: return [](QPainter& p) { Eraser(p); };
    case IconId::Hide: return [](QPainter& p) { Panels(p, kGrey, 2); DrawBadge(p, Badge::Cross, kGrey, QPointF(24, 24), 6.5); };
    case IconId::NoDevice: return [](QPainter& p) { Plug(p, kGrey); };
    case IconId::ConnectingDevice: return [](QPainter& p) { Plug(p, kAmber); Dots(p, kAmber.darker(120)); };
    case IconId::CommunicatingDevice: return [](QPainter& p) { Link(p, kGreen, false); };
    case IconId::ConnectingBootLoader: return [](QPainter& p) { Chip(p, QRectF(8, 4, 16, 16), kAmber); Dots(p, kAmber.darker(120)); };
    case IconId::CommunicatingBootLoader: return [](QPainter& p) { Chip(p, QRectF(6, 6, 17, 17), kPurple); DrawBadge(p, Badge::Check, kGreen); };
    case IconId::CommunicationLost: return [](QPainter& p) { Link(p, kRed, true); };
    }
    // An id that no case matches falls through to here and gets a drawing that paints nothing, so
    // its pixmap is fully transparent.
    return [](QPainter&) {};
}

} // namespace

// Each call builds a new engine, and QIcon takes ownership of it.
QIcon CIconFactory::Icon(IconId id) { return QIcon(new CPaintedIconEngine(ArtFor(id))); }
