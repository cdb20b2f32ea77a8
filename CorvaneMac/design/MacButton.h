#pragma once

#include "design/MacControlState.h"

#include <QAbstractButton>
#include <QPixmap>

#include <functional>
#include <optional>

// The look of a button in one state: its label's font and colour, its padding and least size, and
// the fills and outline of its rounded shape.
struct MacButtonFace {
    struct Outline {
        QColor colour;
        bool dashed = false;
    };

    QFont font{};
    QColor label{};
    qreal horizontalPadding = 0;
    qreal verticalPadding = 0;
    qreal minimumWidth = 0;
    qreal minimumHeight = 0;
    qreal cornerRadius = 0;
    QColor fill = Qt::transparent;
    QColor tint = Qt::transparent;  // over the fill
    std::optional<Outline> outline{};  // 1 point wide, inside the shape
};

// What a face is drawn for. pressed and hover already include the forced state.
struct MacButtonState {
    bool enabled = true;
    bool pressed = false;
    bool hover = false;
};

// Turns a state in an environment into a face: MacPrimaryButtonStyle, MacSecondaryButtonStyle,
// MacTextButtonStyle, or a control's own.
using MacButtonStyle = std::function<MacButtonFace(const MacButtonState&, const MacControlEnvironment&)>;

// A push button painted by a style. It tracks the pointer for its hover look, takes the forced state
// from the environment, clicks on Space and Return at key down and key repeat, and answers clicks
// only inside its rounded shape. The style changes the look only: the button's text (or, without
// text, its accessible name) names it for accessibility, and clicked() is its action, whether the
// pointer, the keys or a screen reader's action press it. An icon, when set, is drawn in the label
// colour, alone or before the text. A button never checks itself: its owner marks the chosen one of
// a few with setSelected(), which accessibility reads as checked.
class MacButton : public QAbstractButton {
    Q_OBJECT

public:
    MacButton(const QString& text, MacButtonStyle style, QWidget* parent = nullptr);

    void setButtonStyle(MacButtonStyle style);
    void setSelected(bool selected);
    bool isSelected() const { return isChecked(); }
    // The state the button draws now.
    MacButtonState state() const;
    // The face for state(), kept up to date as the state changes.
    const MacButtonFace& face() const { return m_face; }
    bool isHovering() const { return m_hovering; }
    const MacControlEnvironment& environment() const { return m_environment; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool hitButton(const QPoint& position) const override;
    void nextCheckState() override {}

    // The rounded shape's radius, for the hit test; the style's by default.
    virtual qreal hitRadius() const;
    // The face's fills and outline over the whole button.
    void paintFace(QPainter& painter) const;
    void paintFocusRing(QPainter& painter, const QRectF& shape, qreal radius) const;

    // Builds the face again; for subclasses whose look depends on more than the state.
    void refreshFace();

private:
    void setHovering(bool hovering);
    QSizeF labelSize(const MacButtonFace& face) const;
    void paintLabel(QPainter& painter, const QRectF& area, const MacButtonFace& face) const;
    const QPixmap& tintedIcon(const QColor& colour, qreal side, qreal ratio) const;

    MacButtonStyle m_style;
    MacControlEnvironment m_environment;
    MacButtonFace m_face;
    bool m_hovering = false;
    // The icon in the last label colour; rebuilt only when the colour or size changes.
    mutable QPixmap m_tintedIcon;
    mutable QColor m_tintedColour;
    mutable qint64 m_tintedKey = 0;
};
