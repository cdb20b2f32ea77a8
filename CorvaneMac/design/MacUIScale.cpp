#include "design/MacUIScale.h"

#include <cmath>

namespace {

// Closer to 1 than this counts as unscaled, so rounding noise in a stored scale never moves a metric.
constexpr double UnscaledTolerance = 0.0001;

}  // namespace

double scaledSize(double base, double scale)
{
    if (std::abs(scale - 1) <= UnscaledTolerance)
        return base;
    return std::round(base * scale * 2) / 2;  // std::round takes halves away from zero
}
