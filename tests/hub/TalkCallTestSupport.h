#pragma once

#include "HubCallTestSupport.h"
#include "hub/HubTransportError.h"
#include "hub/JsonReader.h"
#include "hub/MacDeliveryKey.h"
#include "hub/MacPairingRejectedDuringRecovery.h"
#include "hub/MacStartedThread.h"
#include "hub/MacTalkRefusal.h"
#include "hub/MacTalkResults.h"
#include "hub/SessionCard.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <string>

// Talk replies are written as JSON text in which "@digest@" stands for the delivery key's digest.
inline QByteArray withDigest(QByteArray text, const MacDeliveryKey& key)
{
    return text.replace("@digest@", key.keySha256Hex().toLatin1());
}

// The text with the first `from` replaced, for rows that differ from a base reply in one place.
inline std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    text.replace(text.find(from), from.size(), to);
    return text;
}

inline HubReply talkReply(int status, const QByteArray& text, const MacDeliveryKey& key)
{
    return HubReply::status(status).body(withDigest(text, key), "application/json");
}

// How many delivery receipts were looked up, of any key.
inline qsizetype receiptLookups(const TestHub& hub)
{
    return std::count_if(hub.requests().begin(), hub.requests().end(), [](const HubRequest& request) {
        return request.method == "GET" && request.path.startsWith(QStringLiteral("/v1/delivery-receipts/"));
    });
}

// How many times this key's receipt was looked up.
inline qsizetype receiptLookups(const TestHub& hub, const MacDeliveryKey& key)
{
    return hub.requests("GET", QString(QStringLiteral("/v1/delivery-receipts/") + key.value())).size();
}

inline SessionCard recipientCard(const QString& origin = QStringLiteral("m1"),
                                 const QString& thread = QStringLiteral("t1"),
                                 const QString& label = QStringLiteral("Fix the build"))
{
    SessionCard card;
    card.origin = origin;
    card.thread = thread;
    card.label = label;
    return card;
}

inline std::string described(MacSpeechCommand command)
{
    switch (command) {
    case MacSpeechCommand::dispatched: return "dispatched";
    case MacSpeechCommand::unavailable: return "unavailable";
    case MacSpeechCommand::refused: return "refused";
    case MacSpeechCommand::unknown: return "unknown";
    }
    return "?";
}

inline std::string described(const MacCaptureOutcome& outcome)
{
    switch (outcome.kind) {
    case MacCaptureOutcome::Kind::suggestion: return "suggestion " + outcome.suggestion->verdict.toStdString();
    case MacCaptureOutcome::Kind::speechCommand: return "speechCommand " + described(*outcome.command);
    case MacCaptureOutcome::Kind::settled: return "settled";
    case MacCaptureOutcome::Kind::responseUnavailable: return "responseUnavailable";
    case MacCaptureOutcome::Kind::unknown: return "unknown";
    }
    return "?";
}

inline std::string described(const MacTellResult& result)
{
    switch (result.kind) {
    case MacTellResult::Kind::command: return "command " + described(*result.command);
    case MacTellResult::Kind::delivered: return "delivered";
    case MacTellResult::Kind::queued: return "queued";
    case MacTellResult::Kind::unconfirmed: return "unconfirmed";
    }
    return "?";
}

inline std::string described(MacCardAnswerResult result)
{
    switch (result) {
    case MacCardAnswerResult::answered: return "answered";
    case MacCardAnswerResult::settled: return "settled";
    case MacCardAnswerResult::closed: return "closed";
    case MacCardAnswerResult::pending: return "pending";
    case MacCardAnswerResult::unknown: return "unknown";
    }
    return "?";
}

inline std::string described(const MacStartedThread& started)
{
    return "thread " + started.origin.toStdString() + "/" + started.thread.toStdString()
         + (started.session ? " with card" : " without card");
}

inline std::string described(const std::string& text)
{
    return text;
}

inline std::string described(bool value)
{
    return value ? "true" : "false";
}

template<class T>
std::string described(const std::optional<T>& value)
{
    return value ? described(*value) : "none";
}

// A failure as one comparable line: its kind and what it carries.
inline std::string failureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const HubError& error) {
        if (error.kind() == HubError::Kind::http)
            return "http " + std::to_string(error.status()) + " '" + error.message().toStdString() + "'";
        return error.what();
    } catch (const MacTalkRefusal& refusal) {
        const std::optional<QString>& carried = refusal.detail() ? refusal.detail() : refusal.code();
        return std::string(refusal.what()) + (carried ? " '" + carried->toStdString() + "'" : "");
    } catch (const CancellationError&) {
        return "cancelled";
    } catch (const DecodeError&) {
        return "DecodeError";
    } catch (const std::exception& other) {
        return other.what();
    }
}

// How a synchronous judgement ended: its result described, or its failure.
template<class Run>
std::string endingOf(Run run)
{
    try {
        return described(run());
    } catch (...) {
        return failureText(std::current_exception());
    }
}

// How a call ends, as a task of its own, so several calls can run at once.
template<class T>
QCoro::Task<std::string> endingLater(QCoro::Task<T> task)
{
    try {
        co_return described(co_await std::move(task));
    } catch (...) {
        co_return failureText(std::current_exception());
    }
}

// How a call ended once run to its end on the event loop.
template<class T>
std::string endingOfTask(QCoro::Task<T> task, RunLimits limits = {})
{
    return runTask(endingLater(std::move(task)), limits);
}
