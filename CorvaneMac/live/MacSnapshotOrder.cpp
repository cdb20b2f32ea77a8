#include "live/MacSnapshotOrder.h"

bool MacSnapshotOrder::accept(qint64 ticket)
{
    if (ticket <= accepted)
        return false;
    accepted = ticket;
    return true;
}
