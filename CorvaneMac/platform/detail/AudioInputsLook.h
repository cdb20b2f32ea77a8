#pragma once

#include <QObject>

#include <chrono>

class QMediaDevices;
class QTimer;

// Says when the audio system's list of inputs may have changed. Qt 6.4 keeps its list current on
// PulseAudio but never announces a change there, so while started the list is also looked at on a
// fixed interval; the listener compares what it cares about itself. Main thread only.
class AudioInputsLook final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds Interval{500};

    explicit AudioInputsLook(QObject* parent = nullptr);

    void start();
    void stop();

Q_SIGNALS:
    // Qt announced a change, or the interval passed.
    void due();

private:
    QMediaDevices* m_devices;
    QTimer* m_timer;
};
