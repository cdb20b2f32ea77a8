/*
 * Picks a recipient only when the hub's choice is unambiguous, then decides separately whether the
 * draft may go out unattended; failing that second test still leaves the recipient selected.
 */
#include "talk/RecipientPreselection.h"

#include "hub/DisplayText.h"
#include "talk/RecipientChoices.h"

using namespace Qt::StringLiterals;

namespace {

bool isPreselectable(const Suggestion& suggestion, const QList<SessionCard>& verdictCandidates)
{
    // A risky suggestion is still pre-selected when the hub said plainly not to send it by itself.
    const bool riskAccepted = !suggestion.risky || suggestion.autoSendVoice == false;
    // Both counts matter: with two candidates of which one is reachable, verdictCandidates holds a
    // single card, yet nothing is pre-selected because the hub itself named two.
    return !suggestion.tripwireRisky && riskAccepted && suggestion.verdict == u"send"_s
           && suggestion.candidates.size() == 1 && verdictCandidates.size() == 1;
}

// With the capture aimed at A and the target B, a missing or blank address blocks automatic
// sending.
bool lockAllowsAutoSend(const Suggestion& suggestion, const std::optional<SessionCard>& lockedRecipient,
                        const SessionCard& target)
{
    return !lockedRecipient || isSameRecipient(*lockedRecipient, target)
           || (suggestion.address && !suggestion.address->trimmed().isEmpty());
}

}  // namespace

RecipientPreselection preselectRecipient(const Suggestion& suggestion, const QList<SessionCard>& verdictCandidates,
                                         const std::optional<SessionCard>& lockedRecipient, const QString& draft)
{
    if (!isPreselectable(suggestion, verdictCandidates))
        return {};
    const SessionCard& target = verdictCandidates.constFirst();
    const bool autoEligible = suggestion.autoSendVoice == true && !suggestion.risky && !suggestion.uncertain
                              && lockAllowsAutoSend(suggestion, lockedRecipient, target)
                              && !looksLikeShellCommand(draft);
    return {target, autoEligible};
}
