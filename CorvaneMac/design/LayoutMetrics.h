#pragma once

#include <QtGlobal>

#include <cmath>

namespace LayoutMetrics {

// Layouts place widgets on whole pixels: a scaled metric rounds to the nearest, halves away from zero.
inline int pixels(qreal metric)
{
    return int(std::round(metric));
}

}  // namespace LayoutMetrics
