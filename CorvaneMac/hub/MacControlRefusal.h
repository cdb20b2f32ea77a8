#pragma once

#include "platform/LocalizedError.h"

#include <QString>

#include <optional>
#include <variant>

class QByteArray;

// A control request the hub refused, or one refused before sending because its body was too
// large. It has no text of its own: callers phrase the status and the hub's refusal code.
class MacVoiceRequestError final : public std::exception
{
public:
    MacVoiceRequestError(int status, std::optional<QString> code) : status(status), code(std::move(code)) {}

    // A request body over the control calls' limit, refused before sending.
    static MacVoiceRequestError bodyTooLarge();

    const char* what() const noexcept override { return "MacVoiceRequestError"; }

    friend bool operator==(const MacVoiceRequestError& a, const MacVoiceRequestError& b)
    {
        return a.status == b.status && a.code == b.code;
    }

    int status;
    std::optional<QString> code;  // kept exactly as the hub sent it
};

// The hub's reply did not confirm the change that was asked for. Its single case is `unknown`:
// all values are equal.
class MacAcknowledgementError final : public LocalizedError
{
public:
    QString localizedDescription() const override;
    const char* what() const noexcept override { return "MacAcknowledgementError.unknown"; }

    friend bool operator==(const MacAcknowledgementError&, const MacAcknowledgementError&) { return true; }
};

inline size_t qHash(const MacAcknowledgementError&, size_t seed = 0) noexcept
{
    return seed;
}

using MacControlFailure = std::variant<MacVoiceRequestError, MacAcknowledgementError>;

// The failure of a control reply whose status is neither 200 nor 401: the refusal body's "code",
// else its "error", as a MacVoiceRequestError; `unknown` when it names neither or is no refusal.
MacControlFailure controlRefusalFailure(int status, const QByteArray& body);
