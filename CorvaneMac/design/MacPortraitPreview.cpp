#include "design/MacPortraitPreview.h"

#include "design/AccessibleFactory.h"
#include "design/MacEnvironmentKeys.h"

#include <QAccessibleWidget>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace {

// The art is drawn at four times the preview's side, so it stays sharp on dense screens.
constexpr int ArtSide = 4 * MacPortraitPreview::Side;
// The eyes glow as at 0.7 of full playback: level 8 of 12.
constexpr qreal EyeGlow = 8.0 / 12.0;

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

QColor mixed(const QColor& from, const QColor& to, qreal fraction)
{
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * fraction,
                            from.greenF() + (to.greenF() - from.greenF()) * fraction,
                            from.blueF() + (to.blueF() - from.blueF()) * fraction);
}

QLinearGradient vertical(qreal top, qreal bottom, const QColor& from, const QColor& to)
{
    QLinearGradient gradient(0, top, 0, bottom);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    return gradient;
}

void drawHairBack(QPainter& painter)
{
    QPainterPath crown;
    crown.addEllipse(QPointF(104, 96), 80, 82);
    QPainterPath fall;
    fall.addRoundedRect(QRectF(26, 96, 156, 104), 34, 34);
    painter.fillPath(crown.united(fall), vertical(14, 200, HairLight, HairShadow));
}

void drawFace(QPainter& painter)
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

void drawEye(QPainter& painter, QPointF centre)
{
    QPainterPath almond;
    almond.moveTo(centre + QPointF(-14, 0));
    almond.quadTo(centre + QPointF(0, -13), centre + QPointF(14, 0));
    almond.quadTo(centre + QPointF(0, 11), centre + QPointF(-14, 0));
    painter.fillPath(almond, Socket);

    QRadialGradient glow(centre, 13);
    glow.setColorAt(0, QColor(255, 200, 100, 150));
    glow.setColorAt(1, QColor(255, 200, 100, 0));
    painter.save();
    painter.setClipPath(almond);
    painter.fillRect(QRectF(centre - QPointF(14, 14), QSizeF(28, 28)), glow);
    painter.setBrush(mixed(IrisDark, IrisLit, EyeGlow));
    painter.drawEllipse(centre, 6, 6);
    painter.setBrush(Qt::white);
    painter.drawEllipse(centre + QPointF(2, -2.5), 1.8, 1.8);
    painter.restore();

    painter.setPen(QPen(Brow, 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(QRectF(centre + QPointF(-13, -22), QSizeF(26, 12)), 30 * 16, 120 * 16);
    painter.setPen(Qt::NoPen);
}

void drawFringe(QPainter& painter)
{
    QPainterPath fringe;
    fringe.moveTo(48, 120);
    fringe.cubicTo(40, 60, 80, 36, 110, 40);
    fringe.cubicTo(146, 44, 170, 70, 160, 122);
    fringe.cubicTo(150, 96, 138, 86, 124, 84);
    fringe.cubicTo(116, 96, 100, 98, 90, 88);
    fringe.cubicTo(78, 96, 62, 100, 48, 120);
    painter.fillPath(fringe, vertical(40, 120, HairLight, HairMid));

    painter.setPen(QPen(HairStrand, 2, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(QRectF(70, 50, 60, 70), 60 * 16, 60 * 16);
    painter.drawArc(QRectF(96, 48, 60, 76), 50 * 16, 50 * 16);
    painter.setPen(Qt::NoPen);

    QPainterPath locks;
    locks.addRoundedRect(QRectF(44, 96, 18, 96), 9, 9);
    locks.addRoundedRect(QRectF(146, 96, 18, 96), 9, 9);
    painter.fillPath(locks, vertical(96, 192, HairMid, HairShadow));
}

QImage drawArtwork()
{
    QImage art(ArtSide, ArtSide, QImage::Format_RGBA8888_Premultiplied);
    art.fill(Qt::transparent);
    QPainter painter(&art);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    drawHairBack(painter);
    drawFace(painter);
    drawEye(painter, QPointF(83, 116));
    drawEye(painter, QPointF(125, 116));
    drawFringe(painter);
    return art;
}

}  // namespace

MacPortraitPreview::MacPortraitPreview(QWidget* parent)
    : QWidget(parent)
{
    registerAccessibleInterface<MacPortraitPreview, HiddenAccessible>();
    setFixedSize(Side, Side);
    MacEnvironment::observe(this, [this] {
        const MacTheme theme = MacEnvironment::value<MacThemeKey>(this);
        setPigment({theme.hex, theme.greyscaleFace, false, false});
    });
}

const QImage& MacPortraitPreview::artwork()
{
    static const QImage art = drawArtwork();
    return art;
}

void MacPortraitPreview::setPigment(const MacPortraitPigment& pigment)
{
    if (!m_image.isNull() && pigment == m_pigment)
        return;
    m_pigment = pigment;
    m_image = artwork().copy();
    m_pigment.recolour(m_image);
    update();
}

QSize MacPortraitPreview::sizeHint() const
{
    return {Side, Side};
}

void MacPortraitPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(rect()), m_image);
}
