#include "hub/HubControlCalls.h"

#include "HubCallTestSupport.h"
#include "hub/MacControlRefusal.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

using Call = std::function<QCoro::Task<>(const HubClient&)>;

QJsonObject stateWith(const QString& speaker, bool muted)
{
    return {{u"speaker"_s, speaker}, {u"muted"_s, muted}, {u"devices"_s, QJsonArray()}};
}

SessionCard card(const QString& origin, const QString& thread)
{
    SessionCard answered;
    answered.origin = origin;
    answered.thread = thread;
    return answered;
}

// The calls that give a state, as calls that give nothing, so one table holds all of them.
template<typename T>
Call dropResult(std::function<QCoro::Task<T>(const HubClient&)> call)
{
    return [call](const HubClient& client) -> QCoro::Task<> { co_await call(client); };
}

// How a call ended, as one comparable line.
std::string outcomeOf(QCoro::Task<> task)
{
    try {
        runTask(std::move(task));
        return "done";
    } catch (const MacAcknowledgementError&) {
        return "unconfirmed";
    } catch (const MacVoiceRequestError& error) {
        return "refused " + std::to_string(error.status) + " " + error.code.value_or(u"-"_s).toStdString();
    } catch (const HubError& error) {
        return described(error);
    }
}

// The listening calls with the card they name, as calls that give nothing.
Call listening(bool on, std::optional<SessionCard> answered)
{
    return dropResult<std::optional<bool>>([on, answered](const HubClient& client) {
        return HubControlCalls::setListening(client, on, answered);
    });
}

const Call SetListeningOn = listening(true, std::nullopt);
const Call SetListeningOff = listening(false, std::nullopt);
const Call Skip = [](const HubClient& client) { return HubControlCalls::skip(client); };
const Call SetSpeakerMac = dropResult<HubState>([](const HubClient& client) {
    return HubControlCalls::setSpeaker(client, u"mac-1"_s);
});
const Call MuteOn = dropResult<HubState>([](const HubClient& client) { return HubControlCalls::setMuted(client, true); });
const Call DeleteVoiceprint = [](const HubClient& client) { return HubControlCalls::deleteVoiceprint(client); };

class HubControlCallsTest : public ::testing::Test {
protected:
    void answerEveryCall(const HubReply& reply)
    {
        for (const QString& path : {u"/v1/listening"_s, u"/v1/skip"_s, u"/v1/speaker"_s, u"/v1/mute"_s})
            hub.on("POST", path).reply(reply);
        hub.on("DELETE", u"/v1/voiceprint"_s).reply(reply);
    }

    TestHub hub;
    HubClient client = clientOf(hub);
};

}  // namespace

TEST_F(HubControlCallsTest, sendsEachCallsRequest)
{
    struct Case {
        const char* name;
        Call call;
        QByteArray method;
        QString path;
        QByteArray body;
        QJsonObject ack;
    };
    const QJsonObject ok{{u"ok"_s, true}};
    const Case cases[] = {
        {"listeningOffNamesTheCard",
         listening(false, card(u"m1"_s, u"t1"_s)), "POST",
         u"/v1/listening"_s, R"({"answered":{"origin":"m1","thread":"t1"},"on":false})", ok},
        {"listeningOnLeavesTheCardOut",
         listening(true, card(u"m1"_s, u"t1"_s)), "POST",
         u"/v1/listening"_s, R"({"on":true})", ok},
        {"listeningOffWithoutCard", SetListeningOff, "POST", u"/v1/listening"_s, R"({"on":false})", ok},
        {"skip", Skip, "POST", u"/v1/skip"_s, "{}", ok},
        {"speaker", SetSpeakerMac, "POST", u"/v1/speaker"_s, R"({"id":"mac-1"})", stateWith(u"mac-1"_s, false)},
        {"mute", MuteOn, "POST", u"/v1/mute"_s, R"({"muted":true})", stateWith(u"mac-1"_s, true)},
        {"voiceprint", DeleteVoiceprint, "DELETE", u"/v1/voiceprint"_s, R"({"confirmed":true})",
         {{u"enrolled"_s, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answerEveryCall(HubReply::json(c.ack));
        EXPECT_EQ(outcomeOf(c.call(client)), "done");
        const HubRequest& sent = hub.lastRequest();
        EXPECT_EQ(sent.method, c.method);
        EXPECT_EQ(sent.path, c.path);
        EXPECT_EQ(sent.body, c.body);
        EXPECT_EQ(sent.header("Content-Type"), "application/json");
        EXPECT_EQ(sent.header("Authorization"), "Bearer " + TestToken.toUtf8());
    }
}

TEST_F(HubControlCallsTest, changeCountsOnlyWhenTheReplyConfirmsIt)
{
    struct Case {
        const char* name;
        Call call;
        QByteArray ack;
        std::string outcome;
    };
    const Case cases[] = {
        {"listeningOnPlainOk", SetListeningOn, R"({"ok":true})", "done"},
        {"listeningOffPlainOk", SetListeningOff, R"({"ok":true})", "done"},
        {"listeningOnHolding", SetListeningOn, R"({"ok":true,"holding":true})", "done"},
        {"listeningOnNotHolding", SetListeningOn, R"({"ok":true,"holding":false})", "unconfirmed"},
        {"listeningOffStillHolding", SetListeningOff, R"({"ok":true,"holding":true})", "unconfirmed"},
        {"listeningHoldingNull", SetListeningOn, R"({"ok":true,"holding":null})", "unconfirmed"},
        {"listeningNotOk", SetListeningOn, R"({"ok":false})", "unconfirmed"},
        {"listeningOkMissing", SetListeningOn, R"({"holding":true})", "unconfirmed"},
        {"skipIgnoresHolding", Skip, R"({"ok":true,"holding":true})", "done"},
        {"skipNotOk", Skip, R"({"ok":false,"holding":false})", "unconfirmed"},
        {"skipNotAnObject", Skip, "[true]", "unconfirmed"},
        {"skipNotJsonAtAll", Skip, "{ok", "unconfirmed"},
        {"speakerOther", SetSpeakerMac, R"({"speaker":"mac-2","muted":false,"devices":[]})", "unconfirmed"},
        {"speakerDiffersInCase", SetSpeakerMac, R"({"speaker":"MAC-1","muted":false,"devices":[]})", "unconfirmed"},
        {"speakerStateUnreadable", SetSpeakerMac, R"({"speaker":"mac-1"})", "unconfirmed"},
        {"muteOtherValue", MuteOn, R"({"speaker":"mac-1","muted":false,"devices":[]})", "unconfirmed"},
        {"voiceprintStillEnrolled", DeleteVoiceprint, R"({"enrolled":true})", "unconfirmed"},
        {"voiceprintGone", DeleteVoiceprint, R"({"enrolled":false})", "done"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answerEveryCall(HubReply::status(200).body(c.ack, "application/json"));
        EXPECT_EQ(outcomeOf(c.call(client)), c.outcome);
    }
}

TEST_F(HubControlCallsTest, listeningGivesTheStateTheHubStated)
{
    struct Case {
        const char* name;
        bool on;
        QByteArray ack;
        std::optional<bool> stated;
    };
    const Case cases[] = {
        {"onStated", true, R"({"ok":true,"holding":true})", true},
        {"offStated", false, R"({"ok":true,"holding":false})", false},
        {"notStated", true, R"({"ok":true})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hub.on("POST", u"/v1/listening"_s).reply(HubReply::status(200).body(c.ack, "application/json"));
        EXPECT_EQ(runTask(HubControlCalls::setListening(client, c.on, std::nullopt)), c.stated);
    }
}

TEST_F(HubControlCallsTest, otherStatusesBecomeRefusalsOrFailures)
{
    struct Case {
        const char* name;
        HubReply reply;
        std::string outcome;
    };
    const Case cases[] = {
        {"refusedByCode", HubReply::error(403, u"forbidden"_s, u"no"_s), "refused 403 forbidden"},
        {"refusedByErrorText", HubReply::error(409, {}, u"speaker busy"_s), "refused 409 speaker busy"},
        {"refusedAsAProxyWould", HubReply::error(407, u"proxy_auth"_s, {}), "refused 407 proxy_auth"},
        {"refusalNamesNothing", HubReply::json(QJsonObject(), 500), "unconfirmed"},
        {"refusalCodeNotText", HubReply::json(QJsonObject{{u"code"_s, 3}}, 400), "unconfirmed"},
        {"createdIsNoConfirmation", HubReply::json(QJsonObject{{u"ok"_s, true}}, 201), "unconfirmed"},
        {"unauthorized", HubReply::error(401, u"forbidden"_s, {}), described(HubError::unauthorized())},
        {"noContentWithoutType", HubReply::status(204), described(HubError::badResponse())},
        {"htmlError", HubReply::status(502).body("<html>bad gateway</html>", "text/html"),
         described(HubError::badResponse())},
        {"ackOverTheReplyLimit",
         HubReply::status(200).body("[" + QByteArray(524'288, ' ') + "]", "application/json"),
         described(HubError::badResponse())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answerEveryCall(c.reply);
        EXPECT_EQ(outcomeOf(Skip(client)), c.outcome);
        EXPECT_EQ(outcomeOf(MuteOn(client)), c.outcome);
    }
}

TEST_F(HubControlCallsTest, bodyOverFourKilobytesIsRefusedUnsent)
{
    // {"id":"…"} adds nine bytes to the id.
    const QString fits(4087, u'x');
    hub.on("POST", u"/v1/speaker"_s).reply(HubReply::json(stateWith(fits, false)));
    EXPECT_EQ(runTask(HubControlCalls::setSpeaker(client, fits)).speaker, fits);
    ASSERT_EQ(hub.requests().size(), 1);
    EXPECT_EQ(hub.firstRequest().body.size(), 4096);

    EXPECT_EQ(outcomeOf(dropResult<HubState>([](const HubClient& c) {
                  return HubControlCalls::setSpeaker(c, QString(4088, u'x'));
              })(client)),
              "refused 413 body_too_large");
    EXPECT_EQ(hub.requests().size(), 1);
}

TEST_F(HubControlCallsTest, confirmedStateIsReturned)
{
    QJsonObject state = stateWith(u"mac-1"_s, true);
    state.insert(u"you"_s, u"mac-1"_s);
    hub.on("POST", u"/v1/mute"_s).reply(HubReply::json(state));
    const HubState muted = runTask(HubControlCalls::setMuted(client, true));
    EXPECT_TRUE(muted.muted);
    EXPECT_EQ(muted.you, u"mac-1"_s);
}

TEST_F(HubControlCallsTest, summaryOriginMustBeSafeInThePath)
{
    struct Case {
        const char* name;
        QString origin;
        bool sent;
    };
    const Case cases[] = {
        {"longestAllowed", QString(64, u'a'), true},
        {"digitsAndDash", u"mac-2"_s, true},
        {"capital", u"Mac-2"_s, false},
        {"dot", u"mac.2"_s, false},
        {"slash", u"mac/../x"_s, false},
        {"encodedSlash", u"mac%2F2"_s, false},
        {"tooLong", QString(65, u'a'), false},
        {"empty", QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = u"/v1/machines/"_s + c.origin + u"/summary"_s;
        const QJsonObject ack{{u"origin"_s, c.origin}, {u"mode"_s, u"off"_s}, {u"model"_s, QJsonValue::Null}};
        hub.on("PUT", path).reply(HubReply::json(ack));
        const qsizetype before = hub.requests().size();
        const std::string outcome = outcomeOf(dropResult<SummarySetting>([&c](const HubClient& client) {
            return HubControlCalls::setSummary(client, c.origin, u"off"_s, std::nullopt);
        })(client));
        EXPECT_EQ(outcome, c.sent ? "done" : described(HubError::badResponse()));
        EXPECT_EQ(hub.requests().size(), before + (c.sent ? 1 : 0));
    }
    EXPECT_EQ(hub.firstRequest().method, "PUT");
}

TEST_F(HubControlCallsTest, summaryIsConfirmedByOriginModeAndModel)
{
    struct Case {
        const char* name;
        QString mode;
        std::optional<QString> model;
        QByteArray sentBody;
        QByteArray ack;
        std::optional<SummarySetting> result;  // none: unconfirmed
    };
    const Case cases[] = {
        {"localWithModel", u"local"_s, u"qwen"_s, R"({"mode":"local","model":"qwen"})",
         R"({"origin":"mac-1","mode":"local","model":"qwen","local_models":["qwen","llama"]})",
         SummarySetting{u"local"_s, u"qwen"_s, {u"qwen"_s, u"llama"_s}}},
        {"offWithoutModelNullConfirms", u"off"_s, std::nullopt, R"({"mode":"off"})",
         R"({"origin":"mac-1","mode":"off","model":null})", SummarySetting{u"off"_s, std::nullopt, {}}},
        {"modelOnlyGoesWithLocal", u"off"_s, u"qwen"_s, R"({"mode":"off"})",
         R"({"origin":"mac-1","mode":"off","model":null,"local_models":null})", SummarySetting{u"off"_s, std::nullopt, {}}},
        {"modelKeyMissing", u"off"_s, std::nullopt, R"({"mode":"off"})", R"({"origin":"mac-1","mode":"off"})", std::nullopt},
        {"otherOrigin", u"off"_s, std::nullopt, R"({"mode":"off"})", R"({"origin":"mac-2","mode":"off","model":null})",
         std::nullopt},
        {"otherMode", u"local"_s, std::nullopt, R"({"mode":"local"})",
         R"({"origin":"mac-1","mode":"claude","model":null})", std::nullopt},
        {"otherModel", u"local"_s, u"qwen"_s, R"({"mode":"local","model":"qwen"})",
         R"({"origin":"mac-1","mode":"local","model":"llama"})", std::nullopt},
        {"modelWhereNoneWasAsked", u"local"_s, std::nullopt, R"({"mode":"local"})",
         R"({"origin":"mac-1","mode":"local","model":"qwen"})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hub.on("PUT", u"/v1/machines/mac-1/summary"_s).reply(HubReply::status(200).body(c.ack, "application/json"));
        auto call = HubControlCalls::setSummary(client, u"mac-1"_s, c.mode, c.model);
        if (c.result) {
            EXPECT_EQ(runTask(std::move(call)), *c.result);
        } else {
            EXPECT_TRUE(failureOf<MacAcknowledgementError>(std::move(call)));
        }
        EXPECT_EQ(hub.lastRequest().body, c.sentBody);
    }
}
