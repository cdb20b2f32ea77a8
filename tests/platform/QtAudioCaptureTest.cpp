#include "platform/QtAudioCapture.h"

#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

using namespace Qt::StringLiterals;

// These run against the headless desktop's sound server (scripts/headless), whose default
// microphone hears a silent sink.
namespace {

constexpr AudioStreamFormat Wanted{16000, 1, AudioStreamFormat::SampleType::float32};

TEST(QtAudioCaptureTest, deliversBlocksOfTheAskedFormatOnItsOwnThreadUntilStopped)
{
    QtAudioCapture capture;
    ASSERT_EQ(capture.inputFormat(Wanted), Wanted) << "no default input: run under scripts/headless";
    std::atomic<int> blocks = 0;
    std::atomic<int> shortBlocks = 0;  // only what is left when the stream stops may be short
    std::atomic<bool> wrongSize = false;
    std::atomic<bool> onMainThread = false;
    AudioCapture::Handlers handlers;
    handlers.onBuffer = [&](QByteArrayView frames) {
        const qsizetype full = QtAudioCapture::BlockFrames * Wanted.bytesPerFrame();
        wrongSize = wrongSize || frames.size() > full || frames.size() % Wanted.bytesPerFrame() != 0;
        shortBlocks += frames.size() < full ? 1 : 0;
        onMainThread = onMainThread || QThread::currentThread() == QCoreApplication::instance()->thread();
        ++blocks;
    };
    capture.start(Wanted, handlers);
    ASSERT_TRUE(waitUntil([&] { return blocks >= 8; })) << "blocks: " << blocks;
    capture.stop();
    const int stoppedAt = blocks;
    EXPECT_FALSE(spinUntil([&] { return blocks > stoppedAt; }, std::chrono::milliseconds(200)));
    EXPECT_FALSE(wrongSize);
    EXPECT_LE(shortBlocks, 1);
    EXPECT_FALSE(onMainThread);
    capture.stop();  // a second stop does nothing
}

}  // namespace
