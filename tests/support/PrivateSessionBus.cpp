#include "support/PrivateSessionBus.h"

#include <csignal>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int StartWaitMs = 5000;

// The first line the daemon writes to `fd`, waiting at most StartWaitMs.
std::string firstLine(int fd)
{
    std::string line;
    char c = 0;
    pollfd ready{fd, POLLIN, 0};
    while (::poll(&ready, 1, StartWaitMs) > 0 && ::read(fd, &c, 1) == 1) {
        if (c == '\n')
            break;
        line += c;
    }
    return line;
}

}  // namespace

PrivateSessionBus::PrivateSessionBus()
{
    int address[2];
    if (::pipe2(address, O_CLOEXEC) != 0)
        return;
    m_daemon = ::fork();
    if (m_daemon == 0) {
        if (address[1] == 3)
            ::fcntl(3, F_SETFD, 0);  // dup2 onto itself would keep it closing on exec
        else
            ::dup2(address[1], 3);
        const int devNull = ::open("/dev/null", O_RDWR);
        ::dup2(devNull, STDOUT_FILENO);
        ::dup2(devNull, STDERR_FILENO);
        ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=3",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(address[1]);
    if (m_daemon > 0)
        m_address = QString::fromStdString(firstLine(address[0]));
    ::close(address[0]);
}

PrivateSessionBus::~PrivateSessionBus()
{
    if (m_daemon <= 0)
        return;
    ::kill(m_daemon, SIGTERM);
    ::waitpid(m_daemon, nullptr, 0);
}
