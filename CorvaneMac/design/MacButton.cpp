#include "design/MacButton.h"

#include "design/AccessibleFactory.h"
#include "design/ButtonAccessible.h"
#include "design/ControlPainting.h"
#include "design/MacEnvironment.h"
#include "design/MacFocusRing.h"
#include "design/MacPanelEdgeMask.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Between an icon and the text after it.
constexpr qreal IconTextSpacing = 5;

}  // namespace

MacButton::MacButton(const QString& text, MacButtonStyle style, QWidget* parent)
    : QAbstractButton(parent)
    , m_style(std::move(style))
{
    registerAccessibleInterface<MacButton, ButtonAccessible>();
    setText(text);
    setAttribute(Qt::WA_Hover);
    // Clicks leave the focus where it was; the keyboard reaches the button with Tab.
    setFocusPolicy(Qt::TabFocus);
    // The arrow, also where the button sits on a surface that shows another cursor (a drag area).
    setCursor(Qt::ArrowCursor);
    connect(this, &QAbstractButton::pressed, this, &MacButton::refreshFace);
    connect(this, &QAbstractButton::released, this, &MacButton::refreshFace);
    MacEnvironment::observe(this, [this] {
        m_environment = MacControlEnvironment::of(this);
        refreshFace();
        updateGeometry();
    });
}

void MacButton::setButtonStyle(MacButtonStyle style)
{
    m_style = std::move(style);
    refreshFace();
    updateGeometry();
}

void MacButton::setSelected(bool selected)
{
    setCheckable(true);
    setChecked(selected);
}

MacButtonState MacButton::state() const
{
    return {isEnabled(), isDown() || m_environment.forcedPressed(), m_hovering || m_environment.forcedHover()};
}

void MacButton::refreshFace()
{
    m_face = m_style(state(), m_environment);
    update();
}

QSize MacButton::sizeHint() const
{
    const QSizeF label = labelSize(m_face);
    const qreal width = std::max(m_face.minimumWidth, label.width() + 2 * m_face.horizontalPadding);
    const qreal height = std::max(m_face.minimumHeight, label.height() + 2 * m_face.verticalPadding);
    return {int(std::ceil(width)), int(std::ceil(height))};
}

QSize MacButton::minimumSizeHint() const
{
    return sizeHint();
}

QSizeF MacButton::labelSize(const MacButtonFace& face) const
{
    const QFontMetricsF metrics(face.font);
    const qreal textWidth = text().isEmpty() ? 0 : metrics.horizontalAdvance(text());
    if (icon().isNull())
        return {textWidth, metrics.height()};
    return {metrics.ascent() + (textWidth > 0 ? IconTextSpacing + textWidth : 0), metrics.height()};
}

void MacButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintFace(painter);
    const QRectF shape = rect();
    paintLabel(painter, shape.adjusted(m_face.horizontalPadding, m_face.verticalPadding, -m_face.horizontalPadding,
                                       -m_face.verticalPadding),
               m_face);
    if (MacFocusRing::shows(*this))
        paintFocusRing(painter, shape, m_face.cornerRadius);
}

void MacButton::paintFace(QPainter& painter) const
{
    const QRectF shape = rect();
    const qreal radius = m_face.cornerRadius;
    ControlPainting::fillRounded(painter, shape, radius, m_face.fill);
    ControlPainting::fillRounded(painter, shape, radius, m_face.tint);
    if (m_face.outline)
        ControlPainting::strokeInside(painter, shape, radius, m_face.outline->colour, 1, m_face.outline->dashed);
}

void MacButton::paintLabel(QPainter& painter, const QRectF& area, const MacButtonFace& face) const
{
    const QFontMetricsF metrics(face.font);
    QRectF textArea = area;
    if (!icon().isNull()) {
        // An icon alone is centred; with a text it leads it, the pair centred together.
        const qreal side = metrics.ascent();
        const qreal pair = std::min(area.width(), labelSize(face).width());
        const qreal left = area.center().x() - pair / 2;
        const QRectF target(QPointF(left, area.center().y() - side / 2), QSizeF(side, side));
        painter.drawPixmap(target, tintedIcon(face.label, side, devicePixelRatioF()), QRectF());
        if (text().isEmpty())
            return;
        textArea = QRectF(QPointF(left + side + IconTextSpacing, area.top()), area.bottomRight());
    }
    painter.setFont(face.font);
    painter.setPen(face.label);
    const QString shown = metrics.elidedText(text(), Qt::ElideRight, textArea.width());
    painter.drawText(textArea, (icon().isNull() ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter) | Qt::TextSingleLine,
                     shown);
}

const QPixmap& MacButton::tintedIcon(const QColor& colour, qreal side, qreal ratio) const
{
    const int pixels = int(std::ceil(side * ratio));
    if (m_tintedKey == icon().cacheKey() && m_tintedColour == colour && m_tintedIcon.width() == pixels)
        return m_tintedIcon;
    QPixmap tinted = icon().pixmap(QSize(pixels, pixels));
    tinted.setDevicePixelRatio(1);
    {
        QPainter tint(&tinted);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(tinted.rect(), colour);
    }
    m_tintedIcon = tinted;
    m_tintedColour = colour;
    m_tintedKey = icon().cacheKey();
    return m_tintedIcon;
}

void MacButton::paintFocusRing(QPainter& painter, const QRectF& shape, qreal radius) const
{
    ControlPainting::strokeInside(painter, shape, radius, m_environment.colour(m_environment.theme.swatches.focus),
                                  ControlPainting::FocusRingWidth);
}

void MacButton::enterEvent(QEnterEvent* event)
{
    setHovering(true);
    QAbstractButton::enterEvent(event);
}

void MacButton::leaveEvent(QEvent* event)
{
    setHovering(false);
    QAbstractButton::leaveEvent(event);
}

void MacButton::setHovering(bool hovering)
{
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    refreshFace();
}

void MacButton::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        click();  // on key down and on every key repeat
        event->accept();
        return;
    default:
        QAbstractButton::keyPressEvent(event);
    }
}

void MacButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        refreshFace();
    QAbstractButton::changeEvent(event);
}

bool MacButton::hitButton(const QPoint& position) const
{
    return MacPanelEdgeMask::roundedRect(rect(), hitRadius()).contains(position);
}

qreal MacButton::hitRadius() const
{
    return m_face.cornerRadius;
}
