#include "talkviews/TalkText.h"

#include "design/LayoutMetrics.h"
#include "design/MacControlState.h"
#include "design/MacEnvironment.h"
#include "design/MacTextButtonStyle.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {

struct FontSpec {
    qreal points;
    QFont::Weight weight;
};

FontSpec spec(TalkLabel::Font font)
{
    switch (font) {
    case TalkLabel::Font::callout:
        return {12, QFont::Normal};
    case TalkLabel::Font::calloutSemibold:
        return {12, QFont::DemiBold};
    case TalkLabel::Font::headline:
        return {13, QFont::Normal};
    case TalkLabel::Font::headlineSemibold:
        return {13, QFont::DemiBold};
    case TalkLabel::Font::cardLabel:
        return {11, QFont::DemiBold};
    }
    return {12, QFont::Normal};
}

}  // namespace

TalkLabel::TalkLabel(const QString& text, Font font, const MacPaletteColour& colour, QWidget* parent)
    : QLabel(parent)
    , m_points(spec(font).points)
    , m_weight(spec(font).weight)
    , m_colour(colour)
{
    setTextFormat(Qt::PlainText);
    QLabel::setText(text);
    setAccessibleName(text);
    MacEnvironment::observe(this, [this] { refresh(); });
}

TalkLabel& TalkLabel::selectable()
{
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    return wrapping();
}

TalkLabel& TalkLabel::wrapping()
{
    setWordWrap(true);
    // Its height follows the width it is given, also inside scroll areas.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    return *this;
}

TalkLabel& TalkLabel::elided()
{
    m_elided = true;
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return *this;
}

TalkLabel& TalkLabel::sized(qreal points, QFont::Weight weight)
{
    m_points = points;
    m_weight = weight;
    refresh();
    return *this;
}

void TalkLabel::setColour(const MacPaletteColour& colour)
{
    m_colour = colour;
    refresh();
}

void TalkLabel::setText(const QString& text)
{
    if (text == QLabel::text())
        return;
    QLabel::setText(text);
    setAccessibleName(text);
}

QSize TalkLabel::minimumSizeHint() const
{
    if (!m_elided)
        return QLabel::minimumSizeHint();
    return {0, QLabel::minimumSizeHint().height()};
}

void TalkLabel::refresh()
{
    const MacControlEnvironment environment = MacControlEnvironment::of(this);
    setFont(environment.font(m_points, m_weight));
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, environment.colour(m_colour));
    colours.setColor(QPalette::Text, environment.colour(m_colour));
    setPalette(colours);
}

void TalkLabel::paintEvent(QPaintEvent* event)
{
    if (!m_elided) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
    painter.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, shown);
}

MacButtonStyle talkAccentTextStyle()
{
    return [](const MacButtonState& state, const MacControlEnvironment& environment) {
        MacButtonFace face = MacTextButtonStyle()(state, environment);
        if (state.enabled)
            face.label = environment.theme.accentColours ? environment.colour(environment.theme.swatches.accentInk)
                                                         : environment.colour(MacPalette::ink);
        return face;
    };
}

QVBoxLayout* talkPageColumn(QWidget* content)
{
    constexpr qreal Padding = 16;
    constexpr qreal Spacing = 12;
    auto* column = new QVBoxLayout(content);
    column->setAlignment(Qt::AlignTop);
    MacEnvironment::observe(content, [content, column] {
        const MacControlEnvironment environment = MacControlEnvironment::of(content);
        const int padding = LayoutMetrics::pixels(environment.scaled(Padding));
        column->setContentsMargins(padding, padding, padding, padding);
        column->setSpacing(LayoutMetrics::pixels(environment.scaled(Spacing)));
    });
    return column;
}
