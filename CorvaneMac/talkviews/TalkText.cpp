#include "talkviews/TalkText.h"

#include "design/LayoutMetrics.h"
#include "design/MacControlState.h"
#include "design/MacEnvironment.h"
#include "design/MacTextButtonStyle.h"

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
    : MacTextLabel(text, spec(font).points, spec(font).weight, colour, Sizing::scaled, parent)
{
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
