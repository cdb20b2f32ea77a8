/*
 * Loads the two sample files of a preview and builds a PreviewClip at the engine's rate.
 * ClipFile::open checks and opens a file, then decodeClip pulls it chunk by chunk through a
 * Resampler into one interleaved buffer and splits that into channels. A file that is refused or
 * cannot be read ends the load with a ClipError carrying its name.
 */
#include "PreviewSamples.h"

#include "PreviewClip.h"

#include <sndfile.h>
#include <soxr.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr std::size_t Chunk = 4096;
// No preview holds more frames than this, whatever a file or a rate claims.
constexpr std::size_t FrameCeiling = std::size_t(1) << 40;

// A product of frame counts and rates as a frame count, saturated before the cast.
std::size_t saturated(double value)
{
    // Written as a negation so that NaN, which fails every comparison, gives 0 too.
    if (!(value > 0))
        return 0;
    // Casting a double beyond the integer's range is undefined, so the ceiling is compared first.
    return value >= double(FrameCeiling) ? FrameCeiling : std::size_t(value);
}

// Runs before resampling, where a single NaN would spread through the filter into its neighbours.
void finiteOnly(float* samples, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        if (!std::isfinite(samples[i]))
            samples[i] = 0;
    }
}

// Converts a stream between two rates, or copies it when they are equal and m_soxr stays null.
// soxr keeps filter history between calls, so chunks must be fed in order and a final call with
// null must follow to bring out the tail.
class Resampler {
public:
    Resampler(double from, double to, unsigned channels, const std::string& name)
        : m_channels(channels)
    {
        if (from == to)
            return;
        soxr_error_t error = nullptr;
        // The null specs keep soxr's defaults, interleaved 32-bit floats on both sides, which is
        // the layout feed passes.
        m_soxr = soxr_create(from, to, channels, &error, nullptr, nullptr, nullptr);
        if (error || !m_soxr)
            throw ClipError{name + " conversion"};
    }
    ~Resampler()
    {
        if (m_soxr)
            soxr_delete(m_soxr);
    }
    // A copy would delete the same soxr handle twice.
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // Appends the frames as they come through, up to `limit` frames; no frames (null) drains it.
    void feed(const float* in, std::size_t frames, std::vector<float>& out, std::size_t limit)
    {
        const std::size_t have = out.size() / m_channels;
        if (!m_soxr) {
            // The comparison comes first because limit - have is unsigned and would wrap to a huge
            // count.
            const std::size_t room = have < limit ? std::min(frames, limit - have) : 0;
            if (in)
                out.insert(out.end(), in, in + room * m_channels);
            return;
        }
        std::size_t used = 0;
        for (;;) {
            const std::size_t made = out.size() / m_channels;
            if (made >= limit)
                return;
            const std::size_t room = std::min<std::size_t>(limit - made, 2 * Chunk);
            out.resize((made + room) * m_channels);
            std::size_t taken = 0;
            std::size_t done = 0;
            const soxr_error_t error = soxr_process(m_soxr, in ? in + used * m_channels : nullptr,
                                                    in ? frames - used : 0, &taken, out.data() + made * m_channels,
                                                    room, &done);
            // The buffer was grown by the whole room offered and is now cut back to what soxr
            // wrote: 1000 frames held, 8192 offered and 700 written leave 1700.
            out.resize((made + done) * m_channels);
            used += taken;
            // A full output block may mean more is waiting inside soxr, so the loop goes on until
            // the output falls short and the input is used up.
            if (error || (done < room && (!in || used >= frames)))
                return;
        }
    }

private:
    const unsigned m_channels;
    soxr_t m_soxr = nullptr;
};

}  // namespace

std::vector<std::vector<float>> decodeClip(SNDFILE* file, const SF_INFO& info, const std::string& name, double rate)
{
    if ((info.channels != 1 && info.channels != 2) || info.samplerate < 8000)
        throw ClipError{name + " format"};
    const double fileRate = info.samplerate;
    // At 44100 Hz, 882000 frames are exactly 20 s and pass; one more is too long.
    if (double(info.frames) / fileRate > PREVIEW_MAX_S)
        throw ClipError{name + " too long"};
    if (!(rate > 0) || !std::isfinite(rate))
        throw ClipError{name + " conversion"};
    const auto channels = unsigned(info.channels);
    Resampler resampler(fileRate, rate, channels, name);
    // A cap on what is really decoded, whatever length the header states: 964096 frames at 48000
    // Hz.
    const std::size_t limit = saturated(rate * PREVIEW_MAX_S) + Chunk;
    const double expected = rate * double(std::max<sf_count_t>(info.frames, 0)) / fileRate;
    std::vector<float> interleaved;
    // Only a reservation, to avoid regrowing: 441000 frames at 44100 Hz are expected to become
    // 480000 at 48000 Hz, so room for 481024 is set aside.
    interleaved.reserve(std::min(saturated(expected) + 1024, limit) * channels);
    std::vector<float> chunk(Chunk * channels);
    for (;;) {
        const sf_count_t got = std::max<sf_count_t>(sf_readf_float(file, chunk.data(), Chunk), 0);
        // Checked before the count is used, so a read cut short by an error is not taken for the
        // end of the file.
        if (const int status = sf_error(file); status != SF_ERR_NO_ERROR)
            throw ClipError{name + " read " + std::to_string(status)};
        finiteOnly(chunk.data(), std::size_t(got) * channels);
        // At the end of the file the null drains soxr, so the test that leaves the loop has to
        // come after this call or the last frames would be lost.
        resampler.feed(got > 0 ? chunk.data() : nullptr, std::size_t(got), interleaved, limit);
        if (got == 0 || interleaved.size() / channels >= limit)
            break;
    }
    std::vector<std::vector<float>> split(channels);
    const std::size_t frames = interleaved.size() / channels;
    for (unsigned c = 0; c < channels; ++c) {
        split[c].resize(frames);
        for (std::size_t i = 0; i < frames; ++i) {
            const float sample = interleaved[i * channels + c];
            // Checked again because very large finite input can still overflow while being
            // resampled.
            split[c][i] = std::isfinite(sample) ? sample : 0.0f;
        }
    }
    return split;
}

ClipFile ClipFile::open(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, and O_NOFOLLOW
    // refuses a symbolic link as the last part of the path.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw ClipError{name + " missing"};
    struct stat status {};
    // A directory or FIFO also opens with these flags, so the type is tested on the descriptor
    // itself.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > PREVIEW_MAX_BYTES) {
        ::close(fd);
        throw ClipError{name + " missing"};
    }
    SF_INFO info{};
    // SF_FALSE leaves the descriptor for this code to close, here on failure and otherwise in the
    // destructor.
    SNDFILE* file = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
    if (!file) {
        ::close(fd);
        throw ClipError{name + " unreadable"};
    }
    return ClipFile(std::move(name), fd, file, info);
}

ClipFile::ClipFile(std::string name, int fd, SNDFILE* file, const SF_INFO& info)
    : m_name(std::move(name))
    , m_fd(fd)
    , m_file(file)
    , m_info(std::make_unique<SF_INFO>(info))
{
}

// The source is left with -1 and null, so its destructor closes nothing that now belongs here.
ClipFile::ClipFile(ClipFile&& other) noexcept
    : m_name(std::move(other.m_name))
    , m_fd(std::exchange(other.m_fd, -1))
    , m_file(std::exchange(other.m_file, nullptr))
    , m_info(std::move(other.m_info))
{
}

ClipFile::~ClipFile()
{
    // The sound file goes first, while the descriptor it reads from is still open.
    if (m_file)
        sf_close(m_file);
    if (m_fd >= 0)
        ::close(m_fd);
}

// Reads on from the file's current position, so a second call finds no frames left.
std::vector<std::vector<float>> ClipFile::read(double rate)
{
    return decodeClip(m_file, *m_info, m_name, rate);
}

std::vector<std::vector<float>> readClip(const std::string& path, double rate)
{
    return ClipFile::open(path).read(rate);
}

std::unique_ptr<PreviewClip> loadPreviewClip(const std::string& dir, const std::string& id, double rate)
{
    const std::string folder = dir + "/" + PREVIEW_DIR + "/";
    const std::vector<std::vector<float>> background = readClip(folder + "background.wav", rate);
    const std::vector<std::vector<float>> voice = readClip(folder + "voice.wav", rate);
    std::vector<float> mono = voice.front();
    // Stereo is averaged, so 0.6 and 0.2 become 0.4 and the sum of two full-scale channels does
    // not exceed full scale.
    if (voice.size() == 2) {
        mono.resize(std::min(voice[0].size(), voice[1].size()));
        for (std::size_t i = 0; i < mono.size(); ++i)
            mono[i] = (voice[0][i] + voice[1][i]) * 0.5f;
    }
    // With a mono background front and back are the same channel, so it plays on both sides.
    return std::make_unique<PreviewClip>(id, background.front(), background.back(), mono, rate);
}
