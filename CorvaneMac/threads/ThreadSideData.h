#pragma once

#include "hub/SessionCard.h"
#include "hub/ThreadDelegate.h"
#include "hub/Z5Detail.h"
#include "hub/Z5Questions.h"
#include "threads/MacApprovalRequest.h"
#include "threads/MacThreadRichCard.h"

#include <QList>
#include <QString>

#include <optional>

// What an open thread reads besides its messages, and the rules by which it takes it in. Pure.

// The thread id holds "%": it is sent encoded, and neither its Z5 records nor its cards are read.
bool isEncodedThread(const SessionCard& card);
// A thread of the remote agent workspace: not encoded, and its id starts with "z5:" or its route
// is "z5".
bool isZ5Thread(const SessionCard& card);

// The four side reads of one thread read; an absent member is a read that was not made or failed.
struct ThreadSideResults {
    std::optional<std::optional<Z5Detail>> detail;
    std::optional<std::optional<Z5Questions>> questions;
    std::optional<MacThreadRichCards> cards;
    std::optional<MacApprovalList> approvals;
};

// The approvals of the listing that wait on this thread now: pending, expiring after `now`
// (seconds since 1970), of the card's origin, and naming its thread (by session only when the
// request names no thread). None while approvals are off.
QList<MacApprovalRequest> approvalsOfThread(const MacApprovalList& list, const SessionCard& card, double now);

// What tells two delegates apart: the activity, else the thread, else the title and role.
QString delegateKey(const ThreadDelegate& delegate);

// The reply's delegates as they came, then the Z5 sub-agents not already among them.
QList<ThreadDelegate> mergedDelegates(const QList<ThreadDelegate>& replied, const std::optional<Z5Detail>& detail);
