// Feeds the tap helper's preview sample reader any bytes as a sample file, through libsndfile's
// virtual I/O: decoding never crashes and either refuses the file with a named reason or gives one
// or two channels of equal length, every sample finite, never longer than 20 s (plus one chunk) at
// the asked rate.
//
// Input: one byte choosing the engine's rate (8000, 44100, 48000 or 96000 Hz), then the file's
// bytes.

#include "PreviewSamples.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "TapClipFuzz: %s\n", what);
        std::abort();
    }
}

// The file's bytes as libsndfile's virtual file.
struct Memory {
    const uint8_t* data;
    sf_count_t size;
    sf_count_t at = 0;

    static Memory& of(void* user) { return *static_cast<Memory*>(user); }
    static sf_count_t length(void* user) { return of(user).size; }
    static sf_count_t tell(void* user) { return of(user).at; }
    static sf_count_t seek(sf_count_t offset, int whence, void* user)
    {
        Memory& memory = of(user);
        const sf_count_t base = whence == SEEK_CUR ? memory.at : whence == SEEK_END ? memory.size : 0;
        const sf_count_t target = base + offset;
        if (target < 0 || target > memory.size)
            return -1;
        memory.at = target;
        return memory.at;
    }
    static sf_count_t read(void* out, sf_count_t count, void* user)
    {
        Memory& memory = of(user);
        const sf_count_t n = std::clamp<sf_count_t>(count, 0, memory.size - memory.at);
        std::memcpy(out, memory.data + memory.at, std::size_t(n));
        memory.at += n;
        return n;
    }
    static sf_count_t write(const void*, sf_count_t, void*) { return 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const double rates[] = {8000, 44100, 48000, 96000};
    const double rate = rates[data[0] % 4];
    Memory memory{data + 1, sf_count_t(size - 1)};
    SF_VIRTUAL_IO io{Memory::length, Memory::seek, Memory::read, Memory::write, Memory::tell};
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &memory);
    if (!file)
        return 0;
    try {
        const std::vector<std::vector<float>> clip = decodeClip(file, info, "fuzz.wav", rate);
        check(clip.size() == 1 || clip.size() == 2, "not one or two channels");
        check(clip.front().size() == clip.back().size(), "channels of different lengths");
        check(clip.front().size() <= std::size_t(rate * PREVIEW_MAX_S) + 4096, "longer than 20 s");
        for (const std::vector<float>& channel : clip)
            check(std::all_of(channel.begin(), channel.end(), [](float x) { return std::isfinite(x); }), "not finite");
    } catch (const ClipError& error) {
        check(error.description.rfind("fuzz.wav ", 0) == 0, "a refusal that does not name the file");
    }
    sf_close(file);
    return 0;
}
