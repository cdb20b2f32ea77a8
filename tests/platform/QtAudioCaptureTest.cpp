#include "platform/QtAudioCapture.h"

#include "support/OwnProcess.h"
#include "support/PrivateSoundServer.h"
#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// These run against a sound server of their own, whose default microphone hears a silent sink.
namespace {

constexpr AudioStreamFormat Wanted{16000, 1, AudioStreamFormat::SampleType::float32};

TEST(QtAudioCaptureTest, deliversBlocksOfTheAskedFormatOnItsOwnThreadUntilStopped)
{
    if (handedToOwnProcess())
        return;
    PrivateSoundServer server;
    ASSERT_TRUE(server.isRunning());
    QtAudioCapture capture;
    ASSERT_EQ(capture.inputFormat(Wanted), Wanted);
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

TEST(QtAudioCaptureTest, losingTheMicrophoneOrANewDefaultIsAConfigurationChangeToldOnce)
{
    if (handedToOwnProcess())
        return;
    PrivateSoundServer server;
    ASSERT_TRUE(server.isRunning());
    QtAudioCapture capture;
    std::atomic<int> blocks = 0;
    int changes = 0;
    AudioCapture::Handlers handlers;
    handlers.onBuffer = [&](QByteArrayView) { ++blocks; };
    handlers.onConfigurationChange = [&] {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        ++changes;
    };
    capture.start(Wanted, handlers);
    ASSERT_TRUE(waitUntil([&] { return blocks >= 2; }));
    EXPECT_EQ(changes, 0);
    const auto toldOnce = [&](int expected) {
        EXPECT_TRUE(waitUntil([&] { return changes >= expected; }));
        // Not again at every later look at the list.
        EXPECT_FALSE(spinUntil([&] { return changes > expected; }, 2 * QtAudioCapture::InputsCheckInterval + 200ms));
    };

    ASSERT_TRUE(server.unplugMicrophones());
    toldOnce(1);
    ASSERT_TRUE(server.plugMicrophone(u"corvane_test_headset"_s));
    toldOnce(2);
    capture.stop();
}

TEST(QtAudioCaptureTest, withoutASoundServerThereIsNoInput)
{
    if (handedToOwnProcess())
        return;
    PrivateSoundServer::pointAudioNowhere();
    QtAudioCapture capture;
    EXPECT_FALSE(capture.inputFormat(Wanted).isUsable());
    EXPECT_THROW(capture.start(Wanted, {}), AudioCaptureError);
}

}  // namespace
