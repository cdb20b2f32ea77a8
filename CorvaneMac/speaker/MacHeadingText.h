#pragma once

#include "hub/SessionCard.h"
#include "speaker/MacStripStatus.h"

#include <QList>
#include <QString>

#include <optional>

class MacHubModel;

// The four texts of the home heading (and the strip's title and detail) for a persona status: the
// status's label and tone, and a title naming the thread or line being spoken where the session
// list allows.
struct MacHeadingText {
    QString label;
    MacStripStatus::Tone tone = MacStripStatus::Tone::normal;
    QString title;
    QString detail;

    bool operator==(const MacHeadingText&) const = default;

    // `sessions` is the merged session list; without it `extraSessions` is merged into the hub's.
    // Reads the hub model's published values and changes nothing. Main thread only.
    static MacHeadingText make(const MacStripStatus& status, const MacHubModel& hub,
                               const QList<SessionCard>& extraSessions,
                               const std::optional<QList<SessionCard>>& sessions);

    // A card's display name, with its disambiguating subtitle among `cards` after " · ".
    static QString cardTitle(const SessionCard& card, const QList<SessionCard>& cards);
};
