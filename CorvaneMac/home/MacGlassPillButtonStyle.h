#pragma once

#include "design/MacButton.h"
#include "design/MacGlassTokens.h"

#include <optional>

// The compact glass button of the home heading and the strip: a capsule round its label, or a
// round button of fixed width, filled with the glass ink (the accent when selected) under a
// hairline. It answers hover and press (also a forced look) only while enabled.
struct MacGlassPillButtonStyle {
    static constexpr qreal PressedScale = 0.96;

    bool circle = false;
    bool selected = false;
    MacGlassTokens tokens = MacGlassTokens::of(MacGlassTheme::frostedDark);

    MacButtonFace operator()(const MacButtonState& state, const MacControlEnvironment& environment) const;
    // The face is drawn at this scale about its centre.
    static qreal scale(const MacButtonState& state);
};

// A button in the glass pill style that follows the glass tokens of its environment, shrinks while
// pressed and shows its icon (or text) at `labelPoints`·s when given, else in the style's font.
class MacGlassPillButton final : public MacButton {
    Q_OBJECT

public:
    MacGlassPillButton(bool circle, const QString& text, QWidget* parent = nullptr);

    void setPillSelected(bool selected);
    bool pillSelected() const { return m_selected; }
    void setLabelPoints(std::optional<qreal> points);
    const MacGlassTokens& tokens() const { return m_tokens; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void restyle();

    bool m_circle;
    bool m_selected = false;
    std::optional<qreal> m_labelPoints;
    MacGlassTokens m_tokens = MacGlassTokens::of(MacGlassTheme::frostedDark);
};
