/*
 * Feeds real files to the sample reader and checks what it refuses, in which words, and what it
 * returns for the rest. Most inputs are sine waves written with libsndfile, whose channels differ
 * in level so that mixed-up or averaged channels show. The reader returns one vector per channel
 * at the requested rate and throws a ClipError naming the file when it cannot. The last test loads
 * a whole preview from a folder, on top of that reader.
 */
#include "PreviewClip.h"
#include "PreviewSamples.h"
#include "TapTestSupport.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Writes a sample file of `frames` frames of a 440 Hz sine at `rate`, in float WAV.
void writeWave(const std::string& path, int channels, int rate, long frames, float scale = 0.5f)
{
    // Channel c is written at (c + 1) times the scale: with the default 0.5 the left peaks at 0.5
    // and the right at 1.0.
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<float> samples(std::size_t(frames * channels));
    for (long i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c)
            samples[std::size_t(i * channels + c)] = scale * float(std::sin(2 * M_PI * 440 * double(i) / rate)) * float(c + 1);
    }
    // Counts frames, not single values, so the channel count must not be multiplied in here.
    sf_writef_float(file, samples.data(), frames);
    sf_close(file);
}

// Gives the error's text, or "read" when nothing was thrown, so an unexpected success shows up as
// a plain mismatch in the table.
std::string failure(const std::string& path, double rate = 48000)
{
    try {
        readClip(path, rate);
    } catch (const ClipError& error) {
        return error.description;
    }
    return "read";
}

TEST(PreviewSamples, refusesWhatIsNotASmallReadableSampleByName)
{
    const TempDir dir;
    writeWave(dir.file("good.wav"), 2, 48000, 480);
    makeLink(dir.file("good.wav"), dir.file("link.wav"));
    makeFifo(dir.file("fifo.wav"));
    // One byte over the limit. The expected answer is "missing", not "unreadable", so the size is
    // judged before the content is parsed.
    writeFile(dir.file("huge.wav"), std::string(16'000'001, 'x'));
    writeWave(dir.file("three.wav"), 3, 48000, 480);
    writeWave(dir.file("slow.wav"), 1, 7999, 480);
    writeWave(dir.file("long.wav"), 1, 8000, 160'080);  // 20.01 s
    writeFile(dir.file("garbage.wav"), "RIFF\x10\0\0\0WAVEnot a sample at all");
    struct Case {
        const char* name;
        std::string file;
        std::string error;
    };
    // What cannot be opened as a small regular file counts as missing, even a link to a good
    // sample. Files that open are then told apart by format, length and readability. For the
    // folder the file name is empty, hence the leading space.
    const Case cases[] = {
        {"link", "link.wav", "link.wav missing"},
        {"fifo", "fifo.wav", "fifo.wav missing"},
        {"absent", "absent.wav", "absent.wav missing"},
        {"folder", "", " missing"},
        {"over16MB", "huge.wav", "huge.wav missing"},
        {"threeChannels", "three.wav", "three.wav format"},
        {"below8000Hz", "slow.wav", "slow.wav format"},
        {"longerThan20s", "long.wav", "long.wav too long"},
        {"garbage", "garbage.wav", "garbage.wav unreadable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failure(dir.file(c.file)), c.error);
    }
    // The file itself is fine, so this gets past the file checks and fails at the conversion to a
    // rate that is not a number.
    EXPECT_EQ(failure(dir.file("good.wav"), std::numeric_limits<double>::quiet_NaN()), "good.wav conversion");
}

TEST(PreviewSamples, resamplesToTheEnginesRateWithEverySampleFinite)
{
    const TempDir dir;
    writeWave(dir.file("stereo.wav"), 2, 44100, 44100);
    const std::vector<std::vector<float>> clip = readClip(dir.file("stereo.wav"), 48000);
    ASSERT_EQ(clip.size(), 2u);
    // One second in gives one second out: 44,100 frames become about 48,000, with 64 frames of
    // leeway for the resampler.
    EXPECT_NEAR(double(clip[0].size()), 48000, 64);
    EXPECT_EQ(clip[0].size(), clip[1].size());
    // The sine's level survives the conversion: its peak over the middle half.
    const auto peak = [](const std::vector<float>& samples) {
        float most = 0;
        // The outer quarters are left out because a resampler's output can deviate where the
        // signal starts and stops.
        for (std::size_t i = samples.size() / 4; i < samples.size() * 3 / 4; ++i)
            most = std::max(most, std::fabs(samples[i]));
        return most;
    };
    EXPECT_NEAR(peak(clip[0]), 0.5, 0.01);
    EXPECT_NEAR(peak(clip[1]), 1.0, 0.02);

    // Not-a-number and infinite samples become silence.
    SF_INFO info{0, 48000, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0, 0};
    SNDFILE* file = sf_open(dir.file("nan.wav").c_str(), SFM_WRITE, &info);
    const float odd[] = {0.25f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -0.25f};
    sf_writef_float(file, odd, 4);
    sf_close(file);
    // The file already has the requested rate, so the two finite samples can be compared exactly.
    EXPECT_EQ(readClip(dir.file("nan.wav"), 48000).front(), (std::vector<float>{0.25f, 0, 0, -0.25f}));
}

TEST(PreviewSamples, readsTheFileItOpenedWhateverTakesItsPlaceAfter)
{
    const TempDir dir;
    writeWave(dir.file("voice.wav"), 1, 48000, 4800);
    ClipFile opened = ClipFile::open(dir.file("voice.wav"));
    writeWave(dir.file("other.wav"), 1, 48000, 100);
    // Renaming swaps the directory entry, while the open file keeps referring to the old data:
    // 4800 frames, not the newcomer's 100.
    ASSERT_EQ(::rename(dir.file("other.wav").c_str(), dir.file("voice.wav").c_str()), 0);
    EXPECT_EQ(opened.read(48000).front().size(), 4800u);
}

TEST(PreviewSamples, thePreviewHasBackgroundOnBothSidesAndAMonoVoice)
{
    const TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("sound-preview").c_str(), 0700), 0);
    writeWave(dir.file("sound-preview/background.wav"), 1, 48000, 8 * 48000);
    writeWave(dir.file("sound-preview/voice.wav"), 2, 48000, 3 * 48000);
    const std::unique_ptr<PreviewClip> clip = loadPreviewClip(dir.path(), "id", 48000);
    EXPECT_EQ(clip->total, 8 * 48000);
    // A mono background is used for both sides.
    EXPECT_EQ(clip->bgL, clip->bgR);
    // The voice is the mean of its two channels: the right one holds twice the left.
    EXPECT_FLOAT_EQ(clip->voice[100], 1.5f * 0.5f * float(std::sin(2 * M_PI * 440 * 100 / 48000.0)));

    ::unlink(dir.file("sound-preview/voice.wav").c_str());
    try {
        loadPreviewClip(dir.path(), "id", 48000);
        ADD_FAILURE() << "a missing voice is no preview";
    } catch (const ClipError& error) {
        EXPECT_EQ(error.description, "voice.wav missing");
    }
}

}  // namespace
