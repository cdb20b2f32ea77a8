#pragma once

#include <QObject>

// Tells when the desktop's default audio input changes to another device. Main thread only.
class InputDeviceWatcher : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

Q_SIGNALS:
    void defaultInputChanged();
};
