// The self-update's heavy steps. ArchiveDigest hashes a 200 MB archive with verifyArchive beside
// sha256sum hashing the same file in the same run, the file in the page cache for both; x_sha256sum
// is verifyArchive's CPU time over the tool's (the aim: at most 1.2). UpdateStall downloads a 100 MB
// archive from a loopback server on a thread of its own, hashes it and unpacks it as an update
// does, and reports the longest the main loop went without turning (longest_stall_ms; the aim: at
// most 50 ms) and how long the whole took.
#include "BenchAnchor.h"

#include "platform/OffMainThread.h"
#include "update/MacArchiveExtractor.h"
#include "update/MacSelfUpdateError.h"
#include "update/MacSelfUpdater.h"
#include "update/MacUpdateDownloader.h"

#include "support/TestZip.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

extern char** environ;

namespace {

constexpr qsizetype MiB = 1024 * 1024;

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "SelfUpdateBench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

// Bytes that do not repeat within a mebibyte, so nothing along the way can take a shortcut.
QByteArray filler(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = seed | 1;
    for (char& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = char(state);
    }
    return bytes;
}

QString sha256Of(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Runs sha256sum on the file and waits for it, its output thrown away.
bool runSha256sum(const QString& path)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const QByteArray file = QFile::encodeName(path);
    char tool[] = "sha256sum";
    char* argv[] = {tool, const_cast<char*>(file.constData()), nullptr};
    pid_t child = 0;
    const int started = posix_spawnp(&child, tool, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return started == 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void ArchiveDigest(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString archive = folder.filePath(u"update.zip"_s);
    const QByteArray bytes = filler(200 * MiB, 200);
    QFile file(archive);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        state.SkipWithError("cannot write the archive");
        return;
    }
    file.close();
    const QString digest = sha256Of(bytes);
    // Both read the file from the page cache.
    if (!runSha256sum(archive)) {
        state.SkipWithError("sha256sum did not run");
        return;
    }
    BenchAnchors anchors;
    for (auto _ : state) {
        anchors.runChildren(state, "sha256sum", [&] { runSha256sum(archive); });
        anchors.figure([&] { MacSelfUpdater::verifyArchive(archive, bytes.size(), digest); });
    }
    anchors.report(state);
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(ArchiveDigest)->Unit(benchmark::kMillisecond)->Iterations(5);

// Serves one body over plain HTTP on 127.0.0.1 to every connection, from a thread of its own.
class ArchiveServer {
public:
    explicit ArchiveServer(QByteArray body) : m_body(std::move(body))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(m_listener, 4) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }

    ~ArchiveServer()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listener);
    }

    quint16 port() const { return m_port; }

private:
    void serve()
    {
        while (!m_stop) {
            pollfd waiting{m_listener, POLLIN, 0};
            if (::poll(&waiting, 1, 100) <= 0)
                continue;
            const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0) {
                answer(connection);
                ::close(connection);
            }
        }
    }

    void answer(int connection)
    {
        QByteArray request;
        char buffer[4096];
        while (!request.contains("\r\n\r\n")) {
            const ssize_t count = ::read(connection, buffer, sizeof(buffer));
            if (count <= 0)
                return;
            request.append(buffer, count);
        }
        const QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(m_body.size())
            + "\r\nConnection: close\r\n\r\n" + m_body;
        for (qsizetype sent = 0; sent < reply.size() && !m_stop;) {
            const ssize_t count = ::send(connection, reply.constData() + sent, size_t(reply.size() - sent), MSG_NOSIGNAL);
            if (count <= 0)
                return;
            sent += count;
        }
    }

    QByteArray m_body;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

// The longest gap between two turns of the main loop, seen by a timer due every millisecond.
class StallProbe {
public:
    StallProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_sinceLast.restart());
        });
        m_sinceLast.start();
        m_timer.start();
    }

    qint64 longestMilliseconds() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceLast;
    qint64 m_longest = 0;
};

// What an update does with the archive before it is verified and swapped in.
QCoro::Task<> downloadHashAndUnpack(UpdatePackage package, MacUpdateDownloader::Settings settings, QString work,
                                    bool* ok)
{
    try {
        const QString archive = work + u"/update.zip"_s;
        MacUpdateDownloader downloader(settings);
        co_await downloader.download(package, archive, [](double) {}, CancelToken());
        auto check = [archive, size = package.size, sha256 = package.sha256] {
            MacSelfUpdater::verifyArchive(archive, size, sha256);
        };
        co_await runOffMainThread(std::move(check));
        const QString extracted = work + u"/extracted"_s;
        QDir().mkpath(extracted);
        MacArchiveExtractor extractor;
        co_await extractor.extract(archive, extracted);
        *ok = true;
    } catch (const MacSelfUpdateError&) {
        *ok = false;
    }
}

void UpdateStall(benchmark::State& state)
{
    ensureApplication();
    // An application folder of four files, stored as they are: just under the largest package.
    TestZip zip;
    zip.file("CorvaneMac/manifest.json", R"({"identifier":"com.cvqk93.corvane.mac","version":"0.1.0","build":"2"})");
    for (int i = 0; i < 4; ++i)
        zip.file("CorvaneMac/lib/part" + QByteArray::number(i), filler(24'990'000, quint32(i + 1)));
    const QByteArray archive = zip.bytes();
    ArchiveServer server(archive);
    if (!server.port()) {
        state.SkipWithError("cannot listen on loopback");
        return;
    }
    const QString origin = u"http://127.0.0.1:%1"_s.arg(server.port());
    MacUpdateDownloader::Settings settings;
    settings.origin = *UpdateOrigin::fromOverride(origin);
    UpdatePackage package;
    package.url = QUrl(origin + u"/downloads/linux/CorvaneMac-0.1.0.zip"_s);
    package.sha256 = sha256Of(archive);
    package.size = archive.size();

    qint64 longest = 0;
    for (auto _ : state) {
        QTemporaryDir work;
        bool ok = false;
        StallProbe probe;
        QCoro::Task<> update = downloadHashAndUnpack(package, settings, work.path(), &ok);
        while (!update.isReady())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (!ok) {
            state.SkipWithError("the update failed");
            return;
        }
        longest = std::max(longest, probe.longestMilliseconds());
    }
    state.counters["longest_stall_ms"] = double(longest);
    state.SetBytesProcessed(state.iterations() * archive.size());
}
BENCHMARK(UpdateStall)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
