#include "design/MacPortraitDrawing.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace MacPortraitDrawing {

namespace {

// Hair tones around the source pigment; their pigment weights run from about one half to one.
const QColor HairLight(0xDB, 0xCC, 0xE8);
const QColor HairMid(204, 182, 222);
const QColor HairShadow(170, 146, 190);
const QColor HairStrand(150, 126, 172);
// Skin and features stay clear of the pigment and of the warm eye test.
const QColor Skin(242, 224, 216);
const QColor SkinShade(226, 204, 198);
const QColor Blush(236, 196, 200, 110);
const QColor Socket(64, 52, 78);
const QColor Brow(120, 100, 136);
const QColor Mouth(196, 128, 140);
const QColor IrisDark(92, 70, 60);
const QColor IrisLit(255, 196, 92);
const QColor Glow(255, 200, 100);

const QPointF LeftEye(83, 116);
const QPointF RightEye(125, 116);
constexpr qreal EyeHalfWidth = 14;
// The control points of the lids' curves below and above the eye's middle line, wide open.
constexpr qreal LowerLid = 11;
constexpr qreal UpperLid = 13;
constexpr qreal IrisRadius = 6;
constexpr qreal GlowAlpha = 225;
// The skin patch that hides the eyes below a drawn pair.
constexpr qreal PatchHalfWidth = 17;
constexpr qreal PatchHalfHeight = 11;
// Where the hanging hair begins; below it the hair swings.
constexpr qreal HairHang = 96;

QColor mixed(const QColor& from, const QColor& to, qreal fraction)
{
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * fraction,
                            from.greenF() + (to.greenF() - from.greenF()) * fraction,
                            from.blueF() + (to.blueF() - from.blueF()) * fraction);
}

// colour with an alpha of 0...255.
QColor withAlpha(QColor colour, qreal alpha)
{
    colour.setAlphaF(std::clamp(alpha / 255, 0.0, 1.0));
    return colour;
}

QLinearGradient vertical(qreal top, qreal bottom, const QColor& from, const QColor& to)
{
    QLinearGradient gradient(0, top, 0, bottom);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    return gradient;
}

// Shifts what hangs below HairHang sideways, by `tip` at `length` below it.
QTransform swing(qreal tip, qreal length)
{
    return QTransform().translate(0, HairHang).shear(tip / length, 0).translate(0, -HairHang);
}

void drawHairBack(QPainter& painter, qreal sway)
{
    QPainterPath crown;
    crown.addEllipse(QPointF(104, 96), 80, 82);
    QPainterPath fall;
    fall.addRoundedRect(QRectF(26, HairHang, 156, 104), 34, 34);
    painter.fillPath(crown.united(swing(sway, 104).map(fall)), vertical(14, 200, HairLight, HairShadow));
}

void drawSkin(QPainter& painter)
{
    painter.fillRect(QRectF(88, 150, 32, 58), SkinShade);
    painter.setBrush(Skin);
    painter.drawEllipse(QPointF(104, 114), 50, 58);
    painter.setBrush(Blush);
    painter.drawEllipse(QPointF(76, 140), 11, 7);
    painter.drawEllipse(QPointF(132, 140), 11, 7);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(SkinShade, 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(104, 124), QPointF(101, 136));
    painter.setPen(QPen(Mouth, 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(QRectF(92, 138, 24, 14), 200 * 16, 140 * 16);
    painter.setPen(Qt::NoPen);
}

void drawBrows(QPainter& painter)
{
    painter.setPen(QPen(Brow, 3, Qt::SolidLine, Qt::RoundCap));
    for (const QPointF& centre : {LeftEye, RightEye})
        painter.drawArc(QRectF(centre + QPointF(-13, -22), QSizeF(26, 12)), 30 * 16, 120 * 16);
    painter.setPen(Qt::NoPen);
}

QPainterPath almond(QPointF centre, qreal openness)
{
    const qreal upper = LowerLid - (LowerLid + UpperLid) * openness;
    QPainterPath path;
    path.moveTo(centre + QPointF(-EyeHalfWidth, 0));
    path.quadTo(centre + QPointF(0, upper), centre + QPointF(EyeHalfWidth, 0));
    path.quadTo(centre + QPointF(0, LowerLid), centre + QPointF(-EyeHalfWidth, 0));
    return path;
}

void strokeLine(QPainter& painter, const QPainterPath& path, const QColor& colour, qreal width)
{
    painter.strokePath(path, QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

// Content arcs, warming as the eyes glow.
void drawSmile(QPainter& painter, QPointF centre, qreal glow)
{
    QPainterPath arc;
    arc.moveTo(centre + QPointF(-12, 3));
    arc.quadTo(centre + QPointF(0, -8), centre + QPointF(12, 3));
    strokeLine(painter, arc, mixed(Socket, IrisLit, glow), 3);
}

void drawOpenEye(QPainter& painter, QPointF centre, const Eyes& eyes)
{
    const QPainterPath shape = almond(centre, eyes.openness);
    painter.fillPath(shape, Socket);
    painter.save();
    painter.setClipPath(shape);
    if (eyes.glow > 0) {
        QRadialGradient glow(centre, 13);
        glow.setColorAt(0, withAlpha(Glow, GlowAlpha * eyes.glow));
        glow.setColorAt(1, withAlpha(Glow, 0));
        painter.fillRect(QRectF(centre - QPointF(14, 14), QSizeF(28, 28)), glow);
    }
    const QPointF iris = centre + eyes.gaze;
    painter.setBrush(mixed(IrisDark, IrisLit, eyes.glow));
    painter.drawEllipse(iris, IrisRadius, IrisRadius);
    painter.setBrush(Qt::white);
    painter.drawEllipse(iris + QPointF(2, -2.5), 1.8, 1.8);
    painter.restore();
}

void drawEye(QPainter& painter, QPointF centre, const Eyes& eyes)
{
    if (eyes.smiling) {
        drawSmile(painter, centre, eyes.glow);
    } else if (eyes.openness <= 0) {
        // Shut: only the lash line where the lids meet.
        QPainterPath lash;
        lash.moveTo(centre + QPointF(-EyeHalfWidth, 0));
        lash.quadTo(centre + QPointF(0, LowerLid), centre + QPointF(EyeHalfWidth, 0));
        strokeLine(painter, lash, Socket, 2.6);
    } else {
        drawOpenEye(painter, centre, eyes);
    }
}

void drawFringe(QPainter& painter, qreal sway)
{
    QPainterPath fringe;
    fringe.moveTo(48, 120);
    fringe.cubicTo(40, 60, 80, 36, 110, 40);
    fringe.cubicTo(146, 44, 170, 70, 160, 122);
    fringe.cubicTo(150, 96, 138, 86, 124, 84);
    fringe.cubicTo(116, 96, 100, 98, 90, 88);
    fringe.cubicTo(78, 96, 62, 100, 48, 120);
    painter.fillPath(fringe, vertical(40, 120, HairLight, HairMid));

    painter.save();
    // The strands turn a little about the crown as the hair swings.
    painter.translate(104, 40);
    painter.rotate(sway * 0.5);
    painter.translate(-104, -40);
    painter.setPen(QPen(HairStrand, 2, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(QRectF(70, 50, 60, 70), 60 * 16, 60 * 16);
    painter.drawArc(QRectF(96, 48, 60, 76), 50 * 16, 50 * 16);
    painter.restore();
    painter.setPen(Qt::NoPen);

    QPainterPath locks;
    locks.addRoundedRect(QRectF(44, HairHang, 18, 96), 9, 9);
    locks.addRoundedRect(QRectF(146, HairHang, 18, 96), 9, 9);
    painter.fillPath(swing(sway * 1.2, 96).map(locks), vertical(96, 192, HairMid, HairShadow));
}

}  // namespace

qreal Sway::offset() const
{
    return amount * std::sin(2 * std::numbers::pi * phase);
}

void drawFace(QPainter& painter, const Sway& sway, const std::optional<Eyes>& eyes)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const qreal swing = sway.offset();
    drawHairBack(painter, swing);
    drawSkin(painter);
    if (eyes) {
        drawEye(painter, LeftEye, *eyes);
        drawEye(painter, RightEye, *eyes);
    }
    drawBrows(painter);
    drawFringe(painter, swing);
}

void drawEyes(QPainter& painter, const Eyes& eyes)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const QPointF& centre : {LeftEye, RightEye}) {
        painter.setBrush(Skin);
        painter.drawEllipse(centre, PatchHalfWidth, PatchHalfHeight);
        drawEye(painter, centre, eyes);
    }
}

QRectF eyeRegion()
{
    const QPointF half(PatchHalfWidth, PatchHalfHeight);
    return QRectF(LeftEye - half, RightEye + half);
}

QImage face(int side, const Sway& sway, const std::optional<Eyes>& eyes)
{
    QImage art(side, side, QImage::Format_RGBA8888_Premultiplied);
    art.fill(Qt::transparent);
    QPainter painter(&art);
    painter.scale(side / DesignSide, side / DesignSide);
    drawFace(painter, sway, eyes);
    return art;
}

}  // namespace MacPortraitDrawing
