#pragma once

#include "hub/SessionCard.h"
#include "platform/LocalizedError.h"

#include <QHashFunctions>
#include <QString>

#include <optional>

// A thread the hub proved it started: by its direct reply (with the thread's card) or by the
// start's delivery receipt (without one).
struct MacStartedThread {
    QString origin;
    QString thread;
    std::optional<SessionCard> session;

    bool operator==(const MacStartedThread&) const = default;
};

// Why a thread start did not give a thread.
class MacStartError final : public LocalizedError
{
public:
    enum class Kind {
        staleCatalog,          // the machine's catalog changed since the start was prepared
        confirmationRequired,  // the hub wants the user to confirm this start
        uncertain,             // the start may have reached the hub, but nothing proves it
    };

    explicit MacStartError(Kind kind) : m_kind(kind) {}

    Kind kind() const { return m_kind; }
    QString localizedDescription() const override;
    const char* what() const noexcept override;

    friend bool operator==(const MacStartError&, const MacStartError&) = default;

private:
    Kind m_kind;
};

inline size_t qHash(const MacStartError& error, size_t seed = 0) noexcept
{
    return qHash(static_cast<int>(error.kind()), seed);
}
