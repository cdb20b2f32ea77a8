#pragma once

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

    bool operator==(const MacApprovalRequest&) const = default;
};
