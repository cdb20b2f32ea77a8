#pragma once

#include "platform/CancelToken.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class HubSession;
class QProcess;

// Talking to the local whisper-server the backend started: on 127.0.0.1 only, through no proxy,
// and only once the port is known to be that server's own. Lives on the backend's thread.
class MacWhisperServer final {
public:
    // The port used when no free one can be probed.
    static constexpr quint16 FallbackPort = 38941;

    // A free port of 127.0.0.1, probed by binding to port 0; the socket is closed again, so the
    // server binds it itself.
    static quint16 pickPort();
    static QStringList arguments(quint16 port, const QString& modelPath, bool useGPU);

    // One inference request's multipart body: response_format, temperature, language and prompt
    // (the last two only when not empty), then the clip.
    static QByteArray inferenceBody(const QByteArray& boundary, const QByteArray& wav,
                                    const std::optional<QString>& language, const std::optional<QString>& prompt);
    // The transcript of a reply body, trimmed: a JSON object's text "text", else the whole body
    // read as UTF-8.
    static QString replyText(const QByteArray& body);

    explicit MacWhisperServer(std::chrono::milliseconds inferenceTimeout);
    ~MacWhisperServer();

    // Polls the port until the process answers there over HTTP (any status) and every socket
    // listening on it is the process's own; false when the process ends or the time runs out
    // first. Throws CancellationError.
    QCoro::Task<bool> waitUntilReady(QProcess* process, quint16 port, std::chrono::milliseconds timeout,
                                     CancelToken token);

    // Posts the clip to /inference and returns the reply's text. Throws MacLocalSTTError
    // (transcriptionFailed) for an error status,
    // HubTransportError when the request broke down or timed out, and CancellationError.
    QCoro::Task<QString> postInference(QByteArray wav, quint16 port, std::optional<QString> language,
                                       std::optional<QString> prompt, CancelToken token);

private:
    std::shared_ptr<HubSession> m_probes;
    std::shared_ptr<HubSession> m_inferences;
};
