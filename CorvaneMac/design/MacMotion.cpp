#include "design/MacMotion.h"

#include <QPointF>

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
