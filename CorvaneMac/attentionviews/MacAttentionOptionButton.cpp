/*
 * Dresses an answer row as one option of a question. The constructor hands the base its metrics
 * and face as a plain function, and face derives the colours from the hover state and environment
 * it is given, so the class itself stores none of them.
 */
#include "attentionviews/MacAttentionOptionButton.h"

#include "design/MacPaletteAliases.h"
#include "shell/MacInteractiveRegions.h"

#include <QtGlobal>

using namespace Qt::StringLiterals;

namespace {

AnswerRowMetrics optionMetrics()
{
    AnswerRowMetrics metrics;
    metrics.horizontalPadding = 10;
    metrics.verticalPadding = 6.5;
    metrics.minimumHeight = 30;
    metrics.trailingPoints = 10;
    return metrics;
}

}  // namespace

MacAttentionOptionButton::MacAttentionOptionButton(const QString& option, qsizetype position, QWidget* parent)
    : AnswerRow(option, position, std::nullopt, optionMetrics(), &MacAttentionOptionButton::face, parent)
{
    setObjectName(u"needs-option"_s);
    setTrailingSymbol(u"arrow.right"_s);
    MacInteractiveRegions::setInteractive(this);
}

AnswerRowFace MacAttentionOptionButton::face(const AnswerRowState& state, const MacControlEnvironment& environment)
{
    AnswerRowFace face;
    const bool glass = environment.glass.isGlass();
    if (glass)
        face.fill = environment.ink(state.hovering ? 0.12 : 0.06);
    else
        face.fill = environment.colour(state.hovering ? MacContentPalette::hover : MacContentPalette::base);
    face.border = state.hovering ? environment.ink(0.28) : environment.colour(MacContentPalette::separator);
    face.title = environment.colour(MacContentPalette::ink);
    face.titleFont = macFont(12, QFont::Medium);
    // Hovering is tested first, so an idle arrow stays faint even when accent colours are on. With
    // accents off a hovered arrow still stands out, going from the faint colour to full ink.
    if (!state.hovering)
        face.trailingSymbol = environment.colour(MacContentPalette::faint);
    else if (environment.theme.accentColours)
        face.trailingSymbol = environment.colour(environment.theme.swatches.accentInk);
    else
        face.trailingSymbol = environment.colour(MacContentPalette::ink);
    return face;
}
