// The demo hub's speaker agent, read by the application's own readers: the unit file names its
// root, the heartbeat and marker tell when it plays, the meter block follows the words after the
// opening, the captions come word by word and clear at the end, and a skip request ends a line.
#include "support/devhub/DevHubSpeaker.h"

#include "live/MacLocalPlayback.h"
#include "platform/SystemClock.h"
#include "speaker/MacCaptionReader.h"
#include "speaker/MacMeterReader.h"
#include "support/FakeCaptionAgent.h"
#include "support/SpeakerAgentFiles.h"
#include "support/WaitUntil.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

double wallNow()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

class DevHubSpeakerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid() && runtime.isValid());
        ASSERT_EQ(::chmod(native(runtime.path()).constData(), 0700), 0);
    }

    std::unique_ptr<DevHubSpeaker> install()
    {
        QString error;
        auto speaker = DevHubSpeaker::install({home.path(), runtime.path(), u"desk"_s, false}, error);
        EXPECT_TRUE(speaker) << error.toStdString();
        return speaker;
    }

    static DevHubSpokenLine line(const QString& id)
    {
        return {id, u"Run pie test. Press control plus c."_s, u"Amber"_s, u"Fix the build"_s, u"claude"_s,
                u"laptop"_s, u"t1"_s};
    }

    std::optional<MacLocalPlayback> playback() const { return MacLocalPlayback::read(home.path(), wallNow()); }

    QTemporaryDir home;
    QTemporaryDir runtime;
};

TEST_F(DevHubSpeakerTest, installsOnlyInAHomeWithoutASpeakerUnitAndLeavesNothingBehind)
{
    {
        const auto speaker = install();
        ASSERT_TRUE(speaker);
        EXPECT_EQ(MacLocalPlayback::speakerRoot(home.path()), speaker->root());
        QString error;
        EXPECT_FALSE(DevHubSpeaker::install({home.path(), runtime.path(), u"desk"_s, false}, error));
        EXPECT_TRUE(error.contains(u"exists"_s)) << error.toStdString();
    }
    EXPECT_FALSE(QFile::exists(unitPath(home.path())));
    EXPECT_FALSE(QFile::exists(home.filePath(u".local/share/corvane-dev-hub/speaker"_s)));

    writeUnit(home.path(), unitRunning(u"/opt/agent"_s));
    QString error;
    EXPECT_FALSE(DevHubSpeaker::install({home.path(), runtime.path(), u"desk"_s, false}, error));
    QFile unit(unitPath(home.path()));
    ASSERT_TRUE(unit.open(QIODevice::ReadOnly));
    EXPECT_EQ(unit.readAll(), unitRunning(u"/opt/agent"_s));
}

TEST_F(DevHubSpeakerTest, aLineReadsAsTheApplicationReadsIt)
{
    const auto speaker = install();
    ASSERT_TRUE(speaker);
    const MacMeterReader meter(speaker->root());
    ASSERT_TRUE(waitUntil([&] { return playback().has_value(); }));
    EXPECT_FALSE(playback()->playing);
    EXPECT_EQ(playback()->device, u"desk"_s);
    EXPECT_EQ(meter.look().at(SystemClock().uptime()).kind, MacMeterReading::Kind::ended);

    CaptionDeliveries captions;
    const auto reader = MacCaptionReader::make(speaker->root(), runtime.path(), captions.callback());
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->path(), speaker->captionSocket());
    reader->start();
    ASSERT_TRUE(waitUntil([&] { return speaker->captionReaders() == 1; }));

    bool finished = false;
    bool skipped = true;
    QObject::connect(speaker.get(), &DevHubSpeaker::finished, [&](const QString& id, bool wasSkipped) {
        finished = id == u"l1"_s;
        skipped = wasSkipped;
    });
    speaker->speak(line(u"l1"_s));
    const std::optional<MacLocalPlayback> playing = playback();
    ASSERT_TRUE(playing && playing->playing && playing->attempt);
    const MacMeterReading opening = meter.look().at(SystemClock().uptime());
    ASSERT_EQ(opening.kind, MacMeterReading::Kind::active);
    ASSERT_TRUE(opening.frame.metadata);
    EXPECT_TRUE(opening.frame.metadata->isOpening);
    EXPECT_EQ(opening.frame.metadata->title, u"Fix the build"_s);
    EXPECT_EQ(opening.frame.voice, u"Amber"_s);

    double loudest = 0;
    ASSERT_TRUE(waitUntil([&] {
        const MacMeterReading now = meter.look().at(SystemClock().uptime());
        if (now.kind == MacMeterReading::Kind::active)
            loudest = std::max(loudest, now.frame.bands[0]);
        return finished;
    }));
    EXPECT_FALSE(skipped);
    EXPECT_GT(loudest, 0.5);
    EXPECT_EQ(meter.look().at(SystemClock().uptime()).kind, MacMeterReading::Kind::ended);
    EXPECT_FALSE(playback()->playing);
    EXPECT_TRUE(playback()->drained.contains(u"l1"_s));

    // The agent's writes leave with the event loop's turns.
    ASSERT_TRUE(waitUntil([&] { return captions.all().size() >= 8; }));
    const auto delivered = captions.all();
    QStringList texts;
    for (const auto& caption : delivered) {
        if (caption)
            texts.append(caption->text);
    }
    EXPECT_EQ(texts, (QStringList{u"Run"_s, u"Run pie"_s, u"Run pie test."_s, u"Press"_s, u"Press control"_s,
                                  u"Press control plus"_s, u"Press control plus c."_s}));
    EXPECT_FALSE(delivered.last().has_value()) << "the captions clear at the end";
    reader->stop();
}

TEST_F(DevHubSpeakerTest, aSkipRequestForTheAttemptEndsTheLine)
{
    const auto speaker = install();
    ASSERT_TRUE(speaker);
    std::optional<bool> skipped;
    QObject::connect(speaker.get(), &DevHubSpeaker::finished, [&](const QString&, bool wasSkipped) { skipped = wasSkipped; });
    speaker->speak(line(u"l2"_s));
    const std::optional<MacLocalPlayback> playing = playback();
    ASSERT_TRUE(playing && playing->attempt);
    ASSERT_TRUE(playing->attempt->requestSkip(wallNow()));
    ASSERT_TRUE(waitUntil([&] { return skipped.has_value(); }));
    EXPECT_TRUE(*skipped);
    EXPECT_FALSE(playback()->playing);
    EXPECT_FALSE(speaker->isSpeaking());
}

}  // namespace
