#pragma once

#include "hub/MacDeviceKind.h"
#include "hub/MacModelBrand.h"
#include "hub/MachineInfo.h"
#include "hub/SessionCard.h"

#include <QString>

#include <optional>

// One thread of the threads page's list as its row shows it: the card, what the list gives it (its
// subtitle among the display rows, its machine and its attention label) and everything the row
// derives from them once, so that painting reads finished texts. A value: rows are made afresh
// whenever the list's inputs change and compared to find the ones to redraw.
struct MacThreadRow {
    // The mark before the texts, by the card's status (any case), then its archived flag.
    enum class StatusGlyph { working, needs, archived, completed, idle };

    SessionCard session;
    // The machine record of the card's origin, when the history knows it.
    std::optional<MachineInfo> machine;
    // "Approval" or "Needs you".
    std::optional<QString> pendingBadge;
    // Tells the card apart from another of the display rows with the same title.
    std::optional<QString> subtitle;

    bool canOpen = false;
    // The card's display name, cleaned for display.
    QString title;
    // The title, then " · " and the subtitle when there is one.
    QString fullTitle;
    QString detailText;
    bool agentThread = false;
    StatusGlyph glyph = StatusGlyph::idle;
    std::optional<MacModelBrand> brand;
    std::optional<MacDeviceKind> device;
    std::optional<QString> age;
    // No Pin, Settle or Snooze for a thread id holding "%".
    bool hasMenu = true;
    QString accessibilityLabel;
    // Empty while readable, else "History unavailable".
    QString accessibilityValue;

    static MacThreadRow make(SessionCard session, std::optional<MachineInfo> machine,
                             std::optional<QString> pendingBadge, std::optional<QString> subtitle);

    // The row opens its thread: the hub can show its history, or it takes messages.
    static bool canOpenThread(const SessionCard& session);
    static StatusGlyph statusGlyph(const SessionCard& session);
    // Machine, then agent and model, joined with " · "; the cleaned origin when both are empty.
    static QString detailTextOf(const SessionCard& session, const std::optional<MachineInfo>& machine);

    bool operator==(const MacThreadRow&) const = default;
};
