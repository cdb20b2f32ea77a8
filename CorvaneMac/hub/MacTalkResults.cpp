#include "hub/MacTalkResults.h"

#include "platform/StringTable.h"

using namespace Qt::StringLiterals;

QString speechCommandText(MacSpeechCommand command)
{
    switch (command) {
    case MacSpeechCommand::dispatched:
        return localized("Playback requested.", "MacTalkDelivery");
    case MacSpeechCommand::unavailable:
        return localized("Playback is unavailable.", "MacTalkDelivery");
    case MacSpeechCommand::refused:
        return localized("The hub refused the playback command.", "MacTalkDelivery");
    case MacSpeechCommand::unknown:
        return localized("Couldn’t confirm the playback command.", "MacTalkDelivery");
    }
    return {};
}

MacSpeechCommand speechCommandStatus(const QString& status)
{
    if (status == "ok"_L1)
        return MacSpeechCommand::dispatched;
    if (status == "empty"_L1 || status == "unavailable"_L1 || status == "disabled"_L1)
        return MacSpeechCommand::unavailable;
    if (status == "confirmation_required"_L1)
        return MacSpeechCommand::refused;
    return MacSpeechCommand::unknown;
}
