#pragma once

#include <QtGlobal>

// Orders results that replace one copy held by the model: each request takes a ticket before it
// starts, and only a result (or a reported failure) newer than the last one applied may take
// effect, whatever order the replies come back in. Never reset, not even by a disconnect.
struct MacSnapshotOrder {
    qint64 issued = 0;    // the last ticket handed out
    qint64 accepted = 0;  // the ticket of the last result applied or failure reported

    // The next ticket, strictly greater than every one handed out before.
    qint64 take() { return ++issued; }
    // True, and the ticket becomes the accepted one, when it is newer than the accepted one;
    // false (nothing changes) for a stale ticket.
    bool accept(qint64 ticket);

    bool operator==(const MacSnapshotOrder&) const = default;
};
