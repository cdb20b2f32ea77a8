#pragma once

#include "platform/CancelToken.h"

#include <QByteArray>
#include <QObject>

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>

// A sound file that could not be decoded (unreadable, no audio in it, or no output to decode for).
class SampleDecodeError : public std::exception {
public:
    const char* what() const noexcept override { return "SampleDecodeError"; }
};

// One decoded sound sample, played at most once on the default output. Main thread only.
class PlayableSample : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Seconds of decoded audio.
    virtual double duration() const = 0;
    // Starts playing; false when the output refuses.
    virtual bool play() = 0;
    // Stops playing; no finished() follows.
    virtual void stop() = 0;

Q_SIGNALS:
    // Playback ended by itself: all of the sample was played (true), or the output failed (false).
    void finished(bool successfully);
};

// Decodes sound files held in memory into samples ready to play.
class SamplePlayer {
public:
    virtual ~SamplePlayer() = default;

    // Decodes an MPEG-4 audio file. Decoding stops once more than `longestSeconds` of audio came
    // out, so the sample's duration then exceeds it without the rest being decoded. Throws
    // SampleDecodeError, or CancellationError when the token is cancelled.
    virtual QCoro::Task<std::unique_ptr<PlayableSample>> load(QByteArray file, double longestSeconds,
                                                              CancelToken token) = 0;
};
