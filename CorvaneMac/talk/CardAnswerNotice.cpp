/*
 * Chooses the user's message for a card answer's result; pending and unknown share the
 * unconfirmed-delivery text that push-to-talk supplies.
 */
#include "talk/CardAnswerNotice.h"

#include "platform/StringTable.h"
#include "talk/MacPushToTalk.h"

std::optional<QString> cardAnswerNotice(MacCardAnswerResult result)
{
    switch (result) {
    case MacCardAnswerResult::answered:
        return std::nullopt;
    case MacCardAnswerResult::settled:
        return localized("The card already shows this answer. This attempt is unconfirmed.", "MacTalkDelivery");
    case MacCardAnswerResult::closed:
        return localized("This question is closed.", "MacTalkDelivery");
    case MacCardAnswerResult::pending:
    case MacCardAnswerResult::unknown:
        return MacPushToTalk::unconfirmedDeliveryError();
    }
    // Reached only by a value that matches no case, which gives no notice.
    return std::nullopt;
}
