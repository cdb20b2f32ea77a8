#include "speech/MacSendEarcon.h"

#include "speech/MacVoiceInputPrefs.h"
#include "speech/WAVEncoding.h"

#include "hub/WAVSniffing.h"

#include "platform/UserDefaults.h"
#include "support/OwnProcess.h"
#include "support/PrivateSoundServer.h"

#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Voice-input preferences over a user-defaults file of the test's own.
class Preferences {
public:
    Preferences() : defaults(folder.filePath(u"defaults.ini"_s)), prefs(defaults) {}

    QTemporaryDir folder;
    UserDefaults defaults;
    MacVoiceInputPrefs prefs;
};

qint16 sampleAt(const QByteArray& wav, int index)
{
    return qFromLittleEndian<qint16>(wav.constData() + WAVHeaderSize + 2 * index);
}

int peak(const QList<qint16>& samples)
{
    int loudest = 0;
    for (const qint16 sample : samples)
        loudest = std::max(loudest, std::abs(int(sample)));
    return loudest;
}

// How many samples lie from the first to the last one above a twentieth of the peak.
qsizetype audibleSpan(const QList<qint16>& samples)
{
    const int threshold = peak(samples) / 20;
    const auto loud = [threshold](qint16 sample) { return std::abs(int(sample)) > threshold; };
    const auto first = std::find_if(samples.begin(), samples.end(), loud);
    const auto last = std::find_if(samples.rbegin(), samples.rend(), loud).base();
    return first < last ? last - first : 0;
}

TEST(MacSendEarconTest, theChimeIsTwoTonesOf68MillisecondsAt24kHz)
{
    Preferences preferences;
    MacSendEarcon earcon(preferences.prefs);
    const QByteArray& wav = earcon.chimeWAV();
    ASSERT_EQ(wav.size(), 3308);
    EXPECT_TRUE(looksLikeWAV(wav));
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 24), 24000u);
    EXPECT_EQ(sampleAt(wav, 0), 0);
    const auto expected = [](int index, double frequency, double envelope) {
        const double t = index / 24000.0;
        const double sample = 0.2 * envelope
            * (std::sin(2 * std::numbers::pi * frequency * t) + 0.22 * std::sin(4 * std::numbers::pi * frequency * t));
        return qint16(double(float(sample)) * 32767);
    };
    // The rise ends at sample 272; sample 816 starts the 880 Hz tone at full envelope, with time
    // running on from the first tone.
    EXPECT_NEAR(sampleAt(wav, 272), expected(272, 660, 1 - 0.25 * 272 / 816), 1);
    EXPECT_NEAR(sampleAt(wav, 816), expected(816, 880, 1), 1);
    EXPECT_NEAR(sampleAt(wav, 1224), expected(1224, 880, 0.5), 1);
    EXPECT_EQ(&earcon.chimeWAV(), &wav);
}

TEST(MacSendEarconTest, playsTheChimeOnTheDefaultOutputAtItsVolume)
{
    if (handedToOwnProcess())
        return;
    PrivateSoundServer server;
    ASSERT_TRUE(server.isRunning());
    Preferences preferences;
    MacSendEarcon earcon(preferences.prefs);
    ASSERT_TRUE(server.startRecording());
    earcon.play();
    ASSERT_NE(earcon.player(), nullptr);
    // The chime, and a good stretch of silence after it.
    const QList<qint16> heard = server.recordedUntilHeard(100, 500ms);

    QList<qint16> chime;
    for (int index = 0; index < 1632; ++index)
        chime.append(sampleAt(earcon.chimeWAV(), index));
    EXPECT_NEAR(peak(heard), MacSendEarcon::Volume * peak(chime), 0.1 * MacSendEarcon::Volume * peak(chime));
    // The chime once, about as long as the synthesised one (a loaded machine may lose a few ms).
    EXPECT_NEAR(audibleSpan(heard), audibleSpan(chime), audibleSpan(chime) / 10);
}

TEST(MacSendEarconTest, playsNothingWhenTheChimeIsTurnedOff)
{
    if (handedToOwnProcess())
        return;
    PrivateSoundServer server;
    ASSERT_TRUE(server.isRunning());
    Preferences preferences;
    preferences.prefs.setSendEarconEnabled(false);
    MacSendEarcon earcon(preferences.prefs);
    ASSERT_TRUE(server.startRecording());
    earcon.play();
    EXPECT_EQ(earcon.player(), nullptr);
    EXPECT_EQ(peak(server.recorded(400ms)), 0);
}

TEST(MacSendEarconTest, staysSilentWithoutAnOutput)
{
    if (handedToOwnProcess())
        return;
    PrivateSoundServer::pointAudioNowhere();
    Preferences preferences;
    MacSendEarcon earcon(preferences.prefs);
    earcon.play();
    EXPECT_EQ(earcon.player(), nullptr);
}

}  // namespace
