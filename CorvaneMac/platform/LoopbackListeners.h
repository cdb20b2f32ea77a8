#pragma once

#include <QByteArrayView>
#include <QSet>
#include <QtGlobal>

// Who listens on a TCP port of 127.0.0.1, read from /proc: before a local program is given data on
// the port it opened, its owner checks that no other program took the port first.
namespace LoopbackListeners {

// The socket inodes of a /proc/net/tcp or /proc/net/tcp6 text that listen on the port at an
// address a connection to 127.0.0.1 reaches: 127.0.0.1, 0.0.0.0, :: or ::ffff:127.0.0.1.
QSet<quint64> listening(QByteArrayView procNetTcp, quint16 port);

// The inodes of the sockets the process has open (its socket:[N] descriptors); empty when they
// cannot be read.
QSet<quint64> socketsOf(qint64 pid);

// True when something listens on 127.0.0.1 at the port and every such socket belongs to the
// process. False when either cannot be read.
bool ownedBy(qint64 pid, quint16 port);

}  // namespace LoopbackListeners
