#pragma once

#include <QObject>

// Tells when the system runs short of memory, so that what can be rebuilt later (a loaded speech
// model) is let go. Main thread only.
class MemoryPressureSource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

Q_SIGNALS:
    // Memory is short; may come again while it stays short.
    void pressure();
};
