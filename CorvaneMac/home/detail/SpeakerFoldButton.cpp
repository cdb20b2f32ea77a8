#include "home/detail/SpeakerFoldButton.h"

#include "design/MacMotion.h"
#include "design/MacProgressGlyph.h"
#include "design/MacSecondaryButtonStyle.h"
#include "design/MacSymbol.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal Spacing = 6;
constexpr qreal SymbolPoints = 12.5;
constexpr qreal ChevronPoints = 9.5;
constexpr qreal Padding = 8;
constexpr qreal MinimumHeight = 28;
constexpr qreal OpenAngle = 180;
constexpr int TurnMilliseconds = 160;

}  // namespace

SpeakerFoldButton::SpeakerFoldButton(QWidget* parent)
    : MacValueButton(MacSecondaryButtonStyle{.icon = true}, parent)
    , m_progress(new MacProgressGlyph(this))
{
    m_progress->hide();
    m_progress->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_turn.setDuration(TurnMilliseconds);
    m_turn.setEasingCurve(MacMotion::easeOut());
    connect(&m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& angle) {
        m_angle = angle.toReal();
        update();
    });
}

void SpeakerFoldButton::present(const Face& face, bool animate)
{
    if (face == m_shown)
        return;
    const bool turned = face.open != m_shown.open;
    m_shown = face;
    setButtonStyle(MacSecondaryButtonStyle{.selected = face.open, .icon = true});
    m_progress->setVisible(face.switching);
    if (turned) {
        const qreal target = face.open ? OpenAngle : 0;
        m_turn.stop();
        if (animate) {
            m_turn.setStartValue(m_angle);
            m_turn.setEndValue(target);
            m_turn.start();
        } else {
            m_angle = target;
        }
    }
    updateGeometry();
    placeProgress();
    update();
}

qreal SpeakerFoldButton::scaled(qreal base) const
{
    return environment().scaled(base);
}

QFont SpeakerFoldButton::nameFont() const
{
    return environment().font(SymbolPoints, QFont::DemiBold);
}

QColor SpeakerFoldButton::colourOf(Tint tint) const
{
    const MacControlEnvironment& env = environment();
    switch (tint) {
    case Tint::accent:
        return env.theme.accentColours ? env.colour(env.theme.swatches.accentInk) : env.colour(MacPalette::ink);
    case Tint::ink:
        return env.colour(MacPalette::ink);
    case Tint::secondary:
        return env.colour(MacPalette::inkSecondary);
    }
    return {};
}

QColor SpeakerFoldButton::symbolColour() const
{
    return colourOf(m_shown.symbolTint);
}

QColor SpeakerFoldButton::nameColour() const
{
    return colourOf(m_shown.open ? Tint::accent : Tint::ink);
}

QSize SpeakerFoldButton::sizeHint() const
{
    const QFontMetricsF metrics(nameFont());
    qreal width = 2 * scaled(Padding) + scaled(SymbolPoints) + scaled(Spacing) + metrics.horizontalAdvance(m_shown.name)
        + scaled(Spacing) + scaled(ChevronPoints);
    if (m_shown.switching)
        width += scaled(Spacing) + m_progress->sizeHint().width();
    const qreal height = std::max(scaled(MinimumHeight), metrics.height());
    return {int(std::ceil(width)), int(std::ceil(height))};
}

QSize SpeakerFoldButton::minimumSizeHint() const
{
    const QSize full = sizeHint();
    return {int(std::ceil(2 * scaled(Padding) + scaled(SymbolPoints) + 2 * scaled(Spacing) + scaled(ChevronPoints))),
            full.height()};
}

void SpeakerFoldButton::resizeEvent(QResizeEvent* event)
{
    MacValueButton::resizeEvent(event);
    placeProgress();
}

// The name takes what the symbol, the glyph and the chevron leave; the glyph follows the name.
SpeakerFoldButton::Parts SpeakerFoldButton::parts() const
{
    const qreal middle = height() / 2.0;
    const qreal symbolSide = scaled(SymbolPoints);
    const qreal chevronSide = scaled(ChevronPoints);
    const qreal spacing = scaled(Spacing);
    Parts parts;
    parts.symbol = QRectF(scaled(Padding), middle - symbolSide / 2, symbolSide, symbolSide);
    parts.chevron = QRectF(width() - scaled(Padding) - chevronSide, middle - chevronSide / 2, chevronSide, chevronSide);
    const qreal nameLeft = parts.symbol.right() + spacing;
    qreal room = parts.chevron.left() - spacing - nameLeft;
    const QSizeF glyph = m_progress->sizeHint();
    if (m_shown.switching)
        room -= glyph.width() + spacing;
    const qreal nameWidth = std::clamp(QFontMetricsF(nameFont()).horizontalAdvance(m_shown.name), 0.0, std::max(0.0, room));
    parts.name = QRectF(nameLeft, 0, nameWidth, height());
    parts.glyph = QRectF(QPointF(parts.name.right() + spacing, middle - glyph.height() / 2), glyph);
    return parts;
}

void SpeakerFoldButton::placeProgress()
{
    m_progress->setGeometry(parts().glyph.toAlignedRect());
}

void SpeakerFoldButton::paintContent(QPainter& painter)
{
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal ratio = devicePixelRatioF();
    const Parts shape = parts();
    painter.drawPixmap(shape.symbol, macTintedSymbol(m_shown.symbol, symbolColour(), shape.symbol.width(), ratio),
                       QRectF());

    const QFont font = nameFont();
    painter.setFont(font);
    painter.setPen(nameColour());
    // A little room for rounding keeps a name that fits from being cut.
    const QString shown = QFontMetricsF(font).elidedText(m_shown.name, Qt::ElideRight, shape.name.width() + 0.5);
    painter.drawText(shape.name.adjusted(0, 0, 1, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);

    painter.save();
    painter.translate(shape.chevron.center());
    painter.rotate(m_angle);
    painter.translate(-shape.chevron.center());
    painter.drawPixmap(shape.chevron,
                       macTintedSymbol(QStringLiteral("chevron.up"), colourOf(Tint::secondary), shape.chevron.width(), ratio),
                       QRectF());
    painter.restore();
}
