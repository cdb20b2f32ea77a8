#pragma once

#include "TalkControllerFixture.h"
#include "hub/HubClient.h"
#include "support/MacPushToTalkTestPeer.h"
#include "support/TestHub.h"
#include "talk/HubClientTalkHub.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>

// The hub's record of a tell to the fixture's session `thread`; a queued one needs a detail to
// count as confirmed.
inline HubReply deliveredTo(const QString& thread = QStringLiteral("t1"),
                            const QString& status = QStringLiteral("delivered"), const QString& detail = QString())
{
    QJsonObject record{
        {QStringLiteral("id"), QStringLiteral("d1")},
        {QStringLiteral("status"), status},
        {QStringLiteral("target"),
         QJsonObject{{QStringLiteral("origin"), QStringLiteral("mac")}, {QStringLiteral("thread"), thread}}}};
    if (!detail.isEmpty())
        record.insert(QStringLiteral("detail"), detail);
    return HubReply::json(record);
}

// The hub's answer that the speech was a playback command ("more"), not a message.
inline HubReply playbackCommand()
{
    return HubReply::json(QJsonObject{{QStringLiteral("verdict"), QStringLiteral("speech_command")},
                                      {QStringLiteral("transcript"), QStringLiteral("again")},
                                      {QStringLiteral("address"), QString()},
                                      {QStringLiteral("message"), QString()},
                                      {QStringLiteral("command"), QStringLiteral("more")},
                                      {QStringLiteral("status"), QStringLiteral("ok")},
                                      {QStringLiteral("risky"), false},
                                      {QStringLiteral("candidates"), QJsonArray()},
                                      {QStringLiteral("sessions"), QJsonArray()}});
}

// A talk controller whose hub is the local test hub over real loopback, with a draft to review
// under that hub's pairing and every surrounding hook in the test's hands. The countdown runs on
// the manual clock; only the hub's replies take real time.
class TalkReviewFixture : public TalkControllerFixture {
protected:
    TalkReviewFixture()
    {
        MacTalkHooks hooks = fakeHooks();
        hooks.appIsActive = [this] { return active; };
        hooks.echoIsVisible = [this] { return echoVisible; };
        hooks.shortcutEchoAllowed = [this] { return shortcutEcho; };
        hooks.voiceOver = [this] { return screenReader; };
        hooks.cooldownSeconds = [this] { return cooldown; };
        hooks.isMuted = [this] { return muted; };
        hooks.playSendEarcon = [this] { ++chimes; };
        hooks.deliveryReceiptsAdvertised = [this] { return receipts; };
        talk.install(std::move(hooks));
        talk.attach([this] { return localTalkHub; }, [] {});
        localHub.on("POST", QStringLiteral("/v1/tell")).reply(deliveredTo());
    }

    // A safe "send" to the first session, which the hub addresses as "Mirel".
    Suggestion safeSuggestion() const
    {
        Suggestion suggestion;
        suggestion.verdict = QStringLiteral("send");
        suggestion.transcript = QStringLiteral("ship it");
        suggestion.address = QStringLiteral("Mirel");
        suggestion.risky = false;
        suggestion.tripwireRisky = false;
        suggestion.autoSendVoice = true;
        suggestion.candidates = {sessions[0]};
        return suggestion;
    }

    // A draft under review toward the first session, as routing leaves it.
    void review(const QString& draft = QStringLiteral("Ship it"), std::optional<Suggestion> suggestion = std::nullopt)
    {
        MacPushToTalkTestPeer::remember(talk, localTalkHub->pairing());
        MacPushToTalkTestPeer::review(talk, draft, sessions[0], suggestion.value_or(safeSuggestion()));
    }
    // The same draft, fit to send itself, fully on screen: the countdown starts.
    void startCounting(bool fromShortcut = false)
    {
        review();
        MacPushToTalkTestPeer::enter(talk, MacPushToTalk::Phase::choose, fromShortcut);
        MacPushToTalkTestPeer::allowAutoSend(talk);
        talk.setDraftExposed(true);
        talk.startCountdown();
    }
    // Ends the cycle and puts everything around it back as the fixture made it.
    void restart()
    {
        talk.cancel();
        sessions = initialSessions;
        active = echoVisible = unlocked = true;
        screenReader = shortcutEcho = false;
    }
    MacPushToTalk::Delivery pending() const
    {
        const std::optional<MacPushToTalk::Delivery> delivery = talk.pendingDelivery();
        EXPECT_TRUE(delivery.has_value());
        return delivery.value_or(MacPushToTalk::Delivery{talkPairing(), {}, {}, {}, {}, false});
    }
    // The tells the hub received, every copy counted.
    qsizetype tells() const { return localHub.requests("POST", QStringLiteral("/v1/tell")).size(); }
    // Waits for the send under way to end.
    bool sent()
    {
        return waitUntil([this] { return talk.phase() != MacPushToTalk::Phase::sending; });
    }

    bool active = true;
    bool echoVisible = true;
    bool shortcutEcho = false;
    bool screenReader = false;
    double cooldown = 2.5;
    bool muted = false;
    int chimes = 0;
    bool receipts = false;
    const QList<SessionCard> initialSessions = sessions;
    TestHub localHub;
    std::shared_ptr<MacTalkHub> localTalkHub = std::make_shared<HubClientTalkHub>(
        HubClient(Pairing(localHub.baseUrl().toString(), QStringLiteral("token-l"))));
};
