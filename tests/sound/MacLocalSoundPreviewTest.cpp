/*
 * Tests the sound preview from the arithmetic up to real playback. The first tests check the
 * limiter, the mixing offset and the computed length without any audio device. The later ones
 * start a private sound server, one to record what the player sends out and one to compare a
 * configured output name with the default output. A manual clock decides when playback counts as
 * finished, so that check needs no waiting.
 */
#include "sound/MacLocalSoundPreview.h"

#include "SoundFolder.h"
#include "sound/PreviewMusic.h"
#include "sound/SoundFileIO.h"
#include "sound/detail/PreviewRender.h"
#include "support/ManualClock.h"
#include "support/OwnProcess.h"
#include "support/PrivateSoundServer.h"
#include "support/WaitUntil.h"

#include <QAudioDevice>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMediaDevices>

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// At gain 1 samples pass unchanged and are clipped at 1. Above that, the knee decides: 0.3 * 2 =
// 0.6 lies below it and is only scaled, while 0.4 * 2 = 0.8 lies above it and is bent to stay
// under 0.8912508, which is -1 dB. Even a gain of 1e30 stays within KneeLevel + KneeWidth, and the
// sign is kept.
TEST(PreviewRender, theVoiceStartsAfterItsLeadAndIsLimitedBelowFullScale)
{
    struct Case {
        const char* name;
        float sample;
        float gain;
        float low;
        float high;
    };
    const Case cases[] = {
        {"unityPassesQuietSamples", 0.5f, 1.0f, 0.5f, 0.5f},
        {"unityClipsAtFullScale", 1.5f, 1.0f, 1.0f, 1.0f},
        {"unityClipsNegative", -1.5f, 1.0f, -1.0f, -1.0f},
        {"belowTheKneeScaled", 0.3f, 2.0f, 0.6f, 0.6f},
        {"aboveTheKneeUnderMinusOneDb", 0.4f, 2.0f, PreviewRender::KneeLevel, 0.8912508f},
        {"hugeGainStaysAtMinusOneDb", 0.4f, 1e30f, 0.89f, PreviewRender::KneeLevel + PreviewRender::KneeWidth},
        {"hugeGainNegative", -0.4f, 1e30f, -(PreviewRender::KneeLevel + PreviewRender::KneeWidth), -0.89f},
        {"silenceStaysSilent", 0.0f, 1e30f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float shaped = PreviewRender::shape(c.sample, c.gain);
        EXPECT_GE(shaped, c.low);
        EXPECT_LE(shaped, c.high);
        EXPECT_LT(std::abs(shaped), 1.0f + 1e-6f);
    }
    EXPECT_NE(PreviewRender::shape(0.4f, 2.0f), 0.8f) << "soft-limited, not passed";

    const std::vector<float> voice{0.1f, 0.2f, 0.3f};
    // Filled with 1 to show that the voice is added to what is there. Frames 3 and 4 come before
    // the voice and stay at 1, frames 5 and 6 get 0.1 and 0.2, and the 0.3 falls past the end of
    // this block.
    std::vector<float> out(4, 1.0f);
    PreviewRender::addVoice(voice, 5, 3, 1.0f, out);  // frames 3 to 6 of a voice that starts at 5
    EXPECT_EQ(out, (std::vector<float>{1.0f, 1.0f, 1.1f, 1.2f}));
}

// Writes the music and a voice of that many seconds at 24000 Hz.
void writeSamples(const SoundFolder& folder, double voiceSeconds, float level = 0.5f)
{
    folder.store().writeBackgroundSample();
    // At 24000 samples a second, 3 seconds make 72000 samples.
    std::vector<float> voice(std::size_t(voiceSeconds * 24000));
    for (std::size_t i = 0; i < voice.size(); ++i)
        voice[i] = level * float(std::sin(2 * M_PI * 440 * double(i) / 24000));
    folder.write(u"sound-preview/voice.wav"_s, wavData({voice}, 24000));
}

// The music lasts 8 s and the voice starts after 2 s, so the length is the larger of 8 and 2 plus
// the voice: 3 s of voice gives 8, 9 s gives 11.
TEST(MacLocalSoundPreview, lastsAsLongAsTheMusicOrTheVoiceAfterItsLead)
{
    const SoundFolder folder;
    const MacSoundStore store = folder.store();
    writeSamples(folder, 3);
    EXPECT_DOUBLE_EQ(MacLocalSoundPreview(store.backgroundSampleURL(), store.voiceSampleURL(), 0).length(), 8.0);
    writeSamples(folder, 9);
    EXPECT_DOUBLE_EQ(MacLocalSoundPreview(store.backgroundSampleURL(), store.voiceSampleURL(), 0).length(), 11.0);

    // A file cut off inside its header makes the constructor throw, so no player exists for it.
    folder.write(u"sound-preview/voice.wav"_s, "RIFF");
    EXPECT_THROW(MacLocalSoundPreview(store.backgroundSampleURL(), store.voiceSampleURL(), 0), MacSoundFileError);
}

// The range is clipped to the samples, so an end past the recording is allowed and an empty range
// gives 0. Taking the sample as int lets -32768 count as 32768.
int peak(const QList<qint16>& samples, qsizetype from, qsizetype to)
{
    int loudest = 0;
    for (qsizetype i = std::max<qsizetype>(from, 0); i < std::min(to, samples.size()); ++i)
        loudest = std::max(loudest, std::abs(int(samples[i])));
    return loudest;
}

// Plays through a sound server of its own: the music from the start, the voice over it later,
// limited below full scale at a loud gain, and the player says it plays until its end.
TEST(MacLocalSoundPreview, playsTheMusicAndTheVoiceOnTheDefaultOutput)
{
    // Comes before anything else, so that no server is started when the test has been handed over.
    if (handedToOwnProcess())
        return;
    PrivateSoundServer server;
    ASSERT_TRUE(server.isRunning());
    const SoundFolder folder;
    const MacSoundStore store = folder.store();
    writeSamples(folder, 2, 0.9f);
    ManualClock clock;
    MacLocalSoundPreview player(store.backgroundSampleURL(), store.voiceSampleURL(), 20, &clock);
    EXPECT_FALSE(player.isPlaying());
    // Recording starts before the player, or the opening with the music alone could be missed.
    ASSERT_TRUE(server.startRecording());
    player.start();
    EXPECT_TRUE(player.isPlaying());
    // The voice sounds from 2 s to 4 s, so 3.5 s of recording takes in about 1.5 s of it. The
    // length check below demands more than 3 s, which leaves at least 1 s of voice.
    const QList<qint16> heard = server.recorded(3500ms);
    player.stop();
    EXPECT_FALSE(player.isPlaying());
    ASSERT_GT(heard.size(), 24000 * 3);
    // The sink is 24000 Hz mono: the first second holds the music alone, quiet; the voice at 20 dB
    // is soft-limited under -1 dBFS (a mono sink averages the two equal channels).
    const int music = peak(heard, 0, 24000);
    const int voice = peak(heard, 0, heard.size());
    EXPECT_GT(music, 300);
    EXPECT_LT(music, 12000);
    EXPECT_GT(voice, 20000);

    // A second player on the same clock, with 2 s of voice and therefore 8 s long. It still plays
    // at 8.19 s and has ended at 8.21 s, which places the limit between the two.
    MacLocalSoundPreview timed(store.backgroundSampleURL(), store.voiceSampleURL(), 0, &clock);
    timed.start();
    clock.setWallSeconds(clock.wallSeconds() + timed.length() + 0.19);
    EXPECT_TRUE(timed.isPlaying());
    clock.setWallSeconds(clock.wallSeconds() + 0.02);
    EXPECT_FALSE(timed.isPlaying()) << "0.2 s after its length";
}

// Against a sound server with two outputs: the voice plays elsewhere only when the configuration
// names an existing output that is not the default one.
TEST(MacSoundStore, voiceOutputElsewhereComparesTheNamedOutputWithTheDefault)
{
    if (handedToOwnProcess())
        return;
    PrivateSoundServer server;
    ASSERT_TRUE(server.isRunning());
    ASSERT_TRUE(server.addOutput(u"desk_speakers"_s, u"Desk Speakers"_s));
    // The new output may take a moment to appear in the list of devices, so the test waits for it.
    ASSERT_TRUE(waitUntil([] {
        return std::ranges::any_of(QMediaDevices::audioOutputs(),
                                   [](const QAudioDevice& d) { return d.description() == u"Desk Speakers"_s; });
    }));
    const QString current = QMediaDevices::defaultAudioOutput().description();
    // If the new output had become the default, the first case could not be true.
    ASSERT_NE(current, u"Desk Speakers"_s);
    struct Case {
        const char* name;
        QJsonValue named;
        bool elsewhere;
    };
    // The name is trimmed and matched without regard to case, and a part of it is enough: "  desk
    // SPEAK " finds Desk Speakers. Blank text, a number or a name that matches nothing gives
    // false.
    const Case cases[] = {
        {"anotherOutput", u"  desk SPEAK "_s, true},
        {"theDefaultOutput", current, false},
        {"noSuchOutput", u"bluetooth"_s, false},
        {"blank", u"   "_s, false},
        {"notText", 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SoundFolder folder;
        // Written before the store is made, in a new folder for each case, so no earlier setting
        // carries over.
        folder.write(u"config.local.json"_s, QJsonDocument(QJsonObject{{u"output_device"_s, c.named}}).toJson());
        EXPECT_EQ(folder.store().voiceOutputElsewhere(), c.elsewhere);
    }
}

}  // namespace
