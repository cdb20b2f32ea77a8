/*
 * Checks the generated preview music at chosen frames, and the WAV writer and reader against fixed
 * bytes and each other. The reader is strict: it accepts what the writer produces and refuses a
 * file whose header and length disagree or whose samples aren't 32-bit floats.
 */
#include "sound/PreviewMusic.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Frames worked out apart from this code, by the music's recipe in double precision.
TEST(PreviewMusic, matchesItsRecipeAtTheFramesThatMatter)
{
    struct Case {
        const char* name;
        int frame;
        float left;
        float right;
    };
    // The frames sit on the borders, where an error of one frame shows: 95,999 and 96,000 lie on
    // either side of a chord change.
    const Case cases[] = {
        {"silentStart", 0, 0.0f, 0.0f},
        {"fadeInDone", 14'400, 0.032944563776254654f, 0.025697702541947365f},
        {"lastOfFirstChord", 95'999, 0.04634428396821022f, 0.058308281004428864f},
        {"firstOfSecondChord", 96'000, 0.00670005613937974f, 0.015502382069826126f},
        {"lastFrame", 383'999, 7.836633244551194e-07f, 1.0656455060598091e-06f},
    };
    const PreviewMusic music = previewMusic();
    ASSERT_EQ(music.left.size(), 384'000u);
    ASSERT_EQ(music.right.size(), 384'000u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(music.left[c.frame], c.left);
        EXPECT_FLOAT_EQ(music.right[c.frame], c.right);
    }
    EXPECT_EQ(previewMusic().left, music.left) << "every run makes the same music";
    // The unsigned factors make the product wrap at 32 bits instead of overflowing.
    EXPECT_EQ(PreviewMusic::Seed * 1664525u + 1013904223u, 0x166d016fu) << "the generator's first state";
}

TEST(PreviewMusic, wavDataWritesTheHeaderThenInterleavedFloats)
{
    const std::vector<float> empty;
    const QByteArray none = wavData({empty}, 22050);
    ASSERT_EQ(none.size(), 44);
    // The RIFF size counts all but the first 8 bytes: 44 − 8 = 36 with no samples.
    EXPECT_EQ(qFromLittleEndian<quint32>(none.constData() + 4), 36u);
    EXPECT_EQ(qFromLittleEndian<quint32>(none.constData() + 40), 0u);

    const std::vector<float> left{0.5f, -1.0f};
    const std::vector<float> right{0.25f, 2.0f};
    const QByteArray stereo = wavData({left, right}, 48000.9);
    // Two frames of two 4-byte floats make 16 data bytes (0x10), so the RIFF size is 36 + 16 = 52
    // (0x34). The byte rate is 48,000 × 8 = 384,000 (0x5dc00), stored low byte first.
    const QByteArray header = QByteArray::fromHex("52494646" "34000000" "57415645" "666d7420" "10000000" "0300" "0200"
                                                  "80bb0000" "00dc0500" "0800" "2000" "64617461" "10000000");
    EXPECT_EQ(stereo.first(44), header) << "the rate is truncated, the byte rate and frame size follow";
    float samples[4];
    std::memcpy(samples, stereo.constData() + 44, sizeof samples);
    EXPECT_EQ(samples[0], 0.5f);
    EXPECT_EQ(samples[1], 0.25f);
    EXPECT_EQ(samples[2], -1.0f);
    // 2.0 lies outside the usual range of −1 to 1 and must come through unclipped.
    EXPECT_EQ(samples[3], 2.0f);

    const std::optional<WavSamples> back = readWav(stereo);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->sampleRate, 48000);
    EXPECT_EQ(back->channels, (std::vector<std::vector<float>>{left, right}));
}

TEST(PreviewMusic, readWavTakesOnlyWhatWavDataWrites)
{
    const std::vector<float> voice(100, 0.1f);
    const QByteArray good = wavData({voice}, 24000);
    ASSERT_TRUE(readWav(good));
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // Overwrites bytes without changing the length, so a row fails for its patched field and not
    // for its size.
    const auto patched = [&](int at, const QByteArray& with) {
        QByteArray bytes = good;
        bytes.replace(at, with.size(), with);
        return bytes;
    };
    // The last row is well formed and is refused only for its 16,000,000 bytes of samples.
    const Case cases[] = {
        {"truncated", good.first(good.size() - 1)},
        {"extraChunkAfterData", good + "LIST"},
        {"headerOnlyPart", good.first(40)},
        {"integerSamples", patched(20, QByteArray::fromHex("0100"))},
        {"sixteenBits", patched(34, QByteArray::fromHex("1000"))},
        {"noChannels", patched(22, QByteArray::fromHex("0000"))},
        {"wrongByteRate", patched(28, QByteArray::fromHex("00000000"))},
        {"notRiff", patched(0, "RIFX")},
        {"tooLarge", wavData({std::vector<float>(4'000'000)}, 48000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(readWav(c.bytes));
    }
}

}  // namespace
