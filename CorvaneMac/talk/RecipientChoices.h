#pragma once

#include "hub/SessionCard.h"
#include "hub/Suggestion.h"

#include <QList>
#include <QString>

#include <optional>

// Whom a routed draft can go to. Every card returned comes from `eligible` (the controller's
// eligible recipients), so it is the current copy of that recipient, never the suggestion's copy.

// Identifiers from the hub are compared as exact UTF-8 bytes.
bool isSameRecipient(const QString& origin, const QString& thread, const SessionCard& card);
bool isSameRecipient(const SessionCard& a, const SessionCard& b);

// The first eligible card of the same recipient as `card`; none when it is not eligible.
std::optional<SessionCard> matchingEligibleRecipient(const SessionCard& card, const QList<SessionCard>& eligible);

// "send", "tie", "none", "ask" and "unroutable": the verdicts whose review offers recipients.
bool isDeliverableVerdict(const QString& verdict);

// The eligible recipients the suggestion's verdict names, in the suggestion's order.
QList<SessionCard> verdictCandidates(const std::optional<Suggestion>& suggestion, const QList<SessionCard>& eligible);

// Everyone the review card offers: the suggestion's sessions, then its verdict candidates, then
// every other eligible recipient, each recipient once. Empty unless the verdict is deliverable.
QList<SessionCard> recipientChoices(const std::optional<Suggestion>& suggestion, const QList<SessionCard>& eligible);
