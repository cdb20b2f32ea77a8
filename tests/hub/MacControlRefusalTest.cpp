#include "hub/MacControlRefusal.h"

#include <QByteArray>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(MacControlRefusal, refusalBodiesBecomeVoiceRequestErrorsOrUnknown)
{
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        MacControlFailure expected;
    };
    const Case cases[] = {
        {"codeWinsOverError", 409, R"({"code":"voice_locked","error":"Voice is locked"})",
            MacVoiceRequestError(409, u"voice_locked"_s)},
        {"errorAlone", 409, R"({"error":"Voice is locked"})", MacVoiceRequestError(409, u"Voice is locked"_s)},
        {"nullCodeFallsToError", 400, R"({"code":null,"error":"bad"})", MacVoiceRequestError(400, u"bad"_s)},
        {"codeKeptAsSent", 403, "{\"code\":\"Forbidden\\u0007\"}", MacVoiceRequestError(403, u"Forbidden\u0007"_s)},
        {"emptyCodeIsPresent", 422, R"({"code":""})", MacVoiceRequestError(422, u""_s)},
        {"otherKeysIgnored", 403, R"({"code":"forbidden","detail":7})", MacVoiceRequestError(403, u"forbidden"_s)},
        {"noContentWithCode", 204, R"({"code":"gone"})", MacVoiceRequestError(204, u"gone"_s)},
        {"emptyObject", 500, "{}", MacAcknowledgementError()},
        {"bothNull", 500, R"({"code":null,"error":null})", MacAcknowledgementError()},
        {"unparsableJson", 409, R"({"code":)", MacAcknowledgementError()},
        {"emptyBody", 502, QByteArray(), MacAcknowledgementError()},
        {"notAnObject", 409, R"(["code"])", MacAcknowledgementError()},
        {"numberCode", 409, R"({"code":409})", MacAcknowledgementError()},
        {"wrongTypedErrorSpoilsGoodCode", 409, R"({"code":"x","error":{"a":1}})", MacAcknowledgementError()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(controlRefusalFailure(c.status, c.body), c.expected);
    }
}

TEST(MacControlRefusal, bodyTooLargeIsA413WithItsCode)
{
    EXPECT_EQ(MacVoiceRequestError::bodyTooLarge(), MacVoiceRequestError(413, u"body_too_large"_s));
}

TEST(MacControlRefusal, unacknowledgedChangeHasItsText)
{
    EXPECT_EQ(MacAcknowledgementError().localizedDescription(), u"The hub’s response did not confirm this change."_s);
}
