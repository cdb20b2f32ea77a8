#pragma once

#include "voices/MacVoiceSettingsModel.h"

#include "hub/HubError.h"
#include "hub/JsonReader.h"
#include "hub/MacControlRefusal.h"
#include "live/MacHubModelHarness.h"
#include "support/FakeSamplePlayer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>

// The voice settings a stand-in hub keeps: its catalog, speech language, permission for desktops
// and this machine's Long replies. The hub's routes answer from it, and its writes change it, so
// a read after a write sees what the write did.
struct HubVoiceSettings {
    QString defaultVoice = QStringLiteral("amber");
    QJsonObject byAgent{{QStringLiteral("codex"), QStringLiteral("nova")}};
    QJsonArray voices{voice(QStringLiteral("amber"), QStringLiteral("Amber")),
                      voice(QStringLiteral("nova"), QStringLiteral("Nova")),
                      voice(QStringLiteral("wren"), QStringLiteral("Wren")),
                      voice(QStringLiteral("quill"), QStringLiteral("Quill"), QStringLiteral("downloadable"))};
    QString language = QStringLiteral("en");
    bool desktopVoiceSettings = true;
    QJsonArray installedLanguages{QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("fr")};
    std::optional<bool> sttLanguageDetection;
    QString you = QStringLiteral("mac-1");
    bool machineOnline = true;
    QJsonObject summary{{QStringLiteral("mode"), QStringLiteral("local")},
                        {QStringLiteral("model"), QStringLiteral("llama3.2:3b")},
                        {QStringLiteral("local_models"), QJsonArray{QStringLiteral("llama3.2:3b"), QStringLiteral("qwen:7b")}}};
    QJsonArray agents{agent(QStringLiteral("claude"), QStringLiteral("Claude")),
                      agent(QStringLiteral("codex"), QStringLiteral("Codex"))};

    static QJsonObject voice(const QString& id, const QString& name,
                             const QString& status = QStringLiteral("installed"))
    {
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
    QJsonObject state() const
    {
        QJsonObject state = stateJson();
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
        const QJsonObject machine{{QStringLiteral("origin"), QStringLiteral("mac-1")},
                                  {QStringLiteral("name"), QStringLiteral("Studio")},
                                  {QStringLiteral("online"), machineOnline},
                                  {QStringLiteral("summary"), summary}};
        return {{QStringLiteral("machines"), QJsonArray{machine}}};
    }
    QJsonObject machineCatalog() const
    {
        return {{QStringLiteral("origin"), QStringLiteral("mac-1")}, {QStringLiteral("agents"), agents}};
    }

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
    HubReply applyLanguage(const HubRequest& request)
    {
        language = JsonReader::parse(request.body, "language").toObject().value(QStringLiteral("language")).toString();
        return HubReply::json(QJsonObject{{QStringLiteral("language"), language}});
    }
    HubReply applySummary(const HubRequest& request)
    {
        const QJsonObject body = JsonReader::parse(request.body, "summary").toObject();
        summary.insert(QStringLiteral("mode"), body.value(QStringLiteral("mode")));
        summary.insert(QStringLiteral("model"), body.contains(QStringLiteral("model")) ? body.value(QStringLiteral("model")) : QJsonValue());
        QJsonObject ack = summary;
        ack.insert(QStringLiteral("origin"), QStringLiteral("mac-1"));
        return HubReply::json(ack);
    }
};

// A hub model paired with the local test hub, whose voice routes answer from HubVoiceSettings, and
// voice settings on it with a fake sample player and the busy retry's wait on the manual clock.
class VoiceSettingsFixture : public MacHubModelFixture {
protected:
    VoiceSettingsFixture()
    {
        hub.on("GET", QStringLiteral("/v1/state")).answer([this](const HubRequest&) { return HubReply::json(hubSide.state()); });
        hub.on("GET", QStringLiteral("/v1/voices")).answer([this](const HubRequest&) { return HubReply::json(hubSide.catalog()); });
        hub.on("GET", QStringLiteral("/v1/machines")).answer([this](const HubRequest&) { return HubReply::json(hubSide.machines()); });
        hub.on("GET", QStringLiteral("/v1/machines/mac-1/catalog")).answer([this](const HubRequest&) {
            return HubReply::json(hubSide.machineCatalog());
        });
        scriptWrites();
    }

    // Writes change the hub's settings (again, after a test scripted them otherwise).
    void scriptWrites()
    {
        hub.on("POST", QStringLiteral("/v1/voices")).answer([this](const HubRequest& r) { return hubSide.applyVoice(r); });
        hub.on("PUT", QStringLiteral("/v1/settings/language")).answer([this](const HubRequest& r) {
            return hubSide.applyLanguage(r);
        });
        hub.on("PUT", QStringLiteral("/v1/machines/mac-1/summary")).answer([this](const HubRequest& r) {
            return hubSide.applySummary(r);
        });
    }

    // The hub model started and paired, with its first refresh and catalog done, its event stream
    // live and its loops asleep. The catalog load that follows the stream going live is over too
    // (a load joins the one in flight), so the hub's requests from here on are the test's.
    MacHubModel& startHub()
    {
        MacHubModel& started = startPaired();
        EXPECT_TRUE(TestHub::spinUntil([&] {
            return started.voiceCatalog().has_value() && started.reachable() && started.streamLive();
        }));
        EXPECT_TRUE(settle(2));
        runTask(started.loadVoiceCatalog(false));
        return started;
    }

    MacVoiceSettingsModel& makeSettings(MacHubModel& hubModel)
    {
        MacVoiceSettingsModel::Services services{MacVoiceSettingsModel::defaultLanguageRetryDelay(clock),
                                                 std::make_shared<FakeSamplePlayer>(player)};
        settings = std::make_unique<MacVoiceSettingsModel>(&hubModel, std::move(services));
        return *settings;
    }

    // Hub model and voice settings, loaded as the settings page loads them.
    MacVoiceSettingsModel& loaded()
    {
        MacVoiceSettingsModel& made = makeSettings(startHub());
        runTask(made.load(true));
        return made;
    }

    // The write requests the hub got, as "METHOD path body" lines, in order.
    QStringList writes() const
    {
        QStringList lines;
        for (const HubRequest& request : hub.requests()) {
            if (request.method != "GET")
                lines.append(QString::fromUtf8(request.method) + u' ' + request.path + u' ' + QString::fromUtf8(request.body));
        }
        return lines;
    }

    // Re-reads the hub's state into the hub model.
    void refreshHubState() { runTask(model->refreshState(*model->client(), false)); }

    HubVoiceSettings hubSide;
    std::shared_ptr<FakeSamplePlayer::Control> player = std::make_shared<FakeSamplePlayer::Control>();
    std::unique_ptr<MacVoiceSettingsModel> settings;
};

inline MacVoiceSettingsModel::Field agentField(const QString& key)
{
    return MacVoiceSettingsModel::Field::agentVoice(key);
}

inline void PrintTo(const MacVoiceSettingsModel::Field& field, std::ostream* out)
{
    *out << static_cast<int>(field.kind) << ':' << field.agent.toStdString();
}
