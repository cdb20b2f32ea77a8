#pragma once

#include "hub/Pairing.h"

// The hub as the talk pipeline reaches it; every call goes to pairing().
class MacTalkHub {
public:
    virtual ~MacTalkHub() = default;

    virtual Pairing pairing() const = 0;
};
