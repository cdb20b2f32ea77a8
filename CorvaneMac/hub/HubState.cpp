#include "hub/HubState.h"

#include "hub/CleanedText.h"
#include "hub/DisplayText.h"
#include "hub/HubDeadline.h"
#include "hub/JsonReader.h"
#include "hub/JsonWriter.h"
#include "platform/StringTable.h"

#include <QHash>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Keys are read in the hub's documented order, so the first failure reported is stable.
Line decodeLine(const JsonReader& in)
{
    Line line;
    line.id = in.required<QString>("id");
    const std::optional<QString> at = in.optional<QString>("at");
    line.at = at ? *at : hubDateText(QDateTime::currentDateTimeUtc());
    line.atAssumed.assumed = !at;
    line.device = in.optional<QString>("device");
    line.project = cleaned(in.optional<QString>("project"));
    line.agent = cleaned(in.optional<QString>("agent"));
    line.text = sanitizedDisplayText(in.optional<QString>("text").value_or(QString()));
    line.audio = in.optional<QString>("audio");
    line.group = in.optional<QString>("group");
    line.part = in.optional<qint64>("part");
    line.threadID = in.optional<QString>("thread_id");
    line.origin = in.tried<QString>("origin");
    line.playbackAck = in.optional<bool>("playback_ack");
    line.language = in.optional<QString>("language");
    line.finalFlag = in.optional<bool>("final");
    line.policy = in.optional<bool>("policy");
    return line;
}

Device decodeDevice(const JsonReader& in)
{
    return {in.required<QString>("id"),
            cleanedAndCut(in.required<QString>("name")),
            cleanedAndCut(in.optional<QString>("platform")),
            in.optional<bool>("online"),
            in.optional<QString>("last_seen"),
            cleanedAndCut(in.optional<QString>("form")),
            cleanedAndCut(in.optional<QString>("transport"))};
}

ReplyWindowSettings decodeReplyWindow(const JsonReader& in)
{
    return {in.required<bool>("enabled"), in.required<double>("window_s")};
}

// A device's base name, with its id added when `sharing` devices (itself included) show that name.
QString distinctName(const QString& base, const QString& id, qsizetype sharing)
{
    return sharing < 2 ? base : base + u" ("_s + cleanedAndCut(id) + u')';
}

HubState decodeState(const JsonReader& in)
{
    return {in.required<QString>("speaker"),
            in.required<bool>("muted"),
            in.required<QList<Device>>("devices"),
            in.optional<QList<Line>>("recent"),
            in.optional<QString>("you"),
            in.optional<ReplyWindowSettings>("reply_window"),
            in.optional<QString>("language"),
            in.tried<bool>("phone_wake_tickets"),
            in.tried<bool>("delivery_receipts"),
            in.tried<bool>("desktop_voice_settings"),
            in.tried<QStringList>("installed_languages"),
            in.tried<bool>("stt_language_detection"),
            in.tried<MacSpeakingLease>("speaking"),
            in.tried<bool>("auto_send_voice"),
            in.tried<double>("voice_cooldown_seconds")};
}

} // namespace

Line Line::decode(const QJsonValue& json)
{
    return decodeLine(JsonReader(json, "Line"));
}

Line Line::decode(const JsonTapeValue& json)
{
    return decodeLine(JsonReader(json, "Line"));
}

QJsonObject Line::encode() const
{
    return JsonWriter()
        .put("id", id)
        .put("at", at)
        .putIfPresent("device", device)
        .putIfPresent("project", project)
        .putIfPresent("agent", agent)
        .put("text", text)
        .putIfPresent("audio", audio)
        .putIfPresent("group", group)
        .putIfPresent("part", part)
        .putIfPresent("thread_id", threadID)
        .putIfPresent("origin", origin)
        .putIfPresent("final", finalFlag)
        .putIfPresent("playback_ack", playbackAck)
        .putIfPresent("language", language)
        .putIfPresent("policy", policy)
        .object();
}

Device Device::decode(const QJsonValue& json)
{
    return decodeDevice(JsonReader(json, "Device"));
}

Device Device::decode(const JsonTapeValue& json)
{
    return decodeDevice(JsonReader(json, "Device"));
}

QJsonObject Device::encode() const
{
    return JsonWriter()
        .put("id", id)
        .put("name", name)
        .putIfPresent("platform", platform)
        .putIfPresent("online", online)
        .putIfPresent("last_seen", lastSeen)
        .putIfPresent("form", form)
        .putIfPresent("transport", transport)
        .object();
}

QString Device::kind() const
{
    if (form && !form->isEmpty())
        return form->toLower();
    if (!platform)
        return u"laptop"_s;
    const QString lowered = platform->toLower();
    if (lowered == u"ios")
        return u"phone"_s;
    if (lowered == u"ipados")
        return u"tablet"_s;
    return u"laptop"_s;
}

DeviceKindBadge Device::kindBadge() const
{
    const QString shown = kind();
    if (shown == "desktop"_L1)
        return {localized("Desktop"), u"desktopcomputer"_s};
    if (shown == "phone"_L1)
        return {localized("Phone"), u"iphone"_s};
    if (shown == "tablet"_L1)
        return {localized("Tablet"), u"ipad"_s};
    if (shown == "server"_L1)
        return {localized("Server"), u"server.rack"_s};
    return {localized("Laptop"), u"laptopcomputer"_s};
}

QString Device::baseName() const
{
    const QString shown = cleanedAndCut(name);
    return shown.isEmpty() ? cleanedAndCut(id) : shown;
}

QString Device::displayName(const QList<Device>& devices) const
{
    const QString base = baseName();
    const auto sameName = [&](const Device& other) {
        return other.baseName().compare(base, Qt::CaseInsensitive) == 0;
    };
    return distinctName(base, id, std::ranges::count_if(devices, sameName));
}

QStringList Device::displayNames(const QList<Device>& devices)
{
    QStringList bases;
    QStringList keys;
    QHash<QString, int> shown;
    bases.reserve(devices.size());
    keys.reserve(devices.size());
    for (const Device& device : devices) {
        bases.append(device.baseName());
        // Simple case folding, as the comparison ignoring case of displayName uses.
        keys.append(bases.last().toCaseFolded());
        ++shown[keys.last()];
    }
    QStringList names;
    names.reserve(devices.size());
    for (qsizetype at = 0; at < devices.size(); ++at)
        names.append(distinctName(bases[at], devices[at].id, shown.value(keys[at])));
    return names;
}

ReplyWindowSettings ReplyWindowSettings::decode(const QJsonValue& json)
{
    return decodeReplyWindow(JsonReader(json, "ReplyWindowSettings"));
}

ReplyWindowSettings ReplyWindowSettings::decode(const JsonTapeValue& json)
{
    return decodeReplyWindow(JsonReader(json, "ReplyWindowSettings"));
}

QJsonObject ReplyWindowSettings::encode() const
{
    return JsonWriter().put("enabled", enabled).put("window_s", window_s).object();
}

VoiceprintStatus VoiceprintStatus::decode(const QJsonValue& json)
{
    return {JsonReader(json, "VoiceprintStatus").required<bool>("enrolled")};
}

HubState HubState::decode(const QJsonValue& json)
{
    return decodeState(JsonReader(json, "HubState"));
}

HubState HubState::decode(const JsonTapeValue& json)
{
    return decodeState(JsonReader(json, "HubState"));
}

QJsonObject HubState::encode() const
{
    return JsonWriter()
        .put("speaker", speaker)
        .put("muted", muted)
        .put("devices", devices)
        .putIfPresent("recent", recent)
        .putIfPresent("you", you)
        .putIfPresent("reply_window", reply_window)
        .putIfPresent("language", language)
        .putIfPresent("phone_wake_tickets", phone_wake_tickets)
        .putIfPresent("delivery_receipts", delivery_receipts)
        .putIfPresent("desktop_voice_settings", desktop_voice_settings)
        .putIfPresent("installed_languages", installed_languages)
        .putIfPresent("stt_language_detection", stt_language_detection)
        .putIfPresent("speaking", speaking)
        .putIfPresent("auto_send_voice", auto_send_voice)
        .putIfPresent("voice_cooldown_seconds", voice_cooldown_seconds)
        .object();
}

QString HubState::deviceDisplayName(const QString& id) const
{
    const Device* named = device(id);
    return named ? named->displayName(devices) : cleanedAndCut(id);
}

const Device* HubState::device(const QString& id) const
{
    const auto found = std::ranges::find(devices, id, &Device::id);
    return found == devices.end() ? nullptr : &*found;
}
