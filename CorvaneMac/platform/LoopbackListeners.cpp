#include "platform/LoopbackListeners.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>

#include <dirent.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr QByteArrayView ListenState = "0A";

// The address bytes in network order. The kernel prints each 32-bit word in host order.
std::optional<QByteArray> addressBytes(QByteArrayView hex)
{
    if (hex.size() != 8 && hex.size() != 32)
        return std::nullopt;
    QByteArray bytes;
    for (qsizetype at = 0; at < hex.size(); at += 8) {
        bool ok = false;
        const quint32 word = hex.sliced(at, 8).toUInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        std::array<char, 4> raw{};
        std::memcpy(raw.data(), &word, raw.size());
        bytes.append(raw.data(), raw.size());
    }
    return bytes;
}

bool reachesLoopback(const QByteArray& address)
{
    static const QByteArray loopback4("\x7f\x00\x00\x01", 4);
    static const QByteArray any4(4, '\0');
    static const QByteArray any6(16, '\0');
    static const QByteArray mappedLoopback = QByteArray(10, '\0') + QByteArray("\xff\xff", 2) + loopback4;
    return address == loopback4 || address == any4 || address == any6 || address == mappedLoopback;
}

// One line of the table: "sl local rem st tx:rx tr:when retrnsmt uid timeout inode ...".
std::optional<quint64> listeningInode(QByteArrayView line, quint16 port)
{
    const QList<QByteArray> fields = line.toByteArray().simplified().split(' ');
    if (fields.size() < 10 || fields[3] != ListenState)
        return std::nullopt;
    const QList<QByteArray> local = fields[1].split(':');
    if (local.size() != 2)
        return std::nullopt;
    bool portOk = false;
    const std::optional<QByteArray> address = addressBytes(local[0]);
    if (local[1].toUInt(&portOk, 16) != port || !portOk || !address || !reachesLoopback(*address))
        return std::nullopt;
    bool inodeOk = false;
    const quint64 inode = fields[9].toULongLong(&inodeOk);
    return inodeOk ? std::optional(inode) : std::nullopt;
}

QByteArray readProcFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

QSet<quint64> LoopbackListeners::listening(QByteArrayView procNetTcp, quint16 port)
{
    QSet<quint64> inodes;
    qsizetype start = 0;
    while (start < procNetTcp.size()) {
        qsizetype end = procNetTcp.indexOf('\n', start);
        if (end < 0)
            end = procNetTcp.size();
        if (const std::optional<quint64> inode = listeningInode(procNetTcp.sliced(start, end - start), port))
            inodes.insert(*inode);
        start = end + 1;
    }
    return inodes;
}

QSet<quint64> LoopbackListeners::socketsOf(qint64 pid)
{
    QSet<quint64> inodes;
    const QByteArray folder = u"/proc/%1/fd"_s.arg(pid).toLocal8Bit();
    const std::unique_ptr<DIR, int (*)(DIR*)> descriptors(::opendir(folder.constData()), ::closedir);
    if (!descriptors)
        return inodes;
    while (const dirent* entry = ::readdir(descriptors.get())) {
        std::array<char, 64> target{};
        const QByteArray link = folder + '/' + entry->d_name;
        const ssize_t length = ::readlink(link.constData(), target.data(), target.size() - 1);
        const QByteArrayView text(target.data(), std::max<ssize_t>(length, 0));
        if (!text.startsWith("socket:[") || !text.endsWith(']'))
            continue;
        bool ok = false;
        const quint64 inode = text.sliced(8, text.size() - 9).toULongLong(&ok);
        if (ok)
            inodes.insert(inode);
    }
    return inodes;
}

bool LoopbackListeners::ownedBy(qint64 pid, quint16 port)
{
    QSet<quint64> listeners = listening(readProcFile(u"/proc/net/tcp"_s), port);
    listeners.unite(listening(readProcFile(u"/proc/net/tcp6"_s), port));
    if (listeners.isEmpty())
        return false;
    const QSet<quint64> owned = socketsOf(pid);
    return std::all_of(listeners.cbegin(), listeners.cend(), [&owned](quint64 inode) { return owned.contains(inode); });
}
