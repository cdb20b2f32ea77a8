#pragma once

#include "platform/AudioCapture.h"
#include "platform/detail/AudioInputsLook.h"

#include <QByteArray>
#include <QObject>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

class QThread;
class Sleeper;

// Captures the default input of the desktop's sound server (PulseAudio, or PipeWire's Pulse
// server) through Qt Multimedia. The stream runs on a thread of its own, which opens and reads the
// device and hands it on in blocks of 1024 frames. A sound server that stalls there never holds up
// the main thread: a start it has not answered within StartLimit fails, a stop waits for it at most
// StopLimit, and a thread still stuck in the server is left to end on its own. The device
// disappearing, the default input changing or the stream breaking is reported as a configuration
// change; a running capture looks at the list of inputs as AudioInputsLook says.
class QtAudioCapture final : public QObject, public AudioCapture {
public:
    static constexpr int BlockFrames = 1024;
    static constexpr std::chrono::milliseconds InputsCheckInterval = AudioInputsLook::Interval;
    static constexpr std::chrono::seconds StartLimit{4};
    static constexpr std::chrono::seconds StopLimit{2};

    // Times the start's limit with `sleeper` (which must outlive the capture), else with a timer.
    explicit QtAudioCapture(Sleeper* sleeper = nullptr, QObject* parent = nullptr);
    ~QtAudioCapture() override;

    AudioStreamFormat inputFormat(const AudioStreamFormat& wanted) override;
    QCoro::Task<> start(AudioStreamFormat wanted, Handlers handlers, CancelToken token) override;
    void stop() override;

private:
    class Stream;
    struct Opening;

    static QCoro::Task<> limitStart(Sleeper* sleeper, std::shared_ptr<Opening> opening, CancelToken token);
    // Ends the stream's thread, waiting at most `wait` for it; after that it ends on its own.
    void endStream(std::chrono::milliseconds wait);
    void inputsChanged();
    void reportChange();

    std::unique_ptr<Sleeper> m_ownSleeper;
    Sleeper* m_sleeper;
    AudioInputsLook* m_inputsLook;
    QThread* m_thread = nullptr;
    Stream* m_stream = nullptr;  // lives on m_thread
    std::shared_ptr<std::atomic<bool>> m_silenced;  // set: the stream hands nothing on
    std::shared_ptr<Opening> m_opening;  // while a start waits for the stream
    QByteArray m_deviceId;
    bool m_devicePresent = false;
    QByteArray m_defaultId;
    std::function<void()> m_onConfigurationChange;
};
