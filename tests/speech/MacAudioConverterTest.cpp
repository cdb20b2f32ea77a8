/*
 * Checks the level meter and the conversion of audio blocks to 16 kHz mono float samples. Input is
 * synthetic, so the expected levels, sample counts and power can be worked out by hand. A
 * converter appends to the caller's vector block by block, and when resampling it may hold samples
 * back until flush(), so a stream's length is right only after that call.
 */
#include "speech/MacAudioConverter.h"

#include "SpeechTestSupport.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <limits>

namespace {

using SampleType = AudioStreamFormat::SampleType;

struct LevelCase {
    const char* name;
    float value;  // a constant block: its rms is its absolute value
    double level;
};

TEST(MacAudioConverterTest, levelFollowsTheDecibelScale)
{
    // The levels lie on a straight line in decibels from 0 at -50 dB to 1 at -10 dB, held to that
    // range outside it. A value of 0.1 is -20 dB, giving (50 - 20) / 40 = 0.75, while 0.5 is about
    // -6 dB and stops at 1. Silence and not-a-number both come out as 0.
    const LevelCase cases[] = {
        {"silence", 0.0f, 0.0},
        {"fullScale", 1.0f, 1.0},
        {"fullScaleNegative", -1.0f, 1.0},
        {"minus20dB", 0.1f, 0.75},
        {"minus10dBAndAbove", 0.5f, 1.0},
        {"minus50dB", 0.0031623f, 0.0},
        {"minus30dB", 0.031623f, 0.5},
        {"notANumber", std::numeric_limits<float>::quiet_NaN(), 0.0},
    };
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(MacAudioConverter::rmsLevel(audiosignals::constant(0.064, c.value), audiosignals::MonoFloat16k),
                    c.level, 1e-4);
    }
    // An empty block has no samples to average and must still give 0.
    EXPECT_EQ(MacAudioConverter::rmsLevel(QByteArray(), audiosignals::MonoFloat16k), 0);
}

TEST(MacAudioConverterTest, levelReadsTheFirstChannelOnly)
{
    // Left at -20 dBFS, right silent.
    QByteArray frames;
    for (int frame = 0; frame < 1024; ++frame) {
        // The sign alternates but the size stays 0.1, so the left channel's rms is 0.1. Taking the
        // rms over both channels would give about 0.071 and a level near 0.68, well outside the
        // tolerance.
        const float pair[2] = {frame % 2 ? 0.1f : -0.1f, 0.0f};
        frames.append(reinterpret_cast<const char*>(pair), sizeof pair);
    }
    EXPECT_NEAR(MacAudioConverter::rmsLevel(frames, {48000, 2, SampleType::float32}), 0.75, 1e-5);
}

TEST(MacAudioConverterTest, keepsTargetSamplesAsTheyAre)
{
    MacAudioConverter converter(MacAudioConverter::Target);
    const QByteArray block = audiosignals::sine(16000, 1, 0.064, 0.5);
    std::vector<float> out;
    ASSERT_TRUE(converter.convert(block, out));
    // 0.064 s at 16000 Hz is 1024 samples. This has to be an ASSERT, as the comparison below reads
    // the block's full 4096 bytes from out.
    ASSERT_EQ(out.size(), 1024u);
    EXPECT_EQ(std::memcmp(out.data(), block.constData(), size_t(block.size())), 0);
}

TEST(MacAudioConverterTest, resamplesAndMixesDownBlockByBlock)
{
    struct Case {
        const char* name;
        AudioStreamFormat format;
    };
    const Case cases[] = {
        {"float48kStereo", {48000, 2, SampleType::float32}},
        {"int16At44k1Stereo", {44100, 2, SampleType::int16}},
        {"int32At22k05Mono", {22050, 1, SampleType::int32}},
        {"unsigned8At8kMono", {8000, 1, SampleType::unsignedInt8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two seconds of a 440 Hz sine at half scale, in the case's own sample type.
        const QByteArray floats = audiosignals::sine(c.format.sampleRate, c.format.channelCount, 2.0, 0.5);
        const auto* source = reinterpret_cast<const float*>(floats.constData());
        // Counts single samples over all channels, not frames: two seconds of 48 kHz stereo are
        // 192000 values.
        const qsizetype values = floats.size() / qsizetype(sizeof(float));
        QByteArray frames(values * c.format.bytesPerSample(), Qt::Uninitialized);
        for (qsizetype at = 0; at < values; ++at) {
            char* to = frames.data() + at * c.format.bytesPerSample();
            switch (c.format.sampleType) {
            case SampleType::float32:
                std::memcpy(to, &source[at], sizeof(float));
                break;
            case SampleType::int16:
                qToLittleEndian<qint16>(qint16(source[at] * 32767), to);
                break;
            case SampleType::int32:
                // The double factor matters: as a float it would round up to 2147483648, one more
                // than a qint32 can hold.
                qToLittleEndian<qint32>(qint32(source[at] * 2147483647.0), to);
                break;
            // Unsigned 8-bit audio has its silence at 128, so a sample of 0 becomes 128 and the
            // sine swings about 64 to either side.
            case SampleType::unsignedInt8:
                *to = char(quint8(128 + qRound(source[at] * 127)));
                break;
            }
        }
        MacAudioConverter converter(c.format);
        ASSERT_TRUE(converter.isValid());
        std::vector<float> out;
        // Blocks hold 1024 whole frames, so no frame is split between two calls. The last may be
        // shorter: 88200 frames at 44.1 kHz leave 136 after 86 full blocks.
        const qsizetype block = 1024 * c.format.bytesPerFrame();
        for (qsizetype at = 0; at < frames.size(); at += block)
            ASSERT_TRUE(converter.convert(QByteArrayView(frames).sliced(at, std::min(block, frames.size() - at)), out));
        // Brings out the samples still held by the resampler, which the count of 2 s at 16000 Hz,
        // give or take 2, needs.
        converter.flush(out);
        EXPECT_NEAR(double(out.size()), 32000.0, 2.0);
        // The steady middle keeps the sine's power: rms of a 0.5 sine is 0.354.
        EXPECT_NEAR(audiosignals::rms(std::span(out).subspan(4000, 24000)), 0.3536, 0.01);
    }
}

TEST(MacAudioConverterTest, mixesChannelsToTheirMean)
{
    // Left at 0.6, right at 0.2: the mono sample is 0.4.
    QByteArray frames;
    for (int frame = 0; frame < 512; ++frame) {
        const float pair[2] = {0.6f, 0.2f};
        frames.append(reinterpret_cast<const char*>(pair), sizeof pair);
    }
    // The input already has the target rate, so 512 frames give 512 samples without a flush and
    // only the mixing is tested. A sum in place of the mean would give 0.8.
    MacAudioConverter converter({16000, 2, SampleType::float32});
    std::vector<float> out;
    ASSERT_TRUE(converter.convert(frames, out));
    ASSERT_EQ(out.size(), 512u);
    EXPECT_FLOAT_EQ(out.front(), 0.4f);
    EXPECT_FLOAT_EQ(out.back(), 0.4f);
}

TEST(MacAudioConverterTest, refusesAnUnusableInput)
{
    // One format has no sample rate and the other no channels. The block passed in isn't empty, so
    // the refusal comes from the format, and out must be left empty.
    for (const AudioStreamFormat format : {AudioStreamFormat{0, 1}, AudioStreamFormat{48000, 0}}) {
        MacAudioConverter converter(format);
        EXPECT_FALSE(converter.isValid());
        std::vector<float> out;
        EXPECT_FALSE(converter.convert(QByteArray(64, 0), out));
        EXPECT_TRUE(out.empty());
    }
}

}  // namespace
