#pragma once

#include <QEasingCurve>

// A spring animation: the time it takes to settle (response, seconds), how strongly it is damped
// (1 settles without overshoot) and how long it blends with a running animation (seconds).
struct MacSpringAnimation {
    double response = 0;
    double dampingFraction = 0;
    double blendDuration = 0;

    friend bool operator==(const MacSpringAnimation&, const MacSpringAnimation&) = default;

    // How far the spring has come after `seconds` from rest at 0 towards 1; under-damped springs
    // pass 1 briefly.
    double progress(double seconds) const;
    // When the spring stays within a thousandth of its target.
    double settlingTime() const;
};

// An animation along a timing curve for a fixed duration (seconds).
struct MacTimedAnimation {
    QEasingCurve curve;
    double duration = 0;

    friend bool operator==(const MacTimedAnimation&, const MacTimedAnimation&) = default;
};

// The timing curves of the views' transitions and the animations the panel, the strip, the
// captions and the home page share. Each preset is made once, on first use; a view decides itself
// whether to animate at all (most do not with low resource or reduced motion).
namespace MacMotion {

// Starts fast and settles: cubic Bézier (0, 0), (0.58, 1).
QEasingCurve easeOut();
// Starts and ends slowly: cubic Bézier (0.42, 0), (0.58, 1).
QEasingCurve easeInOut();

// Response 0.42 s, damping 0.92, no blending.
const MacSpringAnimation& spring();
// Ease-in-out over 0.28 s.
const MacTimedAnimation& standard();
// Ease-out over 0.22 s.
const MacTimedAnimation& quick();
// Ease-in-out over 0.24 s.
const MacTimedAnimation& brief();
// Ease-in-out over 0.45 s.
const MacTimedAnimation& slow();

}  // namespace MacMotion
