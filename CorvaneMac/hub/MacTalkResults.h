#pragma once

#include "hub/Suggestion.h"

#include <QString>

#include <optional>

// What a playback command ("repeat", "more") sent as speech came to.
enum class MacSpeechCommand { dispatched, unavailable, refused, unknown };

// The user-facing text of a playback command's result (table "MacTalkDelivery").
QString speechCommandText(MacSpeechCommand command);

// The playback result a speech status names: "ok" dispatched; "empty", "unavailable" and
// "disabled" unavailable; "confirmation_required" refused; any other text unknown.
MacSpeechCommand speechCommandStatus(const QString& status);

// What became of a capture sent as audio or routed as text, or of the lookup after its reply
// was lost. Only `suggestion` and `speechCommand` carry a value.
struct MacCaptureOutcome {
    enum class Kind {
        suggestion,           // routed: the completed suggestion goes to review
        speechCommand,        // the capture was a playback command
        settled,              // it answered an agent question and the hub settled that question
        responseUnavailable,  // the hub took it, but its routing answer is not available
        unknown,              // nothing could be established
    };

    Kind kind = Kind::unknown;
    std::optional<Suggestion> suggestion;
    std::optional<MacSpeechCommand> command;

    static MacCaptureOutcome unknown() { return {}; }
    static MacCaptureOutcome settled() { return {Kind::settled, {}, {}}; }
    static MacCaptureOutcome responseUnavailable() { return {Kind::responseUnavailable, {}, {}}; }
    static MacCaptureOutcome routed(Suggestion suggestion) { return {Kind::suggestion, std::move(suggestion), {}}; }
    static MacCaptureOutcome speech(MacSpeechCommand command) { return {Kind::speechCommand, {}, command}; }

    bool operator==(const MacCaptureOutcome&) const = default;
};

// What a tell came to, as far as the hub's reply or its receipt proves it.
struct MacTellResult {
    enum class Kind { command, delivered, queued, unconfirmed };

    Kind kind = Kind::unconfirmed;
    std::optional<MacSpeechCommand> command;  // for `command` only

    static MacTellResult delivered() { return {Kind::delivered, {}}; }
    static MacTellResult queued() { return {Kind::queued, {}}; }
    static MacTellResult unconfirmed() { return {}; }
    static MacTellResult playback(MacSpeechCommand command) { return {Kind::command, command}; }

    bool operator==(const MacTellResult&) const = default;
};

// What an answer to a held agent question came to: `answered` is the only confirmation; `settled`
// means the card already shows this answer, but this attempt is not confirmed; `closed`, `pending`
// and `unknown` leave its arrival unconfirmed (with the card closed, still open, or unknown).
enum class MacCardAnswerResult { answered, settled, closed, pending, unknown };
