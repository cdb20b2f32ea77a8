/*
 * Maps a model brand to the art its icon draws: the brand's image where it has one, else a symbol.
 */
#include "speaker/MacModelIcon.h"

#include "design/MacUIScale.h"

#include <algorithm>

using namespace Qt::StringLiterals;

MacModelIcon::MacModelIcon(MacModelBrand brand, double size, QWidget* parent)
    : MacArtIcon(parent)
    , m_brand(brand)
    , m_size(size)
{
    // Runs here because a virtual call reaches this class's artAt() only once the base is built,
    // and artAt() needs the brand and size set above.
    observeEnvironment();
}

bool MacModelIcon::isTemplate(MacModelBrand brand)
{
    return brand == MacModelBrand::codex || brand == MacModelBrand::openai || brand == MacModelBrand::ollama;
}

MacIconArt MacModelIcon::art(MacModelBrand brand, double size, double scale)
{
    const qreal side = scaledSize(size, scale);
    if (const std::optional<QString> asset = assetName(brand)) {
        return {MacIconArt::Source::asset, *asset, side, side,
                isTemplate(brand) ? std::optional(MacPalette::ink) : std::nullopt};
    }
    // The symbol is set a little smaller than its frame, but never below 12 points at the scale.
    const qreal symbol = std::max(scaledSize(12, scale), side - 1.5);
    // With a floor of 12, a side of 16 gives a symbol of 14.5, and a side of 13 gives 12, not
    // 11.5.
    return {MacIconArt::Source::symbol, u"cpu"_s, side, symbol, MacPalette::inkSecondary};
}
