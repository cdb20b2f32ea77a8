#pragma once

#include "design/MacControlState.h"

#include <QLinearGradient>
#include <QList>
#include <QWidget>

#include <optional>

// A whole-number slider whose track is a colour gradient, with its title and an optional value text
// above it. The slider shows the value its owner gives it and never changes it itself: a press or
// drag on the track, Left or Right Arrow (at key down and key repeat; always handled, even at the
// ends) and the accessibility adjustments emit changeRequested() with a new value in the range, and
// only when it differs from the value shown. A range whose ends are equal never asks for a change.
// A drag ends with its release, and also when the slider is hidden or disabled or the pointer
// moves without the button held, since the release may then never reach it.
class MacGradientSlider final : public QWidget {
    Q_OBJECT

public:
    explicit MacGradientSlider(const QString& title = {}, QWidget* parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString& title);
    int value() const { return m_value; }
    void setValue(int value);
    int lower() const { return m_lower; }
    int upper() const { return m_upper; }
    // An upper end below the lower one is taken as the lower one.
    void setRange(int lower, int upper);
    // The track's gradient, from the leading to the trailing end.
    void setColours(const QList<QColor>& colours);
    QList<QColor> colours() const { return m_colours; }
    void setKnob(const QColor& colour);
    QColor knob() const { return m_knob; }
    // Shown at the right of the title, and read out as the value.
    void setValueText(const std::optional<QString>& text);
    std::optional<QString> valueText() const { return m_valueText; }
    // What accessibility reads as the value: the value text, else the value's digits.
    QString accessibleValue() const;

    // Asks for value() + delta clamped to the range, as the arrow keys do.
    void step(int delta);
    // Asks for value clamped to the range.
    void request(qint64 value);

    // Where the parts are drawn, in widget coordinates.
    QRectF titleRow() const;
    QRectF trackArea() const;
    QRectF barRect() const;
    QRectF knobRect() const;
    // The focus ring's outer edge.
    QRectF focusRingRect() const;
    bool isHovering() const { return m_hovering; }
    const MacControlEnvironment& environment() const { return m_environment; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The user asked for value, which lies in the range and differs from the value shown.
    void changeRequested(int value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    qreal knobSide() const;
    void requestAt(qreal x);
    void setHovering(bool hovering);
    void announceValue();

    QString m_title;
    int m_value = 0;
    int m_lower = 0;
    int m_upper = 100;
    QList<QColor> m_colours;
    QLinearGradient m_gradient;  // in the bar's own bounding box
    QColor m_knob = Qt::white;
    std::optional<QString> m_valueText;
    bool m_hovering = false;
    bool m_dragging = false;
    MacControlEnvironment m_environment;
};
