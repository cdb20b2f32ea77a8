#pragma once

#include "hub/HubClient.h"
#include "hub/MachineInfo.h"
#include "platform/CancelToken.h"

#include <QList>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

class MacHubModel;

// The hub's machine list, or why it could not be read.
struct MachineListRead {
    std::optional<QList<MachineInfo>> machines;
    std::exception_ptr failure;
};

// Reads the machine list with `client` through the hub model's pairing-guarded call; never throws.
// A hub model gone before the call reads as a cancellation.
QCoro::Task<MachineListRead> readMachineList(QPointer<MacHubModel> hub, HubClient client, CancelToken token);
