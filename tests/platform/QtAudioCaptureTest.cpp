#include "platform/QtAudioCapture.h"

#include "platform/AsyncTask.h"
#include "support/ManualClock.h"
#include "support/OwnProcess.h"
#include "support/PrivateSoundServer.h"
#include "support/TaskRunner.h"
#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// These run against a sound server of their own, whose default microphone hears a silent sink.
namespace {

constexpr AudioStreamFormat Wanted{16000, 1, AudioStreamFormat::SampleType::float32};

// The threads of this process that capture audio, by the name their stream gives them.
int captureThreads()
{
    int count = 0;
    for (const QString& task : QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(u"/proc/self/task/%1/comm"_s.arg(task));
        count += name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "audio capture";
    }
    return count;
}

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
    runTask(capture.start(Wanted, handlers, CancelToken()));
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
    runTask(capture.start(Wanted, handlers, CancelToken()));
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

TEST(QtAudioCaptureTest, aSoundServerThatStopsAnsweringEndsTheStartWithoutHoldingTheMainThread)
{
    if (handedToOwnProcess())
        return;
    PrivateSoundServer server;
    ASSERT_TRUE(server.isRunning());
    ManualClock clock;
    QtAudioCapture capture(&clock);
    ASSERT_EQ(capture.inputFormat(Wanted), Wanted);
    struct Case {
        const char* name;
        bool cancelled;  // else the time limit passes
        QString failure;
    };
    const Case cases[] = {
        {"timeLimit", false, u"The sound server did not answer"_s},
        {"cancelled", true, u"cancelled"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> blocks = 0;
        AudioCapture::Handlers handlers;
        handlers.onBuffer = [&](QByteArrayView) { ++blocks; };
        ASSERT_TRUE(server.freeze());
        std::optional<QString> failure;
        const AsyncTask starting = AsyncTask::start("capture start", [&](CancelToken token) -> QCoro::Task<> {
            try {
                co_await capture.start(Wanted, handlers, token);
                failure = QString();
            } catch (const AudioCaptureError& error) {
                failure = error.message();
            } catch (const CancellationError&) {
                failure = u"cancelled"_s;
            }
        });
        // The capture thread waits on the stopped server; the main thread's loop turns on.
        EXPECT_FALSE(spinUntil([&] { return failure.has_value(); }, std::chrono::milliseconds(500)));
        EXPECT_EQ(captureThreads(), 1);
        if (c.cancelled)
            starting.cancel();
        else
            runTask(clock.advance(QtAudioCapture::StartLimit));
        ASSERT_TRUE(waitUntil([&] { return failure.has_value(); }));
        EXPECT_EQ(failure, c.failure);
        capture.stop();  // returns at once: nothing runs
        ASSERT_TRUE(server.thaw());
        // Once the server answers, the thread it held ends by itself and hands nothing on.
        EXPECT_TRUE(waitUntil([] { return captureThreads() == 0; }));
        EXPECT_EQ(blocks, 0);
    }
    // The capture starts again as usual.
    std::atomic<int> blocks = 0;
    AudioCapture::Handlers handlers;
    handlers.onBuffer = [&](QByteArrayView) { ++blocks; };
    runTask(capture.start(Wanted, handlers, CancelToken()));
    EXPECT_TRUE(waitUntil([&] { return blocks >= 2; }));
    capture.stop();
}

TEST(QtAudioCaptureTest, withoutASoundServerThereIsNoInput)
{
    if (handedToOwnProcess())
        return;
    PrivateSoundServer::pointAudioNowhere();
    QtAudioCapture capture;
    EXPECT_FALSE(capture.inputFormat(Wanted).isUsable());
    EXPECT_THROW(runTask(capture.start(Wanted, {}, CancelToken())), AudioCaptureError);
}

}  // namespace
