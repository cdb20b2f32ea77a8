// A stand-in for the Whisper runtime's programs. What it does comes from "<its own path>.json";
// what it saw goes, one JSON object a line, to "<its own path>.log".
//
// As "whisper-server" (--host, --port, --model ...): listens on the port after "readyAfterMs"
// (not at all when "listen" is false), answers GET / with "probeStatus", and answers each POST
// /inference with the next entry of "inference" (the last repeats): {"status", "body"} replies,
// {"action": "die"} exits at once without a reply, {"action": "hang"} never replies.
// "exitAfterMs" ends it early with status 1; a file "<its own path>.close" makes it stop listening.
//
// Otherwise the one-shot command (-m, -f, ...): records the input file it was given, waits
// "hangMs" (forever when -1), writes "stdout" ("repeatStdout" times) and "stderr", and exits
// with "exit".

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <cstdio>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Set in main() before anything else uses it: the settings, log and close files are all named from
// it.
QString ownPath;

// A missing, unreadable or malformed file gives an empty object, so callers fall back to their
// defaults: listen at once, reply 200, print nothing, exit with 0.
QJsonObject config()
{
    QFile file(ownPath + u".json"_s);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

// Opens and closes the log for each event, so a line is already written out when the process later
// exits abruptly or is killed. Compact JSON holds no raw line breaks, which keeps one event to a
// line.
void record(QJsonObject event)
{
    QFile file(ownPath + u".log"_s);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(QJsonDocument(event).toJson(QJsonDocument::Compact) + '\n');
}

QJsonObject startEvent(const QString& role, const QStringList& arguments)
{
    // The signal the kernel sends this process when its parent dies; 0 means none was set. Logging
    // it shows whether the launcher tied this process's life to its own.
    int deathSignal = 0;
    ::prctl(PR_GET_PDEATHSIG, &deathSignal);
    return {{u"event"_s, u"start"_s},
            {u"role"_s, role},
            {u"args"_s, QJsonArray::fromStringList(arguments)},
            {u"pid"_s, static_cast<qint64>(::getpid())},
            {u"pdeathsig"_s, deathSignal}};
}

// Expects flag and value as separate arguments: "--port", "8080" gives "8080", while "--port=8080"
// is not matched. A flag that is absent or comes last gives an empty string.
QString argumentAfter(const QStringList& arguments, const QString& flag)
{
    const qsizetype at = arguments.indexOf(flag);
    return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1] : QString();
}

// One connection: reads whole requests and answers them.
class Connection final : public QObject {
public:
    // Has no parent and deletes itself when the socket disconnects. The inference counter belongs
    // to runServer() and is shared by all connections, because each reply closes its connection
    // and a count kept here would start again at 0.
    Connection(QTcpSocket* socket, QJsonObject settings, int* inferences)
        : m_socket(socket)
        , m_settings(std::move(settings))
        , m_inferences(inferences)
    {
        connect(socket, &QTcpSocket::readyRead, this, &Connection::read);
        connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    }

private:
    // Runs on every arrival of data and leaves the buffer alone until a whole request is there.
    // With the head ending at byte 100 and a content length of 20, it waits for 124 bytes: head,
    // the 4 bytes of the blank line, body.
    void read()
    {
        m_buffer.append(m_socket->readAll());
        const qsizetype headEnd = m_buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QList<QByteArray> lines = m_buffer.first(headEnd).split('\n');
        qint64 length = 0;
        QJsonObject headers;
        for (const QByteArray& line : lines.sliced(1)) {
            const qsizetype colon = line.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = line.first(colon).trimmed().toLower();
            const QByteArray value = line.sliced(colon + 1).trimmed();
            headers.insert(QString::fromLatin1(name), QString::fromLatin1(value));
            if (name == "content-length")
                length = value.toLongLong();
        }
        if (m_buffer.size() < headEnd + 4 + length)
            return;
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        const QByteArray body = m_buffer.sliced(headEnd + 4, length);
        m_buffer.remove(0, headEnd + 4 + length);
        answer(QString::fromLatin1(requestLine.value(0)), QString::fromLatin1(requestLine.value(1)), headers, body);
    }

    void answer(const QString& method, const QString& path, const QJsonObject& headers, const QByteArray& body)
    {
        // Logged before the reply is chosen, so requests that end in "die" or "hang" are seen too.
        // The body goes in as base64 because audio bytes are not valid JSON text.
        record({{u"event"_s, u"request"_s},
                {u"method"_s, method},
                {u"path"_s, path},
                {u"headers"_s, headers},
                {u"body"_s, QString::fromLatin1(body.toBase64())}});
        if (method == u"POST" && path == u"/inference") {
            const QJsonArray replies = m_settings.value(u"inference"_s).toArray();
            // The index stops at the last entry: with three entries, requests one to four get 0,
            // 1, 2 and 2. An empty list gives an empty object, hence status 200 and an empty text.
            const QJsonObject reply = replies.isEmpty()
                ? QJsonObject()
                : replies.at(std::min<qsizetype>(*m_inferences, replies.size() - 1)).toObject();
            ++*m_inferences;
            const QString action = reply.value(u"action"_s).toString();
            // Leaves without destructors or event loop, so the client sees the connection close
            // with no response.
            if (action == u"die")
                ::_exit(3);
            // The socket stays open, so the client waits until it gives up itself.
            if (action == u"hang")
                return;
            write(reply.value(u"status"_s).toInt(200), reply.value(u"body"_s).toString(u"{\"text\":\"\"}"_s).toUtf8());
            return;
        }
        write(method == u"GET" && path == u"/" ? m_settings.value(u"probeStatus"_s).toInt(200) : 404,
              "<html>whisper</html>");
    }

    void write(int status, const QByteArray& body)
    {
        m_socket->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: "
                        + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        // Closes only after the pending bytes are written; the disconnected signal then deletes
        // this object.
        m_socket->disconnectFromHost();
    }

    QTcpSocket* m_socket;
    QJsonObject m_settings;
    int* m_inferences;
    QByteArray m_buffer;
};

int runServer(QCoreApplication& app, const QStringList& arguments, const QJsonObject& settings)
{
    QTcpServer server;
    // Lives on this stack frame, as does the server; the pointers and references handed out below
    // hold because exec() runs inside this function.
    int inferences = 0;
    const auto port = static_cast<quint16>(argumentAfter(arguments, u"--port"_s).toUInt());
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        while (QTcpSocket* socket = server.nextPendingConnection())
            new Connection(socket, settings, &inferences);
    });
    if (settings.value(u"listen"_s).toBool(true)) {
        // Until the timer fires the port is closed and clients are refused, as with a server still
        // loading its model. A port that cannot be taken ends the program with status 1.
        QTimer::singleShot(settings.value(u"readyAfterMs"_s).toInt(0), &server, [&] {
            if (!server.listen(QHostAddress(argumentAfter(arguments, u"--host"_s)), port))
                QCoreApplication::exit(1);
        });
    }
    // A test that wants the port for something else makes this file; the server lives on.
    QTimer closer;
    // Looks every 20 ms. Closing stops new connections only; those already accepted go on.
    QObject::connect(&closer, &QTimer::timeout, &server, [&server] {
        if (QFile::exists(ownPath + u".close"_s))
            server.close();
    });
    closer.start(20);
    // Tests for the key rather than a default value, since 0 is a valid setting that means exit at
    // once.
    if (settings.contains(u"exitAfterMs"_s))
        QTimer::singleShot(settings.value(u"exitAfterMs"_s).toInt(), &app, [] { QCoreApplication::exit(1); });
    return QCoreApplication::exec();
}

int runOneShot(const QStringList& arguments, const QJsonObject& settings)
{
    const QFileInfo input(argumentAfter(arguments, u"-f"_s));
    QFile file(input.filePath());
    const QByteArray head = file.open(QIODevice::ReadOnly) ? file.read(12) : QByteArray();
    // Zeroed first, so a missing input is logged with mode 0. The mask below drops the file type
    // and keeps the permission bits: 0100600 becomes 0600, which the log shows as decimal 384.
    struct stat status {};
    ::stat(QFile::encodeName(input.filePath()).constData(), &status);
    QJsonObject event = startEvent(u"cli"_s, arguments);
    event.insert(u"input"_s,
                 QJsonObject{{u"exists"_s, input.exists()},
                             {u"mode"_s, static_cast<int>(status.st_mode & 07777)},
                             {u"size"_s, input.size()},
                             {u"isWav"_s, head.startsWith("RIFF") && head.sliced(8) == "WAVE"}});
    // Written before the wait, so the event is there even if the caller kills a hanging run.
    record(event);
    const int hang = settings.value(u"hangMs"_s).toInt(0);
    if (hang < 0) {
        // pause() returns after a handled signal, hence the loop; only a signal that ends the
        // process gets out of it.
        while (true)
            ::pause();
    }
    QThread::msleep(static_cast<unsigned long>(hang));
    const QByteArray out = settings.value(u"stdout"_s).toString().toUtf8();
    // Written back to back with nothing between: "ab" with a count of 3 gives "ababab".
    for (int i = 0; i < settings.value(u"repeatStdout"_s).toInt(1); ++i)
        std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stdout);
    const QByteArray err = settings.value(u"stderr"_s).toString().toUtf8();
    std::fwrite(err.constData(), 1, static_cast<size_t>(err.size()), stderr);
    std::fflush(stdout);
    std::fflush(stderr);
    return settings.value(u"exit"_s).toInt(0);
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // The path as the launcher gave it, not resolved: a link or copy under another name has its
    // own settings and log, and a relative path counts from the working directory.
    ownPath = QString::fromLocal8Bit(argv[0]);
    const QStringList arguments = app.arguments().sliced(1);
    const QJsonObject settings = config();
    // The file name alone picks the role. The server logs its start here, before it listens; the
    // one-shot command logs its own together with what it found out about the input.
    if (QFileInfo(ownPath).fileName() == u"whisper-server") {
        record(startEvent(u"server"_s, arguments));
        return runServer(app, arguments, settings);
    }
    return runOneShot(arguments, settings);
}
