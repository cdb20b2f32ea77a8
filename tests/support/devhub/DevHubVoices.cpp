/*
 * Answers the demo hub's voice, machine and language requests from one shared settings object,
 * which the reads and the writes both go through. The constructor fills it and registers the
 * routes, each behind the caller's authorisation check. Most routes pass straight to the settings;
 * previews are made on first request and then kept, and language writes first pass the busy
 * switch. Signals tell the owner when a write has been handled.
 */
#include "support/devhub/DevHubVoices.h"

#include "support/ThreadsPeer.h"

using namespace Qt::StringLiterals;

namespace {

const QString PreviewSuffix = u"/preview.m4a"_s;
const QString ThisComputerName = u"This Computer"_s;

}  // namespace

DevHubVoices::DevHubVoices(TestHub& hub, QString thisComputer, Authorised authorised)
{
    m_settings.you = thisComputer;
    m_settings.origin = thisComputer;
    m_settings.machineName = ThisComputerName;
    // The demo's threads live on these; with this computer alone the thread pages would show only its own.
    m_settings.otherMachines = ThreadsPeer::machines();
    m_settings.voices = {VoiceSettingsPeer::voice(u"amber"_s, u"Amber"_s),
                         VoiceSettingsPeer::voice(u"nova"_s, u"Nova"_s),
                         VoiceSettingsPeer::voice(u"quill"_s, u"Quill"_s, u"downloadable"_s),
                         VoiceSettingsPeer::voice(u"wren"_s, u"Wren"_s, u"unavailable"_s)};
    // The routes built from this carry the id given at construction, so they match this computer
    // only.
    const QString machine = u"/v1/machines/"_s + thisComputer;
    // The handlers capture this object, so it has to live as long as the hub may still call them.
    hub.on("GET", u"/v1/voices"_s).when(authorised).answer([this](const HubRequest&) {
        return HubReply::json(m_settings.catalog());
    });
    // The signal goes out after the write is applied and whatever the reply says, so a listener
    // that reads the catalog finds the state the write left.
    hub.on("POST", u"/v1/voices"_s).when(authorised).answer([this](const HubRequest& request) {
        HubReply reply = m_settings.applyVoice(request);
        Q_EMIT catalogChanged();
        return reply;
    });
    hub.onPrefix("GET", u"/v1/voices/"_s).when(authorised).answer([this](const HubRequest& r) { return preview(r); });
    hub.on("GET", u"/v1/machines"_s).when(authorised).answer([this](const HubRequest&) {
        return HubReply::json(m_settings.machines());
    });
    hub.on("GET", machine + u"/catalog"_s).when(authorised).answer([this](const HubRequest&) {
        QJsonObject catalog = m_settings.machineCatalog();
        catalog.insert(u"name"_s, ThisComputerName);
        catalog.insert(u"wake_word"_s, true);
        return HubReply::json(catalog);
    });
    hub.on("PUT", machine + u"/summary"_s).when(authorised).answer([this](const HubRequest& r) {
        return m_settings.applySummary(r);
    });
    hub.on("PUT", u"/v1/settings/language"_s).when(authorised).answer([this](const HubRequest& r) {
        return setLanguage(r);
    });
}

HubReply DevHubVoices::preview(const HubRequest& request)
{
    const QString path = request.path;
    if (!path.endsWith(PreviewSuffix))
        return HubReply::error(404, u"not_found"_s, u"no such voice file"_s);
    // For "/v1/voices/amber/preview.m4a" the prefix has 11 characters and the suffix 12, so of 28
    // characters the 5 of "amber" remain.
    const QString id = path.sliced(u"/v1/voices/"_s.size(), path.size() - u"/v1/voices/"_s.size() - PreviewSuffix.size());
    QString name;
    // An empty name afterwards means that the id was not found.
    for (const QJsonValue& voice : std::as_const(m_settings.voices)) {
        if (voice[u"id"_s].toString() == id)
            name = voice[u"name"_s].toString();
    }
    if (name.isEmpty())
        return HubReply::error(404, u"unknown_voice"_s, u"no such voice"_s);
    // An empty result is kept as well: a voice whose sample could not be made answers 503 from
    // then on without another attempt.
    if (!m_previews.contains(id))
        m_previews.insert(id, m_samples.speech(u"Hello, I am %1. This is how I sound."_s.arg(name)));
    const QByteArray sample = m_previews.value(id);
    if (sample.isEmpty())
        return HubReply::error(503, u"preview_unavailable"_s, u"the preview could not be made"_s);
    return std::move(HubReply::status(200).body(sample, "audio/mp4"));
}

HubReply DevHubVoices::setLanguage(const HubRequest& request)
{
    // Reads and clears the switch in one step, so just one write is refused; that write reaches
    // neither the settings nor stateChanged.
    if (std::exchange(m_busy, false))
        return HubReply::error(409, u"settings_busy"_s, u"the hub is applying another settings change"_s);
    HubReply reply = m_settings.applyLanguage(request);
    Q_EMIT stateChanged();
    return reply;
}
