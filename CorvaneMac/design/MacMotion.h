#pragma once

#include <QEasingCurve>

// The timing curves of the views' transitions.
namespace MacMotion {

// Starts fast and settles: cubic Bézier (0, 0), (0.58, 1).
QEasingCurve easeOut();
// Starts and ends slowly: cubic Bézier (0.42, 0), (0.58, 1).
QEasingCurve easeInOut();

}  // namespace MacMotion
