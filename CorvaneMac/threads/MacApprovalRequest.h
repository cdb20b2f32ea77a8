#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// One tool approval an agent waits for.
struct MacApprovalRequest {
    QString id;
    QString agent;
    QString origin;
    QString session;
    QString thread;
    QString project;
    QString tool;
    QString inputText;
    QString digest;
    std::optional<QString> device;
    qint64 expiresAt = 0;  // whole seconds since 1970
    QString state;  // "pending" while the request is open
    std::optional<bool> desktopApprove;

    // Strict: every key but device and desktop_approve is required, expires_at a whole number.
    static MacApprovalRequest decode(const QJsonValue& json);
    bool operator==(const MacApprovalRequest&) const = default;
};

// The hub's approvals listing. A request without its own desktop_approve takes the listing's.
struct MacApprovalList {
    bool enabled = false;
    std::optional<bool> desktopApprove;
    QList<MacApprovalRequest> requests;

    // Strict: one bad request fails the whole listing.
    static MacApprovalList decode(const QJsonValue& json);
    bool operator==(const MacApprovalList&) const = default;
};
