#pragma once

#include "content/MacMarkdownInline.h"
#include "content/MacStyledText.h"
#include "design/MacControlState.h"

#include <QColor>
#include <QString>

// What one message's markdown is drawn with: the bubble's text colour and side, the base size at
// the UI scale, the theme and the appearance, and what follows from them. In the user's own bubble
// the blocks are tints of black, white and the text colour; in any other bubble they take the
// palette's and the theme's colours.
struct MacMarkdownStyle {
    QColor textColor;
    bool isUserBubble = false;
    MacControlEnvironment environment;
    double bodySize = 12.8;  // the base size at the UI scale
    QColor codeBackground;   // of code spans
    QColor linkColor;        // of link labels

    static MacMarkdownStyle of(const QColor& textColor, bool isUserBubble, double baseFontSize,
                               const MacControlEnvironment& environment);

    // A base size at the UI scale: snapped to half points unless the scale is 1.
    double scaled(double base) const { return environment.scaled(base); }
    // The user's colour in the user's bubble, else the other.
    QColor bySide(const QColor& user, const QColor& other) const { return isUserBubble ? user : other; }
    QColor palette(const MacPaletteColour& colour, qreal opacity = 1) const;
    static QColor white(qreal opacity);
    static QColor black(qreal opacity);

    double headingSize(int level) const;
    MacFontWeight headingWeight(int level) const;
    // Points above a heading: more for the two larger levels.
    int headingSpaceAbove(int level) const;
    double quoteSize() const { return bodySize - 0.3; }
    double numberSize() const { return bodySize - 0.5; }
    double tableSize() const;
    double codeSize() const { return scaled(11.5); }
    // White (user) or ink (other): the colour of code in code blocks.
    QColor codeColour() const;

    // The styled form of an inline text at a size and weight in a colour, through the shared cache;
    // the link colour stays the bubble's.
    MacStyledText styled(const QString& source, double size, MacFontWeight weight, const QColor& colour) const;
    MacStyledText styled(const QString& source, double size, MacFontWeight weight) const
    {
        return styled(source, size, weight, textColor);
    }
    // Code as one run in the monospaced design.
    MacStyledText code(const QString& code) const;

    friend bool operator==(const MacMarkdownStyle& a, const MacMarkdownStyle& b)
    {
        return a.textColor == b.textColor && a.isUserBubble == b.isUserBubble && a.bodySize == b.bodySize
            && a.environment.scale == b.environment.scale && a.environment.theme == b.environment.theme
            && a.environment.appearance == b.environment.appearance;
    }
};
