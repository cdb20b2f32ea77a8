#include "support/PrivateSessionBus.h"

#include <csignal>
#include <cstdlib>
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

// A session bus that starts no service: every connection may own any name and talk to any other.
constexpr char BareConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// Writes the bare configuration to a new temporary file; its path, or empty.
std::string writeBareConfig()
{
    char path[] = "/tmp/corvane-bare-bus-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0)
        return {};
    const bool written = ::write(fd, BareConfig, sizeof BareConfig - 1) == static_cast<ssize_t>(sizeof BareConfig - 1);
    ::close(fd);
    if (!written) {
        ::unlink(path);
        return {};
    }
    return path;
}

}  // namespace

PrivateSessionBus::PrivateSessionBus(Activation activation)
{
    if (activation == Activation::none) {
        m_bareConfig = writeBareConfig();
        if (m_bareConfig.empty())
            return;
    }
    const std::string config = m_bareConfig.empty() ? std::string("--session") : "--config-file=" + m_bareConfig;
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
        ::execlp("dbus-daemon", "dbus-daemon", config.c_str(), "--nofork", "--nopidfile", "--print-address=3",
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
    if (!m_bareConfig.empty())
        ::unlink(m_bareConfig.c_str());
    if (m_daemon <= 0)
        return;
    ::kill(m_daemon, SIGTERM);
    ::waitpid(m_daemon, nullptr, 0);
}
