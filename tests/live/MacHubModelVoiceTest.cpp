/*
 * Checks how the model loads, shares and remembers the hub's voice catalog, and two smaller reads
 * beside it: the speech hints and this computer's machine entry. Replies are set before the model
 * starts, and loaded() returns once the first catalog is in. Results are accepted with a ticket
 * and the pairing they belong to, so a late answer can't replace a newer one; a voices event moves
 * the revision on and cancels the load in flight. The default voice's name outlives the model in
 * the defaults, tied to one hub by a hash of its address.
 */
#include "live/MacHubModelHarness.h"

#include "hub/HexHelpers.h"
#include "hub/HubError.h"

#include <QCryptographicHash>

using namespace Qt::StringLiterals;

namespace {

// The catalog's one voice is also its default, so the default's name can be looked up in the list.
QJsonObject catalogJson(const QString& defaultVoice, const QString& name)
{
    const QJsonObject voice{{u"id"_s, defaultVoice}, {u"name"_s, name}, {u"status"_s, u"installed"_s}};
    return QJsonObject{{u"default"_s, defaultVoice}, {u"by_agent"_s, QJsonObject()}, {u"voices"_s, QJsonArray{voice}}};
}

class MacHubModelVoiceTest : public MacHubModelFixture {
protected:
    MacHubModelVoiceTest()
    {
        // These replies must be in place before a model starts, since it asks for both by itself
        // once connected; a test can put others in their place later.
        hub.on("GET", u"/v1/voices"_s).reply(HubReply::json(catalogJson(u"v1"_s, u"Ada"_s)));
        hub.on("GET", u"/v1/stt-hints"_s).reply(HubReply::json(QJsonObject{{u"auto_send_voice"_s, false}}));
    }

    MacHubModel& loaded()
    {
        MacHubModel& paired = startPaired();
        // Connecting and loading the catalog end separately, so a connected model may still have
        // no catalog.
        EXPECT_TRUE(TestHub::spinUntil([&] { return paired.voiceCatalog().has_value(); }));
        return paired;
    }

    qsizetype gets(const QString& path) const { return hub.requests("GET", path).size(); }

    // The scope is the SHA-256 of the base URL as hex, the form the model has to find in the
    // defaults to restore a name. The token is not part of it, so a new token for the same hub
    // keeps the name.
    QString scopeOf(const Pairing& pairing) const
    {
        const QByteArray digest =
            QCryptographicHash::hash(pairing.baseURL().toString().toUtf8(), QCryptographicHash::Sha256);
        return sha256HexBytes(digest).join(QString());
    }
};

TEST_F(MacHubModelVoiceTest, callersAtTheSameTimeShareOneLoad)
{
    // A stream going live loads the catalog once more, at a time of its own. Without a stream the
    // refresh's load is the only one the model makes by itself, and it has ended once the catalog
    // is loaded, so every read counted below is the callers'.
    hub.on("GET", u"/v1/events"_s).reply(HubReply::error(404, u"not_found"_s, u"no stream"_s));
    MacHubModel& hubModel = loaded();
    EXPECT_EQ(hubModel.cachedVoiceName(), u"Ada"_s);
    const qsizetype before = gets(u"/v1/voices"_s);
    hub.on("GET", u"/v1/voices"_s).reply(HubReply::json(catalogJson(u"v2"_s, u"Bea"_s)).held());

    const auto both = runTask([&]() -> QCoro::Task<QStringList> {
        // Passing true asks the hub although v1 is already loaded. The second call passes false,
        // yet it joins the load in flight and gets v2 instead of the loaded v1.
        QCoro::Task<MacVoiceCatalog> first = hubModel.loadVoiceCatalog(true);
        QCoro::Task<MacVoiceCatalog> second = hubModel.loadVoiceCatalog(false);
        hub.waitForHeld(1);
        hub.releaseHeld();
        const MacVoiceCatalog a = co_await std::move(first);
        const MacVoiceCatalog b = co_await std::move(second);
        co_return QStringList{a.defaultVoice, b.defaultVoice};
    });
    EXPECT_EQ(both, (QStringList{u"v2"_s, u"v2"_s}));
    EXPECT_EQ(gets(u"/v1/voices"_s), before + 1);
    EXPECT_EQ(hubModel.loadedVoiceRevision(), hubModel.voiceRevision());
    // A load also remembers the default voice's name, so Bea has replaced Ada in the defaults.
    EXPECT_EQ(defaults.dictionaryValue(u"mac.voiceName.v2"_s).value().value(u"name"_s).toString(), u"Bea"_s);
}

TEST_F(MacHubModelVoiceTest, aVoicesEventDropsTheLoadInFlightAndLoadsAfresh)
{
    MacHubModel& hubModel = loaded();
    hub.on("GET", u"/v1/voices"_s).reply(HubReply::json(catalogJson(u"stale"_s, u"Old"_s)).held());
    const qint64 revision = hubModel.voiceRevision();

    const bool cancelled = runTask([&]() -> QCoro::Task<bool> {
        QCoro::Task<MacVoiceCatalog> inFlight = hubModel.loadVoiceCatalog(true);
        hub.waitForHeld(1);
        // The reply is switched before the event, so the load that the event starts gets "fresh",
        // while the held request still answers with "stale". If that answer were accepted, it
        // could overwrite the newer catalog.
        hub.on("GET", u"/v1/voices"_s).reply(HubReply::json(catalogJson(u"fresh"_s, u"New"_s)));
        MacHubModel::handleEvent(&hubModel, u"voices"_s, "{}", hubModel.connectionID());
        hub.releaseHeld();
        try {
            co_await std::move(inFlight);
        } catch (const CancellationError&) {
            co_return true;
        }
        co_return false;
    });
    EXPECT_TRUE(cancelled);
    ASSERT_TRUE(TestHub::spinUntil([&] { return hubModel.voiceCatalog()->defaultVoice == u"fresh"_s; }));
    EXPECT_EQ(hubModel.voiceRevision(), revision + 1);
}

TEST_F(MacHubModelVoiceTest, aHubWithoutVoicesForgetsTheNameUntilItAnnouncesVoices)
{
    MacHubModel& hubModel = loaded();
    hub.on("GET", u"/v1/voices"_s).reply(HubReply::error(405, u"no"_s, u"no"_s));
    // A 405 means that the hub has no voices, as does the 404 in a later test. The catalog, the
    // cached name and the stored name all go, and the display name falls back to a fixed one.
    EXPECT_THROW(runTask(hubModel.loadVoiceCatalog(true)), HubError);
    EXPECT_FALSE(hubModel.voiceCatalog());
    EXPECT_FALSE(hubModel.cachedVoiceName());
    EXPECT_FALSE(defaults.contains(u"mac.voiceName.v2"_s));
    EXPECT_EQ(hubModel.voiceDisplayName().name, u"Mirel"_s);

    const qsizetype before = gets(u"/v1/voices"_s);
    // The model remembers that voices are unsupported: an unforced load fails without a request
    // until a voices event lifts this.
    EXPECT_THROW(runTask(hubModel.loadVoiceCatalog(false)), HubError);
    EXPECT_EQ(gets(u"/v1/voices"_s), before);

    hub.on("GET", u"/v1/voices"_s).reply(HubReply::json(catalogJson(u"v1"_s, u"Ada"_s)));
    MacHubModel::handleEvent(&hubModel, u"voices"_s, "{}", hubModel.connectionID());
    EXPECT_TRUE(TestHub::spinUntil([&] { return hubModel.voiceCatalog().has_value(); }));
}

TEST_F(MacHubModelVoiceTest, aCatalogWithoutADefaultNameKeepsTheRememberedOne)
{
    MacHubModel& hubModel = loaded();
    QJsonObject nameless = catalogJson(u"v1"_s, u"Ada"_s);
    // No voice in the list has the ID "missing", so the catalog is taken but offers no name, and
    // Ada stays from the earlier load.
    nameless[u"default"_s] = u"missing"_s;
    hubModel.acceptVoiceCatalog(MacVoiceCatalog::decode(nameless), hubPairing(), hubModel.takeVoiceTicket());
    EXPECT_EQ(hubModel.voiceCatalog()->defaultVoice, u"missing"_s);
    EXPECT_EQ(hubModel.voiceDisplayName().name, u"Ada"_s);

    hubModel.acceptVoiceCatalog(MacVoiceCatalog::decode(catalogJson(u"v9"_s, u"Old"_s)), hubPairing(), 1);
    EXPECT_EQ(hubModel.voiceCatalog()->defaultVoice, u"missing"_s);  // a stale ticket changes nothing
}

TEST_F(MacHubModelVoiceTest, agentVoicesAndVoiceLabelsReadTheCatalogWhenAsked)
{
    MacHubModel& hubModel = makeModel();
    // Without a catalog no agent has a voice, and an id is its own label.
    EXPECT_EQ(hubModel.agentVoiceName(u"claude"_s), std::nullopt);
    EXPECT_EQ(hubModel.agentVoiceName(std::nullopt), std::nullopt);
    EXPECT_EQ(hubModel.voiceLabel(u"warm amber"_s), u"Warm Amber"_s);

    store.stored = hubPairing();
    runTask(hubModel.start());
    ASSERT_TRUE(TestHub::spinUntil([&] { return hubModel.voiceCatalog().has_value(); }));
    const QJsonArray voices{QJsonObject{{u"id"_s, u"v1"_s}, {u"name"_s, u"Ada"_s}},
                            QJsonObject{{u"id"_s, u"v2"_s}, {u"name"_s, u"Bea"_s}},
                            QJsonObject{{u"id"_s, u"v3"_s}, {u"name"_s, u""_s}}};
    // claude leads to v2 and so to Bea; codex says default and so goes to v1, Ada. gemini's v3 has
    // an empty name and aider's v9 is not in the list, so both give no name instead of borrowing
    // the default's.
    const QJsonObject byAgent{{u"claude"_s, u"v2"_s}, {u"codex"_s, u"default"_s}, {u"gemini"_s, u"v3"_s},
                              {u"aider"_s, u"v9"_s}};
    const QJsonObject catalog{{u"default"_s, u"v1"_s}, {u"by_agent"_s, byAgent}, {u"voices"_s, voices}};
    hubModel.acceptVoiceCatalog(MacVoiceCatalog::decode(catalog), hubPairing(), hubModel.takeVoiceTicket());

    struct Case {
        const char* name;
        std::optional<QString> agent;
        std::optional<QString> voice;
    };
    const Case cases[] = {
        {"noAgentHasTheDefault", std::nullopt, u"Ada"_s},
        {"ownVoice", u"claude"_s, u"Bea"_s},
        {"ownVoiceByLowerCasedKey", u"Claude"_s, u"Bea"_s},
        {"setToDefault", u"codex"_s, u"Ada"_s},
        {"noEntryHasTheDefault", u"local"_s, u"Ada"_s},
        {"unnamedVoice", u"gemini"_s, std::nullopt},
        {"unknownVoice", u"aider"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hubModel.agentVoiceName(c.agent), c.voice);
    }
    EXPECT_EQ(hubModel.voiceLabel(u"v2"_s), u"Bea"_s);
    // With an empty name the label falls back to the ID, each word capitalised, just as for "deep
    // bass", which the catalog doesn't list.
    EXPECT_EQ(hubModel.voiceLabel(u"v3"_s), u"V3"_s);
    EXPECT_EQ(hubModel.voiceLabel(u"deep bass"_s), u"Deep Bass"_s);
}

TEST_F(MacHubModelVoiceTest, theRememberedNameBelongsToOneHub)
{
    const QString longName = u"Ada\nLovelace "_s + QString(300, u'x');
    defaults.setDictionary(u"mac.voiceName.v2"_s, {{u"scope"_s, scopeOf(hubPairing())}, {u"name"_s, longName}});
    hub.on("GET", u"/v1/voices"_s).reply(HubReply::error(404, u"no"_s, u"no"_s));
    MacHubModel& hubModel = startPaired();
    ASSERT_TRUE(TestHub::spinUntil([&] { return hubModel.voiceCatalogUnsupported(); }));
    // The hub then said it has no voices, which forgets the name; what start restored came first.
    EXPECT_FALSE(hubModel.cachedVoiceName());

    defaults.setDictionary(u"mac.voiceName.v2"_s, {{u"scope"_s, scopeOf(hubPairing())}, {u"name"_s, longName}});
    store.stored = hubPairing();
    // The reply is held so that the restored name can be seen before a loaded catalog replaces it.
    hub.on("GET", u"/v1/voices"_s).reply(HubReply::json(catalogJson(u"v1"_s, u"Ada"_s)).held());
    MacHubModel& again = makeModel();
    runTask(again.start());
    // The newline has become a space and the name is cut to 48 characters: 13 for "Ada Lovelace "
    // and 35 of the 300 x.
    EXPECT_EQ(again.cachedVoiceName(), u"Ada Lovelace "_s + QString(35, u'x'));

    defaults.setDictionary(u"mac.voiceName.v2"_s, {{u"scope"_s, u"another hub"_s}, {u"name"_s, u"Ada"_s}});
    // The stored scope doesn't match this hub's hash, so the name is not shown and the entry is
    // removed from the defaults.
    MacHubModel& other = makeModel();
    runTask(other.start());
    EXPECT_FALSE(other.cachedVoiceName());
    EXPECT_FALSE(defaults.contains(u"mac.voiceName.v2"_s));
}

TEST_F(MacHubModelVoiceTest, speechHintsAreAskedForAtMostEveryFiveMinutes)
{
    MacHubModel& hubModel = loaded();
    ASSERT_TRUE(TestHub::spinUntil([&] { return hubModel.sttHints().has_value(); }));
    EXPECT_EQ(hubModel.autoSendVoice(), false);
    EXPECT_EQ(gets(u"/v1/stt-hints"_s), 1);
    // 299 seconds fall just short of the 300; 50 more make 349, so a refresh then asks again.
    refreshesAfter(299);
    EXPECT_EQ(gets(u"/v1/stt-hints"_s), 1);
    refreshesAfter(50);
    EXPECT_TRUE(TestHub::spinUntil([&] { return gets(u"/v1/stt-hints"_s) == 2; }));
}

TEST_F(MacHubModelVoiceTest, theOwnMachineFollowsTheHubsYou)
{
    QJsonObject state = stateJson();
    state[u"you"_s] = u"desk"_s;
    hub.on("GET", u"/v1/state"_s).reply(HubReply::json(state));
    const QJsonObject bare{{u"origin"_s, u"desk"_s}, {u"name"_s, u"Desk"_s}};
    QJsonObject summarised = bare;
    // Both entries have the origin desk and the bare one comes first. Taking the first match would
    // lose the summary, so the refresh has to pick the entry that has one.
    summarised[u"summary"_s] = QJsonObject{{u"mode"_s, u"local"_s}, {u"local_models"_s, QJsonArray{u"m1"_s}}};
    hub.on("GET", u"/v1/machines"_s).reply(HubReply::json(QJsonObject{{u"machines"_s, QJsonArray{bare, summarised}}}));
    MacHubModel& hubModel = loaded();

    const std::optional<MachineInfo> own = runTask(hubModel.refreshOwnMachine(*hubModel.client(), u"desk"_s));
    ASSERT_TRUE(own && own->summary);
    EXPECT_EQ(own->summary->localModels, QStringList{u"m1"_s});
    // The hub's "you" is desk, so a refresh for laptop no longer fits the state and ends as
    // cancelled.
    EXPECT_THROW(runTask(hubModel.refreshOwnMachine(*hubModel.client(), u"laptop"_s)), CancellationError);

    // This setting brings the mode "off" but no model names; the mode is replaced while m1 stays
    // from the refresh above.
    hubModel.acceptMachines(SummarySetting{u"off"_s, std::nullopt, {}}, u"desk"_s, hubPairing(),
                            hubModel.takeMachineTicket());
    EXPECT_EQ(hubModel.ownMachine()->summary->mode, u"off"_s);
    EXPECT_EQ(hubModel.ownMachine()->summary->localModels, QStringList{u"m1"_s});
}

}  // namespace
