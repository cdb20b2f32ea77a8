#pragma once

#include "platform/AsyncTask.h"
#include "platform/MemoryPressureSource.h"
#include "platform/OwnedFd.h"

#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class QSocketNotifier;
class Sleeper;

// Memory pressure from the kernel's pressure-stall information (/proc/pressure/memory). It arms a
// kernel trigger when the system lets this user make one (Linux 6.4 and later, or a privileged
// process): 150 ms of stall in a 2 s window wakes it. Otherwise it reads the file every 10 s and
// reports pressure while tasks stalled for 7.5% or more of the last 10 s, the same share. Without
// the file (no PSI in the kernel) it never reports. The sleeper must outlive the source.
class PsiMemoryPressureSource final : public MemoryPressureSource {
    Q_OBJECT

public:
    enum class Mode { trigger, poll, none };

    static constexpr std::chrono::seconds PollInterval{10};
    static constexpr double PollThresholdPercent = 7.5;
    static inline const QString DefaultPath = QStringLiteral("/proc/pressure/memory");

    explicit PsiMemoryPressureSource(Sleeper& sleeper, QObject* parent = nullptr);
    // Tests read another file, and may skip the trigger.
    PsiMemoryPressureSource(QString path, bool tryTrigger, Sleeper& sleeper, QObject* parent = nullptr);
    ~PsiMemoryPressureSource() override;

    Mode mode() const { return m_mode; }

    // The share of time some task stalled on memory over the last 10 s, in percent, from the
    // file's text; none when the text holds no such figure.
    static std::optional<double> someAverage10(QByteArrayView text);

private:
    bool armTrigger();
    void startPolling(Sleeper& sleeper);

    QString m_path;
    Mode m_mode = Mode::none;
    OwnedFd m_trigger;
    std::unique_ptr<QSocketNotifier> m_notifier;
    AsyncTask m_poll;
};
