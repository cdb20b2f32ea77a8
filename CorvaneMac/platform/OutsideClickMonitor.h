#pragma once

#include <QObject>
#include <QPoint>

// Reports left and right mouse presses anywhere on the desktop, also in other applications'
// windows, so the panel can give up its focus when the user clicks elsewhere. Presses in this
// application's own windows are reported too; the receiver tells them apart. Main thread only.
class OutsideClickMonitor : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Starts reporting; false where the desktop does not let presses be watched.
    virtual bool start() = 0;
    virtual void stop() = 0;

Q_SIGNALS:
    // The pointer's position on the desktop in device-independent pixels when the press arrived.
    void pressed(QPoint globalPosition, Qt::MouseButton button);
};
