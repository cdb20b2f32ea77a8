#pragma once

#include "support/TestHub.h"
#include "support/VoiceSampleFiles.h"
#include "support/VoiceSettingsPeer.h"

#include <QMap>
#include <QObject>

#include <functional>

// The demo hub's voices and machines: a catalog of four voices (one downloadable, one
// unavailable) with an agent's own voice, short AAC previews of each voice made from espeak-ng
// speech, the speech language, the machine list (this computer's entry with its summary and local
// models, then the machines the demo's threads live on) and this computer's catalog (agents, the
// wake phrase). Writes change what later reads give. The busy switch makes
// the next write of the language answer 409 "settings_busy", as a hub does while it reloads.
class DevHubVoices final : public QObject {
    Q_OBJECT

public:
    using Authorised = std::function<bool(const HubRequest&)>;

    DevHubVoices(TestHub& hub, QString thisComputer, Authorised authorised);

    // The hub state with the language settings in it.
    QJsonObject stateOver(QJsonObject state) const { return m_settings.stateOver(std::move(state)); }
    // The next language write is refused as busy.
    void makeNextLanguageWriteBusy() { m_busy = true; }

Q_SIGNALS:
    // The language changed; the state should go out again.
    void stateChanged();
    // The catalog changed.
    void catalogChanged();

private:
    HubReply preview(const HubRequest& request);
    HubReply setLanguage(const HubRequest& request);

    VoiceSettingsPeer m_settings;
    VoiceSampleFiles m_samples;
    QMap<QString, QByteArray> m_previews;
    bool m_busy = false;
};
