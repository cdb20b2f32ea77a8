#include "speaker/detail/CaptionLine.h"

#include "design/AccessibleFactory.h"
#include "design/MacGlassTextShadow.h"
#include "design/MacMotion.h"

#include <QPainter>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

class CaptionLineAccessible final : public QAccessibleWidget {
public:
    explicit CaptionLineAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return static_cast<const CaptionLine*>(widget())->text();
        return QAccessibleWidget::text(kind);
    }
};

}  // namespace

CaptionLine::CaptionLine(QWidget* parent)
    : QWidget(parent)
    , m_inkFade(this)
{
    registerAccessibleInterface<CaptionLine, CaptionLineAccessible>();
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const MacTimedAnimation& timing = MacMotion::standard();
    m_inkFade.setEasingCurve(timing.curve);
    m_inkFade.setDuration(int(std::lround(timing.duration * 1000)));
    connect(&m_inkFade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_ink = value.value<QColor>();
        update();
    });
}

void CaptionLine::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_layoutWidth = -1;
    m_layers = {};
    updateGeometry();
    update();
}

void CaptionLine::setStyle(const Style& style)
{
    if (style == m_style)
        return;
    m_style = style;
    m_layoutWidth = -1;
    m_layers = {};
    updateGeometry();
    update();
}

void CaptionLine::setOpacity(qreal opacity)
{
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    update();
}

void CaptionLine::setShadow(qreal opacity, const QColor& colour)
{
    if (opacity == m_shadowOpacity && colour == m_shadowColour)
        return;
    m_shadowOpacity = opacity;
    m_shadowColour = colour;
    update();
}

void CaptionLine::setInk(const QColor& ink, bool animated)
{
    const QColor target = m_inkFade.state() == QAbstractAnimation::Running ? m_inkFade.endValue().value<QColor>() : m_ink;
    if (ink == target)
        return;
    m_inkFade.stop();
    if (!animated || !m_ink.isValid()) {
        m_ink = ink;
        update();
        return;
    }
    m_inkFade.setStartValue(m_ink);
    m_inkFade.setEndValue(ink);
    m_inkFade.start();
}

const QTextLayout& CaptionLine::layoutFor(int width) const
{
    if (m_layout && width == m_layoutWidth)
        return *m_layout;
    m_layout = std::make_unique<QTextLayout>(m_text.isEmpty() ? u" "_s : m_text, m_style.font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(Qt::LayoutDirectionAuto);
    m_layout->setTextOption(option);
    const qreal textWidth = std::max<qreal>(1, width - m_style.padding.left() - m_style.padding.right());
    qreal y = 0;
    m_layout->beginLayout();
    for (QTextLine row = m_layout->createLine(); row.isValid(); row = m_layout->createLine()) {
        row.setLineWidth(textWidth);
        if (y > 0)
            y += m_style.leading;
        row.setPosition(QPointF(0, y));
        y += row.height();
    }
    m_layout->endLayout();
    m_layoutWidth = width;
    m_layoutHeight = y;
    return *m_layout;
}

int CaptionLine::heightForWidth(int width) const
{
    layoutFor(width);
    return int(std::ceil(m_layoutHeight + m_style.padding.top() + m_style.padding.bottom()));
}

QSize CaptionLine::sizeHint() const
{
    const int width = std::max(1, this->width());
    return {width, heightForWidth(width)};
}

void CaptionLine::makeLayers()
{
    const qreal ratio = devicePixelRatioF();
    if (m_layers.size == size() && m_layers.ratio == ratio && m_layers.ink == m_ink
        && m_layers.shadowColour == m_shadowColour && !m_layers.text.isNull())
        return;
    QImage text(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    text.setDevicePixelRatio(ratio);
    text.fill(Qt::transparent);
    {
        QPainter painter(&text);
        painter.setPen(m_ink);
        layoutFor(width()).draw(&painter, QPointF(m_style.padding.left(), m_style.padding.top()));
    }
    m_layers = {size(), ratio, m_ink, m_shadowColour, text, MacGlassTextShadow::shadowImage(text, m_shadowColour)};
}

void CaptionLine::paintEvent(QPaintEvent*)
{
    if (m_opacity <= 0 || size().isEmpty())
        return;
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    if (m_shadowOpacity <= 0) {
        painter.setPen(m_ink);
        layoutFor(width()).draw(&painter, QPointF(m_style.padding.left(), m_style.padding.top()));
        return;
    }
    // Thin glass: the text over a soft glow of the surface, both kept until they change.
    makeLayers();
    painter.setOpacity(m_opacity * m_shadowOpacity);
    painter.drawImage(QPointF(), m_layers.shadow);
    painter.setOpacity(m_opacity);
    painter.drawImage(QPointF(), m_layers.text);
}
