#include "hub/Z5Questions.h"

#include "hub/JsonReader.h"

Z5Questions::Question::Option Z5Questions::Question::Option::decode(const QJsonValue& json)
{
    const JsonReader in(json, "Z5Questions.Question.Option");
    return {in.required<QString>("label"), in.optional<QString>("description")};
}

Z5Questions::Question Z5Questions::Question::decode(const QJsonValue& json)
{
    const JsonReader in(json, "Z5Questions.Question");
    return {in.required<QString>("id"),          in.required<QString>("question"),
            in.optional<QString>("header"),      in.required<QList<Option>>("options"),
            in.optional<bool>("multiSelect"),    in.optional<bool>("required"),
            in.optional<bool>("allowCustomAnswer")};
}

QStringList Z5Questions::Question::toggled(const QString& label, const QStringList& selection) const
{
    if (selection.contains(label)) {
        QStringList rest = selection;
        rest.removeAll(label);
        return rest;
    }
    if (multiSelect == true)
        return selection + QStringList{label};
    return {label};
}

Z5Questions::Request Z5Questions::Request::decode(const QJsonValue& json)
{
    const JsonReader in(json, "Z5Questions.Request");
    return {in.required<QString>("requestId"), in.required<QList<Question>>("questions"),
            in.tried<QString>("revision")};
}

Z5Questions Z5Questions::decode(const QJsonValue& json)
{
    return {JsonReader(json, "Z5Questions").required<QList<Request>>("requests")};
}
