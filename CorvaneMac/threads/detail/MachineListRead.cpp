/*
 * Turns the outcome of a guarded machine-list call into a value, so failures reach the awaiting
 * caller as data.
 */
#include "threads/detail/MachineListRead.h"

#include "hub/HubRecordReads.h"
#include "live/MacHubModel.h"

QCoro::Task<MachineListRead> readMachineList(QPointer<MacHubModel> hub, HubClient client, CancelToken token)
{
    MachineListRead read;
    // Named: a capturing temporary in the awaiting expression is mishandled by the compiler.
    PairedOperation<QList<MachineInfo>> machines = [](HubClient paired, CancelToken inner) {
        return HubRecordReads::machines(paired, inner);
    };
    try {
        // The QPointer turns null once the model is destroyed; throwing here lands in the catch
        // below, like a failed call.
        if (!hub)
            throw CancellationError();
        read.machines = co_await hub->withPairedClient<QList<MachineInfo>>(client, false, token, std::move(machines));
    } catch (...) {
        read.failure = std::current_exception();
    }
    co_return read;
}
