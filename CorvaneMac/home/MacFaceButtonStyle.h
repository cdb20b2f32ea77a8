#pragma once

#include "design/MacButton.h"

#include <QRect>

class QWidget;

// The talk face's looks: its label shrinks a little about its centre while pressed (or forced to
// look pressed) and dims while disabled; it answers the pointer only inside its circle.
struct MacFaceButtonStyle {
    static constexpr qreal PressedScale = 0.96;
    static constexpr qreal DisabledOpacity = 0.55;

    struct Look {
        qreal scale = 1;
        qreal opacity = 1;

        friend bool operator==(const Look&, const Look&) = default;
    };

    // state.pressed includes the forced pressed look.
    Look operator()(const MacButtonState& state) const;

    // point lies inside the circle inscribed in area.
    static bool hits(const QRectF& area, QPointF point);
    // Lays label over area with look: scaled about the centre, at its opacity.
    static void apply(QWidget& label, const QRect& area, const Look& look);
};
