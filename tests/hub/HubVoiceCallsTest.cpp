/*
 * Checks the hub calls around voices: choosing a voice, setting the language, reading the agents'
 * names on a machine and fetching a voice sample. A write counts as done only when the reply shows
 * the value that was asked for; a success status alone leaves it unconfirmed. The reads refuse a
 * request they shouldn't send before it reaches the hub, and then check the reply's origin, shape,
 * type and size. Most tests are tables that script a route anew for each row and compare the
 * ending as one line of text. Each test has its own hub, so request counts start at zero.
 */
#include "hub/HubControlCalls.h"
#include "hub/HubVoiceReads.h"

#include "HubCallTestSupport.h"
#include "hub/HubSession.h"
#include "hub/HubTransportError.h"
#include "hub/JsonReader.h"
#include "hub/MacControlRefusal.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Lists only the default voice, even when byAgent names another. That is enough for an agent's
// voice to be confirmed, so the proof lies in the by_agent entry and not in the list.
QJsonObject catalogJson(const QString& defaultVoice, const QJsonObject& byAgent = {})
{
    const QJsonObject voice{{u"id"_s, defaultVoice}, {u"name"_s, u"Ada"_s}, {u"status"_s, u"installed"_s}};
    return {{u"default"_s, defaultVoice}, {u"by_agent"_s, byAgent}, {u"voices"_s, QJsonArray{voice}}};
}

// How a call ended, as one comparable line.
template<typename T>
std::string outcomeOf(QCoro::Task<T> task)
{
    // Handlers are tried from top to bottom, and an exception of a type not named here leaves the
    // function and fails the test.
    try {
        runTask(std::move(task));
        return "done";
    } catch (const MacAcknowledgementError&) {
        return "unconfirmed";
    } catch (const MacVoiceRequestError& error) {
        // A refusal without a code shows "-" in its place; with one it reads like "refused 409
        // settings_busy".
        return "refused " + std::to_string(error.status) + " " + error.code.value_or(u"-"_s).toStdString();
    } catch (const HubError& error) {
        return described(error);
    } catch (const DecodeError&) {
        return "undecodable";
    } catch (const HubTransportError& error) {
        return error.what();
    }
}

// Taken from the errors themselves, so the tables don't repeat how an error is worded.
const std::string BadResponse = described(HubError::badResponse());
const std::string Unauthorized = described(HubError::unauthorized());

MacVoiceCatalog::Voice sampleVoice(const QString& id = u"amber_2"_s)
{
    MacVoiceCatalog::Voice voice;
    voice.id = id;
    voice.name = u"Amber"_s;
    voice.status = u"installed"_s;
    // The path follows from the id, here /v1/voices/amber_2/preview.m4a, and voicePreview refuses
    // a sample that names a different one.
    voice.preview = u"/v1/voices/"_s + id + u"/preview.m4a"_s;
    return voice;
}

class HubVoiceCallsTest : public ::testing::Test {
protected:
    TestHub hub;
    HubClient client = clientOf(hub);
};

}  // namespace

TEST_F(HubVoiceCallsTest, setVoiceSendsTheVoiceAndGivesTheCatalogThatShowsIt)
{
    struct Case {
        const char* name;
        std::optional<QString> agent;
        QJsonObject reply;
        QByteArray body;
        std::string outcome;
    };
    // Without an agent the reply's default has to be the voice sent; with one, the agent's own
    // entry has to be, whatever the default is. So codex on nova is confirmed although the default
    // is amber.
    const Case cases[] = {
        {"defaultVoice", std::nullopt, catalogJson(u"nova"_s), R"({"voice":"nova"})", "done"},
        {"defaultVoiceNotShown", std::nullopt, catalogJson(u"amber"_s), R"({"voice":"nova"})", "unconfirmed"},
        {"agentVoice", u"codex"_s, catalogJson(u"amber"_s, {{u"codex"_s, u"nova"_s}}),
         R"({"agent":"codex","voice":"nova"})", "done"},
        // The agent's entry is looked up under the key as sent: a differently cased one is no proof.
        {"agentShownOnlyUnderAnotherCase", u"codex"_s, catalogJson(u"amber"_s, {{u"Codex"_s, u"nova"_s}}),
         R"({"agent":"codex","voice":"nova"})", "unconfirmed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hub.on("POST", u"/v1/voices"_s).reply(HubReply::json(c.reply));
        EXPECT_EQ(outcomeOf(HubControlCalls::setVoice(client, u"nova"_s, c.agent)), c.outcome);
        const HubRequest& sent = hub.lastRequest();
        // The keys come out sorted, agent before voice, and agent is missing altogether when none
        // was given.
        EXPECT_EQ(sent.body, c.body);
        EXPECT_EQ(sent.header("Content-Type"), "application/json");
        EXPECT_EQ(sent.header("Authorization"), "Bearer " + TestToken.toUtf8());
    }

    // An agent without an entry of its own speaks with the default voice: "default" is confirmed.
    hub.on("POST", u"/v1/voices"_s).reply(HubReply::json(catalogJson(u"amber"_s)));
    const MacVoiceCatalog catalog = runTask(HubControlCalls::setVoice(client, u"default"_s, u"codex"_s));
    // The caller gets the catalog as the hub sent it, so the default here is amber and not the
    // word "default" that was sent.
    EXPECT_EQ(catalog.defaultVoice, u"amber"_s);
}

TEST_F(HubVoiceCallsTest, theVoiceIsConfirmedByItsUtf8Bytes)
{
    // "é" precomposed and decomposed are the same text canonically, but not the same id.
    const QString composed = u"caf\u00e9"_s;
    // In UTF-8 the composed text takes 5 bytes and this one 6, so comparing bytes tells them
    // apart.
    const QString decomposed = u"cafe\u0301"_s;
    hub.on("POST", u"/v1/voices"_s).reply(HubReply::json(catalogJson(decomposed)));
    // The same reply serves both calls; only the text sent differs, and it alone decides the
    // outcome.
    EXPECT_EQ(outcomeOf(HubControlCalls::setVoice(client, composed, std::nullopt)), "unconfirmed");
    EXPECT_EQ(outcomeOf(HubControlCalls::setVoice(client, decomposed, std::nullopt)), "done");
}

TEST_F(HubVoiceCallsTest, setLanguageIsConfirmedByCanonicallyEqualText)
{
    struct Case {
        const char* name;
        QString sent;
        QJsonObject reply;
        std::string outcome;
    };
    // Looser than for a voice: the two ways to write é count as the same language here. A reply
    // that succeeds but doesn't name a language stays unconfirmed.
    const Case cases[] = {
        {"same", u"ja"_s, {{u"language"_s, u"ja"_s}}, "done"},
        {"other", u"ja"_s, {{u"language"_s, u"en"_s}}, "unconfirmed"},
        {"canonicallyEqual", u"caf\u00e9"_s, {{u"language"_s, u"cafe\u0301"_s}}, "done"},
        {"languageMissing", u"ja"_s, {{u"ok"_s, true}}, "unconfirmed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hub.on("PUT", u"/v1/settings/language"_s).reply(HubReply::json(c.reply));
        EXPECT_EQ(outcomeOf(HubControlCalls::setLanguage(client, c.sent)), c.outcome);
        // The text goes out just as it was given; canonical equality applies only when the reply
        // is compared.
        EXPECT_EQ(hub.lastRequest().body, QJsonDocument(QJsonObject{{u"language"_s, c.sent}}).toJson(QJsonDocument::Compact));
    }
    hub.on("PUT", u"/v1/settings/language"_s).reply(HubReply::json(QJsonObject{{u"language"_s, u"cafe\u0301"_s}}));
    // QString compares code units, so this holds only for the decomposed spelling and would fail
    // if the call returned what it had sent.
    EXPECT_EQ(runTask(HubControlCalls::setLanguage(client, u"caf\u00e9"_s)), u"cafe\u0301"_s);  // the hub's own
}

TEST_F(HubVoiceCallsTest, refusalsAndFailuresOfBothWrites)
{
    using Write = std::function<std::string()>;
    // Wrapped as functions giving text, so that one table can hold both writes to the same
    // outcomes although their results differ in type.
    const Write voice = [this] { return outcomeOf(HubControlCalls::setVoice(client, u"nova"_s, std::nullopt)); };
    const Write language = [this] { return outcomeOf(HubControlCalls::setLanguage(client, u"ja"_s)); };
    struct Case {
        const char* name;
        HubReply reply;
        std::string outcome;
    };
    // A refusal is named by its code or, without one, by its error text; if it has neither, the
    // write stays unconfirmed even at status 500. A 401 wins over any code in its body. The
    // oversized body is 524,288 spaces and two brackets, so valid JSON that fails by its size
    // alone. A reply of 200 that breaks off after "{" leaves open whether the write took effect,
    // so it is unconfirmed and not a bad response.
    const Case cases[] = {
        {"busy", HubReply::error(409, u"settings_busy"_s, u"busy"_s), "refused 409 settings_busy"},
        {"errorTextStandsForTheCode", HubReply::error(503, {}, u"voice_unavailable"_s), "refused 503 voice_unavailable"},
        {"refusalNamingNothing", HubReply::json(QJsonObject(), 500), "unconfirmed"},
        {"unauthorized", HubReply::error(401, u"voice_unavailable"_s, {}), Unauthorized},
        {"notJson", HubReply::status(502).body("bad gateway", "text/plain"), BadResponse},
        {"overTheReplyLimit", HubReply::status(200).body("[" + QByteArray(524'288, ' ') + "]", "application/json"),
         BadResponse},
        {"unreadableAck", HubReply::status(200).body("{", "application/json"), "unconfirmed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hub.on("POST", u"/v1/voices"_s).reply(c.reply);
        hub.on("PUT", u"/v1/settings/language"_s).reply(c.reply);
        EXPECT_EQ(voice(), c.outcome);
        EXPECT_EQ(language(), c.outcome);
    }
}

TEST_F(HubVoiceCallsTest, aBodyOverFourKilobytesIsRefusedUnsent)
{
    // {"voice":"…"} and {"language":"…"} add 12 and 15 bytes to the text.
    hub.on("POST", u"/v1/voices"_s).answer([](const HubRequest& request) {
        return HubReply::json(catalogJson(JsonReader::parse(request.body, "voice").toObject().value(u"voice"_s).toString()));
    });
    // The request body has the very shape of the acknowledgement, so it can go back unchanged.
    hub.on("PUT", u"/v1/settings/language"_s).answer([](const HubRequest& request) {
        return HubReply::status(200).body(request.body, "application/json");
    });
    // 4084 + 12 and, in the next line, 4081 + 15 both make 4096 bytes, the largest body that is
    // sent.
    EXPECT_EQ(outcomeOf(HubControlCalls::setVoice(client, QString(4084, u'v'), std::nullopt)), "done");
    EXPECT_EQ(outcomeOf(HubControlCalls::setLanguage(client, QString(4081, u'l'))), "done");
    ASSERT_EQ(hub.requests().size(), 2);
    EXPECT_EQ(hub.requests()[0].body.size(), 4096);
    EXPECT_EQ(hub.requests()[1].body.size(), 4096);

    // One character more makes 4097 bytes. The 413 comes from the client itself, in the form of a
    // hub refusal, so callers handle it like one.
    EXPECT_EQ(outcomeOf(HubControlCalls::setVoice(client, QString(4085, u'v'), std::nullopt)), "refused 413 body_too_large");
    EXPECT_EQ(outcomeOf(HubControlCalls::setLanguage(client, QString(4082, u'l'))), "refused 413 body_too_large");
    // Still the two from before: neither oversized body reached the hub.
    EXPECT_EQ(hub.requests().size(), 2);
}

TEST_F(HubVoiceCallsTest, agentNamesAsksOnlyForAnOriginSafeInThePath)
{
    // Answers for any machine, so an origin that slipped through would end as "done" and not fail
    // for want of a route.
    hub.onPrefix("GET", u"/v1/machines/"_s).reply(HubReply::json(QJsonObject()));
    struct Case {
        const char* name;
        QString origin;
        bool sent;
    };
    // The longest origin is 3 + 61 = 64 characters, and 65 is too many. The trailing newline has a
    // row of its own because a pattern ending in $ can match just before one.
    const Case cases[] = {
        {"longestAllowed", u"a-1"_s + QString(61, u'b'), true},
        {"upperCase", u"Mac-1"_s, false},
        {"empty", QString(), false},
        {"tooLong", QString(65, u'a'), false},
        {"trailingNewline", u"mac\n"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = hub.requests().size();
        const std::string outcome = outcomeOf(HubVoiceReads::agentNames(client, c.origin));
        EXPECT_EQ(outcome, c.sent ? "done" : BadResponse);
        // The ending alone can't tell a bad reply from a request held back; the unchanged count
        // can.
        EXPECT_EQ(hub.requests().size(), before + (c.sent ? 1 : 0));
        if (c.sent) {
            EXPECT_EQ(hub.lastRequest().path, u"/v1/machines/"_s + c.origin + u"/catalog"_s);
        }
    }
}

TEST_F(HubVoiceCallsTest, agentNamesNamesAgentsModelsAndFoundAgents)
{
    // Mixes entries to keep with entries to skip. An instance with a control character, one of 129
    // characters and an empty id are left out without failing the reply, while 128 characters are
    // still accepted.
    const QJsonObject reply{
        {u"origin"_s, u"mac-1"_s},
        {u"agents"_s, QJsonArray{QJsonObject{{u"instance"_s, u"claude"_s}, {u"name"_s, u"Claude"_s}},
                                 QJsonObject{{u"instance"_s, u"bell\u0007"_s}, {u"name"_s, u"Bell"_s}},
                                 QJsonObject{{u"instance"_s, QString(129, u'k')}, {u"name"_s, u"Long"_s}},
                                 QJsonObject{{u"instance"_s, QString(128, u'k')}, {u"name"_s, u"\u0007Raw"_s}}}},
        {u"z5Remote"_s, QJsonObject{{u"models"_s, QJsonArray{QJsonObject{{u"instance"_s, u"local"_s}}}}}},
        {u"found"_s, QJsonArray{QJsonObject{{u"id"_s, u"claude"_s}, {u"name"_s, u"Codex"_s}},
                                QJsonObject{{u"id"_s, u""_s}, {u"name"_s, u"Nobody"_s}}}},
    };
    hub.on("GET", u"/v1/machines/mac-1/catalog"_s).reply(HubReply::json(reply));
    const QMap<QString, QString> names = runTask(HubVoiceReads::agentNames(client, u"mac-1"_s));
    const QMap<QString, QString> expected{
        {u"claude"_s, u"Codex"_s}, {u"local"_s, u"local"_s}, {QString(128, u'k'), u"\u0007Raw"_s}};
    EXPECT_EQ(names, expected);
}

TEST_F(HubVoiceCallsTest, agentNamesRefusesOtherMachinesAndOtherShapes)
{
    struct Case {
        const char* name;
        HubReply reply;
        std::string outcome;
    };
    // A reply may leave its origin out, but one that names another machine is refused. An agent
    // without an instance fails the whole reply, unlike one whose instance is merely unsuitable,
    // which is skipped.
    const Case cases[] = {
        {"anotherOrigin", HubReply::json(QJsonObject{{u"origin"_s, u"mac-2"_s}}), BadResponse},
        {"noOriginIsThisMachine", HubReply::json(QJsonObject{{u"agents"_s, QJsonArray()}}), "done"},
        {"agentWithoutInstance", HubReply::json(QJsonObject{{u"agents"_s, QJsonArray{QJsonObject{{u"name"_s, u"x"_s}}}}}),
         "undecodable"},
        {"notAnObject", HubReply::json(QJsonArray()), "undecodable"},
        {"refused", HubReply::error(403, u"forbidden"_s, u"no"_s), described(HubError::http(403, u"no"_s))},
        {"unauthorized", HubReply::error(401, u"unauthorized"_s, {}), Unauthorized},
        {"overTheLimit", HubReply::status(200).body("{" + QByteArray(524'288, ' ') + "}", "application/json"),
         BadResponse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hub.on("GET", u"/v1/machines/mac-1/catalog"_s).reply(c.reply);
        EXPECT_EQ(outcomeOf(HubVoiceReads::agentNames(client, u"mac-1"_s)), c.outcome);
    }
    // 524,286 spaces and two braces make exactly 524,288 bytes, which is still accepted; the row
    // over the limit has two bytes more.
    const QByteArray atTheLimit = "{" + QByteArray(524'286, ' ') + "}";
    hub.on("GET", u"/v1/machines/mac-1/catalog"_s).reply(HubReply::status(200).body(atTheLimit, "application/json"));
    EXPECT_EQ(outcomeOf(HubVoiceReads::agentNames(client, u"mac-1"_s)), "done");
}

TEST_F(HubVoiceCallsTest, aSampleIsFetchedOnlyFromItsOwnPath)
{
    const QByteArray sample(3000, 's');
    hub.on("GET", u"/v1/voices/amber_2/preview.m4a"_s).reply(HubReply::status(200).body(sample, "audio/mp4"));
    EXPECT_EQ(runTask(HubVoiceReads::voicePreview(client, sampleVoice())), sample);
    EXPECT_EQ(hub.lastRequest().header("Authorization"), "Bearer " + TestToken.toUtf8());

    MacVoiceCatalog::Voice elsewhere = sampleVoice();
    // Starts like the sample's own path, but its two steps up lead to /v1/state.
    elsewhere.preview = u"/v1/voices/amber_2/../../state"_s;
    EXPECT_EQ(outcomeOf(HubVoiceReads::voicePreview(client, elsewhere)), BadResponse);
    // Only the first sample was requested; the other path was refused before anything was sent.
    EXPECT_EQ(hub.requests().size(), 1);
}

TEST_F(HubVoiceCallsTest, aSampleMustBeMpeg4AudioOfAtMostTwoMillionBytes)
{
    // The limit is two million in decimal, less than 2 MiB (2,097,152 bytes).
    const QByteArray most(2'000'000, 's');
    struct Case {
        const char* name;
        HubReply reply;
        std::string outcome;
    };
    // The type is compared without regard to case or parameters, and audio/x-m4a counts as well as
    // audio/mp4. The size is checked twice: an announced 2,000,001 is refused although one byte
    // follows, and a chunked body, which announces nothing, is refused by what arrives. A 503
    // gives voice_unavailable whatever code the hub sent.
    const Case cases[] = {
        {"exactlyTheLimit", HubReply::status(200).body(most, "audio/mp4"), "done"},
        {"m4aWithParametersUnannounced", HubReply::status(200).body(most, "Audio/X-M4A; codecs=mp4a").chunked(65536), "done"},
        {"announcedOverTheLimit", HubReply::status(200).body("x", "audio/mp4").declaredLength(2'000'001), BadResponse},
        {"streamedOverTheLimit", HubReply::status(200).body(most + "x", "audio/mp4").chunked(65536), BadResponse},
        {"mpegAudio", HubReply::status(200).body("x", "audio/mpeg"), BadResponse},
        {"noType", HubReply::status(200).body("x"), BadResponse},
        {"unavailable", HubReply::error(503, u"anything"_s, {}), "refused 503 voice_unavailable"},
        {"unauthorized", HubReply::status(401), Unauthorized},
        {"redirected", HubReply::redirect(302, hub.url(u"/v1/voices/other/preview.m4a"_s)), BadResponse},
        {"notFound", HubReply::error(404, u"not_found"_s, {}), BadResponse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hub.on("GET", u"/v1/voices/amber_2/preview.m4a"_s).reply(c.reply);
        EXPECT_EQ(outcomeOf(HubVoiceReads::voicePreview(client, sampleVoice())), c.outcome);
    }
    // The redirect wasn't followed: its target was never asked for.
    EXPECT_EQ(hub.requests("GET", u"/v1/voices/other/preview.m4a"_s).size(), 0);
}

TEST_F(HubVoiceCallsTest, aSampleMayDripForLongerThanFifteenSeconds)
{
    // The shared sample session gives each silence 15 s and the whole transfer 60 s: a sample that
    // keeps coming for 16 s is read to its end.
    const QByteArray sample(18, 's');
    // 18 bytes at 2 a time make 9 pieces with 8 pauses of 2 s, so 16 s in all, and the test really
    // takes that long. Each pause stays far below the limit for silence.
    hub.on("GET", u"/v1/voices/amber_2/preview.m4a"_s).reply(HubReply::status(200).body(sample, "audio/mp4").drip(2, 2000ms));
    EXPECT_EQ(runTask(HubVoiceReads::voicePreview(client, sampleVoice())), sample);

    // A silence longer than the client's own session allows ends the read.
    const HubClient impatient = clientOf(hub, std::make_shared<HubSession>(300ms, 5s));
    hub.on("GET", u"/v1/voices/amber_2/preview.m4a"_s).reply(HubReply::status(200).body(sample, "audio/mp4").drip(2, 1000ms));
    const auto stalled = failureOf<HubTransportError>(HubVoiceReads::voicePreview(impatient, sampleVoice()));
    // Empty unless the call failed with a transport error, so it has to be checked before kind()
    // is read.
    ASSERT_TRUE(stalled);
    EXPECT_EQ(stalled->kind(), HubTransportError::Kind::timedOut);
}
