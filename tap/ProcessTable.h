#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The kernel's process table, read from /proc: bounded, without following links, never blocking,
// and giving up once the clock reaches the deadline (checked around every read).
using NanoClock = std::function<std::uint64_t()>;

// The arguments of a cmdline area: strings each ending with a zero byte. An empty area, or one
// whose last string has no zero byte, gives none.
std::optional<std::vector<std::string>> splitCommandLine(std::string_view area);

// The real user id: the first number of the "Uid:" line of a process's status.
std::optional<uid_t> realUid(std::string_view status);

class ProcessTable {
public:
    static constexpr std::size_t MaxEntries = 65'536;
    static constexpr std::size_t MaxCommandLine = 2'097'152;

    explicit ProcessTable(NanoClock clock, std::string root = "/proc");

    // The pids of one real user's processes, in the order the kernel lists them; none past the
    // deadline or when the table cannot be read.
    std::optional<std::vector<pid_t>> userProcesses(uid_t uid, std::uint64_t deadline) const;
    // A process's arguments, program name first; none when unreadable or past the deadline.
    std::optional<std::vector<std::string>> commandArguments(pid_t pid, std::uint64_t deadline) const;

private:
    bool late(std::uint64_t deadline) const { return m_clock() >= deadline; }

    NanoClock m_clock;
    std::string m_root;
};
