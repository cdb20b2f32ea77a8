#include "hub/HubControlCalls.h"

#include "hub/HubError.h"
#include "hub/JsonReader.h"
#include "hub/MacControlRefusal.h"
#include "hub/detail/MachineOrigin.h"
#include "platform/TextHelpers.h"

#include <QJsonObject>

#include <functional>
#include <variant>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype BodyLimit = 4096;
constexpr qint64 ReplyLimit = 524'288;

// The acknowledgement of the listening and skip calls.
struct MacSimpleAcknowledgement {
    bool ok = false;
    std::optional<bool> holding;

    static MacSimpleAcknowledgement decode(const QJsonValue& json)
    {
        const JsonReader in(json, "MacSimpleAcknowledgement");
        // "holding" may be missing, but a present null is no answer at all.
        return {in.required<bool>("ok"),
                in.contains("holding") ? std::optional(in.required<bool>("holding")) : std::optional<bool>()};
    }
};

// The acknowledgement of the summary call. "model" must be there, though it may be null.
struct MacSummaryAck {
    QString origin;
    QString mode;
    std::optional<QString> model;
    std::optional<QStringList> localModels;

    static MacSummaryAck decode(const QJsonValue& json)
    {
        const JsonReader in(json, "MacSummaryAck");
        if (!in.contains("model"))
            in.fail("model", "missing");
        return {in.required<QString>("origin"), in.required<QString>("mode"), in.optional<QString>("model"),
                in.optional<QStringList>("local_models")};
    }
};

// The reply of the language call.
struct MacLanguageAck {
    QString language;

    static MacLanguageAck decode(const QJsonValue& json)
    {
        const JsonReader in(json, "MacLanguageAck");
        return {in.required<QString>("language")};
    }
};

struct ControlCall {
    const char* method;
    QString path;
    QJsonObject body;
    bool isLong = false;
};

[[noreturn]] void throwRefusal(int status, const QByteArray& body)
{
    std::visit([](const auto& failure) { throw failure; }, controlRefusalFailure(status, body));
    Q_UNREACHABLE();
}

// Runs the call and gives the body of its 200 reply; every other reply throws its failure.
QCoro::Task<QByteArray> acknowledgedBody(HubClient client, ControlCall call, CancelToken token)
{
    HubHttpRequest request = client.makeRequest(call.method, call.path, call.body);
    if (request.body.size() > BodyLimit)
        throw MacVoiceRequestError::bodyTooLarge();
    const BoundedReply reply = co_await client.fetchBounded(std::move(request), ReplyLimit, call.isLong, token);
    if (reply.status == 200)
        co_return reply.body;
    if (reply.status == 401)
        throw HubError::unauthorized();
    throwRefusal(reply.status, reply.body);
}

// The reply record when it decodes and confirms the change; MacAcknowledgementError otherwise.
template<typename Record>
Record confirmed(const QByteArray& body, const std::function<bool(const Record&)>& confirms)
{
    std::optional<Record> record;
    try {
        record = JsonReader::decodeBody<Record>(body, "acknowledgement");
    } catch (const DecodeError&) {
        throw MacAcknowledgementError();
    }
    if (!confirms(*record))
        throw MacAcknowledgementError();
    return std::move(*record);
}

template<typename Record>
QCoro::Task<Record> confirmedCall(HubClient client, ControlCall call, std::function<bool(const Record&)> confirms,
                                  CancelToken token)
{
    const QByteArray body = co_await acknowledgedBody(std::move(client), std::move(call), std::move(token));
    co_return confirmed<Record>(body, confirms);
}

template<typename Record>
QCoro::Task<> withoutResult(QCoro::Task<Record> call)
{
    co_await std::move(call);
}

// Whether the catalog shows the voice sent, byte for byte: the agent's entry under the key exactly as
// sent (no lower-case retry; "default" when it has none), else the default voice.
bool showsVoice(const MacVoiceCatalog& catalog, const QString& voice, const std::optional<QString>& agent)
{
    const QString shown = agent ? catalog.byAgent.value(*agent, u"default"_s) : catalog.defaultVoice;
    return shown.toUtf8() == voice.toUtf8();
}

bool isLanguage(const MacLanguageAck& ack, const QString& language)
{
    return canonicallyEqual(ack.language, language);
}

QCoro::Task<QString> acknowledgedLanguage(QCoro::Task<MacLanguageAck> call)
{
    const MacLanguageAck ack = co_await std::move(call);
    co_return ack.language;
}

// The listening state the acknowledgement states, if it states one.
QCoro::Task<std::optional<bool>> statedListening(QCoro::Task<MacSimpleAcknowledgement> call)
{
    const MacSimpleAcknowledgement ack = co_await std::move(call);
    co_return ack.holding;
}

}  // namespace

// The public calls only build their bodies (initializer lists stay out of coroutine frames) and
// hand them to one coroutine that runs and judges them.

QCoro::Task<std::optional<bool>> HubControlCalls::setListening(HubClient client, bool on,
                                                               std::optional<SessionCard> answered, CancelToken token)
{
    QJsonObject body{{u"on"_s, on}};
    if (!on && answered)
        body.insert(u"answered"_s, QJsonObject{{u"origin"_s, answered->origin}, {u"thread"_s, answered->thread}});
    return statedListening(confirmedCall<MacSimpleAcknowledgement>(
        std::move(client), {"POST", u"/v1/listening"_s, body},
        [on](const MacSimpleAcknowledgement& ack) { return ack.ok && ack.holding.value_or(on) == on; },
        std::move(token)));
}

QCoro::Task<> HubControlCalls::skip(HubClient client, CancelToken token)
{
    return withoutResult(confirmedCall<MacSimpleAcknowledgement>(
        std::move(client), {"POST", u"/v1/skip"_s, QJsonObject()},
        [](const MacSimpleAcknowledgement& ack) { return ack.ok; }, std::move(token)));
}

QCoro::Task<HubState> HubControlCalls::setSpeaker(HubClient client, QString id, CancelToken token)
{
    const ControlCall call{"POST", u"/v1/speaker"_s, QJsonObject{{u"id"_s, id}}};
    return confirmedCall<HubState>(
        std::move(client), call, [id](const HubState& state) { return state.speaker == id; }, std::move(token));
}

QCoro::Task<HubState> HubControlCalls::setMuted(HubClient client, bool muted, CancelToken token)
{
    const ControlCall call{"POST", u"/v1/mute"_s, QJsonObject{{u"muted"_s, muted}}};
    return confirmedCall<HubState>(
        std::move(client), call, [muted](const HubState& state) { return state.muted == muted; }, std::move(token));
}

QCoro::Task<> HubControlCalls::deleteVoiceprint(HubClient client, CancelToken token)
{
    const ControlCall call{"DELETE", u"/v1/voiceprint"_s, QJsonObject{{u"confirmed"_s, true}}};
    return withoutResult(confirmedCall<VoiceprintStatus>(
        std::move(client), call, [](const VoiceprintStatus& status) { return !status.enrolled; }, std::move(token)));
}

QCoro::Task<SummarySetting> HubControlCalls::setSummary(HubClient client, QString origin, QString mode,
                                                        std::optional<QString> model, CancelToken token)
{
    if (!isPathSafeOrigin(origin))
        throw HubError::badResponse();
    const std::optional<QString> sentModel = mode == "local"_L1 ? model : std::nullopt;
    QJsonObject body;
    body.insert(u"mode"_s, mode);
    if (sentModel)
        body.insert(u"model"_s, *sentModel);
    const ControlCall call{"PUT", u"/v1/machines/"_s + origin + u"/summary"_s, body, true};
    const MacSummaryAck ack = co_await confirmedCall<MacSummaryAck>(
        std::move(client), call,
        [&](const MacSummaryAck& ack) { return ack.origin == origin && ack.mode == mode && ack.model == sentModel; },
        std::move(token));
    co_return SummarySetting{ack.mode, ack.model, ack.localModels.value_or(QStringList())};
}

QCoro::Task<MacVoiceCatalog> HubControlCalls::setVoice(HubClient client, QString voice, std::optional<QString> agent,
                                                       CancelToken token)
{
    QJsonObject body{{u"voice"_s, voice}};
    if (agent)
        body.insert(u"agent"_s, *agent);
    return confirmedCall<MacVoiceCatalog>(
        std::move(client), {"POST", u"/v1/voices"_s, body, true},
        [voice, agent](const MacVoiceCatalog& catalog) { return showsVoice(catalog, voice, agent); }, std::move(token));
}

QCoro::Task<QString> HubControlCalls::setLanguage(HubClient client, QString language, CancelToken token)
{
    const ControlCall call{"PUT", u"/v1/settings/language"_s, QJsonObject{{u"language"_s, language}}, true};
    return acknowledgedLanguage(confirmedCall<MacLanguageAck>(
        std::move(client), call, [language](const MacLanguageAck& ack) { return isLanguage(ack, language); },
        std::move(token)));
}

MacVoiceCatalog HubControlCalls::voiceAcknowledgement(const QByteArray& body, const QString& voice,
                                                      const std::optional<QString>& agent)
{
    return confirmed<MacVoiceCatalog>(body, [&](const MacVoiceCatalog& catalog) {
        return showsVoice(catalog, voice, agent);
    });
}

QString HubControlCalls::languageAcknowledgement(const QByteArray& body, const QString& language)
{
    return confirmed<MacLanguageAck>(body, [&](const MacLanguageAck& ack) { return isLanguage(ack, language); })
        .language;
}
