/*
 * Connects to a Unix stream socket, reads framed captions from it on a dedicated thread, and
 * reconnects after a pause until stopped. make() checks the folder and derives the socket path,
 * start() launches run(), and run() loops through connect(), readFrames() and the pause.
 * readFrames() pulls bytes through a ByteSource and hands captions and clears to the callback on
 * the reader thread. stop() shares m_stopped and m_socket with that thread under m_lock, and uses
 * m_wake to cut a pause short.
 */
#include "speaker/MacCaptionReader.h"

#include "hub/HexHelpers.h"
#include "platform/OwnedFd.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtEndian>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

constexpr QByteArrayView ProbeMagic = "CVN2";
constexpr QByteArrayView CaptionMagic = "CVC2";
constexpr std::size_t MagicBytes = 4;
constexpr std::size_t ProbePayloadBytes = 4;
// Four fields: 4 + 8 + 4 + 4 = 20 bytes, at offsets 0, 4, 12 and 16.
constexpr std::size_t CaptionHeadBytes = 20;
constexpr qsizetype NameHexDigits = 24;

// The path with every link and relative part resolved, or nothing.
std::optional<QString> resolved(const QString& path)
{
    // Given a null buffer, realpath allocates the result, which must go back through free. It
    // fails when part of the path does not exist.
    char* full = ::realpath(QFile::encodeName(path).constData(), nullptr);
    if (!full)
        return std::nullopt;
    const QString result = QFile::decodeName(full);
    std::free(full);
    return result;
}

// Must run on the new thread, as both calls act on the calling one. Their results are ignored:
// without the name or the lower priority, reading goes on.
void nameThisThread()
{
    ::pthread_setname_np(::pthread_self(), MacCaptionReader::ThreadName);
    // Linux applies a nice value to the one thread whose id it is given.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), MacCaptionReader::ThreadNice);
}

}  // namespace

MacCaptionReader::ByteSource::Received MacCaptionReader::SocketSource::receive(std::span<char> into)
{
    for (;;) {
        const ssize_t got = ::recv(m_fd, into.data(), into.size(), 0);
        if (got > 0)
            return {Status::data, std::size_t(got)};
        // Zero means the peer closed or stop() shut the socket down. An empty span would also read
        // as the end; the callers here ask only while bytes are still missing.
        if (got == 0)
            return {Status::end, 0};
        if (errno == EINTR)
            continue;
        // The socket's receive time-out ends a wait with EAGAIN.
        return {errno == EAGAIN || errno == EWOULDBLOCK ? Status::timedOut : Status::failed, 0};
    }
}

bool MacCaptionReader::SocketSource::sendQuery()
{
    for (;;) {
        const ssize_t sent = ::send(m_fd, &QueryByte, 1, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        return sent == 1;
    }
}

MacCaptionReader::MacCaptionReader(QString path, QString directory, OnChange onChange, const Environment& environment)
    : m_path(std::move(path))
    , m_directory(std::move(directory))
    , m_onChange(std::move(onChange))
    , m_environment(environment)
{
}

MacCaptionReader::~MacCaptionReader()
{
    // Nothing here calls stop(), and run() works under a strong reference, so dropping the outside
    // references does not end a running reader. Its owner must call stop() first.
    if (!m_thread.joinable())
        return;
    // The thread holds the reader while it works, so the last reference may drop on it: a thread
    // cannot join itself. Anywhere else the thread is past its work or about to find the reader
    // gone, so the join is short.
    if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach();
    else
        m_thread.join();
}

std::shared_ptr<MacCaptionReader> MacCaptionReader::make(const QString& root, const std::optional<QString>& directory,
                                                         OnChange onChange, const Environment& environment)
{
    // Without a runtime folder there is no private place for the socket; never fall back to /tmp.
    const QString folder = directory.value_or(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    if (folder.isEmpty())
        return nullptr;
    // The resolved folder is the one kept, because connect() compares it with a fresh resolution;
    // a path through a link would never match.
    const std::optional<QString> checked = checkedDirectory(folder, environment.owner);
    if (!checked)
        return nullptr;
    std::optional<QString> path = socketPath(root, *checked, environment.owner);
    if (!path)
        return nullptr;
    return std::shared_ptr<MacCaptionReader>(
        new MacCaptionReader(std::move(*path), *checked, std::move(onChange), environment));
}

std::optional<QString> MacCaptionReader::checkedDirectory(const QString& path, uid_t owner)
{
    if (!path.startsWith(u'/'))
        return std::nullopt;
    std::optional<QString> full = resolved(path);
    if (!full)
        return std::nullopt;
    struct stat status {};
    // The mask covers all group and other bits: mode 0700 passes, while 0750 leaves 050 and is
    // refused.
    if (::lstat(QFile::encodeName(*full).constData(), &status) != 0 || !S_ISDIR(status.st_mode)
        || status.st_uid != owner || (status.st_mode & 077) != 0)
        return std::nullopt;
    return full;
}

std::optional<QString> MacCaptionReader::socketPath(const QString& root, const QString& directory, uid_t owner)
{
    const std::optional<QString> fullRoot = resolved(root);
    if (!fullRoot)
        return std::nullopt;
    QByteArray identity = QFile::encodeName(*fullRoot);
    // A path cannot contain a NUL, so path and id cannot run together: "/a1" with id 0 and "/a"
    // with id 10 hash differently.
    identity.append('\0');
    identity.append(QByteArray::number(owner));
    const QString hex = sha256HexBytes(QCryptographicHash::hash(identity, QCryptographicHash::Sha256)).join(QString());
    const QString separator = directory.endsWith(u'/') ? QString() : u"/"_s;
    QString path = directory + separator + u"cvcap2-"_s + hex.left(NameHexDigits) + u".sock"_s;
    // The limit counts encoded bytes, not characters. The file name takes 7 + 24 + 5 = 36 and an
    // added separator 1, which leaves 66 for the folder.
    if (QFile::encodeName(path).size() > MaxPathBytes)
        return std::nullopt;
    return path;
}

std::optional<QByteArray> MacCaptionReader::readExactly(ByteSource& source, std::size_t count)
{
    // A count of zero returns an empty array without touching the source, so a caption with no
    // text is still a valid frame.
    QByteArray bytes(qsizetype(count), '\0');
    std::size_t got = 0;
    while (got < count) {
        const ByteSource::Received received = source.receive(std::span(bytes.data() + got, count - got));
        if (received.status != ByteSource::Status::data)
            return std::nullopt;
        got += received.count;
    }
    return bytes;
}

void MacCaptionReader::readFrames(ByteSource& source, const OnChange& deliver, const std::function<bool()>& stopped,
                                  bool& lastDelivered)
{
    while (!stopped()) {
        std::array<char, MagicBytes> magic{};
        std::size_t got = 0;
        bool silent = false;
        while (got < magic.size()) {
            const ByteSource::Received received = source.receive(std::span(magic).subspan(got));
            if (received.status == ByteSource::Status::data) {
                got += received.count;
                continue;
            }
            // Silence between frames asks the agent whether it is still there; silence inside
            // one, like the end or a failure, ends the connection.
            if (received.status == ByteSource::Status::timedOut && got == 0) {
                // A continue here would only repeat the inner loop; the flag carries the time-out
                // to the outer one, where stopped is asked again.
                silent = true;
                break;
            }
            return;
        }
        if (silent) {
            if (!source.sendQuery())
                return;
            continue;
        }
        const QByteArrayView kind(magic.data(), qsizetype(magic.size()));
        if (kind == ProbeMagic) {
            if (!readExactly(source, ProbePayloadBytes) || !source.sendQuery())
                return;
            continue;
        }
        if (kind != CaptionMagic)
            return;
        const std::optional<QByteArray> head = readExactly(source, CaptionHeadBytes);
        if (!head)
            return;
        const char* field = head->constData();
        const auto pid = qFromLittleEndian<quint32>(field);
        const auto utterance = qFromLittleEndian<quint64>(field + 4);
        const auto piece = qFromLittleEndian<quint32>(field + 12);
        const auto length = qFromLittleEndian<quint32>(field + 16);
        // Checked before the text buffer is allocated, so the peer's length cannot demand more
        // than 4072 bytes. The largest frame is thus 4 + 20 + 4072 = 4096 bytes.
        if (length > MaxTextBytes)
            return;
        const std::optional<QByteArray> text = readExactly(source, length);
        if (!text)
            return;
        // Built only after the text has been read, even for a clear, so that the stream stands at
        // the next frame's magic.
        std::optional<MacCaption> delivery;
        if (pid != 0 && utterance != 0)
            delivery = MacCaption{pid, utterance, piece, QString::fromUtf8(*text)};
        // A caption followed by a clear leaves this false, so run() does not add a second clear.
        lastDelivered = delivery.has_value();
        deliver(std::move(delivery));
    }
}

void MacCaptionReader::start()
{
    // The thread stays joinable after its work ends, so a stopped reader cannot be started again.
    if (m_thread.joinable())
        return;
    m_thread = std::thread([weak = weak_from_this()] {
        nameThisThread();
        if (const std::shared_ptr<MacCaptionReader> self = weak.lock())
            self->run();
    });
}

void MacCaptionReader::stop()
{
    {
        // The lock is held across the shutdown. run() sets m_socket to -1 under the same lock
        // before closing, so the number cannot meanwhile belong to another descriptor.
        const std::lock_guard guard(m_lock);
        m_stopped = true;
        // A blocked read then sees the end at once; the reader thread closes the descriptor.
        if (m_socket >= 0)
            ::shutdown(m_socket, SHUT_RDWR);
    }
    // The permit stays until taken, so a stop that comes just before the pause still ends it.
    // Extra permits from repeated stops do no harm, as the loop asks isStopped() again.
    m_wake.release();
}

bool MacCaptionReader::isStopped() const
{
    const std::lock_guard guard(m_lock);
    return m_stopped;
}

void MacCaptionReader::run()
{
    while (!isStopped()) {
        OwnedFd socket(connect());
        if (socket.isValid()) {
            {
                // Published only while not stopped, so stop() shuts down every socket in use.
                const std::lock_guard guard(m_lock);
                if (m_stopped)
                    break;
                m_socket = socket.get();
            }
            SocketSource source(socket.get());
            bool lastDelivered = false;
            // Blocks for the life of the connection. The callback may block too: the model's
            // delivery waits while its backlog is full, and closing that delivery ends the wait,
            // not stop().
            readFrames(source, m_onChange, [this] { return isStopped(); }, lastDelivered);
            {
                const std::lock_guard guard(m_lock);
                m_socket = -1;
            }
            socket.reset();
            // Captions shown over this connection go with it.
            if (lastDelivered)
                m_onChange(std::nullopt);
        }
        if (isStopped())
            break;
        // Also reached after a failed connect(), so a missing socket is tried again once per
        // pause, not in a tight loop.
        m_wake.tryAcquire(1, int(m_environment.pause.count()));
    }
    m_ended = true;
}

int MacCaptionReader::connect() const
{
    // The folder still resolves to itself: not swapped for a link, not opened up since.
    if (checkedDirectory(m_directory, m_environment.owner) != m_directory)
        return -1;
    const QByteArray path = QFile::encodeName(m_path);
    struct stat status {};
    // lstat does not follow links, so a link to a socket is refused too.
    if (::lstat(path.constData(), &status) != 0 || !S_ISSOCK(status.st_mode) || status.st_uid != m_environment.owner)
        return -1;
    OwnedFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.isValid())
        return -1;
    const auto timeout = m_environment.receiveTimeout;
    // Splits milliseconds into seconds and microseconds: 1500 becomes 1 s and 500000 µs. A
    // time-out of zero would make recv wait without limit.
    const timeval wait{time_t(timeout.count() / 1000), suseconds_t(timeout.count() % 1000 * 1000)};
    ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // At most 103 bytes (checked when the path was made), so a terminating zero always remains.
    std::memcpy(address.sun_path, path.constData(), std::min<std::size_t>(path.size(), MaxPathBytes));
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return -1;
    ucred peer{};
    socklen_t peerSize = sizeof peer;
    // The kernel supplies these credentials, so the check does not rest on anything the peer
    // sends.
    if (::getsockopt(socket.get(), SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) != 0 || peer.uid != m_environment.peer)
        return -1;
    // Ownership passes to run(), which wraps the descriptor again; on the earlier returns the
    // local OwnedFd keeps it.
    return socket.release();
}
