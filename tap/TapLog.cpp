/*
 * Writes the helper's files in two ways: the log grows by appended lines, while other files are
 * replaced whole through a temporary file and a rename. Both work on descriptors opened without
 * following a link, and both report failure by returning false, which the log function ignores.
 */
#include "TapLog.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr off_t RotateAbove = 512'000;

std::string localStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(text, length);
}

// "." + the file's name + "." + a name no other writer uses + ".tmp", beside the file.
std::string temporaryBeside(const std::string& path)
{
    // The pid separates processes and the counter separates calls within one. The random part
    // guards against a file left by an earlier process with the same pid; if it is unavailable,
    // zeros serve and O_EXCL still refuses a name that is taken.
    static unsigned counter = 0;
    std::uint64_t random = 0;
    if (getrandom(&random, sizeof random, GRND_NONBLOCK) != ssize_t(sizeof random))
        random = 0;
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    char unique[64];
    std::snprintf(unique, sizeof unique, "%d-%u-%016llx", int(::getpid()), ++counter,
                  static_cast<unsigned long long>(random));
    // "a/b.json" gives "a/.b.json.", the unique part and ".tmp". Staying in the same folder keeps
    // the rename within one file system, where it is atomic.
    return folder + "." + name + "." + unique + ".tmp";
}

// A write may take only part of the bytes, so the rest is offered again until all are out or an
// error comes.
bool writeAll(int fd, std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

}  // namespace

bool exists(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

bool appendToFile(const std::string& path, std::string_view data)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    struct stat info {};
    bool written = false;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1 && info.st_uid == ::getuid()) {
        ssize_t n;
        do
            n = ::write(fd, data.data(), data.size());
        while (n < 0 && errno == EINTR);
        // A short write is reported as failure and not continued, since with O_APPEND a second
        // write could land behind another writer's line.
        written = n >= 0 && std::size_t(n) == data.size();
    }
    ::close(fd);
    return written;
}

void log(const std::string& path, std::string_view message)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && info.st_size > RotateAbove) {
        // One old log is kept; the previous one is lost at the next move.
        const std::string old = path + ".old";
        ::unlink(old.c_str());
        ::rename(path.c_str(), old.c_str());
    }
    std::string line = localStamp();
    line += ' ';
    line += message;
    line += '\n';
    appendToFile(path, line);
}

bool replaceFile(const std::string& path, std::string_view bytes, mode_t mode)
{
    const std::string temporary = temporaryBeside(path);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    // The umask cuts the mode given to open, so it is set again here: 0644 under a umask of 077
    // would otherwise end as 0600.
    const bool written = writeAll(fd, bytes) && ::fchmod(fd, mode) == 0;
    // Close can report a write error that came late, so it must succeed before the old file is
    // replaced.
    const bool closed = ::close(fd) == 0;
    if (written && closed && ::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    ::unlink(temporary.c_str());
    return false;
}
