#pragma once

#include "design/MacPalette.h"

#include <QVariantAnimation>
#include <QWidget>

// A small indeterminate progress sign: a turning spinner, or, with low resource, a still ellipsis.
// Reads lowResource and the drawing appearance from the environment.
class MacProgressGlyph final : public QWidget {
    Q_OBJECT

public:
    explicit MacProgressGlyph(QWidget* parent = nullptr);

    bool isSpinning() const { return m_spin.state() == QAbstractAnimation::Running; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void spinWhileShown();
    void paintEllipsis(QPainter& painter) const;
    void paintSpinner(QPainter& painter) const;

    bool m_lowResource = false;
    QColor m_colour;
    QVariantAnimation m_spin;
};
