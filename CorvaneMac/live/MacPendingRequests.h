#pragma once

#include <QByteArray>
#include <QList>

// When the approval requests and secret requests waiting on the hub expire, in the hub's order
// (seconds since 1970). The panel counts those still ahead of the current time.
struct MacPendingRequests {
    QList<double> approvals;
    QList<double> secrets;

    bool operator==(const MacPendingRequests&) const = default;

    // The expiries of the requests in state "pending" (exact case) of a GET "/v1/approvals"
    // reply; none while approvals are not enabled. Throws DecodeError for another shape.
    static QList<double> approvalExpiries(const QByteArray& reply);
    // The expiries of a GET "/v1/secret-requests" reply. Throws DecodeError for another shape.
    static QList<double> secretExpiries(const QByteArray& reply);
};
