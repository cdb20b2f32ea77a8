#include "hub/HubClient.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>

#include <qcoro/qcorotask.h>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 ReplyLimit = 524'288;

// The network manager and the server need an application and its event loop.
void ensureApplication()
{
    static int argc = 1;
    static char name[] = "BoundedReaderBench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

// A JSON reply of exactly the control calls' limit.
QByteArray limitSizedJson()
{
    return "[\"" + QByteArray(ReplyLimit - 4, 'x') + "\"]";
}

// A loopback HTTP/1.1 server that answers every request on a kept-alive connection with the same
// 200 reply, so that the figure is the client's reading alone.
class FixedReplyServer final : public QTcpServer {
public:
    explicit FixedReplyServer(const QByteArray& body)
        : m_reply("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                  + QByteArray::number(body.size()) + "\r\n\r\n" + body)
    {
        if (!listen(QHostAddress::LocalHost))
            qFatal("BoundedReaderBench: no loopback port");
    }

    QString baseUrl() const { return u"http://127.0.0.1:%1"_s.arg(serverPort()); }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Requests carry no body: each head, however it arrives, is answered in turn.
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, pending = QByteArray()]() mutable {
            pending += socket->readAll();
            for (qsizetype end = pending.indexOf("\r\n\r\n"); end >= 0; end = pending.indexOf("\r\n\r\n")) {
                pending.remove(0, end + 4);
                socket->write(m_reply);
            }
        });
    }

private:
    QByteArray m_reply;
};

// Reads a 512 KiB reply over loopback, the largest a control call or state read accepts.
void BM_BoundedRead512KiB(benchmark::State& state)
{
    ensureApplication();
    const FixedReplyServer server(limitSizedJson());
    const HubClient client(Pairing(server.baseUrl(), u"bench-token"_s));
    for (auto _ : state) {
        const BoundedReply read =
            QCoro::waitFor(client.fetchBounded(client.makeRequest("GET", u"/v1/state"_s), ReplyLimit, false));
        if (read.body.size() != ReplyLimit)
            state.SkipWithError("the reply was not read whole");
    }
    state.SetBytesProcessed(state.iterations() * ReplyLimit);
}
BENCHMARK(BM_BoundedRead512KiB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
