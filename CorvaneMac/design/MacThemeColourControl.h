#pragma once

#include <QWidget>

#include <optional>

class MacAppearancePreferences;
class MacButton;
class MacGradientSlider;
class MacPortraitPreview;
class QLabel;

// Chooses the theme colour with a hue and a brightness slider, with a Reset button and a preview of
// the persona's face beside the colour's hex text. It observes the shared appearance settings and
// changes them only through setThemeColour(). Once a slider moved, the control holds the hue and
// brightness it chose, so that the sliders keep their positions where the stored colour would read
// back a little differently; Reset and a colour set elsewhere let go of them.
class MacThemeColourControl final : public QWidget {
    Q_OBJECT

public:
    explicit MacThemeColourControl(MacAppearancePreferences* appearance, QWidget* parent = nullptr);

    // What the sliders show: the held values, else those read back from the stored colour.
    int hue() const;
    int brightness() const;
    bool holdsSliderValues() const { return m_hue.has_value() || m_brightness.has_value(); }

private:
    void changeHue(int hue);
    void changeBrightness(int brightness);
    void reset();
    void storedColourChanged(const QString& hex);
    void storeHeldColour();
    void refresh();
    void refreshColours();

    MacAppearancePreferences* m_appearance;  // outlives the view
    std::optional<int> m_hue;
    std::optional<int> m_brightness;
    QLabel* m_title;
    MacButton* m_reset;
    MacGradientSlider* m_hueSlider;
    MacGradientSlider* m_brightnessSlider;
    MacPortraitPreview* m_face;
    QLabel* m_colourText;
};
