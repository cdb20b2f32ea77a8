/*
 * Checks the title, the detail and the retry offer that sendFailureText() derives from the
 * exception of a failed send. The table holds hub replies, transport failures, a cancellation and
 * a plain standard exception, and words() flattens each result into one line for comparison.
 * Refusals by the hub offer no retry, and neither do failures that leave the delivery in doubt.
 * The remaining errors fall back to "Couldn't send" with their own description and a retry.
 */
#include "threads/SendFailureText.h"

#include "hub/HubError.h"
#include "hub/HubTransportError.h"
#include "hub/MacTalkRefusal.h"
#include "platform/CancelToken.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace Qt::StringLiterals;

namespace {

// A missing detail prints as "-", which keeps it apart from an empty one. The retry mark is added
// only when a retry is offered, so a line ending in "| -" has neither detail nor retry.
std::string words(const SendFailure& failure)
{
    return failure.title.toStdString() + " | " + failure.detail.value_or(u"-"_s).toStdString()
         + (failure.retry ? " | retry" : "");
}

// The detail comes from the error itself, so rewording a description does not break these cases.
// The title and the retry stay pinned here.
std::string couldNotSend(const LocalizedError& error)
{
    return "Couldn't send | " + error.localizedDescription().toStdString() + " | retry";
}

HubTransportError transport(HubTransportError::Kind kind, QNetworkReply::NetworkError code)
{
    return HubTransportError(kind, code);
}

}  // namespace

TEST(SendFailureText, wordsEachFailure)
{
    using Kind = HubTransportError::Kind;
    SessionCard card;
    // Label and name are both set to show that the name wins, and that it is trimmed: " Mirel "
    // gives "Mirel is gone".
    card.label = u"Label"_s;
    card.name = u" Mirel "_s;
    // After a timeout or a lost connection the hub may already have the message, so no retry is
    // offered: sending again could deliver it twice.
    const std::string noAnswer = "No answer from your Corvane | It may not have arrived. Check with Mirel before "
                                 "sending again.";
    // These two errors are named because each is needed twice, once as the thrown error and once
    // for its expected description.
    const HubTransportError refusedConnection = transport(Kind::cannotConnect, QNetworkReply::ConnectionRefusedError);
    const HubTransportError handshake = transport(Kind::other, QNetworkReply::SslHandshakeFailedError);
    // Exception pointers let one table hold unrelated error types. For status 400 the hub's
    // message is the whole detail, and an empty one gives "Nothing was sent." Statuses without
    // wording of their own show their number: 500 with "disk full" gives "Error 500: disk full.",
    // 502 without a message gives "Error 502." The "x" sent with 404 and 409 must not appear in
    // the text.
    const struct {
        const char* name;
        std::exception_ptr error;
        std::string words;
    } cases[] = {
        {"unpaired", std::make_exception_ptr(HubError::unauthorized()), "This Mac needs pairing again | Nothing was sent."},
        {"notReady", std::make_exception_ptr(HubError::http(409, u"x"_s)),
         "Mirel can't take messages yet | Nothing was sent."},
        {"gone", std::make_exception_ptr(HubError::http(404, u"x"_s)),
         "Mirel is gone | That session has ended. Nothing was sent."},
        {"refusedWithMessage", std::make_exception_ptr(HubError::http(400, u"too_long"_s)),
         "Your Corvane refused that message | too_long"},
        {"refusedWithoutMessage", std::make_exception_ptr(HubError::http(400, QString())),
         "Your Corvane refused that message | Nothing was sent."},
        {"otherStatusWithMessage", std::make_exception_ptr(HubError::http(500, u"disk full"_s)),
         "Your Corvane had a problem | Error 500: disk full. Nothing was sent."},
        {"otherStatusWithoutMessage", std::make_exception_ptr(HubError::http(502, QString())),
         "Your Corvane had a problem | Error 502. Nothing was sent."},
        {"talkRefusal", std::make_exception_ptr(MacTalkRefusal::receiptsFull()),
         MacTalkRefusal::receiptsFull().localizedDescription().toStdString() + " | -"},
        {"timedOut", std::make_exception_ptr(transport(Kind::timedOut, QNetworkReply::TimeoutError)), noAnswer},
        {"connectionLost", std::make_exception_ptr(transport(Kind::connectionLost, QNetworkReply::RemoteHostClosedError)),
         noAnswer},
        {"cannotConnect", std::make_exception_ptr(refusedConnection), couldNotSend(refusedConnection)},
        {"otherTransportFailure", std::make_exception_ptr(handshake), couldNotSend(handshake)},
        {"badResponse", std::make_exception_ptr(HubError::badResponse()), couldNotSend(HubError::badResponse())},
        {"busy", std::make_exception_ptr(HubError::busy()), couldNotSend(HubError::busy())},
        {"cancelled", std::make_exception_ptr(CancellationError()), "Couldn't send | " + std::string(CancellationError().what()) + " | retry"},
        {"anyOtherError", std::make_exception_ptr(std::runtime_error("disk on fire")), "Couldn't send | disk on fire | retry"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(words(sendFailureText(c.error, card)), c.words);
    }
}
