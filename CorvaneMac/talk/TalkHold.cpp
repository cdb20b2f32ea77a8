/*
 * Reports a listening state through the send callback: on at start, on again after each interval,
 * and off at stop with the answered card, if any. Each report waits for the one before it, so an
 * off cannot overtake an earlier on. A generation number ties each beat to the hold that started
 * it.
 */
#include "talk/TalkHold.h"

#include "hub/ClientDebugLog.h"
#include "platform/Sleeper.h"

#include <cmath>

using namespace Qt::StringLiterals;

TalkHold::TalkHold(Send send, Sleeper& sleeper, double every, QObject* parent)
    : QObject(parent)
    , m_send(std::move(send))
    , m_sleeper(sleeper)
    , m_every(every)
{
    Q_ASSERT(std::isfinite(every) && every > 0);
}

TalkHold::~TalkHold()
{
    if (m_beat)
        m_beat->cancel();
}

void TalkHold::start()
{
    if (m_on)
        return;
    m_on = true;
    // From a count of 0, start, stop and start again lead to 3: a first beat that wakes late finds
    // m_on true, but its 1 no longer matches and it ends.
    const qint64 generation = ++m_generation;
    fire(true, std::nullopt);
    m_beat = AsyncTask::start("listening beat", [hold = QPointer(this), generation](CancelToken token) {
        return beat(hold, generation, std::move(token));
    });
}

void TalkHold::stop(std::optional<SessionCard> answered)
{
    if (!m_on)
        return;
    m_on = false;
    ++m_generation;
    if (m_beat) {
        m_beat->cancel();
        m_beat.reset();
    }
    fire(false, std::move(answered));
}

void TalkHold::fire(bool on, std::optional<SessionCard> answered)
{
    if (!m_send)
        return;
    // The lambda copies the old tail before m_tail is replaced, and copies the callback too, so a
    // report never reaches back into the TalkHold.
    m_tail = AsyncTask::start("listening report", [previous = m_tail, send = m_send, on, answered](CancelToken token) {
        return report(previous, send, on, answered, std::move(token));
    });
}

QCoro::Task<> TalkHold::beat(QPointer<TalkHold> hold, qint64 generation, CancelToken token)
{
    while (hold && !token.isCancelled()) {
        // Taken before the wait because the hold can be destroyed during it; the sleeper itself
        // must outlive the wait.
        Sleeper& sleeper = hold->m_sleeper;
        co_await sleeper.sleep(Sleeper::Seconds(hold->m_every), token);
        if (!hold || token.isCancelled() || !hold->m_on || hold->m_generation != generation)
            co_return;
        hold->fire(true, std::nullopt);
    }
}

QCoro::Task<> TalkHold::report(AsyncTask previous, Send send, bool on, std::optional<SessionCard> answered,
                               CancelToken token)
{
    co_await previous.whenFinished();
    token.throwIfCancelled();
    bool failed = false;
    try {
        co_await send(on, std::move(answered), token);
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        // The failure goes no further than the log, so later reports and the beat carry on.
        failed = true;
    }
    // Neither the state, the card nor the error is written.
    logClientDebug(failed ? u"HOLD \u2026 failed: \u2026 \u2014 carrying on"_s : u"HOLD \u2026"_s);
}
