/*
 * Settles over repeated calls whether a preview's voice plays on another output. Each check first
 * moves the probe's result for m_asked into m_answer. It then returns that answer if the key
 * matches, reports "wait" while a question is open, or starts a lookup for the new key.
 */
#include "VoiceDeviceCheck.h"

namespace {

std::string prefix(const std::string& id)
{
    return "preview " + id.substr(0, 8);
}

}  // namespace

VoiceDeviceCheck::VoiceDeviceCheck(std::uint64_t budget, BackgroundProbe<bool>::Clock clock, Lookup lookup,
                                   BackgroundProbe<bool>::Post post)
    : m_probe("voice-device", std::move(clock), std::move(post))
    , m_budget(budget)
    , m_lookup(std::move(lookup))
{
}

std::pair<VoiceDeviceCheck::Answer, std::optional<std::string>> VoiceDeviceCheck::check(const Key& key,
                                                                                        std::uint64_t now)
{
    std::optional<std::string> line;
    const ProbeResult<bool> result = m_probe.poll(now, m_budget);
    if (result.kind == ProbeResult<bool>::expired && m_asked) {
        line = prefix(m_asked->id) + ": output device lookup timed out; assuming the tap's output";
        m_answer.emplace(*m_asked, false);
        m_asked.reset();
    } else if (result.kind == ProbeResult<bool>::ready && m_asked) {
        m_answer.emplace(*m_asked, *result.value);
        m_asked.reset();
    }
    if (m_answer && m_answer->first == key)
        return {Answer{true, m_answer->second}, line};
    // The open question may belong to an earlier key; a new key waits until that one is settled.
    if (m_asked)
        return {Answer{}, line};
    // The task holds its own copies, because key is only a reference to the caller's object.
    if (!m_probe.start(now, [lookup = m_lookup, device = key.device, out = key.out] { return lookup(device, out); })) {
        if (!line)
            line = prefix(key.id) + ": output device lookup still busy; assuming the tap's output";
        // Unlike a timeout, this answer is not stored, so the next check tries to start the lookup
        // again.
        return {Answer{true, false}, line};
    }
    m_asked = key;
    return {Answer{}, line};
}
