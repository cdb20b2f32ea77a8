#pragma once

#include "hub/HeldCardAnswer.h"
#include "hub/JsonReader.h"
#include "hub/MacStartedThread.h"
#include "hub/MacTalkResults.h"
#include "hub/SessionCard.h"

#include <QJsonValue>
#include <QString>

#include <array>
#include <optional>

// The hub's record of one delivery, found by its delivery key: inside a delivery's reply, or
// looked up after the reply was lost. A receipt proves something only for the delivery whose key
// digest it carries (MacDeliveryKey::isNamedBy) and only through the judgement for that kind of
// delivery below; each judgement gives none when the receipt proves nothing.
struct MacDeliveryReceipt {
    enum class Outcome { delivered, queued, settled, refused, review, unknown };

    Outcome outcome = Outcome::unknown;
    std::optional<QString> route;  // "utterance", "card_answer", "tell" or "start"
    std::optional<QString> origin;
    std::optional<QString> thread;
    std::optional<QString> deliveryId;
    std::optional<QString> at;  // when the receipt was made, ISO 8601
    std::optional<QString> code;  // the refusal code of a refused delivery
    std::optional<QString> requestId;  // the agent question the delivery answered
    std::optional<QString> state;  // that question's state afterwards
    std::optional<qint64> index;  // the option chosen in that question
    // Absent when the key is; a null or any other value than text reads as the empty text, which
    // names no key.
    std::optional<QString> keySha256;

    // Throws DecodeError; an outcome outside the six names fails the receipt.
    static MacDeliveryReceipt decode(const QJsonValue& json);
    bool operator==(const MacDeliveryReceipt&) const = default;

    // origin and thread, where the receipt names them, are the recipient's (exact comparison).
    bool matchesRecipient(const QString& recipientOrigin, const QString& recipientThread) const;

    // An utterance upload's receipt: "review" gives responseUnavailable; "settled" gives settled
    // when it names a valid question and option (those expected, when given); "refused" throws
    // the receipt's refusal. Needs route "utterance" and a readable time.
    std::optional<MacCaptureOutcome> captureOutcome(const std::optional<QString>& expectedCard,
                                                    std::optional<qint64> expectedIndex) const;
    // A card answer's receipt: true when it shows this answer settled on this question; a refused
    // receipt about the question throws its refusal. False proves nothing.
    bool cardAnswerSettled(const HeldCardAnswer& answer) const;
    // A tell's receipt for this recipient: a playback command, delivered or queued (with the
    // delivered message's identifier); a refused receipt throws its refusal.
    std::optional<MacTellResult> tellOutcome(const SessionCard& recipient) const;
    // A thread start's receipt: the started thread (without its card) when delivered.
    std::optional<MacStartedThread> startedThread() const;
    // The playback command the receipt stands for: settled (dispatched) or refused with the code
    // "unavailable" or "refused", when it names no message, question or option.
    std::optional<MacSpeechCommand> speechCommand() const;

private:
    bool isFrom(const char* expectedRoute) const;
};

constexpr std::array<JsonName<MacDeliveryReceipt::Outcome>, 6> deliveryReceiptOutcomeNames{{
    {MacDeliveryReceipt::Outcome::delivered, QLatin1StringView("delivered")},
    {MacDeliveryReceipt::Outcome::queued, QLatin1StringView("queued")},
    {MacDeliveryReceipt::Outcome::settled, QLatin1StringView("settled")},
    {MacDeliveryReceipt::Outcome::refused, QLatin1StringView("refused")},
    {MacDeliveryReceipt::Outcome::review, QLatin1StringView("review")},
    {MacDeliveryReceipt::Outcome::unknown, QLatin1StringView("unknown")},
}};
constexpr const auto& jsonNames(std::type_identity<MacDeliveryReceipt::Outcome>)
{
    return deliveryReceiptOutcomeNames;
}

// The failure a refused receipt stands for, by its code: "confirmation_required" HubError
// confirmationRequired, "forbidden" HubError http 403 without message, any other code (or none)
// MacTalkRefusal refused with that code.
[[noreturn]] void throwReceiptRefusal(const std::optional<QString>& code);
