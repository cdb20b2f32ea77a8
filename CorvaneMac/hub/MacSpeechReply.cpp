#include "hub/MacSpeechReply.h"

#include "hub/JsonReader.h"

using namespace Qt::StringLiterals;

MacSpeechReply MacSpeechReply::decode(const QJsonValue& json)
{
    const JsonReader in(json, "MacSpeechReply");
    return {in.required<QString>("verdict"),
            in.required<QString>("transcript"),
            in.required<QString>("address"),
            in.required<QString>("message"),
            in.required<QString>("command"),
            in.required<QString>("status"),
            in.required<bool>("risky"),
            in.required<QList<SessionCard>>("candidates"),
            in.required<QList<SessionCard>>("sessions"),
            in.optional<QString>("echo")};
}

std::optional<MacSpeechCommand> MacSpeechReply::speechCommand() const
{
    const bool isPlaybackWord = command == "repeat"_L1 || command == "more"_L1;
    if (verdict != "speech_command"_L1 || !isPlaybackWord || status.isEmpty())
        return std::nullopt;
    if (!address.isEmpty() || !message.isEmpty() || !candidates.isEmpty() || !sessions.isEmpty())
        return std::nullopt;
    return speechCommandStatus(status);
}
