/*
 * Checks how the model keeps problems by field and how a failed write becomes one. An issue has a
 * field, a message and a mark for results that are merely unconfirmed; failures get the field's
 * title in front, notes do not. currentIssueMessage() passes over the notes, while issueVersion()
 * follows changes to the newest issue. handleWriteFailure() turns an exception into an issue, may
 * add an effect such as a denial, and for some errors reads the catalog again. The agent names in
 * the titles come from a load or, failing that, from the key.
 */
#include "VoiceSettingsFixture.h"

#include "hub/HubTransportError.h"

#include <QSignalSpy>

using namespace Qt::StringLiterals;
using Field = MacVoiceSettingsModel::Field;
using Issue = MacVoiceSettingsModel::FieldIssue;

namespace {

class MacVoiceSettingsIssuesTest : public VoiceSettingsFixture {};

// Decodes literal JSON, so the label checks can use voices and agents that hubSide does not have.
MacVoiceCatalog catalogOf(const QByteArray& json)
{
    return MacVoiceCatalog::decode(JsonReader::parse(json, "catalog"));
}

}  // namespace

TEST_F(MacVoiceSettingsIssuesTest, anIssueReplacesItsFieldsIssueAndCarriesItsTitle)
{
    MacVoiceSettingsModel& settings = loaded();
    // Counts the version signals: one for each of the five setIssue calls, including the one that
    // replaces an issue.
    QSignalSpy versions(&settings, &MacVoiceSettingsModel::issueVersionChanged);
    settings.setIssue(u"first"_s, Field::language(), false);
    settings.setIssue(u"note"_s, Field::defaultVoice(), true);
    settings.setIssue(u"second"_s, Field::language(), false);
    settings.setIssue(u"stranger's"_s, agentField(u"gemini"_s), false);
    settings.setIssue(u"known"_s, agentField(u"claude"_s), false);
    // Five calls leave four issues. "second" takes the place of "first" but goes in at the end, so
    // the note on the default voice, set in between, now comes first. That note has no title in
    // front because it is unconfirmed.
    const QList<Issue> expected{
        {Field::defaultVoice(), u"note"_s, true},
        {Field::language(), u"Speech language — second"_s, false},
        // No name from the hub: the key's display name; a loaded name otherwise.
        {agentField(u"gemini"_s), u"Voice for gemini — stranger's"_s, false},
        {agentField(u"claude"_s), u"Voice for Claude — known"_s, false},
    };
    EXPECT_EQ(settings.issues(), expected);
    EXPECT_EQ(versions.size(), 5);
    EXPECT_EQ(settings.issueVersion(), 5);
    EXPECT_EQ(settings.fieldTitle(Field::summary()), u"Long replies"_s);
    EXPECT_EQ(settings.fieldTitle(Field::defaultVoice()), u"Default voice"_s);

    settings.resetForPairing();  // no names loaded: "claude" is named by its display name
    settings.setIssue(u"m"_s, agentField(u"claude"_s), false);
    EXPECT_EQ(settings.issues().constLast().message, u"Voice for Claude — m"_s);
}

TEST_F(MacVoiceSettingsIssuesTest, theCurrentIssueIsTheNewestConfirmedOne)
{
    MacVoiceSettingsModel& settings = loaded();
    // The last argument marks the issue as unconfirmed, so it does not become the current one.
    settings.setIssue(u"unconfirmed"_s, Field::language(), true);
    EXPECT_EQ(settings.currentIssueMessage(), std::nullopt);
    EXPECT_EQ(settings.currentIssueField(), std::nullopt);
    settings.setIssue(u"failed"_s, Field::defaultVoice(), false);
    settings.setIssue(u"later note"_s, Field::summary(), true);
    // The summary note is newer, but as a note it does not push the failure aside.
    EXPECT_EQ(settings.currentIssueMessage(), u"Default voice — failed"_s);
    EXPECT_EQ(settings.currentIssueField(), Field::defaultVoice());
    // This one makes no difference between notes and failures, so it names the field set last.
    EXPECT_EQ(settings.newestIssueField(), Field::summary());
    EXPECT_EQ(settings.unconfirmedMessage(Field::language()), u"unconfirmed"_s);
    // The field does have an issue, but a failure is not reported as an unconfirmed message.
    EXPECT_EQ(settings.unconfirmedMessage(Field::defaultVoice()), std::nullopt);

    // Clearing a field that is not the newest issue's leaves the version; the newest raises it.
    const qint64 version = settings.issueVersion();
    settings.clearIssues(Field::defaultVoice());
    EXPECT_EQ(settings.issueVersion(), version);
    settings.clearIssues(Field::agentVoice(u"nobody"_s));
    EXPECT_EQ(settings.issueVersion(), version);
    settings.clearIssues(Field::summary());
    EXPECT_EQ(settings.issueVersion(), version + 1);
    // Of the three fields set above, the default voice and the summary were cleared, which leaves
    // the language.
    EXPECT_EQ(settings.issues().size(), 1);
}

TEST_F(MacVoiceSettingsIssuesTest, confirmationIssuesAndVoiceLabels)
{
    MacVoiceSettingsModel& settings = loaded();
    settings.setConfirmationIssue(Field::defaultVoice(), u"Nova"_s);
    // Without a value to report, the message says that the hub could not be reached.
    settings.setConfirmationIssue(Field::language(), std::nullopt);
    EXPECT_EQ(settings.unconfirmedMessage(Field::defaultVoice()), u"Couldn’t confirm. The hub reports Nova."_s);
    EXPECT_EQ(settings.unconfirmedMessage(Field::language()), u"Couldn’t confirm. Couldn’t reach the hub."_s);

    // "deep bass" and "gone" are used here but not listed under voices, so their labels have to be
    // made from the ids.
    const MacVoiceCatalog catalog = catalogOf(R"({"default": "deep bass", "by_agent": {"codex": "nova", "claude": "gone"},
        "voices": [{"id": "nova", "name": "Nova"}]})");
    // No agent means the default voice. "deep bass" has no entry with a name, so the id itself is
    // capitalised to "Deep Bass".
    EXPECT_EQ(MacVoiceSettingsModel::voiceLabel(catalog, std::nullopt), u"Deep Bass"_s);
    EXPECT_EQ(MacVoiceSettingsModel::voiceLabel(catalog, u"codex"_s), u"Nova"_s);
    EXPECT_EQ(MacVoiceSettingsModel::voiceLabel(catalog, u"claude"_s), u"Gone"_s);
    // Agent keys are compared with case: "Codex" has no entry, although "codex" does.
    EXPECT_EQ(MacVoiceSettingsModel::voiceLabel(catalog, u"Codex"_s), u"Default voice"_s);
}

TEST_F(MacVoiceSettingsIssuesTest, aFailedWriteBecomesItsFieldsIssueWithItsEffect)
{
    // What a failure does besides leaving its issue; a case has one of these at most.
    enum class Effect { none, pairingRejected, writeDenied, valueRejected };
    struct Case {
        const char* name;
        std::exception_ptr error;
        QString message;
        Effect effect;
        // Whether the voice catalog is read again. The cases for a denial, a value that is too
        // large and a rejected pairing expect no such read.
        bool reloads;
    };
    const auto refusal = [](int status, std::optional<QString> code) {
        return std::make_exception_ptr(MacVoiceRequestError(status, std::move(code)));
    };
    const QString again = u"Couldn’t save voice settings. Try again."_s;
    const QString pairAgain = u"Pair this Mac again to change voice settings."_s;
    // The status is looked at first, and the code refines it just for some: "voice_unavailable"
    // has its own message with 503, but with 500 it gets the general one. A 401 counts the same
    // whether it comes as a refusal or as HubError::unauthorized().
    const Case cases[] = {
        {"badRequest", refusal(400, u"x"_s), u"The hub refused this setting. Review your selection and try again."_s,
         Effect::none, true},
        {"forbidden", refusal(403, std::nullopt), u"Voice changes are turned off for this Mac."_s, Effect::writeDenied,
         false},
        {"languageNotInstalled", refusal(409, u"language_not_installed"_s), u"Install or repair this language on the hub."_s,
         Effect::none, true},
        {"stillBusy", refusal(409, u"settings_busy"_s), u"The hub is still busy. Try again."_s, Effect::none, true},
        {"conflictWithoutCode", refusal(409, std::nullopt), again, Effect::none, true},
        {"tooLarge", refusal(413, u"body_too_large"_s), u"This selection is too large to send. Choose another value."_s,
         Effect::valueRejected, false},
        {"voiceUnavailable", refusal(503, u"voice_unavailable"_s),
         u"This voice is unavailable. Try again once it is installed."_s, Effect::none, true},
        {"languageUnavailable", refusal(503, u"language_unavailable"_s), u"The hub couldn’t use this language. Try again."_s,
         Effect::none, true},
        {"unavailableOtherCode", refusal(503, u"adapter_failed"_s), again, Effect::none, true},
        {"otherStatus", refusal(500, u"voice_unavailable"_s), again, Effect::none, true},
        {"transport", std::make_exception_ptr(HubTransportError(HubTransportError::Kind::connectionLost, QNetworkReply::RemoteHostClosedError)), again,
         Effect::none, true},
        {"notConfirmed", std::make_exception_ptr(MacAcknowledgementError()), again, Effect::none, true},
        {"refusedWith401", refusal(401, std::nullopt), pairAgain, Effect::pairingRejected, false},
        {"unauthorized", std::make_exception_ptr(HubError::unauthorized()), pairAgain, Effect::pairingRejected, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A case that rejects the pairing leaves this route refusing, and the next loaded() needs
        // a state it can read.
        hub.on("GET", u"/v1/state"_s).answer([this](const HubRequest&) { return HubReply::json(hubSide.state()); });
        MacVoiceSettingsModel& settings = loaded();
        // The rejection of a pairing reads the state once more to be sure; that read is refused.
        if (c.effect == Effect::pairingRejected)
            hub.on("GET", u"/v1/state"_s).reply(HubReply::error(401, u"unauthorized"_s, {}));
        // Loading has already asked for the catalog, so just requests beyond this count belong to
        // the failure.
        const qsizetype catalogs = hub.requests("GET", u"/v1/voices"_s).size();
        // The error is handed in directly, so no write has to be scripted. The pairing and the
        // write number are the current ones, which makes the failure count as belonging to the
        // latest write.
        runTask(settings.handleWriteFailure(c.error, agentField(u"codex"_s), u"wren"_s, hubPairing(), settings.writeID()));
        EXPECT_EQ(settings.issues(), QList<Issue>({{agentField(u"codex"_s), u"Voice for Codex — "_s + c.message, false}}));
        EXPECT_EQ(hub.requests("GET", u"/v1/voices"_s).size() > catalogs, c.reloads);
        EXPECT_EQ(settings.writeDenied(), c.effect == Effect::writeDenied);
        QHash<Field, QString> rejected;
        if (c.effect == Effect::valueRejected)
            rejected.insert(agentField(u"codex"_s), u"wren"_s);
        EXPECT_EQ(settings.rejectedSelections(), rejected);
        const bool rejects = c.effect == Effect::pairingRejected;
        // The rejection depends on one more state read, so this check is given time instead of
        // looking once.
        EXPECT_EQ(holdsWhenExpected(rejects, [&] { return model->rejectedPairing().has_value(); },
                                    std::chrono::milliseconds(300)),
                  rejects);
    }
}

TEST_F(MacVoiceSettingsIssuesTest, theReloadAfterAFailureRefreshesTheHubOnlyForTheSameWriteAndPairing)
{
    MacVoiceSettingsModel& settings = loaded();
    // Reports one failure, holds the catalog read that follows it, runs meanwhile in that gap and
    // returns how many state reads came after.
    const auto failOnce = [&](const std::function<void()>& meanwhile) {
        hub.on("GET", u"/v1/voices"_s).reply(HubReply::json(hubSide.catalog()).held());
        const qsizetype states = stateRequests();
        const qsizetype catalogs = hub.requests("GET", u"/v1/voices"_s).size();
        runTask([&]() -> QCoro::Task<> {
            // writeID() is read here, before meanwhile runs, so a reset in the gap makes this
            // number an old one.
            QCoro::Task<> handling = settings.handleWriteFailure(
                std::make_exception_ptr(MacVoiceRequestError(400, std::nullopt)), Field::language(), u"ja"_s,
                hubPairing(), settings.writeID());
            hub.waitForHeld(1);
            meanwhile();
            hub.releaseHeld();
            co_await std::move(handling);
        });
        // The catalog is asked for exactly once in both runs; the difference lies in what happens
        // after its reply.
        EXPECT_EQ(hub.requests("GET", u"/v1/voices"_s).size(), catalogs + 1);
        return stateRequests() - states;
    };
    // Nothing came in between, so the failure goes on to refresh the hub's state once.
    EXPECT_EQ(failOnce([] {}), 1);
    EXPECT_EQ(failOnce([&] { settings.resetForPairing(); }), 0);  // a newer write generation
}
