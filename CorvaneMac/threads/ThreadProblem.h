#pragma once

#include <QString>

#include <exception>
#include <optional>

// Why the last read of an open thread failed, as its problem banner tells it.
struct ThreadProblem {
    enum class Kind { failed, gone, noAnswer, unreachable, unauthorized };

    Kind kind = Kind::failed;
    std::optional<QString> message;  // failed only: what the hub or the error said

    static ThreadProblem of(Kind kind) { return {kind, std::nullopt}; }
    static ThreadProblem failed(std::optional<QString> message) { return {Kind::failed, std::move(message)}; }

    bool operator==(const ThreadProblem&) const = default;
};

// The banner's text: the message a failure carried, as it came, else the fixed text of the kind.
QString problemMessage(const ThreadProblem& problem);
// Whether reading again can help: not for an ended session or a refused pairing.
bool offersRetry(const ThreadProblem& problem);

// 404: the session ended; 504: the machine did not answer; another status: failed with the hub's
// message; a refused token: unauthorized; a transport failure: unreachable; anything else: failed
// with the error's description.
ThreadProblem problemFromError(std::exception_ptr error);
