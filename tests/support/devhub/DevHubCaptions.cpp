/*
 * Serves caption frames to local readers over a socket whose name both sides can work out. The
 * constructor derives the path, listens and starts the probe timer; if either of the first two
 * steps fails it stops there, and isListening() stays false. Connected readers are kept in
 * m_readers, and captions, clears and probes alike go out to them through send.
 */
#include "support/devhub/DevHubCaptions.h"

#include "support/CaptionFrames.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype NameHexDigits = 24;
constexpr qsizetype MaxPathBytes = 103;

}  // namespace

QString DevHubCaptions::socketPath(const QString& root, const QString& folder)
{
    // Resolves links, so different spellings of one root give the same name; a root that does not
    // exist gives an empty string.
    const QString resolved = QFileInfo(root).canonicalFilePath();
    if (resolved.isEmpty())
        return {};
    // The zero byte keeps path and user apart: "/a1" with user 0 and "/a" with user 10 would
    // otherwise hash alike.
    const QByteArray identity = QFile::encodeName(resolved) + '\0' + QByteArray::number(::geteuid());
    const QByteArray hex = QCryptographicHash::hash(identity, QCryptographicHash::Sha256).toHex();
    const QString path = folder + u"/cvcap2-"_s + QString::fromLatin1(hex.left(NameHexDigits)) + u".sock"_s;
    return QFile::encodeName(path).size() > MaxPathBytes ? QString() : path;
}

DevHubCaptions::DevHubCaptions(const QString& root, const QString& folder, QObject* parent)
    : QObject(parent)
{
    const QString path = socketPath(root, folder);
    if (path.isEmpty())
        return;
    QLocalServer::removeServer(path);  // a socket left by an agent that ended without cleaning up
    // Has to precede listen, which creates the socket with these permissions.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server.listen(path))
        return;
    connect(&m_server, &QLocalServer::newConnection, this, &DevHubCaptions::accept);
    connect(&m_probes, &QTimer::timeout, this, &DevHubCaptions::probe);
    m_probes.start(ProbeEvery);
}

DevHubCaptions::~DevHubCaptions()
{
    m_server.close();
}

void DevHubCaptions::sendPiece(quint64 utterance, quint32 piece, const QString& text)
{
    send(CaptionFrames::caption(quint32(QCoreApplication::applicationPid()), utterance, piece, text.toUtf8()));
}

void DevHubCaptions::sendClear()
{
    send(CaptionFrames::caption(0, 0, 0, {}));
}

void DevHubCaptions::accept()
{
    // One signal may stand for several waiting connections, so the queue is drained.
    while (QLocalSocket* reader = m_server.nextPendingConnection()) {
        reader->setParent(this);
        m_readers.append(reader);
        // A reader only ever answers probes with its query byte, which needs no reply.
        connect(reader, &QLocalSocket::readyRead, reader, [reader] { reader->readAll(); });
        connect(reader, &QLocalSocket::disconnected, this, [this, reader] {
            m_readers.removeAll(reader);
            // Deleted later because the socket is still emitting the signal that runs this.
            reader->deleteLater();
            Q_EMIT readersChanged();
        });
        Q_EMIT readersChanged();
    }
}

void DevHubCaptions::send(const QByteArray& frame)
{
    for (const QPointer<QLocalSocket>& reader : std::as_const(m_readers)) {
        if (reader)
            reader->write(frame);
    }
}

void DevHubCaptions::probe()
{
    send(CaptionFrames::probe());
}
