#pragma once

#include <QObject>

// Tells that the pointer moved anywhere on the desktop, also over other applications' windows and
// the parts of ours that let the pointer through. Nothing arrives while the pointer rests, so
// watching costs nothing while the user is away. Main thread only.
class PointerMotionMonitor : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~PointerMotionMonitor() override = default;

    // Calls pair up: it reports while some start() has no stop() yet. False where the desktop does
    // not let the pointer be watched; that start() needs no stop().
    virtual bool start() = 0;
    virtual void stop() = 0;

Q_SIGNALS:
    // Once for every motion the desktop reports; receivers read the pointer's position themselves.
    void moved();
};
