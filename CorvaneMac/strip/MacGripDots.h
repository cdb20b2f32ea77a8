#pragma once

#include "design/MacControlState.h"

#include <QWidget>

// The drag handle's mark: three rows of two faint dots on a small rounded card, centred in the
// widget and drawn at its opacity. Decorative: screen readers pass over it and clicks go through.
class MacGripDots final : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal DotSide = 2.6;
    static constexpr qreal Spacing = 2.5;
    static constexpr qreal Padding = 4;
    static constexpr qreal CornerRadius = 5;
    static constexpr qreal CardOpacity = 0.85;

    explicit MacGripDots(QWidget* parent = nullptr);

    qreal opacity() const { return m_opacity; }
    void setOpacity(qreal opacity);

    // The card round the dots.
    static QSizeF cardSize();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_opacity = 1;
    MacControlEnvironment m_environment;
};
