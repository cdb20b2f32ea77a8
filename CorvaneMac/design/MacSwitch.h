#pragma once

#include "design/MacControlState.h"

#include <QWidget>

class QPainter;

class QVariantAnimation;

// An on/off switch: the label on the left, a capsule track with a white knob on the right. The track
// takes the theme's accent when on. The switch shows the value its owner gives it with setOn() and
// never changes it itself: a click anywhere on the label or track, Space or Return while focused
// (at key down and key repeat), or the accessibility action emits flipped() with the opposite value,
// and the owner stores it and calls setOn(). A disabled switch is dimmed, takes no focus and ignores
// all of these.
class MacSwitch final : public QWidget {
    Q_OBJECT

public:
    explicit MacSwitch(const QString& label = {}, QWidget* parent = nullptr);

    QString label() const { return m_label; }
    void setLabel(const QString& label);
    bool isOn() const { return m_on; }
    // Moves the knob to the new end, animated unless the environment asks for low resource use.
    void setOn(bool on);
    // Asks for the opposite value, as a click does; nothing while disabled.
    void flip();

    // Where the parts are drawn, in widget coordinates.
    QRectF hitArea() const;
    QRectF trackRect() const;
    QRectF knobRect() const;
    // The focus ring's outer edge.
    QRectF focusRingRect() const;
    // The knob's way from the off end (0) to the on end (1), as drawn now.
    qreal knobTravel() const { return m_travel; }
    QColor trackColour() const;
    bool showsPressedLook() const;
    bool isHoveringTrack() const { return m_hoveringTrack; }
    const MacControlEnvironment& environment() const { return m_environment; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    // The user asked to flip the switch; on is the value asked for.
    void flipped(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QSizeF stackSize() const;
    qreal labelWidth() const;
    void paintTrack(QPainter& painter) const;
    void setHoveringTrack(bool hovering);
    void setPressed(bool pressed);
    void endPress();

    QString m_label;
    bool m_on = false;
    bool m_pressing = false;  // a press began on the switch and is held
    bool m_pressed = false;   // ... and the pointer is still on it
    bool m_hoveringTrack = false;
    qreal m_travel = 0;
    QVariantAnimation* m_knob;
    MacControlEnvironment m_environment;
};
