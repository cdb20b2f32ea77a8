#pragma once

#include "design/MacButton.h"

#include <QVariantAnimation>

// A button style whose look is faded to `opacity` (0 hides the button, 1 shows its base look).
struct MacRevealButtonStyle {
    MacButtonStyle base;
    qreal opacity = 1;

    MacButtonFace operator()(const MacButtonState& state, const MacControlEnvironment& environment) const;
};

// The pin toggle of the panel header and the strip: a turned pin that stands upright once pinned.
// It is shown only while revealed (the pointer is over its window) and takes clicks only then, yet
// it always reports its rectangle as interactive, so it stays clickable on a window that lets
// clicks pass through. clicked() asks its owner to toggle the pin.
class MacPinButton final : public MacButton {
    Q_OBJECT

public:
    // `id` names it for tests and assistive tools.
    MacPinButton(const QString& id, QWidget* parent = nullptr);

    bool pinned() const { return m_pinned; }
    void setPinned(bool pinned);
    bool revealed() const { return m_revealed; }
    void setRevealed(bool revealed);
    // The opacity drawn now (it moves towards 0 or 1 while the reveal animates).
    qreal shownOpacity() const { return m_opacity; }
    // The pin's turn drawn now, in degrees.
    qreal shownTurn() const { return m_turn; }

private:
    void restyle();
    void refreshTexts();
    bool lowResource() const;

    bool m_pinned = false;
    bool m_revealed = false;
    qreal m_opacity = 0;
    qreal m_turn = 0;
    QVariantAnimation m_reveal;
    QVariantAnimation m_pinTurn;
};
