#pragma once

#include "design/MacPalette.h"

#include <QWidget>

class MacAccentDot;
class MacProgressGlyph;
class MacTextLabel;

// The update section's status line: a glyph (the progress sign while checking, the accent dot
// while a release is available, else none) before the status text. Assistive technologies read it
// as one element named by the text; the glyph is hidden from them.
class MacUpdateStatusRow final : public QWidget {
    Q_OBJECT

public:
    enum class Glyph { none, progress, dot };

    explicit MacUpdateStatusRow(QWidget* parent = nullptr);

    void display(Glyph glyph, const QString& text, const MacPaletteColour& colour);

    Glyph glyph() const { return m_glyph; }
    MacTextLabel* label() const { return m_label; }
    MacProgressGlyph* progress() const { return m_progress; }
    MacAccentDot* dot() const { return m_dot; }

private:
    void placeDot();

    Glyph m_glyph = Glyph::none;
    QWidget* m_dotHolder;
    MacProgressGlyph* m_progress;
    MacAccentDot* m_dot;
    MacTextLabel* m_label;
};
