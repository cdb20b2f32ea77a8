#pragma once

#include "support/TestHub.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>

#include <functional>
#include <optional>

// The demo hub's outputs: its devices (this computer on platform "linux", a phone, an offline
// laptop and two devices of one name), the selected speaker, the mute flag, the lines spoken
// lately and the speaking lease, served as the hub's state and changed as a hub does: a mute
// answers with the new state, a speaker switch after a second, a skip with an acknowledgement;
// every change goes out on the event stream as a "state" event.
class DevHubDevices final : public QObject {
    Q_OBJECT

public:
    using Authorised = std::function<bool(const HubRequest&)>;
    // Adds what other parts keep to a state before it is served (the language, say).
    using StateExtension = std::function<QJsonObject(QJsonObject)>;

    static constexpr int RecentLimit = 10;
    static constexpr std::chrono::milliseconds SwitchTakes{1000};

    DevHubDevices(TestHub& hub, QString thisComputer, Authorised authorised, StateExtension extension = {});

    QString thisComputer() const { return m_you; }
    QString speaker() const { return m_speaker; }
    bool muted() const { return m_muted; }
    QJsonObject state() const;

    // A line the hub sends to its speaker: kept among the recent ones and sent as a "line" event.
    void addLine(const QJsonObject& line);
    // Sets the speaking lease (seconds since 1970) and sends the state.
    void setSpeaking(bool active, double until);
    // Sends the state as it is now.
    void publishState();

Q_SIGNALS:
    // The user asked the hub to skip the line being spoken, or muted it.
    void skipRequested();

private:
    HubReply switchSpeaker(const HubRequest& request);
    HubReply mute(const HubRequest& request);
    HubReply skip();
    void push(const char* type, const QJsonObject& data);

    TestHub& m_hub;
    QString m_you;
    StateExtension m_extension;
    QJsonArray m_devices;
    QString m_speaker;
    bool m_muted = false;
    QJsonArray m_recent;
    QJsonObject m_lease{{QStringLiteral("active"), false}, {QStringLiteral("until"), 0}};
};
