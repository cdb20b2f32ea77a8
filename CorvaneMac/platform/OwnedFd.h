#pragma once

// Owns one open file descriptor and closes it exactly once. Move-only; an empty or moved-from
// holder owns nothing. The destructor ignores close errors: nothing useful can be done about
// them there; code that must know whether its writes reached the file calls close() itself.
class OwnedFd final {
public:
    OwnedFd() noexcept = default;
    explicit OwnedFd(int fd) noexcept : m_fd(fd) {}
    ~OwnedFd() { reset(); }

    OwnedFd(OwnedFd&& other) noexcept : m_fd(other.release()) {}
    OwnedFd& operator=(OwnedFd&& other) noexcept;
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;

    bool isValid() const noexcept { return m_fd >= 0; }
    int get() const noexcept { return m_fd; }

    // Gives up ownership without closing.
    int release() noexcept;
    // Closes what it owns (if anything) and takes fd.
    void reset(int fd = -1) noexcept;
    // Closes now; false (with errno set) when the system reported a failure. Either way the
    // descriptor is gone afterwards: Linux never leaves it open, so retrying would be wrong.
    bool close() noexcept;

private:
    int m_fd = -1;
};
