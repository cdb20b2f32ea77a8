/*
 * Checks how edits in the voice settings are written to a scripted hub and what becomes of them.
 * The select calls collect edits, and saveChanges writes them one after another: default voice,
 * agents by key, language, long replies. A confirmed write clears its edit and updates the hub
 * model, while a failed one keeps the edit and leaves an issue on its field. A busy answer to the
 * language starts a cooldown with one later retry, which the tests step through with a fake clock.
 * Other tests hold a reply at the hub and change something meanwhile, to see what the running save
 * still does.
 */
#include "VoiceSettingsFixture.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Field = MacVoiceSettingsModel::Field;
using Issue = MacVoiceSettingsModel::FieldIssue;

namespace {

// These texts lack the field's label; the tests put "Default voice — " or "Speech language — "
// before them.
const QString Unavailable = u"This voice is unavailable. Try again once it is installed."_s;
const QString Busy = u"The hub is busy. Retrying in 10 seconds…"_s;
const QString StillBusy = u"The hub is still busy. Try again."_s;

class MacVoiceSettingsSaveTest : public VoiceSettingsFixture {
protected:
    // Zeta is added before Alpha on purpose: writes in key order then cannot come from the hub's
    // own order.
    MacVoiceSettingsSaveTest()
    {
        hubSide.agents.append(HubVoiceSettings::agent(u"zeta"_s, u"Zeta"_s));
        hubSide.agents.append(HubVoiceSettings::agent(u"alpha"_s, u"Alpha"_s));
    }

    // Runs the save until the hub holds its request to `heldPath`, runs `meanwhile`, then lets that
    // request be answered.
    void saveAcross(MacVoiceSettingsModel& settings, const QString& heldPath, const std::function<void()>& meanwhile)
    {
        runTask([&]() -> QCoro::Task<> {
            // A QCoro task starts running when it is called, so the save is already on its way to
            // the hub here and is awaited only at the end.
            QCoro::Task<> save = settings.saveChanges(std::nullopt);
            EXPECT_TRUE(hub.waitForHeld(1));
            meanwhile();
            // Only `heldPath` is released. A request that `meanwhile` itself left waiting at the
            // hub stays held, which the reset test relies on.
            hub.releaseHeld([&](const HubRequest& request) { return request.path == heldPath; });
            co_await std::move(save);
        });
    }

    // Waits until the busy retry sleeps, besides the hub model's two polls.
    void waitForRetryWait() { ASSERT_TRUE(TestHub::spinUntil([&] { return clock.sleeping() == 3; })); }

    void advance(double seconds)
    {
        runTask(clock.advance(Sleeper::Seconds(seconds)));
    }

    // Counts attempts, so a write the hub refused as busy is included.
    qsizetype languageWrites() const { return hub.requests("PUT", u"/v1/settings/language"_s).size(); }
};

}  // namespace

TEST_F(MacVoiceSettingsSaveTest, theHubGetsDefaultVoiceAgentsByKeyLanguageThenLongReplies)
{
    MacVoiceSettingsModel& settings = loaded();
    // The edits are made in the reverse of the expected order, so the order of the writes must
    // come from the save.
    settings.selectSummary(MacSummaryChange{u"off"_s, std::nullopt}, u"mac-1"_s);
    settings.selectLanguage(u"ja"_s);
    settings.selectAgentVoice(u"zeta"_s, u"wren"_s);
    settings.selectAgentVoice(u"alpha"_s, u"nova"_s);
    settings.selectDefaultVoice(u"nova"_s);
    // Taken after loading, so that the later comparison sees only catalog reads made by the save.
    const qsizetype catalogs = hub.requests("GET", u"/v1/voices"_s).size();
    runTask(settings.saveChanges(std::nullopt));

    EXPECT_EQ(writes(), (QStringList{u"POST /v1/voices {\"voice\":\"nova\"}"_s,
                                     u"POST /v1/voices {\"agent\":\"alpha\",\"voice\":\"nova\"}"_s,
                                     u"POST /v1/voices {\"agent\":\"zeta\",\"voice\":\"wren\"}"_s,
                                     u"PUT /v1/settings/language {\"language\":\"ja\"}"_s,
                                     u"PUT /v1/machines/mac-1/summary {\"mode\":\"off\"}"_s}));
    EXPECT_EQ(hub.requests("GET", u"/v1/voices"_s).size(), catalogs);  // every voice was installed
    EXPECT_FALSE(settings.saving());
    EXPECT_FALSE(settings.hasUnsavedChanges());
    EXPECT_TRUE(settings.issues().isEmpty());
    EXPECT_FALSE(settings.defaultEdit());
    EXPECT_TRUE(settings.agentEdits().isEmpty());
    EXPECT_FALSE(settings.languageEdit());
    EXPECT_FALSE(settings.summaryDraft());
    // The rest of the application sees the new values at once.
    EXPECT_EQ(model->voiceCatalog()->defaultVoice, u"nova"_s);
    EXPECT_EQ(model->voiceCatalog()->byAgent.value(u"zeta"_s), u"wren"_s);
    EXPECT_EQ(model->state()->language, u"ja"_s);
    EXPECT_EQ(model->ownMachine()->summary->mode, u"off"_s);
    // Only the mode changes; the machine's list of local models survives the write.
    EXPECT_EQ(model->ownMachine()->summary->localModels.size(), 2);
}

TEST_F(MacVoiceSettingsSaveTest, anAgentSetToDefaultIsWrittenWithoutLookingAtTheCatalog)
{
    MacVoiceSettingsModel& settings = loaded();
    // The word "default" is sent in the place of a voice id. The unchanged count of catalog reads
    // below shows that no reload comes first.
    settings.selectAgentVoice(u"codex"_s, u"default"_s);
    const qsizetype catalogs = hub.requests("GET", u"/v1/voices"_s).size();
    runTask(settings.saveChanges(std::nullopt));
    EXPECT_EQ(writes(), QStringList{u"POST /v1/voices {\"agent\":\"codex\",\"voice\":\"default\"}"_s});
    EXPECT_EQ(hub.requests("GET", u"/v1/voices"_s).size(), catalogs);
    EXPECT_TRUE(settings.agentEdits().isEmpty());
}

TEST_F(MacVoiceSettingsSaveTest, aVoiceNoLongerInstalledGetsItsIssueAfterOneReloadAndTheRestIsWritten)
{
    MacVoiceSettingsModel& settings = loaded();
    settings.selectDefaultVoice(u"nova"_s);
    settings.selectLanguage(u"ja"_s);
    // The voice stops being installed only after it was selected, so the edit was valid when it
    // was made.
    hubSide.voices[1] = HubVoiceSettings::voice(u"nova"_s, u"Nova"_s, u"downloadable"_s);
    runTask(model->loadVoiceCatalog(true));
    const qsizetype catalogs = hub.requests("GET", u"/v1/voices"_s).size();
    runTask(settings.saveChanges(std::nullopt));
    // The catalog loaded above already shows the voice as not installed, yet the save reads it
    // once more before giving up, hence exactly one more request.
    EXPECT_EQ(hub.requests("GET", u"/v1/voices"_s).size(), catalogs + 1);
    EXPECT_EQ(writes(), QStringList{u"PUT /v1/settings/language {\"language\":\"ja\"}"_s});
    EXPECT_EQ(settings.issues(), QList<Issue>({{Field::defaultVoice(), u"Default voice — "_s + Unavailable, false}}));
    // The edit stays, so the user can save again once the voice is installed.
    EXPECT_EQ(settings.defaultEdit(), u"nova"_s);
    EXPECT_TRUE(settings.hasUnsavedChanges());
}

TEST_F(MacVoiceSettingsSaveTest, aWriteWorthARetryIsReadBackAndMarkedUnconfirmed)
{
    struct Case {
        const char* name;
        HubReply write;           // the hub applies the change, but this is what comes back
        bool readBackWorks;
        QString unconfirmed;
    };
    // The first two cases differ only in how the answer gets lost. The hub has taken nova in both,
    // so the read-back names Nova; in the third the read-back fails as well and the message says
    // so.
    const Case cases[] = {
        {"unreadableAck", HubReply::json(QJsonObject(), 500), true, u"Couldn’t confirm. The hub reports Nova."_s},
        {"replyLost", HubReply::closeBeforeHeaders(), true, u"Couldn’t confirm. The hub reports Nova."_s},
        {"hubGoneToo", HubReply::closeBeforeHeaders(), false, u"Couldn’t confirm. Couldn’t reach the hub."_s},
    };
    MacVoiceSettingsModel& settings = loaded();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Back to amber in each pass, because the pass before left nova at the hub and selecting
        // it would then be no change.
        hubSide.defaultVoice = u"amber"_s;
        runTask(model->loadVoiceCatalog(true));
        settings.discardEdits();
        settings.selectDefaultVoice(u"nova"_s);
        hub.on("POST", u"/v1/voices"_s).answer([&](const HubRequest& request) {
            hubSide.applyVoice(request);
            return c.write;
        });
        // Scripted after the catalog was loaded above, so that only the read-back fails.
        if (!c.readBackWorks)
            hub.on("GET", u"/v1/voices"_s).reply(HubReply::closeBeforeHeaders());
        runTask(settings.saveChanges(std::nullopt));
        EXPECT_EQ(settings.issues(), QList<Issue>({{Field::defaultVoice(), c.unconfirmed, true}}));
        // An unconfirmed write is no plain failure: it appears in issues() with its last value
        // true but not as the current message.
        EXPECT_EQ(settings.currentIssueMessage(), std::nullopt);
        EXPECT_EQ(settings.defaultEdit(), u"nova"_s);  // kept: not confirmed
        if (c.readBackWorks) {
            EXPECT_EQ(model->voiceCatalog()->defaultVoice, u"nova"_s);  // the hub model shows it
        }
        // Later passes load the catalog again, so the working answers to reads and writes are put
        // back.
        hub.on("GET", u"/v1/voices"_s).answer([this](const HubRequest&) { return HubReply::json(hubSide.catalog()); });
        scriptWrites();
    }

    settings.discardEdits();
    settings.selectLanguage(u"ja"_s);
    // The language follows the same rule as the voices: the hub applies it, answers with 502, and
    // the value read back decides the text.
    hub.on("PUT", u"/v1/settings/language"_s).answer([this](const HubRequest& request) {
        hubSide.applyLanguage(request);
        return HubReply::json(QJsonObject(), 502);
    });
    runTask(settings.saveChanges(std::nullopt));
    EXPECT_EQ(settings.unconfirmedMessage(Field::language()), u"Couldn’t confirm. The hub reports Japanese."_s);
}

TEST_F(MacVoiceSettingsSaveTest, aBusyHubRetriesTheLanguageOnceTenSecondsLater)
{
    MacVoiceSettingsModel& settings = loaded();
    settings.selectLanguage(u"ja"_s);
    settings.selectSummary(MacSummaryChange{u"off"_s, std::nullopt}, u"mac-1"_s);
    hub.on("PUT", u"/v1/settings/language"_s).reply(HubReply::error(409, u"settings_busy"_s, u"busy"_s));
    // The save returns without sitting out the ten seconds: it is no longer saving, while the
    // cooldown is still on.
    runTask(settings.saveChanges(std::nullopt));
    EXPECT_TRUE(settings.languageCoolingDown());
    EXPECT_EQ(settings.currentIssueMessage(), u"Speech language — "_s + Busy);
    EXPECT_EQ(hub.requests("PUT", u"/v1/machines/mac-1/summary"_s).size(), 1);  // the save went on
    EXPECT_FALSE(settings.saving());
    EXPECT_EQ(languageWrites(), 1);

    // The hub has to accept writes again before the clock moves, or the retry would be told busy a
    // second time.
    scriptWrites();
    // The retry must be asleep on the fake clock before time is advanced, since its ten seconds
    // count from there.
    waitForRetryWait();
    advance(9.9);
    EXPECT_EQ(languageWrites(), 1);
    // 9.9 and 0.1 seconds make up the full ten, which pins the retry to that moment and not
    // earlier.
    advance(0.1);
    ASSERT_TRUE(TestHub::spinUntil([&] { return !settings.languageCoolingDown(); }));
    // One write was refused as busy and one is the retry.
    EXPECT_EQ(languageWrites(), 2);
    EXPECT_EQ(hub.requests("GET", u"/v1/state"_s).size() >= 2, true);
    EXPECT_FALSE(settings.languageEdit());
    EXPECT_TRUE(settings.issues().isEmpty());
    EXPECT_FALSE(settings.saving());
    EXPECT_EQ(model->state()->language, u"ja"_s);
}

TEST_F(MacVoiceSettingsSaveTest, theRetryEndsWithoutAWriteWhenItNoLongerApplies)
{
    struct Case {
        const char* name;
        std::function<void(MacVoiceSettingsModel&)> meanwhile;
        std::optional<QString> issue;  // the language issue left afterwards
    };
    // Each case takes away one thing the retry needs: a visible page, the same language still
    // selected, or no other save running. A hidden page keeps the first busy text, while a running
    // save turns it into the final one.
    const Case cases[] = {
        {"pageHidden", [](MacVoiceSettingsModel& settings) { settings.setSettingsVisible(false); }, Busy},
        {"languageChanged",
         [](MacVoiceSettingsModel& settings) {
             // Ends the cooldown and then selects another language, so the retry for "ja" has lost
             // its purpose.
             settings.endLanguageCooldown();
             settings.selectLanguage(u"en"_s);
         },
         std::nullopt},
        {"saveRunning",
         [this](MacVoiceSettingsModel& settings) {
             settings.selectDefaultVoice(u"wren"_s);
             // The held answer keeps this save running when the retry wakes up.
             hub.on("POST", u"/v1/voices"_s).reply(HubReply::json(hubSide.catalog()).held());
             settings.saveChanges(std::nullopt);  // runs on by itself
             EXPECT_TRUE(hub.waitForHeld(1));
         },
         StillBusy},
    };
    MacVoiceSettingsModel& settings = loaded();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes what the case before left behind, such as a hidden page or an edit.
        settings.discardEdits();
        settings.setSettingsVisible(true);
        settings.selectLanguage(u"ja"_s);
        hub.on("PUT", u"/v1/settings/language"_s).reply(HubReply::error(409, u"settings_busy"_s, u"busy"_s));
        runTask(settings.commitLanguage(u"ja"_s));
        ASSERT_TRUE(settings.languageCoolingDown());
        waitForRetryWait();
        // The hub's request list goes on through all the cases, so only the difference from here
        // counts.
        const qsizetype before = languageWrites();
        c.meanwhile(settings);
        advance(10);
        EXPECT_TRUE(TestHub::spinUntil([&] { return !settings.languageCoolingDown(); }));
        EXPECT_EQ(languageWrites(), before);
        // Where no text is given, the message is left unchecked.
        if (c.issue) {
            EXPECT_EQ(settings.currentIssueMessage(), u"Speech language — "_s + *c.issue);
        }
        // Lets the save of the last case finish. It must be over before the write answers are put
        // back.
        hub.releaseHeld();
        ASSERT_TRUE(TestHub::spinUntil([&] { return !settings.saving(); }));
        scriptWrites();
    }
}

TEST_F(MacVoiceSettingsSaveTest, aSecondBusyAnswerEndsTheRetry)
{
    MacVoiceSettingsModel& settings = loaded();
    settings.selectLanguage(u"ja"_s);
    // The one scripted answer also serves the retry, so both writes are told that the hub is busy.
    hub.on("PUT", u"/v1/settings/language"_s).reply(HubReply::error(409, u"settings_busy"_s, u"busy"_s));
    runTask(settings.saveChanges(std::nullopt));
    waitForRetryWait();
    advance(10);
    ASSERT_TRUE(TestHub::spinUntil([&] { return !settings.languageCoolingDown(); }));
    EXPECT_EQ(languageWrites(), 2);
    EXPECT_EQ(settings.currentIssueMessage(), u"Speech language — "_s + StillBusy);
    // Far more than another ten seconds pass without a third write: there is one retry and no
    // chain of them.
    advance(30);
    EXPECT_EQ(languageWrites(), 2);
}

TEST_F(MacVoiceSettingsSaveTest, theRetrySeesTheHubAlreadySpeakingTheLanguage)
{
    MacVoiceSettingsModel& settings = loaded();
    settings.selectLanguage(u"ja"_s);
    hub.on("PUT", u"/v1/settings/language"_s).reply(HubReply::error(409, u"settings_busy"_s, u"busy"_s));
    // The PUT is still answered as busy, so only a read of the hub's state can tell that the
    // language has arrived.
    hubSide.language = u"ja"_s;  // the busy hub applied it after all
    runTask(settings.saveChanges(std::nullopt));
    // The clock is never advanced here, so the cooldown must end through the state read that
    // follows the busy answer and not through the wait.
    ASSERT_TRUE(TestHub::spinUntil([&] { return !settings.languageCoolingDown(); }));
    EXPECT_FALSE(settings.languageEdit());
    EXPECT_TRUE(settings.issues().isEmpty());
    EXPECT_EQ(languageWrites(), 1);
}

TEST_F(MacVoiceSettingsSaveTest, aRetryWithAnImmediateWaitStillReadsTheStateTwiceBeforeItWrites)
{
    MacHubModel& hubModel = startHub();
    // This wait returns at once, so nothing but the code's own order separates the busy answer
    // from the retry.
    MacVoiceSettingsModel::Services services{[](CancelToken) -> QCoro::Task<> { co_return; },
                                             std::make_shared<FakeSamplePlayer>(player)};
    settings = std::make_unique<MacVoiceSettingsModel>(&hubModel, std::move(services));
    runTask(settings->load(true));
    settings->selectLanguage(u"ja"_s);
    // The answers are used in turn: busy for the first write, success for the retry.
    hub.on("PUT", u"/v1/settings/language"_s)
        .reply(HubReply::error(409, u"settings_busy"_s, u"busy"_s))
        .reply(HubReply::json(QJsonObject{{u"language"_s, u"ja"_s}}));
    const qsizetype states = stateRequests();
    runTask(settings->commitLanguage(u"ja"_s));
    ASSERT_TRUE(TestHub::spinUntil([&] { return !settings->languageCoolingDown(); }));
    // One read follows the busy answer and one follows the wait. The second must not be dropped
    // because the wait took no time, as it decides whether a write is still needed.
    EXPECT_EQ(stateRequests(), states + 2);
    QStringList order;
    for (const HubRequest& request : hub.requests()) {
        if (request.path == "/v1/state"_L1 || request.method == "PUT")
            order.append(QString::fromUtf8(request.method) + u' ' + request.path);
    }
    // Looks at the last four entries only, since loading the settings has read the state before.
    EXPECT_EQ(order.mid(order.size() - 4), (QStringList{u"PUT /v1/settings/language"_s, u"GET /v1/state"_s,
                                                        u"GET /v1/state"_s, u"PUT /v1/settings/language"_s}));
}

TEST_F(MacVoiceSettingsSaveTest, aForbiddenAgentStopsTheVoicesAndTheLanguageButNotLongReplies)
{
    MacVoiceSettingsModel& settings = loaded();
    settings.selectAgentVoice(u"alpha"_s, u"nova"_s);
    settings.selectAgentVoice(u"zeta"_s, u"wren"_s);
    settings.selectLanguage(u"ja"_s);
    settings.selectSummary(MacSummaryChange{u"off"_s, std::nullopt}, u"mac-1"_s);
    // Every voice write would be refused, but only Alpha's is sent: the first 403 is taken as an
    // answer for Zeta and the language too.
    hub.on("POST", u"/v1/voices"_s).reply(HubReply::error(403, u"forbidden"_s, u"no"_s));
    runTask(settings.saveChanges(std::nullopt));
    EXPECT_EQ(writes(), (QStringList{u"POST /v1/voices {\"agent\":\"alpha\",\"voice\":\"nova\"}"_s,
                                     u"PUT /v1/machines/mac-1/summary {\"mode\":\"off\"}"_s}));
    EXPECT_TRUE(settings.writeDenied());
    const QString off = u"Voice changes are turned off for this Mac."_s;
    // The fields the save could not reach say why, so nothing passes for saved.
    EXPECT_EQ(settings.issues(), QList<Issue>({{agentField(u"alpha"_s), u"Voice for Alpha — "_s + off, false},
                                               {agentField(u"zeta"_s), u"Voice for Zeta — "_s + off, false},
                                               {Field::language(), u"Speech language — "_s + off, false}}));
    // Long replies do not depend on the denied right, so their draft was written and cleared.
    EXPECT_FALSE(settings.summaryDraft());
    EXPECT_FALSE(settings.saving());
}

TEST_F(MacVoiceSettingsSaveTest, aRefusedTokenEndsTheSave)
{
    MacVoiceSettingsModel& settings = loaded();
    settings.selectDefaultVoice(u"nova"_s);
    settings.selectAgentVoice(u"alpha"_s, u"nova"_s);
    settings.selectLanguage(u"ja"_s);
    hub.on("POST", u"/v1/voices"_s).reply(HubReply::error(401, u"unauthorized"_s, {}));
    // The state refuses the token as well, and the hub model ends up with this pairing as
    // rejected.
    hub.on("GET", u"/v1/state"_s).reply(HubReply::error(401, u"unauthorized"_s, {}));
    runTask(settings.saveChanges(std::nullopt));
    EXPECT_EQ(writes(), QStringList{u"POST /v1/voices {\"voice\":\"nova\"}"_s});
    EXPECT_EQ(settings.currentIssueMessage(), u"Default voice — Pair this Mac again to change voice settings."_s);
    // Unlike a forbidden write, a refused token leaves an issue only on the field that met it,
    // though two more edits were waiting.
    EXPECT_EQ(settings.issues().size(), 1);
    EXPECT_FALSE(settings.saving());
    EXPECT_TRUE(TestHub::spinUntil([&] { return model->rejectedPairing() == hubPairing(); }));
}

TEST_F(MacVoiceSettingsSaveTest, longRepliesToTheCloudGoOnlyWithConsentForThatVeryDraft)
{
    MacVoiceSettingsModel& settings = loaded();
    settings.selectSummary(MacSummaryChange{u"cloud"_s, std::nullopt}, u"mac-1"_s);
    ASSERT_TRUE(settings.needsCloudSummaryConsent());
    // A copy that differs only in the mode, so consent for it must not count for the draft on the
    // page.
    MacSummaryDraft other = *settings.summaryDraft();
    other.change.mode = u"off"_s;
    // Tries no consent at all and then consent for the other draft. Neither may send anything to
    // the hub, and the draft stays for another attempt.
    for (const std::optional<MacSummaryDraft>& approved : {std::optional<MacSummaryDraft>(), std::optional(other)}) {
        runTask(settings.saveChanges(approved));
        EXPECT_TRUE(writes().isEmpty());
        EXPECT_EQ(settings.currentIssueMessage(), u"Long replies — Couldn’t change Long replies. Try again."_s);
        EXPECT_TRUE(settings.summaryDraft());
    }
    // The draft itself is passed as the approval, so it matches and the write goes out.
    runTask(settings.saveChanges(settings.summaryDraft()));
    EXPECT_EQ(writes(), QStringList{u"PUT /v1/machines/mac-1/summary {\"mode\":\"cloud\"}"_s});
    EXPECT_FALSE(settings.summaryDraft());
    EXPECT_TRUE(settings.issues().isEmpty());
    EXPECT_EQ(model->ownMachine()->summary->mode, u"cloud"_s);
}

TEST_F(MacVoiceSettingsSaveTest, aLongRepliesDraftDiscardedInFlightIsNotTakenIn)
{
    MacVoiceSettingsModel& settings = loaded();
    settings.selectSummary(MacSummaryChange{u"off"_s, std::nullopt}, u"mac-1"_s);
    // The hub applies the change at once and only its answer waits, so the discard comes when the
    // write can no longer be taken back.
    hub.on("PUT", u"/v1/machines/mac-1/summary"_s).answer([this](const HubRequest& request) {
        return hubSide.applySummary(request).held();
    });
    saveAcross(settings, u"/v1/machines/mac-1/summary"_s, [&] { settings.discardEdits(); });
    // The answer for a discarded draft is dropped, so the hub model goes on showing the mode it
    // had.
    EXPECT_EQ(model->ownMachine()->summary->mode, u"local"_s);
    EXPECT_TRUE(settings.issues().isEmpty());
    EXPECT_FALSE(settings.saving());
}

TEST_F(MacVoiceSettingsSaveTest, aFailedLongRepliesWriteIsReadBackOrReported)
{
    MacVoiceSettingsModel& settings = loaded();
    settings.selectSummary(MacSummaryChange{u"off"_s, std::nullopt}, u"mac-1"_s);
    // A 400 is a clear refusal. It is reported as a failure, without the read-back that a lost
    // answer gets.
    hub.on("PUT", u"/v1/machines/mac-1/summary"_s).reply(HubReply::error(400, u"bad"_s, u"bad"_s));
    runTask(settings.saveChanges(std::nullopt));
    EXPECT_EQ(settings.currentIssueMessage(), u"Long replies — Couldn’t change Long replies."_s);

    hub.on("PUT", u"/v1/machines/mac-1/summary"_s).reply(HubReply::closeBeforeHeaders());
    // Saves the same draft again, which the refusal has left in place.
    runTask(settings.saveChanges(std::nullopt));
    // This reply closes the connection without applying anything, so the mode read back is still
    // the local one.
    EXPECT_EQ(settings.unconfirmedMessage(Field::summary()), u"Couldn’t confirm. The hub reports Local · Llama3.2 3B."_s);
    EXPECT_TRUE(settings.summaryDraft());
}

TEST_F(MacVoiceSettingsSaveTest, editingStoppingDuringTheSaveLeavesAnIssueOnEverySkippedField)
{
    MacVoiceSettingsModel& settings = loaded();
    settings.selectDefaultVoice(u"nova"_s);
    settings.selectAgentVoice(u"alpha"_s, u"wren"_s);
    settings.selectLanguage(u"ja"_s);
    hub.on("POST", u"/v1/voices"_s).answer([this](const HubRequest& request) {
        return hubSide.applyVoice(request).held();
    });
    saveAcross(settings, u"/v1/voices"_s, [&] {
        // Takes away the right to edit while the first write is at the hub. The save looks at it
        // again before the next field and writes no more.
        hubSide.desktopVoiceSettings = false;
        refreshHubState();
        ASSERT_FALSE(settings.canEdit());
    });
    EXPECT_EQ(writes(), QStringList{u"POST /v1/voices {\"voice\":\"nova\"}"_s});
    const QString again = u"Couldn’t save voice settings. Try again."_s;
    // The default voice is missing from the list because its write was already on the way and
    // succeeded.
    EXPECT_EQ(settings.issues(), QList<Issue>({{agentField(u"alpha"_s), u"Voice for Alpha — "_s + again, false},
                                               {Field::language(), u"Speech language — "_s + again, false}}));
    EXPECT_FALSE(settings.hasUnsavedChanges());  // edits no longer count without edit access...
    EXPECT_TRUE(settings.currentIssueMessage());  // ...so the issues keep the page from saying "Saved"
}

TEST_F(MacVoiceSettingsSaveTest, aDiscardDuringTheSaveStillWritesWhatTheSaveWasAskedToWrite)
{
    MacVoiceSettingsModel& settings = loaded();
    settings.selectDefaultVoice(u"nova"_s);
    settings.selectAgentVoice(u"alpha"_s, u"wren"_s);
    settings.selectLanguage(u"ja"_s);
    hub.on("POST", u"/v1/voices"_s).answer([this](const HubRequest& request) {
        return hubSide.applyVoice(request).held();
    });
    saveAcross(settings, u"/v1/voices"_s, [&] {
        // Needed before the held answer is released: Alpha's write would otherwise be held as
        // well, and nothing would release it.
        scriptWrites();
        settings.discardEdits();
    });
    // The discard clears the edits on the page, but the save still writes all three values it
    // started with.
    EXPECT_EQ(writes(), (QStringList{u"POST /v1/voices {\"voice\":\"nova\"}"_s,
                                     u"POST /v1/voices {\"agent\":\"alpha\",\"voice\":\"wren\"}"_s,
                                     u"PUT /v1/settings/language {\"language\":\"ja\"}"_s}));
    EXPECT_EQ(model->state()->language, u"ja"_s);
    EXPECT_FALSE(settings.hasUnsavedChanges());
}

TEST_F(MacVoiceSettingsSaveTest, aResetDuringTheSaveLeavesSavingToTheNewerWriter)
{
    MacVoiceSettingsModel& settings = loaded();
    settings.selectDefaultVoice(u"nova"_s);
    settings.selectLanguage(u"ja"_s);
    hub.on("POST", u"/v1/voices"_s).reply(HubReply::json(hubSide.catalog()).held());
    // The commit starts inside the callback but must outlive it, because it is awaited only after
    // the stale save has ended.
    std::optional<QCoro::Task<>> commit;
    saveAcross(settings, u"/v1/voices"_s, [&] {
        // The reset clears the saving flag at once, although the old request is still open. This
        // is what lets the commit start.
        settings.resetForPairing();
        EXPECT_FALSE(settings.saving());
        // Held too, so that the commit is still running when the stale save ends.
        hub.on("PUT", u"/v1/settings/language"_s).reply(HubReply::json(QJsonObject{{u"language"_s, u"ja"_s}}).held());
        commit = settings.commitLanguage(u"ja"_s);
        EXPECT_TRUE(settings.saving());
        // Both the old voice write and the new language write are now at the hub; saveAcross then
        // releases only the voice write.
        hub.waitForHeld(2);
    });
    // The stale save ended at its next check, wrote nothing more and left the commit's flags.
    EXPECT_TRUE(settings.saving());
    EXPECT_EQ(settings.savingField(), Field::language());
    EXPECT_TRUE(settings.issues().isEmpty());
    // The stale save had a language edit to write as well, but it must not go on to it after the
    // reset.
    EXPECT_EQ(hub.requests("POST", u"/v1/voices"_s).size(), 1);
    hub.releaseHeld();
    runTask(std::move(*commit));
    EXPECT_FALSE(settings.saving());
}

TEST_F(MacVoiceSettingsSaveTest, aRetriedWriteLeftBehindByAResetLeavesTheNextWritersFlag)
{
    MacVoiceSettingsModel& settings = loaded();
    settings.selectLanguage(u"ja"_s);
    // Busy first; the retry's write then waits at the hub.
    hub.on("PUT", u"/v1/settings/language"_s)
        .reply(HubReply::error(409, u"settings_busy"_s, u"busy"_s))
        .reply(HubReply::json(QJsonObject{{u"language"_s, u"ja"_s}}).held());
    runTask(settings.commitLanguage(u"ja"_s));
    waitForRetryWait();
    advance(10);
    // The retry is now in the middle of its write and has set the saving flag itself.
    ASSERT_TRUE(hub.waitForHeld(1));
    ASSERT_TRUE(settings.saving());

    // The pairing goes and comes back at once (a reset for the same pairing), and a commit
    // starts before the retried write has ended.
    settings.resetForPairing();
    QCoro::Task<> commit = settings.commitLanguage(u"ja"_s);
    ASSERT_TRUE(settings.saving());
    // The third write is the commit's, after the busy one and the retry's. The commit was not
    // blocked by the retry left behind.
    ASSERT_TRUE(TestHub::spinUntil([&] { return languageWrites() == 3; }));
    TestHub::spinUntil([] { return false; }, 200ms);  // the cancelled retry runs to its end meanwhile
    EXPECT_TRUE(settings.saving());  // its end left the commit's flag alone
    EXPECT_EQ(settings.savingField(), Field::language());
    // Releases the commit's write, so that the flag is cleared by the writer that owns it.
    hub.releaseHeld();
    runTask(std::move(commit));
    EXPECT_FALSE(settings.saving());
}

TEST_F(MacVoiceSettingsSaveTest, aSecondSaveWhileOneRunsDoesNothing)
{
    MacVoiceSettingsModel& settings = loaded();
    settings.selectDefaultVoice(u"nova"_s);
    hub.on("POST", u"/v1/voices"_s).reply(HubReply::json(hubSide.catalog()).held());
    saveAcross(settings, u"/v1/voices"_s, [&] {
        const qint64 writes = settings.writeID();
        // This must finish while the first save is still held at the hub, so the second call
        // returns at once and does not queue behind it.
        runTask(settings.saveChanges(std::nullopt));
        // An unchanged ID shows that the second call did not even begin a write, which could have
        // made the running save look stale.
        EXPECT_EQ(settings.writeID(), writes);
        scriptWrites();
    });
    EXPECT_EQ(hub.requests("POST", u"/v1/voices"_s).size(), 1);
}
