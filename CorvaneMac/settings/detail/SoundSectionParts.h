#pragma once

#include "design/MacPalette.h"
#include "design/MacTextLabel.h"
#include "settings/MacSoundSettingsSection.h"

#include <QSlider>
#include <QWidget>

#include <functional>

class MacSymbolGlyph;

// The rows of the sound section.
namespace SoundSectionParts {

// A text that screen readers pass over: a control nearby carries it.
class SilentText final : public MacTextLabel {
    Q_OBJECT

public:
    SilentText(const QString& text, Font font, const MacPaletteColour& colour);
};

// A slider's value text, its digits all one width so that the text keeps its place as it counts;
// screen readers pass over it, since the slider reads it as its value.
class ValueText final : public QWidget {
    Q_OBJECT

public:
    ValueText();

    const QString& text() const { return m_text; }
    void setText(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshEnvironment();

    QString m_text;
    QFont m_font;
    QColor m_colour;
};

// A whole-number slider that shows what its owner gives it. A drag, a click and the wheel ask for
// a value through `set`; the step keys and a screen reader's increment and decrement ask through
// the section's adjustment; a value a screen reader sets is rounded half away from zero and kept
// in the range. Screen readers read the value text as its value.
class Slider final : public QSlider {
    Q_OBJECT

public:
    using Setter = std::function<void(int)>;

    Slider(int lower, int upper, Setter set);

    // Shows value without asking for it.
    void display(int value, const QString& valueText);
    const QString& valueText() const { return m_valueText; }
    void adjust(MacSoundSettingsSection::Adjustment direction);
    // Asks for value rounded half away from zero, within the range.
    void request(double value);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    Setter m_set;
    QString m_valueText;
};

// One slider row: title and value text over the slider, a caption under it. The slider carries the
// title as its name and the caption as its description.
class SliderRow final : public QWidget {
    Q_OBJECT

public:
    SliderRow(const QString& title, const QString& caption, int lower, int upper, Slider::Setter set);

    Slider* slider() const { return m_slider; }
    void display(int value, const QString& valueText);

private:
    ValueText* m_value;
    Slider* m_slider;
};

// The tap helper's status: a symbol ("waveform" while live, else "info.circle") and the text,
// read as one element.
class StatusLine final : public QWidget {
    Q_OBJECT

public:
    StatusLine();

    QString text() const { return m_text->text(); }
    void display(bool live, const QString& text);

private:
    MacSymbolGlyph* m_live;
    MacSymbolGlyph* m_info;
    MacTextLabel* m_text;
};

// The spinner while a preview is prepared, read as a progress indicator "Preparing preview".
class PreviewProgress final : public QWidget {
    Q_OBJECT

public:
    PreviewProgress();
};

}  // namespace SoundSectionParts
