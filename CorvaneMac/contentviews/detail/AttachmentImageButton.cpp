/*
 * Shows an image as a button that sizes itself to the picture. fittedSize() answers the layout's
 * questions, while imageRect() places the picture in the size actually given and serves both
 * painting and hit testing, so the two agree. Painting fills two pixmap caches on demand; the
 * scaled image is dropped when the image or the button's size changes, and both are made anew for
 * another pixel ratio.
 */
#include "contentviews/detail/AttachmentImageButton.h"

#include "design/ControlPainting.h"
#include "design/MacControlState.h"
#include "design/MacFocusRing.h"
#include "design/MacPanelEdgeMask.h"
#include "design/MacSymbol.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal BadgePoints = 10;
constexpr qreal BadgePadding = 5;
constexpr qreal BadgeInset = 6;
constexpr qreal BadgeOpacity = 0.62;

}  // namespace

AttachmentImageButton::AttachmentImageButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Maximum lets a layout make the button narrower than its hint but not wider; the height then
    // follows from heightForWidth().
    QSizePolicy policy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void AttachmentImageButton::setImage(const QImage& image)
{
    m_image = image;
    m_shown = QPixmap();
    updateGeometry();
    update();
}

void AttachmentImageButton::setColours(const QColor& outline, const QColor& focus)
{
    m_outline = outline;
    m_focus = focus;
    update();
}

QSizeF AttachmentImageButton::fittedSize(qreal width) const
{
    // QSizeF::scaled() returns the whole box for an empty size, so without this test a button with
    // no image would claim the full 260 × 190.
    if (m_image.isNull())
        return {0, 0};
    // An 800 × 400 image becomes 260 × 130 at full width and 200 × 100 at a width of 200. Small
    // images are enlarged too: 26 × 19 fills 260 × 190.
    const QSizeF box(std::min<qreal>(width, MaximumSize.width()), MaximumSize.height());
    return QSizeF(m_image.size()).scaled(box, Qt::KeepAspectRatio);
}

QRectF AttachmentImageButton::imageRect(const QSize& size) const
{
    // Centred in what is left over: a 2:1 image in a 300 × 130 button is 260 × 130, starting at x
    // = 20.
    const QSizeF fitted = QSizeF(m_image.size()).scaled(QSizeF(size), Qt::KeepAspectRatio);
    return QRectF(QPointF((size.width() - fitted.width()) / 2, (size.height() - fitted.height()) / 2), fitted);
}

int AttachmentImageButton::heightForWidth(int width) const
{
    return int(std::round(fittedSize(width).height()));
}

QSize AttachmentImageButton::sizeHint() const
{
    return fittedSize(MaximumSize.width()).toSize();
}

QSize AttachmentImageButton::minimumSizeHint() const
{
    // Lets a layout shrink the button below its size hint.
    return {0, 0};
}

void AttachmentImageButton::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    m_shown = QPixmap();
}

void AttachmentImageButton::paintEvent(QPaintEvent*)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF shape = imageRect(size());
    const qreal ratio = devicePixelRatioF();
    // Scaled in device pixels to stay sharp: a 260 × 130 shape at ratio 2 needs 520 × 260. The
    // shape already has the image's proportions, so the aspect ratio is ignored and the pixmap
    // fills it exactly.
    if (m_shown.isNull() || m_shown.devicePixelRatio() != ratio) {
        m_shown = QPixmap::fromImage(m_image.scaled((shape.size() * ratio).toSize(), Qt::IgnoreAspectRatio,
                                                    Qt::SmoothTransformation));
        m_shown.setDevicePixelRatio(ratio);
    }
    QPainterPath rounded;
    rounded.addRoundedRect(shape, CornerRadius, CornerRadius);
    // The clip is for the image alone; restoring removes it before the badge and the strokes.
    painter.save();
    painter.setClipPath(rounded);
    painter.drawPixmap(shape, m_shown, QRectF());
    painter.restore();
    if (m_hovering) {
        // The symbol is as high as the badge font's ascent: an ascent of 10 gives a circle of 20
        // with the padding.
        const qreal side = QFontMetricsF(macFont(BadgePoints, QFont::Bold)).ascent();
        const qreal diameter = side + 2 * BadgePadding;
        const QRectF badge(shape.right() - BadgeInset - diameter, shape.bottom() - BadgeInset - diameter, diameter,
                           diameter);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, int(std::round(255 * BadgeOpacity))));
        painter.drawEllipse(badge);
        // Does not depend on the button's size, so a resize leaves it valid.
        if (m_badge.isNull() || m_badge.devicePixelRatio() != ratio)
            m_badge = macTintedSymbol(u"arrow.up.left.and.arrow.down.right"_s, Qt::white, side, ratio);
        painter.drawPixmap(badge.adjusted(BadgePadding, BadgePadding, -BadgePadding, -BadgePadding), m_badge,
                           QRectF());
    }
    ControlPainting::strokeInside(painter, shape, CornerRadius, m_outline, 1);
    if (MacFocusRing::shows(*this))
        ControlPainting::strokeInside(painter, shape, CornerRadius, m_focus, ControlPainting::FocusRingWidth);
}

void AttachmentImageButton::enterEvent(QEnterEvent* event)
{
    setHovering(true);
    QAbstractButton::enterEvent(event);
}

void AttachmentImageButton::leaveEvent(QEvent* event)
{
    setHovering(false);
    QAbstractButton::leaveEvent(event);
}

void AttachmentImageButton::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    update();
}

bool AttachmentImageButton::hitButton(const QPoint& position) const
{
    // The leftover space around the image and the cut-off corners don't take clicks.
    return MacPanelEdgeMask::roundedRect(imageRect(size()), CornerRadius).contains(position);
}
