#pragma once

#include "platform/LocalizedError.h"

#include <QNetworkReply>

// A hub request that ended without an HTTP reply to judge (or whose body broke off after the
// status arrived). Callers tell the kinds apart; cancellation of the calling task is not one of
// them but a CancellationError.
class HubTransportError final : public LocalizedError
{
public:
    enum class Kind { timedOut, connectionLost, cannotConnect, other };

    HubTransportError(Kind kind, QNetworkReply::NetworkError networkError)
        : m_kind(kind), m_networkError(networkError)
    {
    }

    // The kind of a failed reply's network error; Qt reports its own idle time-out as a cancel.
    static HubTransportError fromNetworkError(QNetworkReply::NetworkError networkError);

    Kind kind() const { return m_kind; }
    QNetworkReply::NetworkError networkError() const { return m_networkError; }

    QString localizedDescription() const override;
    const char* what() const noexcept override;

private:
    Kind m_kind;
    QNetworkReply::NetworkError m_networkError;
};
