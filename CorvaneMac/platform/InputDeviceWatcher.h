#pragma once

#include <QObject>

// Tells when the desktop's default audio input changes to another device, while it is asked to
// watch: a change matters only to a capture under way, and following the inputs costs wake-ups.
// Main thread only.
class InputDeviceWatcher : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Starts or stops watching. Watching starts from the default input at that moment; a change
    // while not watching is never told.
    virtual void setWatching(bool watching) = 0;

Q_SIGNALS:
    void defaultInputChanged();
};
