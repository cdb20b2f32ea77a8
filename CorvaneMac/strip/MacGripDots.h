#pragma once

#include <QColor>
#include <QWidget>

// The grip's mark: three rows of two small dots in faint ink on a rounded card-coloured plate,
// drawn at an opacity its holder fades. Decorative: screen readers pass over it; it takes no
// clicks.
class MacGripDots final : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal Dot = 2.6;
    static constexpr qreal Spacing = 2.5;
    static constexpr qreal Padding = 4;
    static constexpr qreal PlateRadius = 5;
    static constexpr qreal PlateOpacity = 0.85;

    explicit MacGripDots(QWidget* parent = nullptr);

    qreal opacity() const { return m_opacity; }
    void setOpacity(qreal opacity);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_opacity = 1;
    QColor m_dot;
    QColor m_plate;
};
