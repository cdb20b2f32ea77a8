/*
 * Writes the two preview samples, a stereo background and a mono voice, into a temporary store and
 * checks the files by inode, size and a decode through Qt's own decoder, so the check does not
 * rest on the store's own code. Voice audio also goes straight to `decodeVoiceSample`, to show
 * which input is refused and that a long one is refused without holding all of it decoded.
 * Refusals arrive as `MacSoundFileError`. The voice calls are tasks, which `runTask` runs to their
 * end under a time limit.
 */
#include "sound/MacSoundStore.h"

#include "SoundFolder.h"
#include "sound/SoundFileIO.h"
#include "sound/VoiceSampleDecoding.h"
#include "support/TaskRunner.h"
#include "support/VoiceSampleFiles.h"

#include <QAudioBuffer>
#include <QAudioDecoder>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A file that is kept or rewritten in place has the same inode, while a new file moved over the
// path has another, so comparing two calls tells whether the file was replaced.
ino_t inodeOf(const QString& path)
{
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return status.st_ino;
}

// Decodes a file with the platform's decoder: frames and the rate and channels it reports.
struct Decoded {
    qint64 frames = 0;
    int rate = 0;
    int channels = 0;
    bool failed = false;
};
// The decoder reports through signals, so a local event loop runs until it finishes, fails or
// twenty seconds pass. After a timeout the result holds the frames counted so far and `failed` is
// still false, so a caller has to check the frames as well.
Decoded decodeFile(const QString& path)
{
    QAudioDecoder decoder;
    decoder.setSource(QUrl::fromLocalFile(path));
    Decoded out;
    QEventLoop loop;
    QObject::connect(&decoder, &QAudioDecoder::bufferReady, &loop, [&] {
        const QAudioBuffer buffer = decoder.read();
        out.frames += buffer.frameCount();
        out.rate = buffer.format().sampleRate();
        out.channels = buffer.format().channelCount();
    });
    QObject::connect(&decoder, &QAudioDecoder::finished, &loop, &QEventLoop::quit);
    QObject::connect(&decoder, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), &loop, [&] {
        out.failed = true;
        loop.quit();
    });
    // With the loop as its context, the timer is dropped when the loop goes out of scope and
    // cannot fire into it later.
    QTimer::singleShot(20s, &loop, &QEventLoop::quit);
    decoder.start();
    loop.exec();
    return out;
}

TEST(PreviewSamples, theBackgroundIsWrittenOnceAndReadsBackAsEightSecondsOfStereo)
{
    const SoundFolder folder;
    const MacSoundStore store = folder.store();
    const QString path = store.writeBackgroundSample();
    EXPECT_EQ(path, folder.path(u"sound-preview/background.wav"_s));
    // 8 s × 48,000 frames × 2 channels × 4 bytes are 3,072,000 bytes; the other 44 are the WAV
    // header.
    EXPECT_EQ(QFileInfo(path).size(), 3'072'044);
    EXPECT_EQ(QFileInfo(folder.path(u"sound-preview"_s)).permissions() & QFileDevice::ReadGroup, 0);
    const ino_t first = inodeOf(path);
    store.writeBackgroundSample();
    EXPECT_EQ(inodeOf(path), first) << "an unchanged file is kept, as the helper may be reading it";

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(1000);
    // Two bytes change and the length stays, so a check of the size alone would keep the changed
    // file.
    file.write("xx");
    file.close();
    store.writeBackgroundSample();
    EXPECT_NE(inodeOf(path), first) << "a changed file is replaced";

    const Decoded decoded = decodeFile(path);
    EXPECT_FALSE(decoded.failed);
    EXPECT_EQ(decoded.frames, 384'000);
    EXPECT_EQ(decoded.rate, 48000);
    EXPECT_EQ(decoded.channels, 2);
}

TEST(PreviewSamples, aFileInPlaceOfTheSampleFolderFailsEverySampleWrite)
{
    const SoundFolder folder;
    folder.write(u"sound-preview"_s, "not a folder");
    const MacSoundStore store = folder.store();
    try {
        store.writeBackgroundSample();
        // FAIL returns from the test and throws nothing the handler could take for the expected
        // error; the voice part below runs only once the background write has thrown.
        FAIL() << "no error";
    } catch (const MacSoundFileError& error) {
        EXPECT_EQ(error.code(), MacSoundFileError::Code::fileWriteFileExists);
    }
    VoiceSampleFiles files;
    try {
        runTask(store.writeVoiceSample(files.tone(2), u"Nova"_s, CancelToken()), RunLimits{20s});
        FAIL() << "no error";
    } catch (const MacSoundFileError& error) {
        EXPECT_EQ(error.code(), MacSoundFileError::Code::fileWriteFileExists);
    }
}

TEST(PreviewSamples, voiceSamplesUpToFifteenSecondsAreDecodedToMono)
{
    VoiceSampleFiles files;
    struct Case {
        const char* name;
        QByteArray audio;
        std::optional<double> rate;  // none: refused
        double seconds = 0;
    };
    const QByteArray fourteen = files.tone(14);
    const Case cases[] = {
        {"fourteenSeconds", fourteen, 48000, 14},
        {"sixteenSeconds", files.tone(16), std::nullopt},
        {"stereoAtCdRateToMono", files.tone(3, 44100, 2), 48000, 3},
        {"garbage", QByteArray(4000, 'x'), std::nullopt},
        {"truncated", fourteen.first(fourteen.size() / 3), std::nullopt},
        {"noFrames", files.silentEmpty(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const VoiceSample voice = runTask(decodeVoiceSample(c.audio, CancelToken()), RunLimits{20s});
            // Ends the test when audio that had to be refused was decoded, since `*c.rate` below
            // needs a value.
            ASSERT_TRUE(c.rate) << "decoded " << voice.samples.size() << " frames";
            EXPECT_EQ(voice.sampleRate, *c.rate);
            // Counts samples as mono frames: three seconds are 144,000. Left as interleaved stereo
            // they would be 288,000 and read as six seconds; left at 44,100 a second they would be
            // 132,300 and read as 2.76.
            EXPECT_NEAR(double(voice.samples.size()) / voice.sampleRate, c.seconds, 0.1);
            const float loudest = *std::ranges::max_element(voice.samples);
            EXPECT_GT(loudest, 0.1f) << "a tone, not silence";
        } catch (const MacSoundFileError& error) {
            EXPECT_FALSE(c.rate) << "refused";
            EXPECT_EQ(error.code(), MacSoundFileError::Code::fileReadCorruptFile);
        }
    }
}

// A line of /proc/self/status in kB ("VmRSS", "VmHWM"), or -1.
qint64 statusKilobytes(const std::string& key)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // The colon makes the whole key match, not just the start of a longer one. `stoll` then
        // skips the blanks before the number and stops at the unit.
        if (line.starts_with(key + ':'))
            return std::stoll(line.substr(key.size() + 1));
    }
    return -1;
}

TEST(PreviewSamples, aLongVoiceIsRefusedWithinTheMemoryOfFifteenSeconds)
{
    VoiceSampleFiles files;
    // Ten minutes would be 230 MB of decoded stereo floats; fifteen seconds are under 6 MB.
    const QByteArray tenMinutes = files.tone(600, 8000);
    ASSERT_FALSE(tenMinutes.isEmpty());
    // Decode something first, so the decoder's own libraries are loaded before the peak is reset.
    runTask(decodeVoiceSample(files.tone(1), CancelToken()), RunLimits{20s});
    {
        // The inner scope closes the stream, so the reset has reached the kernel before the first
        // reading.
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5";  // resets the peak resident size to the current one
    }
    // Read with the ten minute input already in memory, so its bytes belong to the base and not to
    // the growth measured below.
    const qint64 before = statusKilobytes("VmRSS");
    ASSERT_GT(before, 0);
    EXPECT_THROW(runTask(decodeVoiceSample(tenMinutes, CancelToken()), RunLimits{60s}), MacSoundFileError);
    const qint64 peak = statusKilobytes("VmHWM");
    // 64 MB leaves the decoder room for its own buffers above the 6 MB of fifteen seconds, yet
    // stays far below the 230 MB of the whole.
    EXPECT_LT(peak - before, 64 * 1024) << "peak " << peak << " kB from " << before << " kB";
}

TEST(PreviewSamples, aVoiceSampleIsWrittenWithItsNameAndCached)
{
    const SoundFolder folder;
    const MacSoundStore store = folder.store();
    EXPECT_EQ(store.cachedVoiceName(), std::nullopt);
    VoiceSampleFiles files;
    runTask(store.writeVoiceSample(files.tone(2, 44100, 2), u"Nova"_s, CancelToken()), RunLimits{20s});
    EXPECT_EQ(store.cachedVoiceName(), u"Nova"_s);
    EXPECT_EQ(folder.read(u"sound-preview/voice.json"_s), R"({"voice":"Nova"})");
    const Decoded decoded = decodeFile(store.voiceSampleURL());
    EXPECT_EQ(decoded.rate, 48000);
    EXPECT_EQ(decoded.channels, 1);
    EXPECT_NEAR(decoded.frames / 48000.0, 2.0, 0.1);

    // voice.json is left in place, so the name is still on disk and only the missing sample can
    // make the answer empty.
    QFile::remove(store.voiceSampleURL());
    EXPECT_EQ(store.cachedVoiceName(), std::nullopt) << "a name without its sample is no cached sample";
}

}  // namespace
