#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

// Processed stereo frames between the capture and the playback of one engine build. Both ends run
// on the sound server connection's thread, so it needs no lock; its memory is allocated once per
// build. When it is full the oldest frames give way: what plays is always the newest sound.
class AudioRing {
public:
    void allocate(std::size_t frames)
    {
        m_samples.assign(2 * std::max<std::size_t>(frames, 1), 0.0f);
        m_read = 0;
        m_level = 0;
    }

    std::size_t capacity() const { return m_samples.size() / 2; }
    std::size_t level() const { return m_level; }

    // Up to `frames` frames of contiguous room at the write end, made by dropping the oldest when
    // needed; fill them and `commit` how many were filled.
    float* reserve(std::size_t& frames)
    {
        const std::size_t write = (m_read + m_level) % capacity();
        frames = std::min(frames, capacity() - write);
        if (m_level + frames > capacity())
            drop(m_level + frames - capacity());
        return m_samples.data() + 2 * write;
    }
    void commit(std::size_t frames) { m_level += frames; }

    // Copies up to `frames` of the oldest frames out; returns how many.
    std::size_t take(float* out, std::size_t frames)
    {
        std::size_t done = 0;
        while (done < frames && m_level > 0) {
            const std::size_t run = std::min({frames - done, m_level, capacity() - m_read});
            std::memcpy(out + 2 * done, m_samples.data() + 2 * m_read, run * 2 * sizeof(float));
            drop(run);
            done += run;
        }
        return done;
    }

    // Forgets the oldest frames beyond `frames`.
    void keepNewest(std::size_t frames)
    {
        if (m_level > frames)
            drop(m_level - frames);
    }

private:
    void drop(std::size_t frames)
    {
        frames = std::min(frames, m_level);
        m_read = (m_read + frames) % capacity();
        m_level -= frames;
    }

    std::vector<float> m_samples;
    std::size_t m_read = 0;
    std::size_t m_level = 0;
};
