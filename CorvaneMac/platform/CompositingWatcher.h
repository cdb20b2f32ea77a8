#pragma once

#include <QObject>

// Whether a compositing manager runs on the desktop. With one, translucent windows blend with what
// lies below them; without one, their clear parts show black, so rounded windows need an outline of
// their own and an opaque body. Main thread only.
class CompositingWatcher : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~CompositingWatcher() override = default;

    virtual bool active() const = 0;

Q_SIGNALS:
    // Emitted on every change, once it happened.
    void activeChanged(bool active);
};
