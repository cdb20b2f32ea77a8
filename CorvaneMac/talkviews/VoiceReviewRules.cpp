/*
 * Decides whether a draft counts as shown and which hint replaces the countdown bar, working from
 * the arguments alone.
 */
#include "talkviews/VoiceReviewRules.h"

#include "platform/StringTable.h"

namespace {

// How far the draft may reach past the viewport's edges and still count as shown.
constexpr qreal EdgeTolerance = 2;

}  // namespace

// The whole draft must fit: in a viewport 300 high, one spanning -2 to 302 passes, while one 320
// high fails at any scroll position. Empty sizes fail too.
bool isDraftExposed(const QRectF& frame, const QSizeF& viewport)
{
    if (!(viewport.width() > 0 && viewport.height() > 0 && frame.width() > 0 && frame.height() > 0))
        return false;
    return frame.top() >= -EdgeTolerance && frame.top() < viewport.height()
        && frame.bottom() <= viewport.height() + EdgeTolerance && frame.left() >= -EdgeTolerance
        && frame.right() <= viewport.width() + EdgeTolerance;
}

// The first match wins, so a choice that needs the panel outranks a missing recipient or a pause.
std::optional<QString> countdownHint(const CountdownHintInputs& in)
{
    if (in.choiceNeedsPanel) {
        if (in.hasPendingDelivery && !in.hasReviewError && !in.editing && !in.choosingRecipient)
            return localized("Click the panel, then choose Send or Cancel.", "MacPolish");
        if (in.unresolvedDelivery)
            return localized("Click the panel to choose.", "MacTalkDelivery");
        return localized("Click the panel, then select Cancel to discard.", "MacPolish");
    }
    if (in.unresolvedDelivery || in.hasHeldAnswer)
        return std::nullopt;
    if (!in.hasTarget)
        return localized("Choose a recipient to send.", "MacPolish");
    if (in.countdownPaused)
        return localized("Automatic send paused. Select Send when ready.", "MacPolish");
    return std::nullopt;
}
