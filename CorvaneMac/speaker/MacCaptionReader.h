#pragma once

#include "speaker/MacCaption.h"

#include <QByteArray>
#include <QSemaphore>
#include <QString>

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

// What the reader depends on besides the files; tests shorten the waits and name other users.
struct MacCaptionReaderEnvironment {
    // How long a read waits for the agent before the query byte (or, inside a frame, the end).
    std::chrono::milliseconds receiveTimeout{30000};
    // The pause between connection attempts.
    std::chrono::milliseconds pause{1000};
    // The user the socket folder and file belong to, and whose id names the socket.
    uid_t owner = ::geteuid();
    // The user the agent must run as.
    uid_t peer = ::geteuid();
};

// The client of the local speaker agent's caption socket. The agent is a separate program, so the
// reader trusts nothing before checking it: the socket's folder must be ours and private, the
// socket file ours, and the peer must run as us. It reads framed caption pieces on a thread of its
// own ("corvane-caption", nice 10), answers the agent's probes with the query byte, and reconnects
// for ever after a pause. Each piece, or a clear, goes to onChange on that thread; when a
// connection that last delivered a caption ends, a clear follows.
//
// Wire format (little-endian, frames back to back):
//   probe    "CVN2" + 4 bytes ignored                                  -> answered by "?"
//   caption  "CVC2" + pid u32 + utterance u64 + piece u32 + length u32 + length bytes of UTF-8
// A caption with pid or utterance 0 is a clear. A length over 4072, an unknown magic or a
// time-out inside a frame ends the connection; a time-out before a frame sends "?" and reads on.
class MacCaptionReader final : public std::enable_shared_from_this<MacCaptionReader> {
public:
    // A caption, or nothing for a clear.
    using OnChange = std::function<void(std::optional<MacCaption>)>;

    static constexpr quint32 MaxTextBytes = 4072;
    static constexpr qsizetype MaxPathBytes = 103;
    static constexpr char QueryByte = '?';
    // The thread's name; Linux keeps 15 bytes of it.
    static constexpr const char* ThreadName = "corvane-caption";
    static constexpr int ThreadNice = 10;

    using Environment = MacCaptionReaderEnvironment;

    // Where a frame's bytes come from and the query byte goes to.
    class ByteSource {
    public:
        enum class Status { data, end, timedOut, failed };
        struct Received {
            Status status = Status::failed;
            std::size_t count = 0;  // bytes received, for data
        };

        virtual ~ByteSource() = default;
        // Receives up to into.size() bytes (at least one unless the status says otherwise).
        virtual Received receive(std::span<char> into) = 0;
        // Sends the query byte; true when exactly one byte went.
        virtual bool sendQuery() = 0;
    };

    // A connected stream socket as a byte source: interrupted calls are repeated, the socket's
    // receive time-out reads as timedOut, and sending never raises SIGPIPE.
    class SocketSource final : public ByteSource {
    public:
        explicit SocketSource(int fd) : m_fd(fd) {}
        Received receive(std::span<char> into) override;
        bool sendQuery() override;

    private:
        int m_fd;
    };

    // A reader for the agent rooted at root, its socket in directory (none: $XDG_RUNTIME_DIR).
    // Nothing when there is no such folder, the folder fails its checks, the root cannot be
    // resolved or the socket path would be too long. Opens nothing and starts no thread.
    static std::shared_ptr<MacCaptionReader> make(const QString& root, const std::optional<QString>& directory,
                                                  OnChange onChange, const Environment& environment = {});
    ~MacCaptionReader();

    MacCaptionReader(const MacCaptionReader&) = delete;
    MacCaptionReader& operator=(const MacCaptionReader&) = delete;

    // The fully resolved path when it is absolute, a directory (not a link to one), belongs to
    // owner and grants nothing to group or others.
    static std::optional<QString> checkedDirectory(const QString& path, uid_t owner);
    // directory/"cvcap2-<24 hex>.sock", the hex the start of SHA-256 over the resolved root, a NUL
    // and the owner's id in decimal; nothing when the root cannot be resolved or the path exceeds
    // 103 bytes.
    static std::optional<QString> socketPath(const QString& root, const QString& directory, uid_t owner);

    // Exactly count bytes, or nothing when the source ends, fails or times out first.
    static std::optional<QByteArray> readExactly(ByteSource& source, std::size_t count);
    // Reads frames until the connection must end, handing each piece or clear to deliver and
    // answering probes. lastDelivered tells, at the end, whether the last delivery was a caption.
    // stopped is asked before each frame.
    static void readFrames(ByteSource& source, const OnChange& deliver, const std::function<bool()>& stopped,
                           bool& lastDelivered);

    const QString& path() const { return m_path; }
    const QString& directory() const { return m_directory; }

    // Starts the reader thread; once only.
    void start();
    // Ends the reader: a blocked read sees the end at once, a pause ends at once, and the thread
    // returns. Never waits for the thread; may be called from any thread, any number of times.
    void stop();
    // The thread has returned from its work (for tests and shutdown checks).
    bool hasEnded() const { return m_ended.load(); }

private:
    MacCaptionReader(QString path, QString directory, OnChange onChange, const Environment& environment);

    void run();
    // A connected socket whose folder, file and peer passed their checks; -1 otherwise.
    int connect() const;
    bool isStopped() const;

    const QString m_path;
    const QString m_directory;
    const OnChange m_onChange;
    const Environment m_environment;

    mutable std::mutex m_lock;  // guards m_stopped and m_socket
    bool m_stopped = false;
    int m_socket = -1;
    QSemaphore m_wake;
    std::thread m_thread;
    std::atomic<bool> m_ended = false;
};
