#include "speech/WAVEncoding.h"

#include "speech/MacSendEarcon.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

quint32 u32At(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

qint16 sampleAt(const QByteArray& bytes, int index)
{
    return qFromLittleEndian<qint16>(bytes.constData() + 44 + 2 * index);
}

TEST(WAVEncodingTest, noSamplesGiveTheBareCanonicalHeader)
{
    const QByteArray wav = encodeWAV({}, 16000);
    ASSERT_EQ(wav.size(), 44);
    EXPECT_EQ(wav.left(4), "RIFF");
    EXPECT_EQ(u32At(wav, 4), 36u);
    EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32At(wav, 16), 16u);
    EXPECT_EQ(qFromLittleEndian<quint16>(wav.constData() + 20), 1);
    EXPECT_EQ(qFromLittleEndian<quint16>(wav.constData() + 22), 1);
    EXPECT_EQ(u32At(wav, 24), 16000u);
    EXPECT_EQ(u32At(wav, 28), 32000u);
    EXPECT_EQ(qFromLittleEndian<quint16>(wav.constData() + 32), 2);
    EXPECT_EQ(qFromLittleEndian<quint16>(wav.constData() + 34), 16);
    EXPECT_EQ(wav.mid(36, 4), "data");
    EXPECT_EQ(u32At(wav, 40), 0u);
}

TEST(WAVEncodingTest, samplesAreClippedTruncatedAndNonFiniteSilenced)
{
    struct Case {
        const char* name;
        float sample;
        qint16 expected;
    };
    const Case cases[] = {
        {"one", 1.0f, 32767},
        {"aboveOne", 1.5f, 32767},
        {"minusOne", -1.0f, -32768},
        {"belowMinusOne", -2.0f, -32768},
        {"half", 0.5f, 16383},
        {"truncatedTowardsZero", -0.99999f, -32766},
        {"notANumber", std::numeric_limits<float>::quiet_NaN(), 0},
        {"infinity", std::numeric_limits<float>::infinity(), 0},
    };
    QList<float> samples;
    for (const Case& c : cases)
        samples.append(c.sample);
    const QByteArray wav = encodeWAV(samples, 24000);
    ASSERT_EQ(wav.size(), 44 + 2 * int(samples.size()));
    EXPECT_EQ(u32At(wav, 4), 36u + 2 * samples.size());
    EXPECT_EQ(u32At(wav, 40), 2u * samples.size());
    for (int index = 0; index < int(std::size(cases)); ++index) {
        SCOPED_TRACE(cases[index].name);
        EXPECT_EQ(sampleAt(wav, index), cases[index].expected);
    }
}

TEST(MacSendEarconTest, theChimeIsTwoTonesOf68MillisecondsAt24kHz)
{
    MacSendEarcon earcon;
    const QByteArray& wav = earcon.chimeWAV();
    ASSERT_EQ(wav.size(), 3308);
    EXPECT_EQ(u32At(wav, 24), 24000u);
    EXPECT_EQ(sampleAt(wav, 0), 0);
    // Sample 816 starts the 880 Hz tone at full envelope.
    const double t = 816.0 / 24000;
    const double expected = 0.2 * (std::sin(2 * std::numbers::pi * 880 * t) + 0.22 * std::sin(4 * std::numbers::pi * 880 * t));
    EXPECT_EQ(sampleAt(wav, 816), qint16(float(expected) * 32767.0));
    EXPECT_EQ(&earcon.chimeWAV(), &wav);
}

}  // namespace
