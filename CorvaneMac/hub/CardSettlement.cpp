#include "hub/CardSettlement.h"

#include "hub/JsonReader.h"

using namespace Qt::StringLiterals;

CardSettlement CardSettlement::decode(const QJsonValue& json)
{
    const JsonReader in(json, "CardSettlement");
    return {in.required<QString>("id"), in.required<QString>("state"), in.optional<qint64>("index"),
            in.optional<QString>("origin"), in.optional<QString>("thread")};
}

bool CardSettlement::isCardOf(const HeldCardAnswer& answer) const
{
    return id == answer.id && (!origin || *origin == answer.origin) && (!thread || *thread == answer.thread);
}

bool CardSettlement::matches(const HeldCardAnswer& answer) const
{
    return isCardOf(answer) && state == "answered"_L1 && index == answer.index;
}
