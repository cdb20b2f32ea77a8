#pragma once

#include <QObject>

// Whether a screen reader runs, as the desktop says; false until it has said. Main thread only.
class ScreenReaderStatus : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool running() const = 0;

Q_SIGNALS:
    void runningChanged(bool running);
};
