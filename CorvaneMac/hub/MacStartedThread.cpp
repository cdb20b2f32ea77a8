#include "hub/MacStartedThread.h"

#include "platform/StringTable.h"

QString MacStartError::localizedDescription() const
{
    switch (m_kind) {
    case Kind::staleCatalog:
        return localized("The machine's catalog changed. The list is refreshed; check it and start again.",
                         "MacTalkDelivery");
    case Kind::confirmationRequired:
        return localized("Review the message and confirm to start.", "MacTalkDelivery");
    case Kind::uncertain:
        return localized("Couldn't confirm the start. Check Threads before starting again.", "MacTalkDelivery");
    }
    return {};
}

const char* MacStartError::what() const noexcept
{
    switch (m_kind) {
    case Kind::staleCatalog:
        return "MacStartError.staleCatalog";
    case Kind::confirmationRequired:
        return "MacStartError.confirmationRequired";
    case Kind::uncertain:
        return "MacStartError.uncertain";
    }
    return "MacStartError";
}
