/*
 * Prepares the command line and port for a local whisper-server, waits until it answers, and
 * exchanges clips for text with it over HTTP. The calls follow that order: pickPort, arguments,
 * the start of the process by the caller, waitUntilReady, then postInference. The object does not
 * remember the port, so the caller passes it each time. Probes and inferences have separate
 * sessions because their time limits differ.
 */
#include "speech/MacWhisperServer.h"

#include "hub/BoundedReader.h"
#include "hub/HubRequestBuilder.h"
#include "hub/HubSession.h"
#include "platform/LoopbackListeners.h"
#include "platform/OwnedFd.h"
#include "platform/TimerSleeper.h"
#include "speech/MacLocalSTTError.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QProcess>
#include <QUrl>
#include <QUuid>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr auto ProbeIdle = 250ms;
constexpr auto ProbeWait = 300ms;
constexpr auto ProbePause = 50ms;
constexpr qint64 ProbeReplyLimit = 1 << 20;
constexpr qint64 InferenceReplyLimit = 1 << 20;

std::shared_ptr<HubSession> loopbackSession(std::chrono::milliseconds idle, std::chrono::milliseconds whole)
{
    auto session = std::make_shared<HubSession>(idle, whole);
    // Keeps loopback requests off a proxy configured for the application, which could not reach
    // this machine's 127.0.0.1.
    session->manager().setProxy(QNetworkProxy::NoProxy);
    return session;
}

QUrl serverUrl(quint16 port, const QString& path)
{
    QUrl url;
    url.setScheme(u"http"_s);
    url.setHost(u"127.0.0.1"_s);
    url.setPort(port);
    url.setPath(path);
    return url;
}

void appendLine(QByteArray& body, const QByteArray& line)
{
    body.append(line);
    body.append("\r\n");
}

void appendFormField(QByteArray& body, const QByteArray& boundary, QByteArrayView name, const QString& value)
{
    // Each part is a boundary line, its headers, an empty line and the value, all ended by CRLF.
    // The empty line closes the headers; without it the value would be read as one of them.
    appendLine(body, "--" + boundary);
    appendLine(body, "Content-Disposition: form-data; name=\"" + name.toByteArray() + '"');
    appendLine(body, {});
    appendLine(body, value.toUtf8());
}

bool isPresent(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}

// Any HTTP reply counts, whatever its status.
QCoro::Task<bool> answersHttp(std::shared_ptr<HubSession> session, quint16 port, CancelToken token)
{
    HubHttpRequest probe{"GET", QNetworkRequest(serverUrl(port, u"/"_s)), {}};
    probe.request.setTransferTimeout(static_cast<int>(ProbeIdle.count()));
    try {
        co_await BoundedReader::read(session, probe, ProbeReplyLimit, token, BoundedReader::Accepts::anyType);
        co_return true;
    } catch (const CancellationError&) {
        // Cancellation has to end the wait. Other failures, such as a refused connection while the
        // server is still starting, just mean not yet.
        throw;
    } catch (...) {
        co_return false;
    }
}

}  // namespace

quint16 MacWhisperServer::pickPort()
{
    const OwnedFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Binding to port 0 lets the kernel choose, and getsockname writes the choice back into the
    // same address, in network byte order. Another program can take the port before the server
    // does, which is why waitUntilReady also checks who is listening.
    if (!socket.isValid() || ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return FallbackPort;
    return ntohs(address.sin_port);
}

QStringList MacWhisperServer::arguments(quint16 port, const QString& modelPath, bool useGPU)
{
    QStringList arguments{u"--host"_s, u"127.0.0.1"_s, u"--port"_s, QString::number(port), u"--model"_s, modelPath};
    if (!useGPU)
        arguments.append(u"--no-gpu"_s);
    return arguments;
}

QByteArray MacWhisperServer::inferenceBody(const QByteArray& boundary, const QByteArray& wav,
                                           const std::optional<QString>& language, const std::optional<QString>& prompt)
{
    QByteArray body;
    // Room for the clip and the short form lines in one allocation; a long prompt merely makes the
    // array grow.
    body.reserve(wav.size() + 1024);
    appendFormField(body, boundary, "response_format", u"json"_s);
    appendFormField(body, boundary, "temperature", u"0.0"_s);
    if (isPresent(language))
        appendFormField(body, boundary, "language", *language);
    if (isPresent(prompt))
        appendFormField(body, boundary, "prompt", *prompt);
    appendLine(body, "--" + boundary);
    appendLine(body, "Content-Disposition: form-data; name=\"file\"; filename=\"clip.wav\"");
    appendLine(body, "Content-Type: audio/wav");
    appendLine(body, {});
    // The clip goes in as raw bytes. The CRLF after it belongs to the closing boundary, not to the
    // audio, and the two extra dashes mark the end of the form.
    body.append(wav);
    appendLine(body, {});
    appendLine(body, "--" + boundary + "--");
    return body;
}

QString MacWhisperServer::replyText(const QByteArray& body)
{
    // Invalid JSON gives an empty object and so no "text" value, which leads to the plain reading.
    // The body {"text":" Hi "} gives "Hi", and so does the bare text "Hi" with a line break after
    // it.
    const QJsonValue text = QJsonDocument::fromJson(body).object().value("text"_L1);
    return (text.isString() ? text.toString() : QString::fromUtf8(body)).trimmed();
}

// For inferences the idle limit equals the whole limit, so a server that sends nothing while it
// works is not cut off sooner.
MacWhisperServer::MacWhisperServer(std::chrono::milliseconds inferenceTimeout)
    : m_probes(loopbackSession(ProbeIdle, ProbeWait))
    , m_inferences(loopbackSession(inferenceTimeout, inferenceTimeout))
{
}

MacWhisperServer::~MacWhisperServer() = default;

QCoro::Task<bool> MacWhisperServer::waitUntilReady(QProcess* process, quint16 port, std::chrono::milliseconds timeout,
                                                   CancelToken token)
{
    const QDeadlineTimer deadline(timeout);
    TimerSleeper sleeper;
    // The deadline is checked between rounds, so the wait can overrun it by one probe and one
    // pause.
    while (!deadline.hasExpired()) {
        if (process->state() != QProcess::Running)
            co_return false;
        const bool answered = co_await answersHttp(m_probes, port, token);
        // An answer alone proves little, as another program may hold the port. The state is read
        // again because the process can end during the probe. An answer from a foreign listener
        // does not end the loop; polling goes on until the time runs out.
        if (answered && process->state() == QProcess::Running && LoopbackListeners::ownedBy(process->processId(), port))
            co_return true;
        // A refused connection fails almost at once, so without the pause the loop would spin.
        co_await sleeper.sleep(ProbePause, token);
    }
    co_return false;
}

QCoro::Task<QString> MacWhisperServer::postInference(QByteArray wav, quint16 port, std::optional<QString> language,
                                                     std::optional<QString> prompt, CancelToken token)
{
    // A new UUID per request makes it practically impossible for the boundary to occur inside the
    // clip's bytes.
    const QByteArray boundary = "cv-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toUpper();
    HubHttpRequest request{"POST", QNetworkRequest(serverUrl(port, u"/inference"_s)),
                           inferenceBody(boundary, wav, language, prompt)};
    request.request.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
    const BoundedReply reply = co_await BoundedReader::read(m_inferences, request, InferenceReplyLimit, token,
                                                            BoundedReader::Accepts::anyType);
    // The reader was told to accept any type, so a reply with an error page must be stopped here
    // or its text would pass for a transcript. Status 500, for instance, throws with "HTTP 500".
    if (reply.status < 200 || reply.status > 299)
        throw MacLocalSTTError::transcriptionFailed(u"HTTP "_s + QString::number(reply.status));
    co_return replyText(reply.body);
}
