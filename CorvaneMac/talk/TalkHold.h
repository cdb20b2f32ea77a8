#pragma once

#include "hub/SessionCard.h"
#include "platform/AsyncTask.h"
#include "platform/CancelToken.h"

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class Sleeper;

// The listening beat: while the user is talking it tells the hub that listening is on, at once and
// then every `every` seconds, and when the capture ends that listening stopped, with the card the
// capture answered. Reports reach the hub in the order they were made, each after the one before
// has finished; a failed report is logged and the beat goes on. Reports already made still go out
// after the hold is gone. Main thread only.
class TalkHold final : public QObject {
    Q_OBJECT

public:
    // Tells the hub listening is on (true) or off (false); the answered card goes with off.
    using Send = std::function<QCoro::Task<>(bool on, std::optional<SessionCard> answered, CancelToken token)>;

    static constexpr double DefaultPeriod = 45.0;

    // `sleeper` waits between beats and must outlive the hold; the period must be positive and
    // finite. Without `send` nothing is reported.
    TalkHold(Send send, Sleeper& sleeper, double every = DefaultPeriod, QObject* parent = nullptr);
    ~TalkHold() override;

    // Reports on and starts the beat; nothing when it runs already.
    void start();
    // Stops the beat and reports off; nothing when it does not run.
    void stop(std::optional<SessionCard> answered = std::nullopt);

    bool isOn() const { return m_on; }
    double every() const { return m_every; }
    // The latest report, which the next one waits for; a finished task before the first.
    const AsyncTask& tail() const { return m_tail; }

private:
    void fire(bool on, std::optional<SessionCard> answered);
    static QCoro::Task<> beat(QPointer<TalkHold> hold, qint64 generation, CancelToken token);
    static QCoro::Task<> report(AsyncTask previous, Send send, bool on, std::optional<SessionCard> answered,
                                CancelToken token);

    Send m_send;
    Sleeper& m_sleeper;
    double m_every;
    bool m_on = false;
    qint64 m_generation = 0;
    std::optional<AsyncTask> m_beat;
    AsyncTask m_tail;
};
