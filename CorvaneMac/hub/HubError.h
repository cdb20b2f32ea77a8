#pragma once

#include "platform/LocalizedError.h"

#include <QString>

#include <optional>

class QByteArray;

// How a hub request failed at the transport or generic level. Made once where the reply was
// judged and passed up unchanged; hub texts it carries were cleaned when it was made.
class HubError final : public LocalizedError
{
public:
    enum class Kind { speechRecognitionUnavailable, http, busy, unauthorized, confirmationRequired, badResponse };

    static HubError speechRecognitionUnavailable(std::optional<QString> detail);
    static HubError http(int status, QString message);
    static HubError busy();
    static HubError unauthorized();
    static HubError confirmationRequired();
    static HubError badResponse();

    Kind kind() const { return m_kind; }
    // The reply's status for `http`; 0 for the other kinds.
    int status() const { return m_status; }
    // The hub's message for `http`; empty for the other kinds.
    const QString& message() const { return m_message; }
    // The hub's detail for `speechRecognitionUnavailable`; none for the other kinds.
    const std::optional<QString>& detail() const { return m_detail; }

    QString localizedDescription() const override;
    const char* what() const noexcept override;

    friend bool operator==(const HubError& a, const HubError& b)
    {
        return a.m_kind == b.m_kind && a.m_status == b.m_status && a.m_message == b.m_message
            && a.m_detail == b.m_detail;
    }

private:
    explicit HubError(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    int m_status = 0;
    QString m_message;
    std::optional<QString> m_detail;
};

// The failure a hub reply stands for, judged from its HTTP status and body ("code", "error" and
// "detail" texts of a JSON object); none for a 2xx reply, whose body belongs to the caller.
std::optional<HubError> hubErrorForReply(int status, const QByteArray& body);

// The explanation shown instead of an error's own text when the hub refused cross-machine
// control (an `http` failure with status 403); none for every other error.
std::optional<QString> crossMachineRefusalMessage(const std::exception& error);
