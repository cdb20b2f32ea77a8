#pragma once

#include "platform/AudioCapture.h"
#include "platform/detail/AudioInputsLook.h"

#include <QByteArray>
#include <QObject>

#include <chrono>
#include <memory>

class QThread;

// Captures the default input of the desktop's sound server (PulseAudio, or PipeWire's Pulse
// server) through Qt Multimedia. The stream runs on a thread of its own, which reads the device
// and hands it on in blocks of 1024 frames. The device disappearing, the default input changing
// or the stream breaking is reported as a configuration change; a running capture looks at the list
// of inputs as AudioInputsLook says.
class QtAudioCapture final : public QObject, public AudioCapture {
public:
    static constexpr int BlockFrames = 1024;
    static constexpr std::chrono::milliseconds InputsCheckInterval = AudioInputsLook::Interval;

    explicit QtAudioCapture(QObject* parent = nullptr);
    ~QtAudioCapture() override;

    AudioStreamFormat inputFormat(const AudioStreamFormat& wanted) override;
    void start(const AudioStreamFormat& wanted, Handlers handlers) override;
    void stop() override;

private:
    class Stream;

    void inputsChanged();
    void reportChange();

    AudioInputsLook* m_inputsLook;
    std::unique_ptr<QThread> m_thread;
    Stream* m_stream = nullptr;  // lives on m_thread
    QByteArray m_deviceId;
    bool m_devicePresent = false;
    QByteArray m_defaultId;
    std::function<void()> m_onConfigurationChange;
};
