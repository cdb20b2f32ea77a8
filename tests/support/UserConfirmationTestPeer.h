#pragma once

#include "hub/UserConfirmation.h"

// Gives a test the confirmation the panel's sheet gives once the user confirmed.
struct UserConfirmationTestPeer {
    static UserConfirmation given() { return UserConfirmation(); }
};
