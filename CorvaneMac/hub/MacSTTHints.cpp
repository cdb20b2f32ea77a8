#include "hub/MacSTTHints.h"

#include "hub/CleanedText.h"
#include "hub/DisplayText.h"
#include "hub/JsonReader.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

QStringList decodeNames(const QJsonValue& value)
{
    QStringList names;
    for (const QJsonValue& element : value.toArray()) {
        if (!element.isString())
            return {};  // one entry of another type spoils the whole list
        const QString name = cleanedAndCut(element.toString());
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

QMap<QString, QString> decodeHeardAs(const QJsonValue& value)
{
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            return {};
    }
    QMap<QString, QString> heardAs;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString heard = sanitizedDisplayText(it.key()).trimmed();
        const QString correct = sanitizedDisplayText(it.value().toString()).trimmed();
        if (!heard.isEmpty() && !correct.isEmpty())
            heardAs.insert(heard, correct);  // a later key cleaned to the same form wins
    }
    return heardAs;
}

}  // namespace

MacSTTHints MacSTTHints::decode(const QJsonValue& json)
{
    const JsonReader in(json, "MacSTTHints");
    MacSTTHints hints;
    hints.names = decodeNames(in.value("names"));
    hints.heardAs = decodeHeardAs(in.value("heard_as"));
    hints.language = cleanedAndCut(in.tried<QString>("language"));
    hints.verificationEnabled = in.tried<bool>("verification_enabled", false);
    hints.autoSendVoice = in.tried<bool>("auto_send_voice");
    hints.cooldownSeconds = in.tried<double>("cooldown_seconds");
    return hints;
}
