#pragma once

// The user's word that a request may reach the hub as confirmed. Only the panel's confirmation
// sheet gives one, when the user confirms its request in time and under the same pairing, so no
// model can confirm an action on the user's behalf. A request that takes one sends
// "confirmed": true exactly when one is given.
class UserConfirmation final {
private:
    UserConfirmation() = default;

    friend class MacPanelState;
    friend struct UserConfirmationTestPeer;
};
