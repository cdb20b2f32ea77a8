#include "home/MacGlassPillButtonStyle.h"

#include "design/MacEnvironment.h"
#include "design/MacFocusRing.h"
#include "design/MacSymbol.h"

#include <QPainter>

namespace {

constexpr qreal LabelPoints = 12;
constexpr qreal HorizontalPadding = 11;
constexpr qreal Height = 30;
constexpr qreal RestingOpacity = 0.08;
constexpr qreal HoverOpacity = 0.14;
constexpr qreal PressedOpacity = 0.2;
constexpr qreal SelectedOpacity = 0.3;
constexpr qreal SelectedPressedOpacity = 0.42;
constexpr qreal DisabledLabelOpacity = 0.6;

}  // namespace

MacButtonFace MacGlassPillButtonStyle::operator()(const MacButtonState& state,
                                                  const MacControlEnvironment& environment) const
{
    const bool pressed = state.enabled && state.pressed;
    const qreal base = state.enabled && state.hover ? HoverOpacity : RestingOpacity;
    const qreal height = environment.scaled(Height);
    MacButtonFace face{
        .font = environment.font(LabelPoints, QFont::DemiBold),
        .label = state.enabled ? QColor(tokens.ink) : withOpacity(QColor(tokens.muted), DisabledLabelOpacity),
        .horizontalPadding = circle ? 0 : environment.scaled(HorizontalPadding),
        .minimumWidth = circle ? height : 0,
        .minimumHeight = height,
        .cornerRadius = height / 2,
        .outline = MacButtonFace::Outline{withOpacity(QColor(tokens.hairlineInk), tokens.hairlineOpacity)},
    };
    face.fill = selected ? withOpacity(QColor(tokens.accent), pressed ? SelectedPressedOpacity : SelectedOpacity)
                         : withOpacity(QColor(tokens.ink), pressed ? PressedOpacity : base);
    return face;
}

qreal MacGlassPillButtonStyle::scale(const MacButtonState& state)
{
    return state.enabled && state.pressed ? PressedScale : 1;
}

MacGlassPillButton::MacGlassPillButton(bool circle, const QString& text, QWidget* parent)
    : MacButton(text, MacGlassPillButtonStyle{circle}, parent), m_circle(circle)
{
    MacEnvironment::observe(this, [this] {
        m_tokens = MacGlassTokens::resolve(this);
        restyle();
    });
}

void MacGlassPillButton::setPillSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    restyle();
}

void MacGlassPillButton::setLabelPoints(std::optional<qreal> points)
{
    m_labelPoints = points;
    restyle();
}

void MacGlassPillButton::restyle()
{
    const MacGlassPillButtonStyle pill{m_circle, m_selected, m_tokens};
    const std::optional<qreal> points = m_labelPoints;
    setButtonStyle([pill, points](const MacButtonState& state, const MacControlEnvironment& environment) {
        MacButtonFace face = pill(state, environment);
        if (points)
            face.font = environment.font(*points, QFont::DemiBold);
        return face;
    });
    // The circle keeps its width whatever the label.
    if (m_circle)
        setFixedWidth(qRound(face().minimumWidth));
}

void MacGlassPillButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal scale = MacGlassPillButtonStyle::scale(state());
    const QPointF centre = QRectF(rect()).center();
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);
    paintFace(painter);
    const MacButtonFace& look = face();
    const QRectF area = QRectF(rect()).adjusted(look.horizontalPadding, 0, -look.horizontalPadding, 0);
    if (!icon().isNull()) {
        const qreal side = QFontMetricsF(look.font).ascent();
        const QRectF target(area.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
        painter.drawPixmap(target, macIconPixmap(icon(), side, devicePixelRatioF(), look.label), QRectF());
    } else {
        painter.setFont(look.font);
        painter.setPen(look.label);
        painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine,
                         QFontMetricsF(look.font).elidedText(text(), Qt::ElideRight, area.width()));
    }
    painter.resetTransform();
    if (MacFocusRing::shows(*this))
        paintFocusRing(painter, rect(), look.cornerRadius);
}
