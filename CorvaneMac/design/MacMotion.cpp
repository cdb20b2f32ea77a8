#include "design/MacMotion.h"

#include <QPointF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The spring's undamped angular frequency: one response is one period.
double naturalFrequency(const MacSpringAnimation& spring)
{
    return 2 * std::numbers::pi / std::max(spring.response, 1e-6);
}

constexpr double SettledWithin = 1e-3;

}  // namespace

double MacSpringAnimation::progress(double seconds) const
{
    if (seconds <= 0)
        return 0;
    const double omega = naturalFrequency(*this);
    const double zeta = std::max(dampingFraction, 0.0);
    if (zeta >= 1)
        return 1 - std::exp(-omega * seconds) * (1 + omega * seconds);
    const double damped = omega * std::sqrt(1 - zeta * zeta);
    const double decay = std::exp(-zeta * omega * seconds);
    return 1 - decay * (std::cos(damped * seconds) + zeta * omega / damped * std::sin(damped * seconds));
}

double MacSpringAnimation::settlingTime() const
{
    const double omega = naturalFrequency(*this);
    const double zeta = std::clamp(dampingFraction, 0.05, 1.0);
    // The distance left is at most this bound, which only falls; step it down in milliseconds.
    const auto bound = [&](double t) {
        if (zeta >= 1)
            return std::exp(-omega * t) * (1 + omega * t);
        return std::exp(-zeta * omega * t) * (1 + zeta / std::sqrt(1 - zeta * zeta));
    };
    double t = 0;
    while (bound(t) > SettledWithin)
        t += 0.001;
    return t;
}

namespace MacMotion {

namespace {

QEasingCurve cubicBezier(QPointF first, QPointF second)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(first, second, QPointF(1, 1));
    return curve;
}

}  // namespace

QEasingCurve easeOut()
{
    return cubicBezier(QPointF(0, 0), QPointF(0.58, 1));
}

QEasingCurve easeInOut()
{
    return cubicBezier(QPointF(0.42, 0), QPointF(0.58, 1));
}

const MacSpringAnimation& spring()
{
    static const MacSpringAnimation preset{0.42, 0.92, 0};
    return preset;
}

const MacTimedAnimation& standard()
{
    static const MacTimedAnimation preset{easeInOut(), 0.28};
    return preset;
}

const MacTimedAnimation& quick()
{
    static const MacTimedAnimation preset{easeOut(), 0.22};
    return preset;
}

const MacTimedAnimation& brief()
{
    static const MacTimedAnimation preset{easeInOut(), 0.24};
    return preset;
}

const MacTimedAnimation& slow()
{
    static const MacTimedAnimation preset{easeInOut(), 0.45};
    return preset;
}

}  // namespace MacMotion
