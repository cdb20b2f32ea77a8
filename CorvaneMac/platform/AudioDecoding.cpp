#include "platform/AudioDecoding.h"

#include "platform/AsyncTask.h"
#include "platform/SamplePlayer.h"
#include "platform/SignalWait.h"

#include <QAudioBuffer>
#include <QAudioDecoder>
#include <QBuffer>
#include <QTimer>

#include <memory>

namespace {

// One decoding run: the decoder reads the file from memory and its output is collected until it
// ends, fails, stalls or passes the most frames wanted.
struct Decoding {
    QBuffer source;
    QAudioDecoder decoder;
    QTimer stall;
    DecodedAudio out;
    qint64 mostFrames = 0;
    bool failed = false;
    bool over = false;  // nothing more is read once the run ended
    TaskNotifier ended;

    void take()
    {
        if (over)
            return;
        const QAudioBuffer buffer = decoder.read();
        if (!buffer.isValid())
            return;
        stall.start();
        out.pcm.append(buffer.constData<char>(), buffer.byteCount());
        out.frames += buffer.frameCount();
        if (out.frames > mostFrames)
            end(false);  // the rest is not wanted: the sound is too long already
    }
    void end(bool failure)
    {
        if (over)
            return;
        over = true;
        failed = failure;
        stall.stop();
        Q_EMIT ended.finished();
    }
};

}  // namespace

QCoro::Task<DecodedAudio> decodeAudio(QByteArray file, QAudioFormat format, qint64 mostFrames,
                                      std::chrono::milliseconds stallLimit, CancelToken token)
{
    const auto run = std::make_unique<Decoding>();
    run->mostFrames = mostFrames;
    run->source.setData(std::move(file));
    run->source.open(QIODevice::ReadOnly);
    run->decoder.setSourceDevice(&run->source);
    run->decoder.setAudioFormat(format);
    run->out.format = format;
    Decoding* decoding = run.get();
    QObject::connect(&run->decoder, &QAudioDecoder::bufferReady, &run->ended, [decoding] { decoding->take(); });
    QObject::connect(&run->decoder, &QAudioDecoder::finished, &run->ended, [decoding] { decoding->end(false); });
    QObject::connect(&run->decoder, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), &run->ended,
                     [decoding] { decoding->end(true); });
    run->stall.setSingleShot(true);
    run->stall.setInterval(stallLimit);
    QObject::connect(&run->stall, &QTimer::timeout, &run->ended, [decoding] { decoding->end(true); });
    run->stall.start();
    run->decoder.start();
    if (co_await SignalWait(&run->ended, &TaskNotifier::finished, token) != SignalWait::End::Emitted) {
        run->decoder.stop();
        throw CancellationError();
    }
    run->decoder.stop();
    if (run->failed)
        throw SampleDecodeError();
    co_return std::move(run->out);
}
