#pragma once

#include "platform/AutostartEntry.h"

#include <QList>

// An autostart entry whose status tests set; it records each register and unregister and takes
// the change unless told to fail.
class FakeAutostartEntry final : public AutostartEntry {
public:
    Status status() const override
    {
        ++reads;
        return current;
    }
    bool registerEntry() override { return change(true); }
    bool unregisterEntry() override { return change(false); }

    Status current = Status::notRegistered;
    bool fails = false;
    mutable int reads = 0;
    // true for each register, false for each unregister, in order.
    QList<bool> calls;

private:
    bool change(bool on)
    {
        calls.append(on);
        if (fails)
            return false;
        current = on ? Status::enabled : Status::notRegistered;
        return true;
    }
};
