#pragma once

#include "platform/LocalizedError.h"

#include <QString>

#include <optional>

// Why the hub refused a talk delivery (an utterance, a tell, a card answer or a thread start).
// Any case means trying again would not help.
class MacTalkRefusal final : public LocalizedError
{
public:
    enum class Kind { deliveryFailed, refused, receiptsFull, receiptsUnavailable };

    // A delivery the hub reports failed or expired, with its explanation (cleaned and cut).
    static MacTalkRefusal deliveryFailed(std::optional<QString> detail);
    // The hub refused the send; its code is kept, never shown.
    static MacTalkRefusal refused(std::optional<QString> code = std::nullopt);
    static MacTalkRefusal receiptsFull() { return MacTalkRefusal(Kind::receiptsFull); }
    static MacTalkRefusal receiptsUnavailable() { return MacTalkRefusal(Kind::receiptsUnavailable); }

    Kind kind() const { return m_kind; }
    // The hub's explanation of a failed delivery; none for the other kinds.
    const std::optional<QString>& detail() const { return m_detail; }
    // The hub's code of a refused send; none for the other kinds.
    const std::optional<QString>& code() const { return m_code; }

    QString localizedDescription() const override;
    const char* what() const noexcept override;

    friend bool operator==(const MacTalkRefusal&, const MacTalkRefusal&) = default;

private:
    explicit MacTalkRefusal(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    std::optional<QString> m_detail;
    std::optional<QString> m_code;
};

// The hub wants the speaker verified before it routes text, so the capture goes up as audio.
// Never shown to the user.
class MacVoiceRouteError final : public std::exception
{
public:
    const char* what() const noexcept override { return "MacVoiceRouteError.verificationRequired"; }
};
