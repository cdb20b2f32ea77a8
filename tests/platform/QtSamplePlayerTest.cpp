#include "platform/QtSamplePlayer.h"

#include "support/PrivateSoundServer.h"
#include "support/TaskRunner.h"
#include "support/VoiceSampleFiles.h"
#include "support/WaitUntil.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// One sound server for the suite: Qt Multimedia keeps to the first server it reached in a process.
class QtSamplePlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new PrivateSoundServer; }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(server->isRunning()); }

    static PrivateSoundServer* server;
    VoiceSampleFiles files;
};

PrivateSoundServer* QtSamplePlayerTest::server = nullptr;

std::unique_ptr<PlayableSample> loaded(QByteArray file, double longest = 60, std::chrono::milliseconds stall = 5s)
{
    QtSamplePlayer player(stall);
    return runTask(player.load(std::move(file), longest, CancelToken()));
}

int peak(const QList<qint16>& samples)
{
    int loudest = 0;
    for (const qint16 sample : samples)
        loudest = std::max(loudest, std::abs(int(sample)));
    return loudest;
}

TEST_F(QtSamplePlayerTest, decodesASpokenSampleAndPlaysItToItsEnd)
{
    const QByteArray file = files.speech(u"Hello, this is a voice preview."_s);
    ASSERT_FALSE(file.isEmpty());
    const std::unique_ptr<PlayableSample> sample = loaded(file);
    EXPECT_GT(sample->duration(), 1.0);
    EXPECT_LT(sample->duration(), 4.0);

    QSignalSpy ends(sample.get(), &PlayableSample::finished);
    ASSERT_TRUE(server->startRecording());
    ASSERT_TRUE(sample->play());
    EXPECT_FALSE(sample->play());  // a sample plays once
    EXPECT_GT(peak(server->recordedUntilHeard(1000)), 1000);
    ASSERT_TRUE(waitUntil([&] { return !ends.isEmpty(); }));
    EXPECT_EQ(ends.constFirst().constFirst().toBool(), true);
}

TEST_F(QtSamplePlayerTest, aStoppedSampleReportsNoEnd)
{
    const std::unique_ptr<PlayableSample> sample = loaded(files.tone(3));
    QSignalSpy ends(sample.get(), &PlayableSample::finished);
    ASSERT_TRUE(sample->play());
    sample->stop();
    EXPECT_FALSE(spinUntil([&] { return !ends.isEmpty(); }, 3500ms));
}

TEST_F(QtSamplePlayerTest, decodingStopsPastTheLongestDuration)
{
    const QByteArray file = files.tone(61);
    ASSERT_FALSE(file.isEmpty());
    EXPECT_NEAR(loaded(file, 120)->duration(), 61, 0.2);
    const double cut = loaded(file, 10)->duration();
    EXPECT_GT(cut, 10);
    EXPECT_LT(cut, 12);
    EXPECT_GT(loaded(file)->duration(), 60);
}

TEST_F(QtSamplePlayerTest, filesWithoutPlayableAudioFailToDecode)
{
    const QByteArray speech = files.speech(u"A sample cut short."_s);
    ASSERT_FALSE(speech.isEmpty());
    QByteArray scrambled = speech;
    for (qsizetype i = 0; i < scrambled.size(); i += 7)
        scrambled[i] = char(scrambled[i] ^ 0x5A);
    struct Case {
        const char* name;
        QByteArray file;
    };
    const Case cases[] = {
        {"noAudioFrames", files.silentEmpty()},
        {"cutBeforeItsIndex", speech.left(speech.size() / 2)},  // the index comes last
        {"scrambled", scrambled},
        {"notAudio", QByteArray(3000, 'x')},
        {"nothing", QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(loaded(c.file), SampleDecodeError);
    }
}

// The decoder at times reads nothing and reports nothing for a file cut short; such a decoding
// still ends, as a failure. Many cuts make a stall likely; a short stall limit keeps them quick.
TEST_F(QtSamplePlayerTest, everyFileCutShortEndsAsAFailure)
{
    const QByteArray speech = files.speech(u"A sample cut short."_s);
    ASSERT_FALSE(speech.isEmpty());
    for (qsizetype length = 100; length <= 2500; length += 100) {
        SCOPED_TRACE(length);
        EXPECT_THROW(loaded(speech.left(length), 60, 1s), SampleDecodeError);
    }
}

TEST_F(QtSamplePlayerTest, aCancelledDecodingEnds)
{
    const QByteArray file = files.tone(61);
    QtSamplePlayer player;
    const CancelToken token;
    token.cancel();
    EXPECT_THROW(runTask(player.load(file, 60, token)), CancellationError);
}

}  // namespace
