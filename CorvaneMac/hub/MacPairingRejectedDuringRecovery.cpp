#include "hub/MacPairingRejectedDuringRecovery.h"

#include "hub/HubError.h"

QString MacPairingRejectedDuringRecovery::localizedDescription() const
{
    return HubError::unauthorized().localizedDescription();
}
