/*
 * Checks the wording that an error gets in the thread history, for hub errors, transport failures
 * and decoding failures. Each row carries its error as an exception_ptr, so unrelated types fit in
 * one table and go through the same call.
 */
#include "threads/HistoryErrorText.h"

#include "hub/HubError.h"
#include "hub/HubTransportError.h"
#include "hub/JsonReader.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(HistoryErrorTextTest, namesEachFailureTheWayTheHistoryShowsIt)
{
    struct Case {
        const char* name;
        std::exception_ptr error;
        QString text;
    };
    // For these HTTP errors the status goes before the message: 502, 504 and 409 give fixed texts
    // although the hub sent "x", while 500 shows "disk full" as sent and falls back to a general
    // text when the message is null. The badResponse and decoding rows expect the error's own
    // description.
    const Case cases[] = {
        {"unauthorized", std::make_exception_ptr(HubError::unauthorized()), u"This Mac needs pairing again."_s},
        {"transport",
         std::make_exception_ptr(HubTransportError::fromNetworkError(QNetworkReply::ConnectionRefusedError)),
         u"Can't reach your Corvane."_s},
        {"badResponse", std::make_exception_ptr(HubError::badResponse()), HubError::badResponse().localizedDescription()},
        {"badGateway", std::make_exception_ptr(HubError::http(502, u"x"_s)), u"Thread history is temporarily unavailable."_s},
        {"unavailable", std::make_exception_ptr(HubError::http(503, QString())),
         u"Thread history is temporarily unavailable."_s},
        {"gatewayTimeout", std::make_exception_ptr(HubError::http(504, u"x"_s)),
         u"The machine didn't answer the thread history request."_s},
        {"conflict", std::make_exception_ptr(HubError::http(409, u"x"_s)), u"Thread history is unsupported on this machine."_s},
        {"otherWithMessage", std::make_exception_ptr(HubError::http(500, u"disk full"_s)), u"disk full"_s},
        {"otherWithoutMessage", std::make_exception_ptr(HubError::http(500, QString())), u"Couldn't read threads."_s},
        {"decoding", std::make_exception_ptr(DecodeError(u"ThreadsPage.hasMore"_s, u"missing"_s)),
         DecodeError(u"ThreadsPage.hasMore"_s, u"missing"_s).localizedDescription()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(historyErrorText(c.error), c.text);
    }
}

}  // namespace
