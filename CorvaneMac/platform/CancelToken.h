#pragma once

#include <QObject>

#include <exception>
#include <memory>

// Thrown by every cancellable wait once its token is cancelled. Entry tasks catch it and treat it as
// a quiet end, never as a failure.
class CancellationError : public std::exception {
public:
    const char* what() const noexcept override;
};

// Emits cancelled() once, in the thread that called CancelToken::cancel(); receivers in other
// threads get it queued.
class CancelSource final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

Q_SIGNALS:
    void cancelled();
};

// A copyable handle to one shared cancellation state (a flag plus a CancelSource), so a coroutine
// frame holding a copy can never outlive it. Cancelling is one-way and idempotent; the flag may be
// read and set from any thread. Create tokens on a thread with an event loop (the main thread).
class CancelToken {
public:
    CancelToken();

    // Sets the flag and, the first time only, emits source()->cancelled().
    void cancel() const;
    // True once this token or any token it was derived from by child() is cancelled.
    bool isCancelled() const;
    // Throws CancellationError when isCancelled().
    void throwIfCancelled() const;
    // Announces the cancellation of this token (and of its ancestors, relayed).
    CancelSource* source() const;
    // A new token cancelled together with this one that can also be cancelled on its own, without
    // touching this one.
    CancelToken child() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};
