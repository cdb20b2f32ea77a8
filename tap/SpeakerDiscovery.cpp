/*
 * Finds the speaker agent's process, either from its pid file or by scanning the user's processes,
 * and checks the command line before believing a pid. The lookups are plain functions that give up
 * at a deadline; SpeakerDiscovery runs them through two probes and combines their answers on later
 * polls. The file's answer takes precedence, and the scan is started only while the file yields
 * nothing.
 */
#include "SpeakerDiscovery.h"

#include "ReadObject.h"

#include <QString>

#include <unistd.h>

#include <charconv>

namespace {

constexpr std::size_t PidFileLimit = 4096;

// A fixed set of characters, since std::isspace depends on the locale and is undefined for
// negative char values.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Malformed sequences decode to replacement characters, so they do not survive the round trip and
// the comparison fails.
bool validUtf8(const std::string& bytes)
{
    const QByteArray original = QByteArray::fromStdString(bytes);
    return QString::fromUtf8(original).toUtf8() == original;
}

std::optional<SpeakerBinding> bound(const SpeakerSearch& search, pid_t pid)
{
    return SpeakerBinding{pid, search.processObject ? search.processObject(pid) : 0};
}

}  // namespace

std::optional<pid_t> speakerPID(const std::string& path)
{
    // A FIFO or a device would block the probe's worker, and a link points anywhere.
    const BoundedRead read = readBounded(path, PidFileLimit);
    if (read.outcome != FileRead::ok || !validUtf8(read.bytes))
        return std::nullopt;
    std::string_view text = read.bytes;
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    std::size_t end = 0;
    while (end < text.size() && !isSpace(text[end]))
        ++end;
    std::string_view word = text.substr(0, end);
    // std::from_chars accepts no plus sign, so one is dropped here: "+42" gives 42, while "++42"
    // is refused below.
    if (!word.empty() && word.front() == '+')
        word.remove_prefix(1);
    if (word.empty() || word.front() == '+')
        return std::nullopt;
    std::int32_t pid = 0;
    const auto [last, error] = std::from_chars(word.data(), word.data() + word.size(), pid);
    // The whole word must be the number: "12abc" stops at the "a" and is refused, as are 0,
    // negative numbers and those too large for 32 bits.
    if (error != std::errc() || last != word.data() + word.size() || pid <= 0)
        return std::nullopt;
    return pid_t(pid);
}

bool speakerCommandMatches(const std::vector<std::string>& arguments, const std::string& script)
{
    const std::size_t n = arguments.size();
    // Counting from the end leaves room for an interpreter and its options in front of the script.
    return n >= 3 && arguments[n - 2] == script && arguments[n - 1] == "run";
}

std::optional<SpeakerBinding> bindSpeaker(const SpeakerSearch& search, pid_t pid, std::uint64_t deadline)
{
    if (pid <= 0 || search.clock() >= deadline)
        return std::nullopt;
    const ProcessTable table(search.clock, search.procRoot);
    const auto arguments = table.commandArguments(pid, deadline);
    // A pid file can outlive its process and the number can be reused, so the command line must
    // name this folder's script. The clock is read again because the table lookup itself takes
    // time.
    if (!arguments || !speakerCommandMatches(*arguments, search.here + "/speaker.py") || search.clock() >= deadline)
        return std::nullopt;
    return bound(search, pid);
}

std::optional<SpeakerBinding> speakerFromFile(const SpeakerSearch& search, std::uint64_t deadline)
{
    if (search.clock() >= deadline)
        return std::nullopt;
    const std::optional<pid_t> pid = speakerPID(search.here + "/speaker.pid");
    return pid ? bindSpeaker(search, *pid, deadline) : std::nullopt;
}

std::optional<SpeakerBinding> scanForSpeaker(const SpeakerSearch& search, std::uint64_t deadline)
{
    const ProcessTable table(search.clock, search.procRoot);
    const auto pids = table.userProcesses(::getuid(), deadline);
    if (!pids)
        return std::nullopt;
    const std::string script = search.here + "/speaker.py";
    for (const pid_t pid : *pids) {
        if (search.clock() >= deadline)
            return std::nullopt;
        const auto arguments = table.commandArguments(pid, deadline);
        // A match found after the deadline is dropped like a miss.
        if (search.clock() >= deadline)
            return std::nullopt;
        if (arguments && speakerCommandMatches(*arguments, script))
            return bound(search, pid);
    }
    return std::nullopt;
}

std::vector<std::uint32_t> excludedProcesses(std::uint32_t tap, const std::optional<SpeakerBinding>& speaker)
{
    std::vector<std::uint32_t> excluded;
    if (tap != 0)
        excluded.push_back(tap);
    if (speaker && speaker->object != 0)
        excluded.push_back(speaker->object);
    return excluded;
}

SpeakerDiscovery::SpeakerDiscovery(Lookup fromFile, Lookup fallback, std::uint64_t interval, std::uint64_t budget,
                                   Probe::Clock clock, Probe::Post post)
    : m_file("speaker-pid", clock, post)
    , m_scan("speaker-scan", clock, post)
    , m_fromFile(std::move(fromFile))
    , m_fallback(std::move(fallback))
    , m_interval(interval)
    , m_budget(budget)
    , m_scanDelay(interval)
{
}

// Finished answers are collected before new lookups start, so a file answer that comes back empty
// can start a scan in the same poll.
std::optional<SpeakerBinding> SpeakerDiscovery::poll(std::uint64_t now)
{
    const std::uint64_t deadline = now + m_budget;
    const auto dropWhenGraceEnds = [&] {
        if (m_retainUntil && now >= *m_retainUntil) {
            m_primary.reset();
            m_scanned.reset();
        }
    };
    const auto file = m_file.poll(now, m_budget);
    switch (file.kind) {
    case ProbeResult<std::optional<SpeakerBinding>>::ready:
        // An answer in time counts at once, even an empty one; the grace period is only for
        // lookups that expire.
        m_primary = *file.value;
        m_retainUntil.reset();
        m_fileMissing = !m_primary;
        if (m_primary) {
            m_scanned.reset();
            m_scanCurrent = false;
            m_nextScan = 0;
            m_scanDelay = m_interval;
        }
        break;
    case ProbeResult<std::optional<SpeakerBinding>>::expired:
        // A missed deadline does not show that the file is missing, so no scan is started on it
        // and a running scan's answer will be discarded. The grace counts from the first miss and
        // is not renewed by further ones.
        m_fileMissing = false;
        m_scanCurrent = false;
        if (!m_retainUntil)
            m_retainUntil = now + bindingGrace;
        dropWhenGraceEnds();
        break;
    case ProbeResult<std::optional<SpeakerBinding>>::pending:
        dropWhenGraceEnds();
        break;
    }
    if (now >= m_nextFile && m_file.start(now, [lookup = m_fromFile, deadline] { return lookup(deadline); }))
        m_nextFile = now + m_interval;

    const auto scan = m_scan.poll(now, m_budget);
    // A scan counts only if the file has neither given a binding nor expired since the scan was
    // started.
    if (scan.kind == ProbeResult<std::optional<SpeakerBinding>>::ready)
        m_scanned = m_scanCurrent && m_fileMissing ? *scan.value : std::nullopt;
    else if (scan.kind == ProbeResult<std::optional<SpeakerBinding>>::expired)
        m_scanned.reset();

    if (m_fileMissing && now >= m_nextScan
        && m_scan.start(now, [lookup = m_fallback, deadline] { return lookup(deadline); })) {
        m_scanCurrent = true;
        m_nextScan = now + m_scanDelay;
        // The wait is used before it grows: with an interval of 1 s, scans follow each other after
        // 1, 2, 5 and again 5 s, until a binding from the file resets the wait.
        m_scanDelay = m_scanDelay == m_interval ? 2 * m_scanDelay : 5 * m_interval;
    }
    return m_primary ? m_primary : m_scanned;
}
