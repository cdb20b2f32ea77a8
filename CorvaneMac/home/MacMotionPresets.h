#pragma once

#include <QEasingCurve>

// A spring animation: the time it takes to settle (response, seconds), how strongly it is damped
// (1 settles without overshoot) and how long it blends with a running animation (seconds).
struct MacSpringAnimation {
    double response = 0;
    double dampingFraction = 0;
    double blendDuration = 0;

    friend bool operator==(const MacSpringAnimation&, const MacSpringAnimation&) = default;
};

// An animation along a timing curve for a fixed duration (seconds).
struct MacTimedAnimation {
    QEasingCurve curve;
    double duration = 0;

    friend bool operator==(const MacTimedAnimation&, const MacTimedAnimation&) = default;
};

// The animations the panel's pages share, each made once on first use.
namespace MacMotion {

// Response 0.42 s, damping 0.92, no blending.
const MacSpringAnimation& spring();
// Ease-in-out over 0.28 s.
const MacTimedAnimation& standard();

}  // namespace MacMotion
