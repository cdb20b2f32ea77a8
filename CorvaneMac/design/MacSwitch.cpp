#include "design/MacSwitch.h"

#include "design/AccessibleFactory.h"
#include "design/ControlPainting.h"
#include "design/MacEnvironment.h"
#include "design/MacFocusRing.h"
#include "design/MacMotion.h"
#include "platform/StringTable.h"

#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace {

constexpr qreal TrackWidth = 34;
constexpr qreal TrackHeight = 20;
constexpr qreal LabelSpacing = 10;
constexpr qreal KnobInset = 2;  // fixed
constexpr qreal RingDistance = 2.5;  // fixed
constexpr qreal DisabledOpacity = 0.45;
constexpr int KnobMillis = 140;

constexpr qreal PressedOffOpacity = 0.24;
constexpr qreal HoverOffOpacity = 0.18;
constexpr qreal RestingOffOpacity = 0.13;

const QColor KnobShadow = QColor::fromRgbF(0, 0, 0, 0.28f);
constexpr qreal KnobShadowRadius = 1.2;
constexpr qreal KnobShadowDrop = 0.6;

class SwitchAccessible final : public QAccessibleWidget {
public:
    explicit SwitchAccessible(MacSwitch* widget) : QAccessibleWidget(widget, QAccessible::CheckBox) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return control()->label();
        if (kind == QAccessible::Value)
            return control()->isOn() ? localized(QT_TRANSLATE_NOOP("Corvane", "On"))
                                     : localized(QT_TRANSLATE_NOOP("Corvane", "Off"));
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = control()->isOn();
        return state;
    }

    QStringList actionNames() const override { return {toggleAction()}; }

    void doAction(const QString& action) override
    {
        if (action == toggleAction() || action == pressAction())
            control()->flip();
    }

private:
    MacSwitch* control() const { return static_cast<MacSwitch*>(widget()); }
};

}  // namespace

MacSwitch::MacSwitch(const QString& label, QWidget* parent)
    : QWidget(parent)
    , m_label(label)
    , m_knob(new QVariantAnimation(this))
{
    registerAccessibleInterface<MacSwitch, SwitchAccessible>();
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setContentsMargins(ControlPainting::FocusRingRoom, ControlPainting::FocusRingRoom, ControlPainting::FocusRingRoom,
                       ControlPainting::FocusRingRoom);
    m_knob->setDuration(KnobMillis);
    m_knob->setEasingCurve(MacMotion::easeOut());
    connect(m_knob, &QVariantAnimation::valueChanged, this, [this](const QVariant& travel) {
        m_travel = travel.toReal();
        update();
    });
    MacEnvironment::observe(this, [this] {
        m_environment = MacControlEnvironment::of(this);
        updateGeometry();
    });
}

void MacSwitch::setLabel(const QString& label)
{
    if (m_label == label)
        return;
    m_label = label;
    updateGeometry();
    update();
}

void MacSwitch::setOn(bool on)
{
    if (m_on == on)
        return;
    m_on = on;
    const qreal end = on ? 1 : 0;
    m_knob->stop();
    if (m_environment.lowResource || !isVisible()) {
        m_travel = end;
    } else {
        m_knob->setStartValue(m_travel);
        m_knob->setEndValue(end);
        m_knob->start();
    }
    update();
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void MacSwitch::flip()
{
    if (isEnabled())
        Q_EMIT flipped(!m_on);
}

qreal MacSwitch::labelWidth() const
{
    if (m_label.isEmpty())
        return 0;
    return QFontMetricsF(m_environment.bodyFont(QFont::Normal)).horizontalAdvance(m_label);
}

QSizeF MacSwitch::stackSize() const
{
    const qreal label = labelWidth();
    const qreal spacing = m_label.isEmpty() ? 0 : m_environment.scaled(LabelSpacing);
    const qreal textHeight = m_label.isEmpty() ? 0 : QFontMetricsF(m_environment.bodyFont(QFont::Normal)).height();
    return {label + spacing + m_environment.scaled(TrackWidth),
            std::max(textHeight, m_environment.scaled(TrackHeight))};
}

QRectF MacSwitch::hitArea() const
{
    return {QPointF(contentsRect().topLeft()), stackSize()};
}

QRectF MacSwitch::trackRect() const
{
    const QRectF stack = hitArea();
    const QSizeF track(m_environment.scaled(TrackWidth), m_environment.scaled(TrackHeight));
    return {QPointF(stack.right() - track.width(), stack.center().y() - track.height() / 2), track};
}

QRectF MacSwitch::knobRect() const
{
    const QRectF inner = trackRect().adjusted(KnobInset, KnobInset, -KnobInset, -KnobInset);
    const qreal side = inner.height();
    return {QPointF(inner.left() + (inner.width() - side) * m_travel, inner.top()), QSizeF(side, side)};
}

QRectF MacSwitch::focusRingRect() const
{
    return trackRect().adjusted(-RingDistance, -RingDistance, RingDistance, RingDistance);
}

bool MacSwitch::showsPressedLook() const
{
    return isEnabled() && (m_pressed || m_environment.forcedPressed());
}

QColor MacSwitch::trackColour() const
{
    const MacTheme& theme = m_environment.theme;
    if (m_on) {
        if (!theme.accentColours)
            return m_environment.ink(1);
        return m_environment.colour(showsPressedLook() ? theme.swatches.accentPressed : theme.swatches.accent);
    }
    if (showsPressedLook())
        return m_environment.ink(PressedOffOpacity);
    return m_environment.ink(m_hoveringTrack || m_environment.forcedHover() ? HoverOffOpacity : RestingOffOpacity);
}

QSize MacSwitch::sizeHint() const
{
    const QSizeF stack = stackSize();
    const QMargins margins = contentsMargins();
    return {int(std::ceil(stack.width())) + margins.left() + margins.right(),
            int(std::ceil(stack.height())) + margins.top() + margins.bottom()};
}

void MacSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF stack = hitArea();
    if (!m_label.isEmpty()) {
        painter.setFont(m_environment.bodyFont(QFont::Normal));
        painter.setPen(m_environment.colour(isEnabled() ? MacPalette::ink : MacPalette::inkTertiary));
        painter.drawText(QRectF(stack.left(), stack.top(), labelWidth(), stack.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_label);
    }

    if (isEnabled()) {
        paintTrack(painter);
    } else {
        // The track fades as one layer, so neither it nor the knob's shadow shows through the knob.
        const QRectF area = trackRect().adjusted(-KnobShadowRadius, -KnobShadowRadius, KnobShadowRadius,
                                                 KnobShadowRadius + KnobShadowDrop);
        const qreal ratio = devicePixelRatioF();
        QImage layer((area.size() * ratio).toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(ratio);
        layer.fill(Qt::transparent);
        QPainter layerPainter(&layer);
        layerPainter.setRenderHint(QPainter::Antialiasing);
        layerPainter.translate(-area.topLeft());
        paintTrack(layerPainter);
        layerPainter.end();
        painter.setOpacity(DisabledOpacity);
        painter.drawImage(area.topLeft(), layer);
        painter.setOpacity(1);
    }

    if (MacFocusRing::shows(*this) && isEnabled())
        ControlPainting::strokeCapsuleInside(painter, focusRingRect(),
                                             m_environment.colour(m_environment.theme.swatches.focus),
                                             ControlPainting::FocusRingWidth);
}

void MacSwitch::paintTrack(QPainter& painter) const
{
    ControlPainting::fillCapsule(painter, trackRect(), trackColour());
    const QRectF knob = knobRect();
    ControlPainting::circleShadow(painter, knob, KnobShadow, KnobShadowRadius, KnobShadowDrop);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(knob);
}

void MacSwitch::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !hitArea().contains(event->position())) {
        event->ignore();
        return;
    }
    m_pressing = true;
    setPressed(true);
}

void MacSwitch::mouseMoveEvent(QMouseEvent* event)
{
    setHoveringTrack(trackRect().contains(event->position()));
    // A press whose release went elsewhere is over: hovering shows no pressed look.
    if (m_pressing && !(event->buttons() & Qt::LeftButton))
        endPress();
    if (m_pressing)
        setPressed(hitArea().contains(event->position()));
}

void MacSwitch::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressing) {
        event->ignore();
        return;
    }
    const bool inside = hitArea().contains(event->position());
    endPress();
    if (inside)
        flip();
}

void MacSwitch::leaveEvent(QEvent* event)
{
    setHoveringTrack(false);
    QWidget::leaveEvent(event);
}

void MacSwitch::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (!isEnabled() || (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter)) {
        QWidget::keyPressEvent(event);
        return;
    }
    flip();  // at key down and at every key repeat
    event->accept();
}

void MacSwitch::hideEvent(QHideEvent* event)
{
    endPress();  // the release will not come here
    QWidget::hideEvent(event);
}

void MacSwitch::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        endPress();
        update();
    }
    QWidget::changeEvent(event);
}

void MacSwitch::endPress()
{
    m_pressing = false;
    setPressed(false);
}

void MacSwitch::setHoveringTrack(bool hovering)
{
    if (m_hoveringTrack == hovering)
        return;
    m_hoveringTrack = hovering;
    update();
}

void MacSwitch::setPressed(bool pressed)
{
    if (m_pressed == pressed)
        return;
    m_pressed = pressed;
    update();
}
