#pragma once

#include <QString>

#include <exception>
#include <optional>

// Why the last read of an open thread failed, as its problem banner tells it.
struct MacThreadProblem {
    enum class Kind { failed, gone, noAnswer, unreachable, unauthorized };

    Kind kind = Kind::failed;
    std::optional<QString> message;  // failed only: what the hub or the error said

    static MacThreadProblem of(Kind kind) { return {kind, std::nullopt}; }
    static MacThreadProblem failed(std::optional<QString> message) { return {Kind::failed, std::move(message)}; }

    // The banner's text.
    QString text() const;
    bool operator==(const MacThreadProblem&) const = default;
};

// 404: the session ended; 504: the machine did not answer; another status: failed with the hub's
// message; a refused token: unauthorized; a transport failure: unreachable; anything else: failed
// with the error's description.
MacThreadProblem problemFromError(std::exception_ptr error);
