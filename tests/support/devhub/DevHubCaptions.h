#pragma once

#include <QList>
#include <QLocalServer>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QLocalSocket;

// The speaker agent's caption socket: "cvcap2-<24 hex>.sock" in the given folder (the user's
// runtime folder), named by the agent's resolved root and the user as a caption reader looks for
// it. Every connected reader gets each caption piece, and a probe every few seconds, which it
// answers with its query byte.
class DevHubCaptions final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds ProbeEvery{5000};

    DevHubCaptions(const QString& root, const QString& folder, QObject* parent = nullptr);
    ~DevHubCaptions() override;

    // The socket's path, as a reader of the root finds it; empty when none can be made.
    static QString socketPath(const QString& root, const QString& folder);

    bool isListening() const { return m_server.isListening(); }
    QString path() const { return m_server.fullServerName(); }
    qsizetype readerCount() const { return m_readers.size(); }

    // One piece of an utterance, its words so far; a piece sent again revises it.
    void sendPiece(quint64 utterance, quint32 piece, const QString& text);
    // Clears the captions.
    void sendClear();

Q_SIGNALS:
    void readersChanged();

private:
    void accept();
    void send(const QByteArray& frame);
    void probe();

    QLocalServer m_server;
    QList<QPointer<QLocalSocket>> m_readers;
    QTimer m_probes;
};
