#pragma once

#include <sys/types.h>
#include <time.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A fresh folder under the temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + '/' + name; }

private:
    std::string m_path;
};

void writeFile(const std::string& path, const std::string& bytes, mode_t mode = 0644);
std::string readFile(const std::string& path);
void makeFifo(const std::string& path);
void makeLink(const std::string& target, const std::string& path);
void removeAll(const std::string& path);
// JSON text padded with spaces to exactly `size` bytes.
std::string paddedJson(const std::string& json, std::size_t size);

// A finished child: its words and exit code.
struct Finished {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs a program with arguments and extra environment, waiting at most `seconds`; a child still
// running then is killed and fails the test. Children reach this process's sound server
// (PULSE_SERVER), or none when it names none.
Finished runProgram(const std::string& program, const std::vector<std::string>& arguments,
                    const std::map<std::string, std::string>& environment = {}, double seconds = 30);

// A started child that is killed and reaped when this goes away.
class Child {
public:
    Child(const std::string& program, const std::vector<std::string>& argv,
          const std::map<std::string, std::string>& environment = {}, uid_t uid = 0);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return m_pid; }
    // The exit code once it ended within `seconds`, else -1.
    int wait(double seconds);

private:
    pid_t m_pid = -1;
    bool m_reaped = false;
};

// Polls until the condition holds or `seconds` pass; true when it held.
template<class Condition>
bool waitUntil(Condition condition, double seconds = 20);

std::uint64_t nowNanos();

template<class Condition>
bool waitUntil(Condition condition, double seconds)
{
    const std::uint64_t end = nowNanos() + std::uint64_t(seconds * 1e9);
    while (!condition()) {
        if (nowNanos() > end)
            return false;
        struct timespec pause {0, 5'000'000};
        nanosleep(&pause, nullptr);
    }
    return true;
}
