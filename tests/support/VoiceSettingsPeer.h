/*
 * Keeps voice settings as plain public fields that a test can set up or inspect directly. The
 * reading methods build their JSON from the fields at each call, and the apply methods parse a
 * request body, change the fields and return the reply. No copy of the JSON is kept between calls,
 * so a field changed by a test shows in the next read just as a request's change does.
 */
#pragma once

#include "hub/JsonReader.h"
#include "support/HubReply.h"

#include <QJsonArray>
#include <QJsonObject>

#include <optional>

// The voice settings a stand-in hub keeps: its catalog, speech language, permission for desktops
// and this machine's Long replies. The hub's routes answer from it, and its writes change it, so
// a read after a write sees what the write did.
struct VoiceSettingsPeer {
    QString defaultVoice = QStringLiteral("amber");
    // Maps an agent's instance to a voice id; an agent without an entry has no voice of its own
    // here.
    QJsonObject byAgent{{QStringLiteral("codex"), QStringLiteral("nova")}};
    // Three voices are installed and "quill" is still to be downloaded, so both statuses occur in
    // the default catalog.
    QJsonArray voices{voice(QStringLiteral("amber"), QStringLiteral("Amber")),
                      voice(QStringLiteral("nova"), QStringLiteral("Nova")),
                      voice(QStringLiteral("wren"), QStringLiteral("Wren")),
                      voice(QStringLiteral("quill"), QStringLiteral("Quill"), QStringLiteral("downloadable"))};
    QString language = QStringLiteral("en");
    bool desktopVoiceSettings = true;
    QJsonArray installedLanguages{QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("fr")};
    // While this is empty, stateOver() leaves the key alone, which differs from reporting false.
    std::optional<bool> sttLanguageDetection;
    // Equal to `origin` by default, so the state's "you" names the machine that machines() lists
    // first.
    QString you = QStringLiteral("mac-1");
    QString origin = QStringLiteral("mac-1");  // this machine's
    QString machineName = QStringLiteral("Studio");
    bool machineOnline = true;
    QJsonArray otherMachines;  // listed after this machine
    QJsonObject summary{{QStringLiteral("mode"), QStringLiteral("local")},
                        {QStringLiteral("model"), QStringLiteral("llama3.2:3b")},
                        {QStringLiteral("local_models"), QJsonArray{QStringLiteral("llama3.2:3b"), QStringLiteral("qwen:7b")}}};
    QJsonArray agents{agent(QStringLiteral("claude"), QStringLiteral("Claude")),
                      agent(QStringLiteral("codex"), QStringLiteral("Codex"))};

    static QJsonObject voice(const QString& id, const QString& name,
                             const QString& status = QStringLiteral("installed"))
    {
        // The id "amber" gives "/v1/voices/amber/preview.m4a".
        const QString preview = QStringLiteral("/v1/voices/") + id + QStringLiteral("/preview.m4a");
        return {{QStringLiteral("id"), id},
                {QStringLiteral("name"), name},
                {QStringLiteral("status"), status},
                {QStringLiteral("preview"), preview}};
    }
    static QJsonObject agent(const QString& instance, const QString& name)
    {
        return {{QStringLiteral("instance"), instance},
                {QStringLiteral("name"), name},
                {QStringLiteral("models"), QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("m")},
                                                                 {QStringLiteral("name"), QStringLiteral("M")}}}}};
    }

    QJsonObject catalog() const
    {
        return {{QStringLiteral("default"), defaultVoice},
                {QStringLiteral("by_agent"), byAgent},
                {QStringLiteral("voices"), voices}};
    }
    // The hub state `base` with these settings in it.
    QJsonObject stateOver(QJsonObject state) const
    {
        // Each insert replaces a value the given state already had under that key; its other keys
        // pass through unchanged.
        state.insert(QStringLiteral("you"), you);
        state.insert(QStringLiteral("language"), language);
        state.insert(QStringLiteral("desktop_voice_settings"), desktopVoiceSettings);
        state.insert(QStringLiteral("installed_languages"), installedLanguages);
        if (sttLanguageDetection)
            state.insert(QStringLiteral("stt_language_detection"), *sttLanguageDetection);
        return state;
    }
    QJsonObject machines() const
    {
        const QJsonObject machine{{QStringLiteral("origin"), origin},
                                  {QStringLiteral("name"), machineName},
                                  {QStringLiteral("online"), machineOnline},
                                  {QStringLiteral("summary"), summary}};
        QJsonArray listed{machine};
        // Appended one by one, since appending the array itself would nest it as a single element.
        for (const QJsonValue& other : otherMachines)
            listed.append(other);
        return {{QStringLiteral("machines"), listed}};
    }
    QJsonObject machineCatalog() const
    {
        return {{QStringLiteral("origin"), origin}, {QStringLiteral("agents"), agents}};
    }

    // The presence of "agent" decides what changes: {"agent":"claude","voice":"wren"} sets the
    // voice of that agent, {"voice":"wren"} the default. The id is stored as given, without a look
    // at `voices`, and the reply is the whole catalog after the change.
    HubReply applyVoice(const HubRequest& request)
    {
        const QJsonObject body = JsonReader::parse(request.body, "voice").toObject();
        const QString voice = body.value(QStringLiteral("voice")).toString();
        if (body.contains(QStringLiteral("agent")))
            byAgent.insert(body.value(QStringLiteral("agent")).toString(), voice);
        else
            defaultVoice = voice;
        return HubReply::json(catalog());
    }
    // The language is stored as given, not compared with installedLanguages; a body without one
    // leaves it an empty string.
    HubReply applyLanguage(const HubRequest& request)
    {
        language = JsonReader::parse(request.body, "language").toObject().value(QStringLiteral("language")).toString();
        return HubReply::json(QJsonObject{{QStringLiteral("language"), language}});
    }
    // Changes mode and model and keeps the other keys, so "local_models" survives the write and is
    // part of the reply.
    HubReply applySummary(const HubRequest& request)
    {
        const QJsonObject body = JsonReader::parse(request.body, "summary").toObject();
        summary.insert(QStringLiteral("mode"), body.value(QStringLiteral("mode")));
        // A model missing from the body becomes JSON null. Inserting the undefined value that
        // body.value() returns for a missing key would remove "model" from the summary instead.
        summary.insert(QStringLiteral("model"), body.contains(QStringLiteral("model")) ? body.value(QStringLiteral("model")) : QJsonValue());
        // The origin goes into a copy, so it does not end up inside the summary that machines()
        // reports.
        QJsonObject ack = summary;
        ack.insert(QStringLiteral("origin"), origin);
        return HubReply::json(ack);
    }
};
