#pragma once

#include "platform/CancelToken.h"

#include <QByteArrayView>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <stdexcept>

// The layout of the interleaved frames an audio stream delivers.
struct AudioStreamFormat {
    enum class SampleType { unsignedInt8, int16, int32, float32 };

    int sampleRate = 0;
    int channelCount = 0;
    SampleType sampleType = SampleType::float32;

    int bytesPerSample() const;
    int bytesPerFrame() const { return bytesPerSample() * channelCount; }
    // A stream of this format can carry audio at all.
    bool isUsable() const { return sampleRate > 0 && channelCount > 0; }
    bool operator==(const AudioStreamFormat&) const = default;
};

// The audio system refused to start a capture stream; the message is its own.
class AudioCaptureError : public std::runtime_error {
public:
    explicit AudioCaptureError(const QString& message);
    QString message() const;
};

// One capture stream from the desktop's default audio input. Used from the main thread, which it
// never keeps waiting on the sound server for long; buffers arrive on a capture thread of the
// stream's own.
class AudioCapture {
public:
    struct Handlers {
        // Capture thread: a block of whole interleaved frames in the stream's format.
        std::function<void(QByteArrayView frames)> onBuffer;
        // Main thread: the input device or the audio system changed under the running stream, or
        // the stream broke. The stream does not restart by itself.
        std::function<void()> onConfigurationChange;
    };

    virtual ~AudioCapture() = default;

    // The format the stream will deliver when asked for `wanted`: `wanted` itself when the
    // default input takes it, else the input's own format; a format that is not usable when
    // there is no input.
    virtual AudioStreamFormat inputFormat(const AudioStreamFormat& wanted) = 0;
    // Starts delivering buffers in inputFormat(wanted) and ends once the stream runs. Throws
    // AudioCaptureError when it does not start, also when the sound server does not answer in
    // time, and CancellationError once the token is cancelled or stop() is called meanwhile;
    // nothing runs then.
    virtual QCoro::Task<> start(AudioStreamFormat wanted, Handlers handlers, CancelToken token) = 0;
    // Ends the stream; once it returns no handler is called any more. Stopping a stream that is not
    // running does nothing.
    virtual void stop() = 0;
};
