/*
 * Runs the model's commit calls, which send a chosen value to the hub at once instead of leaving
 * it for a later save. The tests check which requests arrive and what stays behind: no edit after
 * a success, the edit and its rejection after a refused value. saving() and savingField() describe
 * the write under way, and writeID() rises with a new write or a reset, so an unchanged number
 * shows that a call did nothing. A held() reply waits at the hub until releaseHeld(), which lets a
 * test look at the model in the middle of a write.
 */
#include "VoiceSettingsFixture.h"

#include <QSignalSpy>

using namespace Qt::StringLiterals;
using Field = MacVoiceSettingsModel::Field;

namespace {

class MacVoiceSettingsCommitsTest : public VoiceSettingsFixture {};

}  // namespace

TEST_F(MacVoiceSettingsCommitsTest, eachCommitWritesItsFieldAtOnce)
{
    MacVoiceSettingsModel& settings = loaded();
    runTask(settings.commitDefaultVoice(u"nova"_s));
    runTask(settings.commitAgentVoice(u"codex"_s, u"default"_s));  // codex speaks with "nova" on the hub
    runTask(settings.commitLanguage(u"ja"_s));
    // The requests come in the order of the commits, because runTask finishes one task before the
    // next starts.
    EXPECT_EQ(writes(), (QStringList{u"POST /v1/voices {\"voice\":\"nova\"}"_s,
                                     u"POST /v1/voices {\"agent\":\"codex\",\"voice\":\"default\"}"_s,
                                     u"PUT /v1/settings/language {\"language\":\"ja\"}"_s}));
    EXPECT_FALSE(settings.defaultEdit());
    EXPECT_TRUE(settings.agentEdits().isEmpty());
    EXPECT_FALSE(settings.languageEdit());
    EXPECT_FALSE(settings.saving());
    EXPECT_FALSE(settings.savingField());
    // The model has taken over the new values without a refresh by the test.
    EXPECT_EQ(model->voiceCatalog()->defaultVoice, u"nova"_s);
    EXPECT_EQ(model->state()->language, u"ja"_s);
}

TEST_F(MacVoiceSettingsCommitsTest, aCommitHoldsSavingAndItsFieldWhileItWrites)
{
    MacVoiceSettingsModel& settings = loaded();
    QSignalSpy fields(&settings, &MacVoiceSettingsModel::savingFieldChanged);
    // The hub applies the voice when the request arrives; just the reply is held back.
    hub.on("POST", u"/v1/voices"_s).answer([this](const HubRequest& request) {
        return hubSide.applyVoice(request).held();
    });
    player->hold = true;
    settings.togglePreview(MacVoiceCatalog::Voice{u"wren"_s, u"Wren"_s, std::nullopt, u"installed"_s,
                                                  u"/v1/voices/wren/preview.m4a"_s});
    // A preview must be running before the commit, or the check that it stopped would prove
    // nothing.
    ASSERT_TRUE(settings.previewID());
    runTask([&]() -> QCoro::Task<> {
        // Started but not awaited: the task runs on its own up to the point where it waits for the
        // reply.
        QCoro::Task<> commit = settings.commitDefaultVoice(u"nova"_s);
        // EXPECT and not ASSERT, because ASSERT contains a plain return, which a coroutine does
        // not allow.
        EXPECT_TRUE(hub.waitForHeld(1));
        EXPECT_TRUE(settings.saving());
        EXPECT_EQ(settings.savingField(), Field::defaultVoice());
        EXPECT_FALSE(settings.previewID());  // the preview stopped
        // Meanwhile nothing else starts: no other commit, no save, no edit, no load.
        const qint64 writes = settings.writeID();
        const qint64 loads = settings.loadID();
        co_await settings.commitLanguage(u"ja"_s);
        co_await settings.saveChanges(std::nullopt);
        co_await settings.load(true);
        settings.selectLanguage(u"ja"_s);
        // A commit or save that got under way would have raised writeID, and a load would have
        // raised loadID.
        EXPECT_EQ(settings.writeID(), writes);
        EXPECT_EQ(settings.loadID(), loads);
        EXPECT_FALSE(settings.languageEdit());
        // The reply has to be released before the commit is awaited; the other way round, the task
        // would wait for a reply that nobody lets go.
        hub.releaseHeld();
        co_await std::move(commit);
    });
    EXPECT_FALSE(settings.saving());
    // One change when the field is set and one when it is cleared; the language commit turned away
    // in between adds none.
    EXPECT_EQ(fields.size(), 2);
    EXPECT_EQ(writes().size(), 1);
}

TEST_F(MacVoiceSettingsCommitsTest, commitsThatLeaveNoEditWriteNothing)
{
    MacVoiceSettingsModel& settings = loaded();
    runTask(settings.commitDefaultVoice(u"amber"_s));               // already the default
    runTask(settings.commitDefaultVoice(u"quill"_s));               // not installed
    runTask(settings.commitAgentVoice(u"claude"_s, u"default"_s));  // no entry: already "default"
    runTask(settings.commitAgentVoice(u"stranger"_s, u"nova"_s));   // not an agent row
    runTask(settings.commitLanguage(u"en"_s));                      // the hub's language
    runTask(settings.commitLanguage(u"fr"_s));                      // not offered
    EXPECT_TRUE(writes().isEmpty());
    EXPECT_EQ(settings.writeID(), 1);  // only the load's reset

    // Without a catalog an agent's hub value counts as "default" too.
    hub.on("GET", u"/v1/voices"_s).reply(HubReply::error(404, u"not_found"_s, u"none"_s));
    // The 404 makes the model drop its catalog, although the call itself throws.
    EXPECT_THROW(runTask(model->loadVoiceCatalog(true)), HubError);
    runTask(settings.commitAgentVoice(u"codex"_s, u"default"_s));
    EXPECT_TRUE(writes().isEmpty());
}

TEST_F(MacVoiceSettingsCommitsTest, aRejectedValueIsNotWrittenAgainButAnotherOneIs)
{
    MacVoiceSettingsModel& settings = loaded();
    // A 413 marks the value itself as rejected: it is remembered for its field, and the edit
    // stays.
    hub.on("POST", u"/v1/voices"_s).reply(HubReply::error(413, u"body_too_large"_s, {}));
    runTask(settings.commitDefaultVoice(u"nova"_s));
    ASSERT_EQ(settings.rejectedSelections().value(Field::defaultVoice()), u"nova"_s);
    EXPECT_EQ(settings.currentIssueMessage(),
              u"Default voice — This selection is too large to send. Choose another value."_s);
    // Puts the normal answers back, so a second request for "nova" would now succeed. The count
    // staying at 1, the refused request, shows that none was sent.
    scriptWrites();
    runTask(settings.commitDefaultVoice(u"nova"_s));
    EXPECT_EQ(writes().size(), 1);
    EXPECT_EQ(settings.defaultEdit(), u"nova"_s);
    // A different value is sent, and its success clears both the rejection and the edit.
    runTask(settings.commitDefaultVoice(u"wren"_s));
    EXPECT_EQ(writes().size(), 2);
    EXPECT_TRUE(settings.rejectedSelections().isEmpty());
    EXPECT_FALSE(settings.defaultEdit());
}

TEST_F(MacVoiceSettingsCommitsTest, theLanguageCannotBeCommittedWhileItCoolsDown)
{
    MacVoiceSettingsModel& settings = loaded();
    hub.on("PUT", u"/v1/settings/language"_s).reply(HubReply::error(409, u"settings_busy"_s, u"busy"_s));
    runTask(settings.commitLanguage(u"ja"_s));
    ASSERT_TRUE(settings.languageCoolingDown());
    const qint64 writes = settings.writeID();
    runTask(settings.commitLanguage(u"ja"_s));
    // The second commit ends before it begins a write, so even the counter stays as it was.
    EXPECT_EQ(settings.writeID(), writes);
    EXPECT_EQ(hub.requests("PUT", u"/v1/settings/language"_s).size(), 1);
}

TEST_F(MacVoiceSettingsCommitsTest, aCommitAfterThePairingChangedResetsFirst)
{
    MacVoiceSettingsModel& settings = loaded();
    // Leaves an edit and an issue behind under the old pairing; neither may carry over to the new
    // one.
    settings.selectLanguage(u"ja"_s);
    settings.setIssue(u"old"_s, Field::summary(), false);
    runTask(model->pair(hubPairing(u"token-2"_s)));
    // The commit needs a reachable hub and a catalog that lists "nova" as installed.
    ASSERT_TRUE(TestHub::spinUntil([&] { return model->reachable() && model->voiceCatalog(); }));
    // The test does not call resetForPairing(): the commit itself notices the new pairing and
    // resets before it writes.
    runTask(settings.commitDefaultVoice(u"nova"_s));
    EXPECT_EQ(settings.paired(), hubPairing(u"token-2"_s));
    EXPECT_FALSE(settings.languageEdit());
    EXPECT_TRUE(settings.issues().isEmpty());
    EXPECT_EQ(hub.lastRequest().header("Authorization"), "Bearer token-2");
    EXPECT_EQ(writes(), QStringList{u"POST /v1/voices {\"voice\":\"nova\"}"_s});
}

TEST_F(MacVoiceSettingsCommitsTest, aCommitOvertakenByAResetLeavesItsFlagsToTheNewerWriter)
{
    MacVoiceSettingsModel& settings = loaded();
    hub.on("POST", u"/v1/voices"_s).reply(HubReply::json(hubSide.catalog()).held());
    hub.on("PUT", u"/v1/settings/language"_s).reply(HubReply::json(QJsonObject{{u"language"_s, u"ja"_s}}).held());
    runTask([&]() -> QCoro::Task<> {
        QCoro::Task<> first = settings.commitDefaultVoice(u"nova"_s);
        EXPECT_TRUE(hub.waitForHeld(1));
        // The reset starts a new write generation while the first request is still out, so the
        // second commit may begin.
        settings.resetForPairing();
        QCoro::Task<> second = settings.commitLanguage(u"ja"_s);
        EXPECT_TRUE(hub.waitForHeld(2));
        // Lets go of the voice reply alone, so the first commit finishes while the language write
        // still waits.
        hub.releaseHeld([](const HubRequest& request) { return request.method == "POST"; });
        co_await std::move(first);
        // The first commit is over, but the flags now belong to the language write, so it must not
        // clear them.
        EXPECT_TRUE(settings.saving());
        EXPECT_EQ(settings.savingField(), Field::language());
        hub.releaseHeld();
        co_await std::move(second);
    });
    EXPECT_FALSE(settings.saving());
    EXPECT_FALSE(settings.savingField());
}
