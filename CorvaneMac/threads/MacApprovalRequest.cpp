/*
 * Decodes the approvals listing strictly, then lets the listing's desktop_approve stand in where a
 * request brings none of its own.
 */
#include "threads/MacApprovalRequest.h"

#include "hub/JsonReader.h"

MacApprovalRequest MacApprovalRequest::decode(const QJsonValue& json)
{
    const JsonReader in(json, "MacApprovalRequest");
    // The values fill the struct by position, so their order must follow the field order; two
    // swapped strings would still compile.
    return {in.required<QString>("id"),          in.required<QString>("agent"),
            in.required<QString>("origin"),      in.required<QString>("session"),
            in.required<QString>("thread"),      in.required<QString>("project"),
            in.required<QString>("tool"),        in.required<QString>("input_text"),
            in.required<QString>("digest"),      in.optional<QString>("device"),
            in.required<qint64>("expires_at"),   in.required<QString>("state"),
            in.optional<bool>("desktop_approve")};
}

MacApprovalList MacApprovalList::decode(const QJsonValue& json)
{
    const JsonReader in(json, "MacApprovalList");
    MacApprovalList list{in.required<bool>("enabled"), in.optional<bool>("desktop_approve"),
                         in.required<QList<MacApprovalRequest>>("requests")};
    for (MacApprovalRequest& request : list.requests) {
        // This tests presence, not value: under a listing with true, a request that says false
        // stays false, and only one without the key becomes true. If the listing has none either,
        // the field stays unset.
        if (!request.desktopApprove)
            request.desktopApprove = list.desktopApprove;
    }
    return list;
}
