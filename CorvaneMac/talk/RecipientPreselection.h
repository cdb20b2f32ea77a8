#pragma once

#include "hub/SessionCard.h"
#include "hub/Suggestion.h"

#include <QList>
#include <QString>

#include <optional>

// The recipient chosen for the user before review, and whether the draft may then go out by
// itself once the countdown ends.
struct RecipientPreselection {
    std::optional<SessionCard> target;
    bool autoEligible = false;

    bool operator==(const RecipientPreselection&) const = default;
};

// Only a safe "send" to exactly one candidate, which is also the one eligible verdict candidate,
// is pre-selected; it may go out by itself only when the hub asked for that, nothing is risky or
// uncertain, the capture was not aimed at someone else (unless the hub named the form of address)
// and the draft does not look like a shell command.
RecipientPreselection preselectRecipient(const Suggestion& suggestion, const QList<SessionCard>& verdictCandidates,
                                         const std::optional<SessionCard>& lockedRecipient, const QString& draft);
