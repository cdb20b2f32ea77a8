#pragma once

#include <QWidget>

// The small diagonal grip in the panel's bottom-right corner: two strokes in tertiary ink on a
// 12 x 12 point square, inset 5 points from the right and bottom edges. Its sizes ignore the UI
// scale. Decorative only: it takes no clicks and is hidden from accessibility.
class MacPanelResizeGrip final : public QWidget {
    Q_OBJECT

public:
    static constexpr int Side = 12;
    static constexpr int Inset = 5;

    explicit MacPanelResizeGrip(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {Side + Inset, Side + Inset}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_ink;
};
