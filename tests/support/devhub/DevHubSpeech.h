#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <optional>

class DevHubDevices;
class DevHubSpeaker;

// The demo hub's "speak" command: speaks the next of a few lines of the demo threads on the
// selected speaker. The hub gives the speaker a speaking lease and sends the line (so it is the
// recent line); on this computer the local speaker agent, when there is one, plays it with
// captions and meter; elsewhere the line simply takes its time. When it ends, or is skipped, the
// lease ends. A muted hub only shows the line.
class DevHubSpeech final : public QObject {
    Q_OBJECT

public:
    // Without a speaker agent, lines on this computer play silently too.
    DevHubSpeech(DevHubDevices& devices, DevHubSpeaker* speaker, QObject* parent = nullptr);

    bool isSpeaking() const { return m_current.has_value(); }
    // Speaks the next line; false, and nothing happens, while one is still spoken.
    bool speak();
    // Ends the line being spoken.
    void skip();

Q_SIGNALS:
    void said(const QString& text);

private:
    void finish(const QString& lineId);

    DevHubDevices& m_devices;
    QPointer<DevHubSpeaker> m_speaker;
    std::optional<QString> m_current;
    bool m_onAgent = false;
    QTimer m_elsewhere;
    int m_spoken = 0;
};
