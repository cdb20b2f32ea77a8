#pragma once

#include "platform/LocalizedError.h"

// The hub refused the paired token while a delivery receipt was being looked up. It tells the
// user what an unauthorized hub reply does, and counts as a rejection of the pairing.
class MacPairingRejectedDuringRecovery final : public LocalizedError
{
public:
    QString localizedDescription() const override;
    const char* what() const noexcept override { return "MacPairingRejectedDuringRecovery"; }
};
