#pragma once

#include "content/MacStyledText.h"
#include "content/MarkdownCharacters.h"

#include <QString>

#include <optional>

// The base style of an inline text: the colours of plain text, of code-span backgrounds and of
// link labels, and the base font size (points) and weight.
struct MacInlineStyle {
    RgbaColour textColor;
    RgbaColour codeBackground;
    RgbaColour linkColor;
    double fontSize = 13;
    MacFontWeight weight = MacFontWeight::regular;

    friend bool operator==(const MacInlineStyle&, const MacInlineStyle&) = default;
};

namespace MacMarkdownParser {

// Styles one inline text in a single left-to-right scan: escapes, code spans, links, bold (whose
// content is styled again in semibold), strikethrough and italic. An opener looks ahead for the
// nearest matching closer on the same line (code spans may cross lines); without one it is literal
// text. Uncached; touches no shared state.
MacStyledText styledInline(QStringView text, const MacInlineStyle& style);

// The closer of a double delimiter c ("*", "_" or "~") opened before start: the first pair after
// start on the same line; a "__" closer must not be followed by a letter or number.
std::optional<qsizetype> closingPair(const MarkdownCharacters& text, char16_t c, qsizetype start);
// The closer of a single delimiter c ("*" or "_"): the first c after start on the same line that
// follows a character other than white space; a "_" closer must not be followed by a letter or number.
std::optional<qsizetype> closingSingle(const MarkdownCharacters& text, char16_t c, qsizetype start);

// The weight as a small number: ultraLight 1 up to black 9; anything else 0.
quint8 fontWeightTag(MacFontWeight weight);
// The size in tenths of a point, rounded half away from zero.
int fontSizeTenths(double points);

// What a styled inline text depends on, as the inline cache keys it.
struct InlineCacheKey {
    QString source;
    int fontSizeTenths = 0;
    quint8 weightTag = 0;
    bool isUserBubble = false;
    QString themeHex;
    bool accentColours = false;
    RgbaColour textColor;
    RgbaColour codeBackground;
    RgbaColour linkColor;

    static InlineCacheKey of(const QString& source, const MacInlineStyle& style, bool isUserBubble,
                             const QString& themeHex, bool accentColours);

    friend bool operator==(const InlineCacheKey&, const InlineCacheKey&) = default;
};

size_t qHash(const InlineCacheKey& key, size_t seed = 0);

}  // namespace MacMarkdownParser
