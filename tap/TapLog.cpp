#include "TapLog.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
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
        written = n >= 0 && std::size_t(n) == data.size();
    }
    ::close(fd);
    return written;
}

void log(const std::string& path, std::string_view message)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && info.st_size > RotateAbove) {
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
