#include "design/MacGradientSlider.h"

#include "design/AccessibleFactory.h"
#include "design/ControlPainting.h"
#include "design/MacEnvironment.h"
#include "design/MacFocusRing.h"

#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal TitleSpacing = 6;
constexpr qreal AreaHeight = 22;
constexpr qreal KnobSide = 18;
constexpr qreal BarHeight = 6;
constexpr qreal RingDistance = 3;  // fixed
constexpr qreal PreferredWidth = 200;
constexpr qreal ValueTextGap = 8;

constexpr qreal KnobRimWidth = 2;
constexpr qreal KnobEdgeWidth = 0.5;
const QColor KnobEdge = QColor::fromRgbF(0, 0, 0, 0.35f);
const QColor KnobShadow = QColor::fromRgbF(0, 0, 0, 0.3f);
constexpr qreal HoverShadowRadius = 3;
constexpr qreal ShadowRadius = 2;
constexpr qreal ShadowDrop = 1;

class SliderAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit SliderAccessible(MacGradientSlider* widget) : QAccessibleWidget(widget, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return slider()->title();
        if (kind == QAccessible::Value)
            return slider()->accessibleValue();
        return QAccessibleWidget::text(kind);
    }

    QStringList actionNames() const override { return {increaseAction(), decreaseAction()}; }

    void doAction(const QString& action) override
    {
        if (action == increaseAction())
            slider()->step(1);
        else if (action == decreaseAction())
            slider()->step(-1);
    }

    QVariant currentValue() const override { return slider()->value(); }
    void setCurrentValue(const QVariant& value) override { slider()->request(value.toLongLong()); }
    QVariant maximumValue() const override { return slider()->upper(); }
    QVariant minimumValue() const override { return slider()->lower(); }
    QVariant minimumStepSize() const override { return 1; }

private:
    MacGradientSlider* slider() const { return static_cast<MacGradientSlider*>(widget()); }
};

}  // namespace

MacGradientSlider::MacGradientSlider(const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
    , m_gradient(0, 0, 1, 0)
{
    registerAccessibleInterface<MacGradientSlider, SliderAccessible>();
    m_gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setContentsMargins(ControlPainting::FocusRingRoom, ControlPainting::FocusRingRoom, ControlPainting::FocusRingRoom,
                       ControlPainting::FocusRingRoom);
    MacEnvironment::observe(this, [this] {
        m_environment = MacControlEnvironment::of(this);
        updateGeometry();
    });
}

void MacGradientSlider::setTitle(const QString& title)
{
    if (m_title == title)
        return;
    m_title = title;
    updateGeometry();
    update();
}

void MacGradientSlider::setValue(int value)
{
    if (m_value == value)
        return;
    m_value = value;
    update();
    announceValue();
}

void MacGradientSlider::setRange(int lower, int upper)
{
    upper = std::max(lower, upper);
    if (m_lower == lower && m_upper == upper)
        return;
    m_lower = lower;
    m_upper = upper;
    update();
}

void MacGradientSlider::setColours(const QList<QColor>& colours)
{
    if (m_colours == colours)
        return;
    m_colours = colours;
    QGradientStops stops;
    const qsizetype last = std::max<qsizetype>(colours.size() - 1, 1);
    for (qsizetype index = 0; index < colours.size(); ++index)
        stops.append({qreal(index) / qreal(last), colours[index]});
    m_gradient.setStops(stops);
    update();
}

void MacGradientSlider::setKnob(const QColor& colour)
{
    if (m_knob == colour)
        return;
    m_knob = colour;
    update();
}

void MacGradientSlider::setValueText(const std::optional<QString>& text)
{
    if (m_valueText == text)
        return;
    m_valueText = text;
    updateGeometry();
    update();
    announceValue();
}

QString MacGradientSlider::accessibleValue() const
{
    return m_valueText.value_or(QString::number(m_value));
}

void MacGradientSlider::announceValue()
{
    QAccessibleValueChangeEvent event(this, m_value);
    QAccessible::updateAccessibility(&event);
}

void MacGradientSlider::step(int delta)
{
    request(qint64(m_value) + delta);
}

void MacGradientSlider::request(qint64 value)
{
    if (m_lower == m_upper)
        return;
    const int clamped = int(std::clamp<qint64>(value, m_lower, m_upper));
    if (clamped != m_value)
        Q_EMIT changeRequested(clamped);
}

qreal MacGradientSlider::knobSide() const
{
    return m_environment.scaled(KnobSide);
}

QRectF MacGradientSlider::titleRow() const
{
    const QRectF content = contentsRect();
    return { content.topLeft(),
        QSizeF(content.width(), QFontMetricsF(m_environment.controlFont(QFont::Normal)).height()) };
}

QRectF MacGradientSlider::trackArea() const
{
    const QRectF title = titleRow();
    return {QPointF(title.left(), title.bottom() + m_environment.scaled(TitleSpacing)),
            QSizeF(title.width(), m_environment.scaled(AreaHeight))};
}

QRectF MacGradientSlider::barRect() const
{
    const QRectF area = trackArea();
    const qreal radius = knobSide() / 2;
    const qreal height = m_environment.scaled(BarHeight);
    return { area.left() + radius, area.center().y() - height / 2, std::max<qreal>(area.width() - 2 * radius, 0),
        height };
}

QRectF MacGradientSlider::knobRect() const
{
    const QRectF area = trackArea();
    const qreal side = knobSide();
    const qreal usable = std::max<qreal>(area.width() - side, 1);
    const qreal fraction = std::clamp(qreal(m_value - m_lower) / qreal(std::max(m_upper - m_lower, 1)), 0.0, 1.0);
    return {area.left() + usable * fraction, area.center().y() - side / 2, side, side};
}

QRectF MacGradientSlider::focusRingRect() const
{
    return knobRect().adjusted(-RingDistance, -RingDistance, RingDistance, RingDistance);
}

QSize MacGradientSlider::sizeHint() const
{
    const QFontMetricsF metrics(m_environment.controlFont(QFont::Normal));
    const qreal valueWidth = m_valueText ? ValueTextGap + metrics.horizontalAdvance(*m_valueText) : 0;
    const qreal width = std::max(m_environment.scaled(PreferredWidth), metrics.horizontalAdvance(m_title) + valueWidth);
    const QMargins margins = contentsMargins();
    const qreal height = metrics.height() + m_environment.scaled(TitleSpacing) + m_environment.scaled(AreaHeight);
    return {int(std::ceil(width)) + margins.left() + margins.right(),
            int(std::ceil(height)) + margins.top() + margins.bottom()};
}

QSize MacGradientSlider::minimumSizeHint() const
{
    return {int(std::ceil(2 * knobSide())) + contentsMargins().left() + contentsMargins().right(), sizeHint().height()};
}

void MacGradientSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRectF title = titleRow();
    painter.setFont(m_environment.controlFont(QFont::Normal));
    painter.setPen(m_environment.colour(MacPalette::inkSecondary));
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_title);
    if (m_valueText)
        painter.drawText(title, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, *m_valueText);

    painter.setPen(Qt::NoPen);
    const QRectF bar = barRect();
    painter.setBrush(m_gradient);
    painter.drawRoundedRect(bar, bar.height() / 2, bar.height() / 2);

    const QRectF knob = knobRect();
    ControlPainting::circleShadow(painter, knob, KnobShadow, m_hovering ? HoverShadowRadius : ShadowRadius, ShadowDrop);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_knob);
    painter.drawEllipse(knob);
    ControlPainting::strokeCapsuleInside(painter, knob, Qt::white, KnobRimWidth);
    ControlPainting::strokeCapsuleInside(painter, knob, KnobEdge, KnobEdgeWidth);

    if (MacFocusRing::shows(*this))
        ControlPainting::strokeCapsuleInside(painter, focusRingRect(),
                                             m_environment.colour(m_environment.theme.swatches.focus),
                                             ControlPainting::FocusRingWidth);
}

void MacGradientSlider::requestAt(qreal x)
{
    const QRectF area = trackArea();
    const qreal side = knobSide();
    const qreal usable = std::max<qreal>(area.width() - side, 1);
    const qreal along = std::clamp((x - area.left() - side / 2) / usable, 0.0, 1.0);
    request(qint64(std::round(m_lower + qreal(m_upper - m_lower) * along)));  // halves away from zero
}

void MacGradientSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !trackArea().contains(event->position())) {
        event->ignore();
        return;
    }
    m_dragging = true;
    requestAt(event->position().x());
}

void MacGradientSlider::mouseMoveEvent(QMouseEvent* event)
{
    setHovering(trackArea().contains(event->position()));
    // A drag whose release went elsewhere is over: hovering asks for nothing.
    if (m_dragging && !(event->buttons() & Qt::LeftButton))
        m_dragging = false;
    if (m_dragging)
        requestAt(event->position().x());
}

void MacGradientSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
}

void MacGradientSlider::leaveEvent(QEvent* event)
{
    setHovering(false);
    QWidget::leaveEvent(event);
}

void MacGradientSlider::hideEvent(QHideEvent* event)
{
    m_dragging = false;  // the release will not come here
    QWidget::hideEvent(event);
}

void MacGradientSlider::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        m_dragging = false;
    QWidget::changeEvent(event);
}

void MacGradientSlider::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        step(-1);
        break;
    case Qt::Key_Right:
        step(1);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();  // handled even at either end of the range
}

void MacGradientSlider::setHovering(bool hovering)
{
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    update();
}
