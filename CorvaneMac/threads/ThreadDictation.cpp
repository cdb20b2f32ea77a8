/*
 * Builds voice drafts and reads their state back from values alone, touching no recorder and no
 * timer. The state follows from a draft's fields: no text means transcribing, a set `ends` means
 * counting down, and the pause flag separates the other two. Neither draft maker sets `ends`, so
 * neither starts a countdown.
 */
#include "threads/ThreadDictation.h"

#include "hub/DisplayText.h"
#include "platform/TextHelpers.h"

#include <algorithm>
#include <cmath>

namespace ThreadDictation {

VoiceDraft transcribingDraft()
{
    VoiceDraft draft;
    draft.risky = true;  // nothing may send a draft whose words are not known yet
    draft.cooldownTotal = DraftCooldownWithoutCountdown;
    return draft;
}

VoiceDraft restoredDraft(const QString& text)
{
    VoiceDraft draft;
    draft.text = text;
    draft.risky = looksLikeShellCommand(text);
    draft.tripwireRisky = draft.risky;
    draft.cooldownTotal = DraftCooldownWithoutCountdown;
    return draft;
}

QString combinedText(const std::optional<QString>& kept, const QString& transcript)
{
    const QString words = trimmedWhiteSpaceAndNewlines(sanitizedDisplayText(transcript));
    // Only the new words are cleaned; kept text passes as it stands. Kept "fix the" with
    // transcript " bug " gives "fix the bug".
    if (!kept || kept->isEmpty())
        return words;
    return words.isEmpty() ? *kept : *kept + u' ' + words;
}

double clampedCooldown(double seconds)
{
    // NaN compares false with everything, so it would slip through both limits below.
    if (!std::isfinite(seconds))
        return DefaultCooldown;
    return std::min(std::max(seconds, ShortestCooldown), LongestCooldown);
}

ThreadDictationState reviewStateOf(const std::optional<VoiceDraft>& voice)
{
    if (!voice)
        return ThreadDictationState::idle;
    // Tested before `ends`, so a draft without words never counts down.
    if (!voice->text)
        return ThreadDictationState::transcribing;
    if (voice->ends)
        return ThreadDictationState::countingDown;
    return voice->countdownPaused ? ThreadDictationState::countdownPaused : ThreadDictationState::reviewing;
}

}  // namespace ThreadDictation
