#pragma once

#include "hub/SessionCard.h"
#include "platform/LocalizedError.h"

#include <QJsonValue>
#include <QString>

#include <optional>

// The hub's reply when a thread was started.
struct StartedThread {
    QString origin;
    QString thread;
    SessionCard session;
    std::optional<QString> receipt;
    std::optional<bool> replayed;

    static StartedThread decode(const QJsonValue& json);
    bool operator==(const StartedThread&) const = default;
};

// No agent on the chosen machine can run commands.
class NoAgentError final : public LocalizedError
{
public:
    QString localizedDescription() const override;
    const char* what() const noexcept override { return "NoAgentError"; }
};
