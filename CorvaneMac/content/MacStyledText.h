#pragma once

#include "content/RgbaColour.h"

#include <QList>
#include <QString>

#include <optional>

enum class MacFontWeight : quint8 { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };

// The system font of a size (points), a weight, the default or the monospaced design, upright or
// italic.
struct MacTextFont {
    double size = 13;
    MacFontWeight weight = MacFontWeight::regular;
    bool monospaced = false;
    bool italic = false;

    friend bool operator==(const MacTextFont&, const MacTextFont&) = default;
};

// A stretch of text drawn in one style. Runs carry no link target.
struct MacStyledRun {
    QString text;
    MacTextFont font;
    RgbaColour foreground;
    std::optional<RgbaColour> background;
    bool underline = false;      // a single line
    bool strikethrough = false;  // a single line

    bool hasStyleOf(const MacStyledRun& other) const
    {
        return font == other.font && foreground == other.foreground && background == other.background
            && underline == other.underline && strikethrough == other.strikethrough;
    }

    friend bool operator==(const MacStyledRun&, const MacStyledRun&) = default;
};
// Lists of runs grow by moving their bytes.
Q_DECLARE_TYPEINFO(MacStyledRun, Q_RELOCATABLE_TYPE);

// Styled text as runs in order. Appending never leaves an empty run, and a run in the style of
// the one before joins it, so equal texts in equal styles compare equal however they were built.
class MacStyledText
{
public:
    MacStyledText() = default;
    MacStyledText(std::initializer_list<MacStyledRun> runs);

    const QList<MacStyledRun>& runs() const { return m_runs; }
    bool isEmpty() const { return m_runs.isEmpty(); }
    QString plainText() const;

    void append(MacStyledRun run);
    void append(const MacStyledText& text);

    friend bool operator==(const MacStyledText&, const MacStyledText&) = default;

private:
    QList<MacStyledRun> m_runs;
};
