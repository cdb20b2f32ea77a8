#pragma once

#include "platform/AsyncTask.h"
#include "platform/SamplePlayer.h"
#include "platform/SignalWait.h"

#include <QByteArray>
#include <QList>
#include <QPointer>

#include <memory>
#include <optional>

// A sample player whose decoding and playback the test scripts, on the test's thread. Players made
// from one Control share it, so the test keeps the Control while the code under test owns the
// player and its samples.
class FakeSamplePlayer final : public SamplePlayer {
public:
    // A decoded sample that records what it was told and lets the test end its playback.
    class Sample final : public PlayableSample {
    public:
        Sample(double duration, bool playWorks) : m_duration(duration), m_playWorks(playWorks) {}

        double duration() const override { return m_duration; }
        bool play() override
        {
            ++plays;
            return m_playWorks;
        }
        void stop() override { ++stops; }
        void finish(bool successfully) { Q_EMIT finished(successfully); }

        int plays = 0;
        int stops = 0;

    private:
        double m_duration;
        bool m_playWorks;
    };

    struct Control {
        // What the next loads give: a sample of this duration, or SampleDecodeError when none.
        std::optional<double> duration = 2.0;
        bool playWorks = true;
        // While set, loads wait for release() (or their token) before they answer.
        bool hold = false;
        QList<QByteArray> loaded;  // the files handed to load, in order
        QList<double> longest;     // the longest duration each load was told
        QList<QPointer<Sample>> samples;
        int waiting = 0;
        TaskNotifier gate;

        void release()
        {
            hold = false;
            Q_EMIT gate.finished();
        }
        // The newest sample made; null once it is gone.
        Sample* last() const { return samples.isEmpty() ? nullptr : samples.constLast().data(); }
    };

    explicit FakeSamplePlayer(std::shared_ptr<Control> control) : m_control(std::move(control)) {}

    QCoro::Task<std::unique_ptr<PlayableSample>> load(QByteArray file, double longestSeconds,
                                                      CancelToken token) override
    {
        return loadFor(m_control, std::move(file), longestSeconds, std::move(token));
    }

private:
    static QCoro::Task<std::unique_ptr<PlayableSample>> loadFor(std::shared_ptr<Control> control, QByteArray file,
                                                                double longestSeconds, CancelToken token)
    {
        control->loaded.append(file);
        control->longest.append(longestSeconds);
        if (control->hold) {
            ++control->waiting;
            const SignalWait::End end = co_await SignalWait(&control->gate, &TaskNotifier::finished, token);
            --control->waiting;
            if (end != SignalWait::End::Emitted)
                throw CancellationError();
        }
        token.throwIfCancelled();
        if (!control->duration)
            throw SampleDecodeError();
        auto sample = std::make_unique<Sample>(*control->duration, control->playWorks);
        control->samples.append(sample.get());
        std::unique_ptr<PlayableSample> made = std::move(sample);
        co_return made;
    }

    std::shared_ptr<Control> m_control;
};
