#pragma once

#include "voices/MacVoiceSettingsModel.h"

#include "hub/HubError.h"
#include "hub/JsonReader.h"
#include "hub/MacControlRefusal.h"
#include "live/MacHubModelHarness.h"
#include "support/FakeSamplePlayer.h"
#include "support/VoiceSettingsPeer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>

// The voice settings of the stand-in hub, its state built on the harness's.
struct HubVoiceSettings : VoiceSettingsPeer {
    QJsonObject state() const { return stateOver(stateJson()); }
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
