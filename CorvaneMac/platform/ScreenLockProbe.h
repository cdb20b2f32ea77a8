#pragma once

#include <QObject>

#include <optional>

// Where the session's lock and screensaver states come from. The answers are the last ones read
// from the desktop and never block; they are unknown until first read. Events that can only lock
// move an answer to locked at once; nothing but a fresh read moves it back. Main thread only.
class ScreenLockProbe : public QObject {
    Q_OBJECT

public:
    enum class SessionEvent {
        locked,
        unlocked,
        screenSaverStarted,
        screenSaverStopped,
        willSleep,
        woke,
        sessionResigned,
        sessionActivated,
    };
    Q_ENUM(SessionEvent)

    using QObject::QObject;

    // True when the session is locked or not in the foreground; unknown when unreadable.
    virtual std::optional<bool> sessionLocked() const = 0;
    virtual std::optional<bool> screenSaverRunning() const = 0;
    // Reads both states again; probed() follows once every read has answered or timed out.
    virtual void probe() = 0;

Q_SIGNALS:
    void probed();
    void sessionEvent(ScreenLockProbe::SessionEvent event);
};
