#include "support/FakeCaptionAgent.h"

#include <QFile>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

FakeCaptionAgent::FakeCaptionAgent(const QString& path)
    : m_path(path)
{
    const QByteArray bytes = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (bytes.size() >= qsizetype(sizeof address.sun_path))
        return;
    std::memcpy(address.sun_path, bytes.constData(), bytes.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return;
    }
    m_listener = fd;
}

FakeCaptionAgent::~FakeCaptionAgent()
{
    hangUp();
    if (m_listener >= 0) {
        ::close(m_listener);
        ::unlink(QFile::encodeName(m_path).constData());
    }
}

bool FakeCaptionAgent::readable(std::chrono::milliseconds limit) const
{
    pollfd waiting{m_connection, POLLIN, 0};
    return ::poll(&waiting, 1, int(limit.count())) > 0;
}

bool FakeCaptionAgent::accept(std::chrono::milliseconds limit)
{
    hangUp();
    pollfd waiting{m_listener, POLLIN, 0};
    if (m_listener < 0 || ::poll(&waiting, 1, int(limit.count())) <= 0)
        return false;
    m_connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (m_connection >= 0)
        ++m_accepted;
    return m_connection >= 0;
}

bool FakeCaptionAgent::send(const QByteArray& bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(m_connection, bytes.constData() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

QByteArray FakeCaptionAgent::receive(qsizetype count, std::chrono::milliseconds limit)
{
    QByteArray bytes;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (bytes.size() < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !readable(left))
            break;
        char buffer[256];
        const ssize_t n = ::recv(m_connection, buffer, std::min<qsizetype>(sizeof buffer, count - bytes.size()), 0);
        if (n <= 0)
            break;
        bytes.append(buffer, n);
    }
    return bytes;
}

bool FakeCaptionAgent::waitForClose(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !readable(left))
            return false;
        char buffer[64];
        if (::recv(m_connection, buffer, sizeof buffer, 0) <= 0)
            return true;
    }
}

void FakeCaptionAgent::hangUp()
{
    if (m_connection >= 0)
        ::close(m_connection);
    m_connection = -1;
}


MacCaptionReader::OnChange CaptionDeliveries::callback()
{
    return [this](std::optional<MacCaption> caption) {
        {
            const std::lock_guard guard(m_lock);
            m_deliveries.append(std::move(caption));
        }
        m_arrived.notify_all();
    };
}

bool CaptionDeliveries::waitFor(qsizetype count, std::chrono::milliseconds limit)
{
    std::unique_lock guard(m_lock);
    return m_arrived.wait_for(guard, limit, [&] { return m_deliveries.size() >= count; });
}

QList<std::optional<MacCaption>> CaptionDeliveries::all() const
{
    const std::lock_guard guard(m_lock);
    return m_deliveries;
}
