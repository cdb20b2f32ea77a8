#pragma once

#include "hub/Pairing.h"

#include <QString>

#include <optional>

// A Long replies mode to set, with the local model for the mode "local".
struct MacSummaryChange {
    QString mode;
    std::optional<QString> model;

    bool operator==(const MacSummaryChange&) const = default;
};

// A Long replies change not yet saved, for one machine of one hub pairing.
struct MacSummaryDraft {
    Pairing pairing;
    QString origin;
    MacSummaryChange change;

    bool operator==(const MacSummaryDraft&) const = default;
};
