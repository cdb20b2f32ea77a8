#pragma once

#include "hub/MacDeviceKind.h"
#include "hub/MacModelBrand.h"
#include "hub/MachineInfo.h"
#include "hub/SessionCard.h"

#include <QList>
#include <QString>

#include <optional>

class MacHubModel;
struct MacStripStatus;

// What the home heading and the strip show beside the persona's status: the brand of the agent
// being spoken, the kind of its machine, and a tooltip naming agent, machine and voice.
struct MacHeadingIcons {
    std::optional<MacModelBrand> modelBrand;
    std::optional<MacDeviceKind> deviceKind;
    QString tooltip;

    bool operator==(const MacHeadingIcons&) const = default;

    // The thread is found from the meter's metadata when it has content, else from the status's
    // line, else from the newest recent line; the agent and the machine from the metadata first,
    // then the thread's card, the line and the selected speaker. `machines` are those the caller
    // shows; `sessions` the merged session list, else `extraCards` merged into the hub's. Reads the
    // hub model's published values and changes nothing. Main thread only.
    static MacHeadingIcons make(const MacStripStatus& status, const MacHubModel& hub,
                                const QList<SessionCard>& extraCards, const QList<MachineInfo>& machines,
                                const std::optional<QList<SessionCard>>& sessions);
};
