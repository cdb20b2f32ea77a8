#pragma once

#include "BackgroundProbe.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

// Asks off the loop, within a budget, whether the voice plays on another output than the
// engine's, once per request and device; a lookup that takes too long, or is still busy with an
// earlier one, counts as the engine's output, so the preview never waits for it.
class VoiceDeviceCheck {
public:
    struct Key {
        std::string id;
        std::string device;
        std::uint32_t out = 0;

        bool operator==(const Key&) const = default;
    };
    struct Answer {
        bool decided = false;  // false: wait
        bool elsewhere = false;
    };
    using Lookup = std::function<bool(const std::string& device, std::uint32_t out)>;

    VoiceDeviceCheck(std::uint64_t budget, BackgroundProbe<bool>::Clock clock, Lookup lookup,
                     BackgroundProbe<bool>::Post post = {});

    // The answer for the key at monotonic time `now`, and a line to log.
    std::pair<Answer, std::optional<std::string>> check(const Key& key, std::uint64_t now);

private:
    BackgroundProbe<bool> m_probe;
    const std::uint64_t m_budget;
    const Lookup m_lookup;
    std::optional<Key> m_asked;
    std::optional<std::pair<Key, bool>> m_answer;
};
