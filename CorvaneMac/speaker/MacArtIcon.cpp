/*
 * Paints one square image centred in the widget. Each refresh asks the subclass for the art at the
 * current UI scale and resolves its tint, then makes a new pixmap only if either changed or none
 * exists yet.
 */
#include "speaker/MacArtIcon.h"

#include "design/MacEnvironmentKeys.h"
#include "design/MacSymbol.h"

#include <QPainter>

#include <cmath>

QIcon MacIconArt::icon() const
{
    return source == Source::asset ? macAsset(name) : macSymbol(name);
}

MacArtIcon::MacArtIcon(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void MacArtIcon::observeEnvironment()
{
    MacEnvironment::observe(this, [this] { refresh(); });
}

QSize MacArtIcon::sizeHint() const
{
    const int side = int(std::ceil(m_art.frameSide));
    return {side, side};
}

void MacArtIcon::refresh()
{
    const MacIconArt art = artAt(MacEnvironment::value<MacUIScaleKey>(this));
    const QColor tint = art.tint ? art.tint->resolve(this) : QColor();
    // Compared before m_art is replaced: only a new frame side alters the size hint and needs a
    // new layout.
    const bool resized = art.frameSide != m_art.frameSide;
    if (art == m_art && tint == m_tint && !m_image.isNull())
        return;
    m_art = art;
    m_tint = tint;
    drawImage();
    if (resized)
        updateGeometry();
}

void MacArtIcon::drawImage()
{
    m_image = macIconPixmap(m_art.icon(), m_art.imageSide, devicePixelRatioF(),
                            m_art.tint ? std::optional(m_tint) : std::nullopt);
}

void MacArtIcon::paintEvent(QPaintEvent*)
{
    if (m_image.isNull())
        return;
    // A move to a screen of another pixel ratio is the one change that reaches no refresh.
    if (m_image.devicePixelRatio() != devicePixelRatioF())
        drawImage();
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal side = m_art.imageSide;
    // An image larger than its frame starts outside it: side 24 in a frame of 20 begins at -2.
    const QRectF target(QRectF(rect()).center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    painter.drawPixmap(target, m_image, QRectF(m_image.rect()));
}
