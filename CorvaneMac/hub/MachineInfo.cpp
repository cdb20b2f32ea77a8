#include "hub/MachineInfo.h"

#include "hub/CleanedText.h"
#include "hub/JsonReader.h"
#include "hub/JsonWriter.h"
#include "platform/StringTable.h"
#include "platform/TextHelpers.h"

using namespace Qt::StringLiterals;

SummarySetting SummarySetting::decode(const QJsonValue& json)
{
    const JsonReader in(json, "SummarySetting");
    return {in.tried<QString>("mode", u"claude"_s), in.tried<QString>("model"),
            in.tried<QStringList>("local_models", {})};
}

QJsonObject SummarySetting::encode() const
{
    return JsonWriter().put("mode", mode).putIfPresent("model", model).put("local_models", localModels).object();
}

MachineInfo MachineInfo::decode(const QJsonValue& json)
{
    const JsonReader in(json, "MachineInfo");
    const QString origin = in.required<QString>("origin");
    return {origin,
            cleanedAndCut(in.tried<QString>("name", origin)),
            in.tried<QString>("platform"),
            in.tried<QString>("form"),
            in.tried<bool>("online", false),
            in.tried<bool>("z5", false),
            in.tried<SummarySetting>("summary"),
            in.tried<bool>("start")};
}

QList<MachineInfo> MachineInfo::decodeList(const QJsonValue& json)
{
    return JsonReader(json, "MachineList").required<QList<MachineInfo>>("machines");
}

QJsonObject MachineInfo::encode() const
{
    return JsonWriter()
        .put("origin", origin)
        .put("name", name)
        .putIfPresent("platform", platform)
        .putIfPresent("form", form)
        .put("online", online)
        .put("z5", z5)
        .putIfPresent("summary", summary)
        .putIfPresent("start", start)
        .object();
}

std::optional<QString> MachineInfo::unavailableReason() const
{
    if (start == false)
        return localized("This machine is read-only.");
    if (!z5)
        return localized("This machine can't run agents.");
    if (!online)
        return localized("This machine is offline.");
    return std::nullopt;
}

QString prettyModelName(const QString& model)
{
    const qsizetype colon = model.indexOf(u':');
    if (colon < 0)
        return model;
    const QString name = model.left(colon);
    const QString first = graphemePrefix(name, 1);
    return first.toUpper() + name.mid(first.size()) + u' ' + model.mid(colon + 1).toUpper();
}

QString summaryModeLabel(const QString& mode, const std::optional<QString>& model)
{
    if (mode == u"local")
        return model ? localized("Local · %1").arg(prettyModelName(*model)) : localized("Local");
    if (mode == u"off")
        return localized("Off");
    return u"Claude"_s;
}
