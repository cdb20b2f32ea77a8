#pragma once

#include <QColor>

struct MacControlEnvironment;

// How a selected or primary element is drawn: filled with the theme's accent and lettered in its
// text colour while the theme's accent colours are on, else filled with ink and lettered in the
// base surface colour.
struct MacAccentPair {
    QColor fill;
    QColor text;

    static MacAccentPair of(const MacControlEnvironment& environment);
};
