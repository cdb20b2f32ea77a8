#pragma once

#include <QObject>
#include <QPoint>

// Reports left and right mouse presses anywhere on the desktop, also in other applications'
// windows, so the panel can give up its focus when the user clicks elsewhere. Presses in this
// application's own windows are reported too; the receiver tells them apart. Main thread only.
class OutsideClickMonitor : public QObject {
    Q_OBJECT

public:
    // What the press landed on: the desktop or an ordinary window, or the desktop's own shell (a
    // dock such as a taskbar or tray, or a window no manager frames, such as shell chrome or a
    // menu), where status items and their menus live.
    enum class Target { elsewhere, shell };
    Q_ENUM(Target)

    using QObject::QObject;

    // Starts reporting; false where the desktop does not let presses be watched.
    virtual bool start() = 0;
    virtual void stop() = 0;

Q_SIGNALS:
    // The pointer's position on the desktop in device-independent pixels when the press arrived.
    void pressed(QPoint globalPosition, Qt::MouseButton button, OutsideClickMonitor::Target target);
};
