/*
 * Checks what the model takes from the hub, what it keeps as an edit or a draft, and when it drops
 * them. load() brings the catalog, this machine's id and the names of its agents, and applies
 * nothing further once a write, a pairing change or a cancellation has overtaken it. A selection
 * is compared with the hub's value and with what is offered, so one that changes nothing leaves no
 * edit. Long replies are kept apart, as a draft tied to a machine id. The model knows just what
 * requests returned, so tests change hubSide or a route first and refresh afterwards.
 */
#include "VoiceSettingsFixture.h"

#include "voices/VoiceDisplayNames.h"

#include <QSignalSpy>

using namespace Qt::StringLiterals;
using Field = MacVoiceSettingsModel::Field;

namespace {

class MacVoiceSettingsModelTest : public VoiceSettingsFixture {
protected:
    // Loads with the agent names request held, runs `change` while it is held, releases it and
    // gives the agents the load left.
    QMap<QString, QString> agentsAfterLoadAcross(MacVoiceSettingsModel& settings,
                                                 const std::function<void(CancelToken&)>& change)
    {
        // Gemini is the marker: the load before did not have it, so finding it afterwards means
        // that this load was applied.
        hubSide.agents = QJsonArray{HubVoiceSettings::agent(u"gemini"_s, u"Gemini"_s)};
        // Holding this one route stops the load after its earlier steps, while it waits for the
        // agent names.
        hub.on("GET", u"/v1/machines/mac-1/catalog"_s).reply(HubReply::json(hubSide.machineCatalog()).held());
        runTask([&](CancelToken token) -> QCoro::Task<> {
            QCoro::Task<> load = settings.load(true, token);
            hub.waitForHeld(1);
            // Gets the token the load was started with, so a cancellation reaches the waiting
            // load.
            change(token);
            // Must come before the await, or the load would wait for a reply that stays held.
            hub.releaseHeld();
            co_await std::move(load);
        });
        return settings.agents();
    }
};

}  // namespace

TEST_F(MacVoiceSettingsModelTest, loadTakesTheCatalogThisMachineAndItsAgents)
{
    MacVoiceSettingsModel& settings = loaded();
    EXPECT_EQ(settings.paired(), hubPairing());
    EXPECT_EQ(settings.originsLoaded(), u"mac-1"_s);
    EXPECT_EQ(settings.agents(), (QMap<QString, QString>{{u"claude"_s, u"Claude"_s}, {u"codex"_s, u"Codex"_s}}));
    EXPECT_FALSE(settings.unavailable());
    ASSERT_TRUE(settings.thisMachine());
    EXPECT_EQ(settings.thisMachine()->summary->mode, u"local"_s);
    EXPECT_EQ(settings.editAccess(), (VoiceEditAccess{true, {u"en"_s, u"ja"_s}}));
    // With no edit made, the effective values are the hub's own.
    EXPECT_EQ(settings.effectiveDefaultVoice(), u"amber"_s);
    EXPECT_EQ(settings.effectiveLanguage(), u"en"_s);
}

TEST_F(MacVoiceSettingsModelTest, loadAppliesNothingWithoutAClientAReachableHubOrWhileSaving)
{
    MacVoiceSettingsModel& settings = loaded();

    // While saving: a commit holds the flag with its write waiting at the hub.
    hub.on("POST", u"/v1/voices"_s).reply(HubReply::json(hubSide.catalog()).held());
    runTask([&]() -> QCoro::Task<> {
        QCoro::Task<> commit = settings.commitDefaultVoice(u"nova"_s);
        hub.waitForHeld(1);
        EXPECT_TRUE(settings.saving());
        const qint64 loads = settings.loadID();
        co_await settings.load(true);
        // The load returned before it counted as one, so it cannot get in the way of the write.
        EXPECT_EQ(settings.loadID(), loads);
        hub.releaseHeld();
        co_await std::move(commit);
    });

    // Unreachable: the state read fails and is reported.
    hub.on("GET", u"/v1/state"_s).reply(HubReply::error(500, u"down"_s, u"down"_s));
    // A state read that fails with 500 makes the hub count as unreachable, and the error also
    // reaches the caller.
    EXPECT_THROW(runTask(model->refreshState(*model->client(), true)), HubError);
    ASSERT_FALSE(model->reachable());
    qint64 loads = settings.loadID();
    runTask(settings.load(true));
    EXPECT_EQ(settings.loadID(), loads);

    // No client: the pairing is gone, so the load only resets for it.
    runTask(model->forgetPairing(hubPairing()));
    // Read after the pairing is gone, so the single step up can only come from the load below.
    loads = settings.loadID();
    runTask(settings.load(true));
    EXPECT_EQ(settings.loadID(), loads + 1);  // the reset's, and no load's
    EXPECT_EQ(settings.paired(), std::nullopt);
    EXPECT_TRUE(settings.agents().isEmpty());
}

TEST_F(MacVoiceSettingsModelTest, aFailedCatalogLoadIsUnavailableOnlyWithoutAnyCatalog)
{
    MacVoiceSettingsModel& settings = loaded();
    // Stays in force for the rest of the test, so the hub of the new pairing has no catalog to
    // give either.
    hub.on("GET", u"/v1/voices"_s).reply(HubReply::error(500, u"down"_s, u"down"_s));
    model->invalidateVoiceCatalog();  // the hub announced new voices; their load fails
    // The first request came from loaded(); the second shows that the invalidation led to a new
    // read.
    ASSERT_TRUE(TestHub::spinUntil([&] { return hub.requests("GET", u"/v1/voices"_s).size() >= 2; }));
    runTask(settings.load(false));
    // The failed read leaves the former catalog in place, and having one is enough to be
    // available.
    EXPECT_TRUE(model->voiceCatalog());
    EXPECT_FALSE(settings.unavailable());

    // A new pairing drops the catalog; its hub has none to give.
    runTask(model->pair(hubPairing(u"token-2"_s)));
    ASSERT_TRUE(TestHub::spinUntil([&] { return model->reachable(); }));
    // Now there is no older catalog to fall back on, which is what makes the next failure count.
    ASSERT_FALSE(model->voiceCatalog());
    runTask(settings.load(false));
    EXPECT_TRUE(settings.unavailable());
    EXPECT_EQ(settings.paired(), hubPairing(u"token-2"_s));
}

TEST_F(MacVoiceSettingsModelTest, aLoadOvertakenByAWriteAPairingChangeOrCancellationAppliesNothing)
{
    struct Case {
        const char* name;
        // Gets both the model and the token, as a case may overtake the load through either.
        std::function<void(MacVoiceSettingsModel&, CancelToken&)> change;
    };
    const Case cases[] = {
        {"commitStarts",
         [](MacVoiceSettingsModel& settings, CancelToken&) {
             settings.commitLanguage(u"ja"_s);  // runs up to its write, raising writeID
         }},
        {"pairingChanges", [](MacVoiceSettingsModel& settings, CancelToken&) { settings.resetForPairing(); }},
        {"cancelled", [](MacVoiceSettingsModel&, CancelToken& token) { token.cancel(); }},
    };
    MacVoiceSettingsModel& settings = loaded();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores the two agents before each case, because the reset in "pairingChanges" empties
        // the list.
        runTask(settings.load(true));
        ASSERT_EQ(settings.agents().size(), 2);
        const QMap<QString, QString> after =
            agentsAfterLoadAcross(settings, [&](CancelToken& token) { c.change(settings, token); });
        // What remains differs: the reset leaves no agents, while the other cases keep the former
        // two. The absence of gemini is what they have in common.
        EXPECT_FALSE(after.contains(u"gemini"_s));
        // The commit of the first case may still be writing, and a load does nothing while a save
        // runs.
        ASSERT_TRUE(TestHub::spinUntil([&] { return !settings.saving(); }));
        // Brings back the usual agents and a route that replies at once, or the next round's load
        // would be held again.
        hubSide.agents = HubVoiceSettings().agents;
        hub.on("GET", u"/v1/machines/mac-1/catalog"_s).answer([this](const HubRequest&) {
            return HubReply::json(hubSide.machineCatalog());
        });
    }
}

TEST_F(MacVoiceSettingsModelTest, aNewOriginClearsAgentsAtOnceAndDropsItsLongRepliesDraft)
{
    MacVoiceSettingsModel& settings = loaded();
    // The draft belongs to mac-1, the machine it was made for.
    settings.selectSummary(MacSummaryChange{u"off"_s, std::nullopt}, u"mac-1"_s);
    ASSERT_TRUE(settings.summaryDraft());

    // The same origin keeps the agents while the request runs.
    agentsAfterLoadAcross(settings, [&](CancelToken&) { EXPECT_EQ(settings.agents().size(), 2); });
    // The held reply has now been applied: gemini replaces both former agents, and the draft stays
    // because the machine is the same.
    EXPECT_EQ(settings.agents(), (QMap<QString, QString>{{u"gemini"_s, u"Gemini"_s}}));
    EXPECT_TRUE(settings.summaryDraft());

    // From the next refresh on, this computer is mac-2 to the hub, which makes its origin a new
    // one.
    hubSide.you = u"mac-2"_s;
    refreshHubState();
    // Held so that the checks run before any names for mac-2 have come in. An empty list at that
    // point shows that clearing does not wait for the reply.
    hub.on("GET", u"/v1/machines/mac-2/catalog"_s).reply(HubReply::json(QJsonObject()).held());
    runTask([&]() -> QCoro::Task<> {
        QCoro::Task<> load = settings.load(true);
        hub.waitForHeld(1);
        EXPECT_TRUE(settings.agents().isEmpty());
        EXPECT_EQ(settings.originsLoaded(), u"mac-2"_s);
        EXPECT_FALSE(settings.summaryDraft());
        hub.releaseHeld();
        co_await std::move(load);
    });
}

TEST_F(MacVoiceSettingsModelTest, withoutThisMachinesOriginNoAgentsAreLoaded)
{
    // Two ways to have no origin: an empty "you", and a state without that key.
    for (const QString& you : {QString(), u"absent"_s}) {
        SCOPED_TRACE(you.toStdString());
        MacVoiceSettingsModel& settings = loaded();
        QJsonObject state = hubSide.state();
        if (you.isEmpty())
            state.insert(u"you"_s, QString());
        else
            state.remove(u"you"_s);
        hub.on("GET", u"/v1/state"_s).reply(HubReply::json(state));
        refreshHubState();
        const qsizetype catalogs = hub.requests("GET", u"/v1/machines/mac-1/catalog"_s).size();
        runTask(settings.load(true));
        // Without an origin the load has nothing to replace the agents with, so it keeps the ones
        // it had and sends no request for names.
        EXPECT_EQ(settings.agents().size(), 2);
        EXPECT_EQ(settings.originsLoaded(), u"mac-1"_s);
        EXPECT_EQ(hub.requests("GET", u"/v1/machines/mac-1/catalog"_s).size(), catalogs);
        // The next round's loaded() needs a state that names this machine again.
        hub.on("GET", u"/v1/state"_s).answer([this](const HubRequest&) { return HubReply::json(hubSide.state()); });
    }
}

TEST_F(MacVoiceSettingsModelTest, resetForgetsEverythingOfTheFormerPairing)
{
    MacVoiceSettingsModel& settings = loaded();
    settings.selectDefaultVoice(u"nova"_s);
    settings.selectLanguage(u"ja"_s);
    settings.setIssue(u"x"_s, Field::language(), false);
    // Read after the edits, so the steps counted below belong to the reset.
    const qint64 loads = settings.loadID();
    const qint64 writes = settings.writeID();
    settings.resetForPairing();
    // Both counters go up, so a load or a write still under way under the former pairing is out of
    // date when its reply comes.
    EXPECT_EQ(settings.loadID(), loads + 1);
    EXPECT_EQ(settings.writeID(), writes + 1);
    EXPECT_FALSE(settings.defaultEdit());
    EXPECT_FALSE(settings.languageEdit());
    EXPECT_TRUE(settings.issues().isEmpty());
    EXPECT_TRUE(settings.agents().isEmpty());
    EXPECT_FALSE(settings.originsLoaded());
}

TEST_F(MacVoiceSettingsModelTest, editsEqualToTheHubsValueAreNotKept)
{
    MacVoiceSettingsModel& settings = loaded();
    settings.selectDefaultVoice(u"amber"_s);  // already the default
    EXPECT_FALSE(settings.defaultEdit());
    settings.selectDefaultVoice(u"quill"_s);  // not installed
    EXPECT_FALSE(settings.defaultEdit());
    settings.selectDefaultVoice(u"nova"_s);
    EXPECT_EQ(settings.defaultEdit(), u"nova"_s);
    // An edit goes before the hub's value in what counts as effective.
    EXPECT_EQ(settings.effectiveDefaultVoice(), u"nova"_s);

    settings.selectAgentVoice(u"codex"_s, u"nova"_s);  // the hub's value for codex
    settings.selectAgentVoice(u"claude"_s, u"default"_s);  // no entry: the hub's value is "default"
    settings.selectAgentVoice(u"stranger"_s, u"nova"_s);  // not a row
    EXPECT_TRUE(settings.agentEdits().isEmpty());
    // The hub has "nova" for codex, so "default" is a real change here, unlike for claude above.
    settings.selectAgentVoice(u"codex"_s, u"default"_s);
    EXPECT_EQ(settings.agentEdits(), (QMap<QString, QString>{{u"codex"_s, u"default"_s}}));

    settings.selectLanguage(u"fr"_s);  // installed on the hub, but not one this computer offers
    settings.selectLanguage(u"en"_s);
    EXPECT_FALSE(settings.languageEdit());
    settings.selectLanguage(u"ja"_s);
    EXPECT_EQ(settings.languageEdit(), u"ja"_s);
    EXPECT_EQ(settings.effectiveLanguage(), u"ja"_s);
}

TEST_F(MacVoiceSettingsModelTest, choosingDefaultForAnAgentNeedsNoCatalog)
{
    MacVoiceSettingsModel& settings = loaded();
    // Claude has no entry on the hub, so "nova" differs from its value and is kept as an edit.
    settings.selectAgentVoice(u"claude"_s, u"nova"_s);
    ASSERT_EQ(settings.agentEdits().size(), 1);
    // A hub without voices: the catalog goes, the edit can still go back to the default.
    hub.on("GET", u"/v1/voices"_s).reply(HubReply::error(404, u"not_found"_s, u"none"_s));
    EXPECT_THROW(runTask(model->loadVoiceCatalog(true)), HubError);
    ASSERT_FALSE(model->voiceCatalog());
    // "default" is not a voice to look up in a catalog, and it equals the value that claude has on
    // the hub, so the edit goes.
    settings.selectAgentVoice(u"claude"_s, u"default"_s);
    EXPECT_TRUE(settings.agentEdits().isEmpty());
}

TEST_F(MacVoiceSettingsModelTest, reChoosingTheRejectedValueKeepsItsRejection)
{
    MacVoiceSettingsModel& settings = loaded();
    settings.selectDefaultVoice(u"nova"_s);
    // A 413 for "nova" records that value as rejected for the default voice.
    runTask(settings.handleWriteFailure(std::make_exception_ptr(MacVoiceRequestError(413, std::nullopt)),
                                        Field::defaultVoice(), u"nova"_s, hubPairing(), settings.writeID()));
    settings.selectDefaultVoice(u"nova"_s);
    EXPECT_EQ(settings.rejectedSelections().value(Field::defaultVoice()), u"nova"_s);
    // The edit is still there, but a value the hub has rejected is not counted as something to
    // save.
    EXPECT_FALSE(settings.hasUnsavedChanges());
    // Another value ends the rejection, and the new edit counts.
    settings.selectDefaultVoice(u"wren"_s);
    EXPECT_TRUE(settings.rejectedSelections().isEmpty());
    EXPECT_TRUE(settings.hasUnsavedChanges());
}

TEST_F(MacVoiceSettingsModelTest, whatCountsAsUnsaved)
{
    MacVoiceSettingsModel& settings = loaded();
    EXPECT_FALSE(settings.hasUnsavedChanges());
    settings.selectLanguage(u"ja"_s);
    EXPECT_TRUE(settings.hasUnsavedChanges());

    // While the language cools down its edit does not count.
    hub.on("PUT", u"/v1/settings/language"_s).reply(HubReply::error(409, u"settings_busy"_s, u"busy"_s));
    runTask(settings.commitLanguage(u"ja"_s));
    ASSERT_TRUE(settings.languageCoolingDown());
    EXPECT_FALSE(settings.hasUnsavedChanges());
    settings.endLanguageCooldown();
    // The edit was kept all along, so it counts again without a new selection.
    EXPECT_TRUE(settings.hasUnsavedChanges());

    // A Long replies draft counts even without edit access.
    settings.discardEdits();
    settings.selectSummary(MacSummaryChange{u"off"_s, std::nullopt}, u"mac-1"_s);
    // Access goes after the draft was made, so the draft has to outlast the loss.
    hubSide.desktopVoiceSettings = false;
    refreshHubState();
    ASSERT_FALSE(settings.canEdit());
    EXPECT_TRUE(settings.hasUnsavedChanges());
}

TEST_F(MacVoiceSettingsModelTest, cloudConsentIsNeededOnlyWhenLongRepliesLeaveThisComputerAnew)
{
    struct Case {
        const char* name;
        QString savedMode;
        QString draftMode;
        bool consent;
    };
    // Consent depends on both ends: the draft must be cloud, and the saved mode must not be
    // "cloud" or "claude" already. A saved mode that is not known, such as "summarise", also asks.
    const Case cases[] = {
        {"localToCloud", u"local"_s, u"cloud"_s, true},
        {"offToCloud", u"off"_s, u"cloud"_s, true},
        {"unknownModeToCloud", u"summarise"_s, u"cloud"_s, true},
        {"claudeToCloud", u"claude"_s, u"cloud"_s, false},
        {"cloudToCloud", u"cloud"_s, u"cloud"_s, false},
        {"localToOff", u"local"_s, u"off"_s, false},
    };
    MacVoiceSettingsModel& settings = loaded();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces just the mode and leaves the rest of the summary as it was.
        hubSide.summary.insert(u"mode"_s, c.savedMode);
        runTask(model->refreshOwnMachine(*model->client(), u"mac-1"_s));
        settings.selectSummary(MacSummaryChange{c.draftMode, std::nullopt}, u"mac-1"_s);
        // The model keeps a draft even when its mode is the saved one, as "cloudToCloud" needs;
        // the pending change alone does not decide about consent.
        ASSERT_TRUE(settings.pendingSummaryChange());
        EXPECT_EQ(settings.thisMachine()->summary->mode, c.savedMode);
        EXPECT_EQ(settings.needsCloudSummaryConsent(), c.consent);
    }
}

TEST_F(MacVoiceSettingsModelTest, aLongRepliesDraftNeedsThisComputerOnlineOnAReachableHub)
{
    MacVoiceSettingsModel& settings = loaded();
    settings.selectSummary(MacSummaryChange{u"off"_s, std::nullopt}, u"mac-2"_s);  // not this computer
    EXPECT_FALSE(settings.summaryDraft());
    hubSide.machineOnline = false;
    // The online flag is part of the machine's record, so the model learns of it when that record
    // is read again.
    runTask(model->refreshOwnMachine(*model->client(), u"mac-1"_s));
    settings.selectSummary(MacSummaryChange{u"off"_s, std::nullopt}, u"mac-1"_s);
    EXPECT_FALSE(settings.summaryDraft());
    hubSide.machineOnline = true;
    runTask(model->refreshOwnMachine(*model->client(), u"mac-1"_s));
    // The same call as before, now kept: being online is the one thing that changed.
    settings.selectSummary(MacSummaryChange{u"off"_s, std::nullopt}, u"mac-1"_s);
    ASSERT_TRUE(settings.summaryDraft());
    EXPECT_EQ(settings.pendingSummaryChange(), (MacSummaryChange{u"off"_s, std::nullopt}));
    // An empty selection takes the draft back.
    settings.selectSummary(std::nullopt, u"mac-1"_s);
    EXPECT_FALSE(settings.summaryDraft());
}

TEST_F(MacVoiceSettingsModelTest, pairingRejectedNeedsTheRejectedPairingToBeTheLoadedOne)
{
    // Made without a load, so the model has not yet taken on any pairing.
    MacVoiceSettingsModel& settings = makeSettings(startHub());
    // Rejecting a pairing reads the state once more, and this refusal is what confirms it.
    hub.on("GET", u"/v1/state"_s).reply(HubReply::error(401, u"unauthorized"_s, {}));
    model->rejectPairing(hubPairing());
    ASSERT_TRUE(TestHub::spinUntil([&] { return model->rejectedPairing().has_value(); }));
    EXPECT_FALSE(settings.pairingRejected());  // nothing was loaded for any pairing yet
    // The reset takes on the current pairing, which is the one that was rejected.
    settings.resetForPairing();
    EXPECT_TRUE(settings.pairingRejected());
}

TEST_F(MacVoiceSettingsModelTest, reloadIfUnavailableReadsTheHubAgainAndLiftsAnOldDenial)
{
    MacVoiceSettingsModel& settings = loaded();
    // A 403 sets the denial, which blocks editing although the hub's own setting still allows it.
    runTask(settings.handleWriteFailure(std::make_exception_ptr(MacVoiceRequestError(403, std::nullopt)),
                                        Field::language(), u"ja"_s, hubPairing(), settings.writeID()));
    ASSERT_TRUE(settings.writeDenied());
    ASSERT_FALSE(settings.canEdit());
    // A new agent list shows that the call also loads again and does not merely lift the denial.
    hubSide.agents = QJsonArray{HubVoiceSettings::agent(u"gemini"_s, u"Gemini"_s)};
    const qsizetype states = stateRequests();
    runTask(settings.reloadIfUnavailable());
    // Asks for at least one more state read, not for an exact number.
    EXPECT_GT(stateRequests(), states);
    EXPECT_FALSE(settings.writeDenied());
    EXPECT_EQ(settings.agents(), (QMap<QString, QString>{{u"gemini"_s, u"Gemini"_s}}));

    // With editing allowed it does nothing.
    const qsizetype after = stateRequests();
    runTask(settings.reloadIfUnavailable());
    EXPECT_EQ(stateRequests(), after);
}
