/*
 * Checks encodeWAV against the 44-byte header and 16-bit mono samples it has to produce, and
 * looksLikeWAV against headers that do and do not match. The encoder tests read fields back from
 * the bytes at fixed offsets through two small helpers, so a header of another length would break
 * them all.
 */
#include "speech/WAVEncoding.h"

#include "hub/WAVSniffing.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

// Decodes as little endian on any host, as RIFF stores its numbers. The offset must leave four
// bytes, because the raw pointer is not bounds-checked.
quint32 u32At(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

// Samples follow the header at two bytes each, so index 3 is read from byte 50.
qint16 sampleAt(const QByteArray& bytes, int index)
{
    return qFromLittleEndian<qint16>(bytes.constData() + 44 + 2 * index);
}

TEST(WAVEncodingTest, noSamplesGiveTheBareCanonicalHeader)
{
    const QByteArray wav = encodeWAV({}, 16000);
    ASSERT_EQ(wav.size(), 44);
    EXPECT_EQ(wav.left(4), "RIFF");
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36.
    EXPECT_EQ(u32At(wav, 4), 36u);
    EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32At(wav, 16), 16u);
    EXPECT_EQ(qFromLittleEndian<quint16>(wav.constData() + 20), 1);
    EXPECT_EQ(qFromLittleEndian<quint16>(wav.constData() + 22), 1);
    EXPECT_EQ(u32At(wav, 24), 16000u);
    // Bytes per second: 16000 samples of one channel and two bytes.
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
    // Values inside the range are scaled by 32767 and cut: 0.5 gives 16383.5, stored as 16383, and
    // -0.99999 gives about -32766.67, stored as -32766. The lower end reaches -32768, which that
    // scale alone would not give.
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

TEST(WAVEncodingTest, aCaptureReadsBackWithinOneStepTowardsZero)
{
    QList<float> samples;
    for (int index = 0; index < 16000; ++index)
        samples.append(float(0.9 * std::sin(2 * std::numbers::pi * 440 * index / 16000.0)));
    const QByteArray wav = encodeWAV(samples, 16000);
    ASSERT_EQ(wav.size(), 32044);
    EXPECT_TRUE(looksLikeWAV(wav));
    EXPECT_EQ(u32At(wav, 4), 32036u);
    EXPECT_EQ(u32At(wav, 40), 32000u);
    for (int index = 0; index < int(samples.size()); ++index) {
        const double exact = double(samples[index]) * 32767;
        const qint16 stored = sampleAt(wav, index);
        // Together the two checks pin down truncation: the stored value never exceeds the exact
        // one in size and is less than one step away. Rounding to nearest would fail the first.
        ASSERT_LE(std::abs(double(stored)), std::abs(exact)) << index;
        ASSERT_LT(std::abs(exact - stored), 1.0) << index;
    }
}

TEST(WAVEncodingTest, onlyRiffWaveHeadersLookLikeWAV)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        bool expected;
    };
    // Lengths are passed because the literals contain zero bytes, where a plain C string would
    // end. The split literal keeps the f of ftyp from being read as part of the hex escape.
    const Case cases[] = {
        {"encoded", encodeWAV({0.25f}, 16000), true},
        {"bareTwelveBytes", QByteArray("RIFF\0\0\0\0WAVE", 12), true},
        {"sizeNotChecked", QByteArray("RIFF\xff\xff\xff\xffWAVEjunk", 16), true},
        {"elevenBytes", QByteArray("RIFF\0\0\0\0WAV", 11), false},
        {"empty", QByteArray(), false},
        {"mpeg4Audio", QByteArray("\0\0\0\x20" "ftypM4A \0\0\0\0", 16), false},
        {"otherRiffForm", QByteArray("RIFF\0\0\0\0AVI LIST", 16), false},
        {"bigEndianRiff", QByteArray("RIFX\0\0\0\0WAVE", 12), false},
        {"lowerCase", QByteArray("riff\0\0\0\0wave", 12), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(looksLikeWAV(c.bytes), c.expected);
    }
}

}  // namespace
