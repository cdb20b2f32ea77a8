#include "platform/OwnedFd.h"

#include <unistd.h>

#include <utility>

OwnedFd& OwnedFd::operator=(OwnedFd&& other) noexcept
{
    if (this != &other)
        reset(other.release());
    return *this;
}

int OwnedFd::release() noexcept
{
    return std::exchange(m_fd, -1);
}

void OwnedFd::reset(int fd) noexcept
{
    const int old = std::exchange(m_fd, fd);
    if (old >= 0 && old != fd)
        ::close(old);
}

bool OwnedFd::close() noexcept
{
    const int old = release();
    return old < 0 || ::close(old) == 0;
}
