/*
 * Gives the tap's tests their temporary folders, small file helpers and child processes. Both ways
 * to run a program go through spawn, which builds the argument and environment arrays, forks and
 * executes: runProgram collects the output and waits for the end, while Child leaves the process
 * running until it is waited for or destroyed. Deadlines are measured with the monotonic clock, so
 * a change of the system time does not disturb them.
 */
#include "TapTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

std::uint64_t nowNanos()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::uint64_t(now.tv_sec) * 1'000'000'000u + std::uint64_t(now.tv_nsec);
}

TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the six X in place, so the string must be
    // writable and holds the real path afterwards.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tap-test-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("no temporary folder");
    m_path = pattern;
}

TempDir::~TempDir()
{
    removeAll(m_path);
}

void removeAll(const std::string& path)
{
    std::error_code ignored;
    // A test may have taken away the write permission of its folder, which would keep the entries
    // from being removed. Errors are dropped because this also runs in a destructor.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(path, ignored);
}

void writeFile(const std::string& path, const std::string& bytes, mode_t mode)
{
    ::unlink(path.c_str());
    // The old entry is unlinked first, so a link or FIFO at this path is replaced rather than
    // written to. The mode is set afterwards, which makes it independent of the umask.
    std::ofstream(path, std::ios::binary) << bytes;
    ::chmod(path.c_str(), mode);
}

std::string readFile(const std::string& path)
{
    // A file that cannot be opened reads as empty text, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void makeFifo(const std::string& path)
{
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
}

void makeLink(const std::string& target, const std::string& path)
{
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
}

std::string paddedJson(const std::string& json, std::size_t size)
{
    // Spaces after a JSON value leave it valid, so only the size changes. A longer text is cut to
    // the size and may then no longer parse.
    return json.size() >= size ? json.substr(0, size) : json + std::string(size - json.size(), ' ');
}

namespace {

std::vector<std::string> environmentWith(std::map<std::string, std::string> extra)
{
    // A child reaches a sound server only when this process, or the test, names one: never the
    // desktop's the suite runs in.
    if (!std::getenv("PULSE_SERVER"))
        extra.try_emplace("PULSE_SERVER", "unix:/nonexistent/tap-test-sound-server");
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        // An inherited entry is left out when the test sets the same name, so no name appears with
        // two values.
        if (!extra.count(text.substr(0, text.find('='))))
            entries.push_back(text);
    }
    for (const auto& [name, value] : extra)
        entries.push_back(name + '=' + value);
    return entries;
}

// The pointers lead into the given strings, which must stay alive and unchanged until execve; the
// null at the end is what execve stops at.
std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> result;
    for (std::string& text : texts)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

pid_t spawn(const std::string& program, std::vector<std::string> argv, const std::map<std::string, std::string>& env,
            uid_t uid, int outFd, int errFd)
{
    // All memory is allocated before the fork, since allocating in the child could hang on a lock
    // held by another thread.
    std::vector<std::string> envTexts = environmentWith(env);
    std::vector<char*> args = pointers(argv);
    std::vector<char*> envs = pointers(envTexts);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls until the program runs.
        const int devNull = ::open("/dev/null", O_RDONLY);
        ::dup2(devNull, 0);
        // The copy made by dup2 stays open across execve, while the pipe ends themselves are
        // closed by O_CLOEXEC. A negative number keeps the test's own output.
        if (outFd >= 0)
            ::dup2(outFd, 1);
        if (errFd >= 0)
            ::dup2(errFd, 2);
        // The group changes first, because after giving up the user id the process may no longer
        // change it. A uid of 0 means no change; 126 marks a failure here and 127 a program that
        // did not start.
        if (uid != 0 && (::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0))
            ::_exit(126);
        ::execve(program.c_str(), args.data(), envs.data());
        ::_exit(127);
    }
    return pid;
}

}  // namespace

Finished runProgram(const std::string& program, const std::vector<std::string>& arguments,
                    const std::map<std::string, std::string>& environment, double seconds)
{
    int out[2];
    int err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe");
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // The parent closes its write ends right after this, as otherwise reading would never reach
    // the end of the output.
    const pid_t pid = spawn(program, argv, environment, 0, out[1], err[1]);
    ::close(out[1]);
    ::close(err[1]);
    Finished finished;
    const std::uint64_t end = nowNanos() + std::uint64_t(seconds * 1e9);
    // Both pipes are watched together; reading one to its end first could leave the child blocked
    // on the other once that is full.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    while (open > 0 && nowNanos() < end) {
        if (::poll(fds, 2, 100) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                ::close(fds[i].fd);
                // poll skips negative descriptors, so the finished pipe no longer wakes the loop.
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? finished.out : finished.err).append(buffer, std::size_t(n));
            }
        }
    }
    for (const pollfd& fd : fds)
        if (fd.fd >= 0)
            ::close(fd.fd);
    int status = 0;
    // Closed pipes do not mean that the child has ended, so it is still polled, up to the same
    // deadline.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (nowNanos() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << program << " did not end within " << seconds << " s";
            return finished;
        }
        ::usleep(5000);
    }
    // A death by signal is reported as a shell does: SIGKILL, number 9, gives 137.
    finished.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return finished;
}

// Unlike in runProgram, argv is used as given, so its first word can be a name other than the
// program's.
Child::Child(const std::string& program, const std::vector<std::string>& argv,
             const std::map<std::string, std::string>& environment, uid_t uid)
    : m_pid(spawn(program, argv, environment, uid, -1, -1))
{
}

Child::~Child()
{
    // Once reaped, the pid may belong to another process and must not be signalled.
    if (m_pid > 0 && !m_reaped) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

int Child::wait(double seconds)
{
    int status = 0;
    const bool ended = waitUntil([&] { return ::waitpid(m_pid, &status, WNOHANG) == m_pid; }, seconds);
    // The child is still running then and stays with the destructor, or with another call of wait.
    if (!ended)
        return -1;
    m_reaped = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
