#pragma once

#include "BackgroundProbe.h"
#include "ProcessTable.h"

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The speaker agent's process and its audio process object (0 while it is not an audio client).
struct SpeakerBinding {
    pid_t pid = 0;
    std::uint32_t object = 0;

    bool operator==(const SpeakerBinding&) const = default;
};

// A process's audio process object, 0 when it has none.
using ProcessObjectLookup = std::function<std::uint32_t(pid_t)>;

// Where and how the lookups search: the folder holding speaker.py and speaker.pid, the audio
// translation, the clock their deadlines are read on and the process table.
struct SpeakerSearch {
    std::string here;
    ProcessObjectLookup processObject;
    NanoClock clock = monotonicNow;
    std::string procRoot = "/proc";
};

// The pid in the first word of a small regular file (at most 4 KiB, no link, never blocking), when
// it is a positive 32-bit number.
std::optional<pid_t> speakerPID(const std::string& path);
// At least three arguments, the last two exactly the script and "run".
bool speakerCommandMatches(const std::vector<std::string>& arguments, const std::string& script);
std::optional<SpeakerBinding> bindSpeaker(const SpeakerSearch& search, pid_t pid, std::uint64_t deadline);
std::optional<SpeakerBinding> speakerFromFile(const SpeakerSearch& search, std::uint64_t deadline);
std::optional<SpeakerBinding> scanForSpeaker(const SpeakerSearch& search, std::uint64_t deadline);

// The tap's own process object first, then the speaker's; zeros are left out.
std::vector<std::uint32_t> excludedProcesses(std::uint32_t tap, const std::optional<SpeakerBinding>& speaker);

// Keeps track of the speaker agent without blocking the loop: the pid file once per interval, and
// while it gives nothing a scan of the user's processes, backing off 1, 2, then 5 intervals. A
// binding outlives lookups that miss their deadline by 2 s.
class SpeakerDiscovery {
public:
    using Lookup = std::function<std::optional<SpeakerBinding>(std::uint64_t deadline)>;
    using Probe = BackgroundProbe<std::optional<SpeakerBinding>>;

    static constexpr std::uint64_t bindingGrace = 2'000'000'000;

    SpeakerDiscovery(Lookup fromFile, Lookup fallback, std::uint64_t interval = 1'000'000'000,
                     std::uint64_t budget = 750'000'000, Probe::Clock clock = monotonicNow, Probe::Post post = {});

    std::optional<SpeakerBinding> poll(std::uint64_t now);

private:
    Probe m_file;
    Probe m_scan;
    const Lookup m_fromFile;
    const Lookup m_fallback;
    const std::uint64_t m_interval;
    const std::uint64_t m_budget;
    std::uint64_t m_nextFile = 0;
    std::uint64_t m_nextScan = 0;
    std::uint64_t m_scanDelay;
    bool m_fileMissing = false;
    bool m_scanCurrent = false;
    std::optional<std::uint64_t> m_retainUntil;
    std::optional<SpeakerBinding> m_primary;
    std::optional<SpeakerBinding> m_scanned;
};
