#pragma once

#include "platform/CancelToken.h"

#include <QMetaObject>
#include <QObject>

#include <concepts>
#include <coroutine>
#include <memory>
#include <optional>

// An awaitable for the first of: a Qt signal of a sender, the token's cancellation, or the sender's
// destruction, so nothing waits forever on a sender that is deleted. It never throws; its result
// says which came first. The coroutine resumes from the next event-loop turn of the thread that
// started the wait, never from inside the emitter's stack (a sender's destructor, cancel()).
// The sender must be alive or null when the wait starts; a null sender ends as SenderDestroyed.
//
//     switch (co_await SignalWait(process, &QProcess::finished, token)) { ... }
class SignalWait {
public:
    enum class End { Emitted, Cancelled, SenderDestroyed };

    template<typename Sender, typename Signal>
        requires std::derived_from<Sender, QObject>
    SignalWait(const Sender* sender, Signal signal, const CancelToken& token)
        : m_race(std::make_unique<Race>())
    {
        if (token.isCancelled() || !sender) {
            m_race->end = sender ? End::Cancelled : End::SenderDestroyed;
            return;
        }
        Race* race = m_race.get();
        race->connections[0] =
            QObject::connect(sender, signal, &race->context, [race] { race->decide(End::Emitted); });
        race->watch(sender, token);
    }

    bool await_ready() const noexcept { return m_race->end.has_value(); }
    void await_suspend(std::coroutine_handle<> coroutine) noexcept { m_race->coroutine = coroutine; }
    End await_resume() const noexcept { return *m_race->end; }

private:
    // Kept on the heap so connections can point at it while the awaitable itself moves.
    struct Race {
        void watch(const QObject* sender, const CancelToken& token);
        void decide(End end);

        QObject context;  // receives in the waiting thread; its death drops the connections
        QMetaObject::Connection connections[3];
        std::optional<End> end;
        std::coroutine_handle<> coroutine;
    };

    std::unique_ptr<Race> m_race;
};
