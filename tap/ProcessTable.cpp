/*
 * Finds one user's processes and reads a process's arguments from the files under m_root.
 * userProcesses walks the numeric directory names and keeps those whose status realUid matches;
 * commandArguments hands the cmdline bytes to splitCommandLine. Deadlines are absolute values on
 * m_clock's scale, and passing one discards what was gathered.
 */
#include "ProcessTable.h"

#include "ReadObject.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <memory>

namespace {

constexpr std::size_t StatusLimit = 65'536;

std::optional<pid_t> pidName(const char* name)
{
    pid_t pid = 0;
    const char* end = name + std::char_traits<char>::length(name);
    const auto [last, error] = std::from_chars(name, end, pid);
    // The number must fill the whole name, so "self" and "12a" are not processes.
    if (error != std::errc() || last != end || pid <= 0 || name[0] == '+')
        return std::nullopt;
    return pid;
}

}  // namespace

std::optional<std::vector<std::string>> splitCommandLine(std::string_view area)
{
    // The closing zero byte checked here guarantees that each find below succeeds. Two zero bytes
    // in a row give an empty argument, which is kept.
    if (area.empty() || area.back() != '\0')
        return std::nullopt;
    std::vector<std::string> arguments;
    std::size_t begin = 0;
    while (begin < area.size()) {
        const std::size_t end = area.find('\0', begin);
        arguments.emplace_back(area.substr(begin, end - begin));
        begin = end + 1;
    }
    return arguments;
}

std::optional<uid_t> realUid(std::string_view status)
{
    for (std::size_t line = 0; line < status.size();) {
        // The min turns "no newline found" into the end of the text, so a last line without a
        // newline is still read.
        const std::size_t end = std::min(status.find('\n', line), status.size());
        std::string_view text = status.substr(line, end - line);
        if (text.substr(0, 4) == "Uid:") {
            text.remove_prefix(4);
            while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
                text.remove_prefix(1);
            uid_t uid = 0;
            // The line carries several ids separated by tabs; parsing stops at the first tab, so
            // 1000, 1001 gives 1000.
            const auto [last, error] = std::from_chars(text.data(), text.data() + text.size(), uid);
            if (error != std::errc() || last == text.data())
                return std::nullopt;
            return uid;
        }
        line = end + 1;
    }
    return std::nullopt;
}

ProcessTable::ProcessTable(NanoClock clock, std::string root)
    : m_clock(std::move(clock))
    , m_root(std::move(root))
{
}

std::optional<std::vector<pid_t>> ProcessTable::userProcesses(uid_t uid, std::uint64_t deadline) const
{
    if (late(deadline))
        return std::nullopt;
    const int fd = ::open(m_root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // From here closedir also closes the descriptor; only when fdopendir fails must it be closed
    // by hand.
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd), ::closedir);
    if (!dir) {
        ::close(fd);
        return std::nullopt;
    }
    std::vector<pid_t> pids;
    std::size_t entries = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        // Counts all names, not just processes. Reaching the limit ends the walk but keeps the
        // pids found so far, unlike a missed deadline.
        if (++entries > MaxEntries)
            break;
        const std::optional<pid_t> pid = pidName(entry->d_name);
        if (!pid)
            continue;
        if (late(deadline))
            return std::nullopt;
        const BoundedRead status = readBounded(m_root + '/' + entry->d_name + "/status", StatusLimit);
        if (late(deadline))
            return std::nullopt;
        // A process may exit between the listing and this read; it is skipped and does not fail
        // the whole walk.
        if (status.outcome == FileRead::ok && realUid(status.bytes) == uid)
            pids.push_back(*pid);
    }
    return pids;
}

std::optional<std::vector<std::string>> ProcessTable::commandArguments(pid_t pid, std::uint64_t deadline) const
{
    if (pid <= 0 || late(deadline))
        return std::nullopt;
    const BoundedRead area = readBounded(m_root + '/' + std::to_string(pid) + "/cmdline", MaxCommandLine);
    if (late(deadline) || area.outcome != FileRead::ok)
        return std::nullopt;
    // An empty area, as kernel threads have, gives no arguments.
    return splitCommandLine(area.bytes);
}
