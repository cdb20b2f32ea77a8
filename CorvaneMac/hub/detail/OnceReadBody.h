#pragma once

#include <QByteArray>
#include <QIODevice>

// A request body that can be read once only. Qt's HTTP layer sends a request again by itself when
// its connection closes before the first reply byte; once any of this body was handed out it
// cannot rewind, so that second send fails (ContentReSendError) instead of reaching the server a
// second time. A body none of which left yet (a kept-alive connection found closed as the
// request started) may go out on a new connection: the server cannot have had the request whole.
class OnceReadBody final : public QIODevice {
    Q_OBJECT

public:
    OnceReadBody(QByteArray bytes, QObject* parent);

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    bool reset() override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    QByteArray m_bytes;
    qsizetype m_handedOut = 0;
};
