/*
 * Gives the talk views a shared look through a text button style and a page column whose spacing
 * follows the environment.
 */
#include "talkviews/TalkText.h"

#include "design/LayoutMetrics.h"
#include "design/MacControlState.h"
#include "design/MacEnvironment.h"
#include "design/MacTextButtonStyle.h"

#include <QVBoxLayout>

MacButtonStyle talkAccentTextStyle()
{
    return [](const MacButtonState& state, const MacControlEnvironment& environment) {
        MacButtonFace face = MacTextButtonStyle()(state, environment);
        // Disabled buttons keep the label colour that MacTextButtonStyle chose.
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
    // The column layout belongs to content, so both captured pointers live equally long. At a
    // scale of 1.25, for example, 16 and 12 become 20 and 15.
    MacEnvironment::observe(content, [content, column] {
        const MacControlEnvironment environment = MacControlEnvironment::of(content);
        const int padding = LayoutMetrics::pixels(environment.scaled(Padding));
        column->setContentsMargins(padding, padding, padding, padding);
        column->setSpacing(LayoutMetrics::pixels(environment.scaled(Spacing)));
    });
    return column;
}
