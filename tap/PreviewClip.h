#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// One loaded preview: background music and the persona's voice, which starts 2 s in. Made on the
// loop's thread, played on the audio thread through a `PreviewSlot`, dropped on the loop's thread.
class PreviewClip {
public:
    static constexpr double VOICE_AT_S = 2.0;

    PreviewClip(std::string id, const std::vector<float>& bgL, const std::vector<float>& bgR,
                const std::vector<float>& voice, double sr);

    // Whether the voice sounds somewhere in the next n frames.
    bool voiceActive(int n) const;
    void addBackground(float* L, float* R, int n) const;
    // Adds n frames of voice after the chain, gliding to the gain and level targets in 20 ms, and
    // moves the clip on by n frames.
    void addVoice(float* L, float* R, int n, float gain, float level, double rate);

    const std::string id;
    const std::vector<float> bgL;
    const std::vector<float> bgR;
    const int bgCount;
    const std::vector<float> voice;
    const int voiceCount;
    const int voiceStart;
    const int total;
    int pos = 0;
    // Written by the audio thread only; the loop reads it without the slot's lock.
    std::atomic<bool> finished{false};
    float gainCur = -1;
    float levelCur = -1;

    static_assert(std::atomic<bool>::is_always_lock_free);
};

// Hands a clip from the loop to the audio thread. The audio side only tries the lock: a block
// that finds it held goes without the preview and never waits.
class PreviewSlot {
public:
    // Swaps the clip in and gives the previous one back, to be dropped on the caller's thread.
    std::unique_ptr<PreviewClip> set(std::unique_ptr<PreviewClip> clip);
    // The body gets the playing clip, or none when the lock is busy or the clip has finished.
    template<class Body>
    void withClip(Body&& body)
    {
        std::unique_lock lock(m_lock, std::try_to_lock);
        PreviewClip* clip = lock.owns_lock() ? m_clip.get() : nullptr;
        body(clip && !clip->finished.load(std::memory_order_relaxed) ? clip : nullptr);
    }
    // The clip under the lock, for the loop's thread.
    const PreviewClip* current();

private:
    std::mutex m_lock;
    std::unique_ptr<PreviewClip> m_clip;
};
