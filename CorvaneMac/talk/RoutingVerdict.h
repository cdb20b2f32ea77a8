#pragma once

#include "hub/Pairing.h"
#include "hub/SessionCard.h"
#include "hub/Suggestion.h"

#include <QList>
#include <QString>

#include <optional>

// What the talk controller knows about the capture whose routing came back.
struct RoutingContext {
    // The draft this capture extends, if any.
    std::optional<QString> continuationPrefix;
    // The recipient the capture was aimed at.
    std::optional<SessionCard> lockedRecipient;
    // The pairing remembered for the capture.
    std::optional<Pairing> pairing;
    QList<SessionCard> eligibleRecipients;
};

// How a routing suggestion ends the capture.
struct RoutingVerdict {
    enum class Kind {
        // The speaker was not the user: the capture is dropped without a notice.
        cancelCapture,
        // Nothing to review: show `notice` (already localised and safe to show).
        notice,
        // Review `draft`, with `target` pre-selected and the countdown allowed by `autoEligible`.
        review,
        // Review the suggestion's held card answer for confirmation; no draft, no target.
        confirmHeldAnswer,
    };

    Kind kind = Kind::notice;
    QString notice;
    QString draft;
    std::optional<SessionCard> target;
    bool autoEligible = false;

    bool operator==(const RoutingVerdict&) const = default;
};

// Decides what a routed capture becomes. `continued` is true when the routed text already began
// with the continuation prefix. Pure: the controller applies the result.
RoutingVerdict routingVerdict(const Suggestion& suggestion, bool continued, const RoutingContext& context);
