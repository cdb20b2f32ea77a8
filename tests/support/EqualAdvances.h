#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QString>

// Whether narrow and wide letters, digits, punctuation and the space all take one advance in the
// font: what a reader sees of a monospaced font. QFontInfo::fixedPitch() reads a flag that some
// monospaced fonts (Noto Sans Mono) do not carry, so it is no test of this.
inline bool hasEqualAdvances(const QFont& font)
{
    const QFontMetricsF metrics(font);
    const qreal advance = metrics.horizontalAdvance(QLatin1Char('M'));
    for (const QChar character : QStringLiteral("iWl.0 _|m"))
        if (metrics.horizontalAdvance(character) != advance)
            return false;
    return advance > 0;
}
