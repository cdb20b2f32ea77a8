#include "hub/HubError.h"
#include "hub/MacControlRefusal.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>

using namespace Qt::StringLiterals;

void PrintTo(const HubError& error, std::ostream* out)
{
    *out << error.what() << " status " << error.status() << " message \"" << error.message().toStdString()
         << "\" detail " << (error.detail() ? "\"" + error.detail()->toStdString() + "\"" : std::string("none"));
}

TEST(HubError, textsAreTheUserFacingSentences)
{
    struct Case {
        const char* name;
        HubError error;
        QString text;
    };
    const Case cases[] = {
        {"httpWithoutMessageHasNoColon", HubError::http(500, QString()), u"Hub error 500"_s},
        {"httpWithMessage", HubError::http(500, u"disk full"_s), u"Hub error 500: disk full"_s},
        {"httpMessageWithPlaceholdersStaysLiteral", HubError::http(404, u"%1 and %2"_s), u"Hub error 404: %1 and %2"_s},
        {"speechWithoutDetail", HubError::speechRecognitionUnavailable(std::nullopt),
            u"Speech recognition unavailable"_s},
        {"speechWithDetailOnItsOwnLine", HubError::speechRecognitionUnavailable(u"model missing"_s),
            u"Speech recognition unavailable\nmodel missing"_s},
        {"busy", HubError::busy(), u"Your Corvane is busy. Try again."_s},
        {"unauthorized", HubError::unauthorized(), u"The hub rejected the token (401)."_s},
        {"confirmationRequired", HubError::confirmationRequired(), u"Review the message and tap Send."_s},
        {"badResponse", HubError::badResponse(), u"The hub sent something unexpected."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.error.localizedDescription(), c.text);
    }
}

TEST(HubError, whatNamesTheKindWithoutTheHubsText)
{
    EXPECT_STREQ(HubError::http(500, u"token abc"_s).what(), "HubError.http");
    EXPECT_STREQ(HubError::speechRecognitionUnavailable(u"secret"_s).what(), "HubError.speechRecognitionUnavailable");
}

TEST(HubError, repliesMapByTheFirstMatchingRule)
{
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        std::optional<HubError> expected;
    };
    const Case cases[] = {
        {"noContentIsSuccess", 204, QByteArray(), std::nullopt},
        {"successBodyIsNotJudged", 200, R"({"error":"confirmation_required"})", std::nullopt},
        {"lastSuccessStatus", 299, "oops", std::nullopt},
        {"unauthorizedIgnoresBody", 401, R"({"code":"connection_limit"})", HubError::unauthorized()},
        {"redirectIsAnError", 302, "<html>moved</html>", HubError::http(302, QString())},
        {"confirmationByCode", 409, R"({"code":"confirmation_required"})", HubError::confirmationRequired()},
        {"confirmationByError", 409, R"({"error":"confirmation_required"})", HubError::confirmationRequired()},
        {"confirmationCodeIsCaseSensitive", 409, R"({"code":"CONFIRMATION_REQUIRED"})", HubError::http(409, QString())},
        {"confirmationOnlyWith409", 400, R"({"code":"confirmation_required"})", HubError::http(400, QString())},
        {"busyByCode", 503, R"({"code":"connection_limit"})", HubError::busy()},
        {"busyNotByError", 503, R"({"error":"connection_limit"})", HubError::http(503, u"connection_limit"_s)},
        {"busyOnlyWith503", 429, R"({"code":"connection_limit"})", HubError::http(429, QString())},
        {"speechPrefersDetail", 503, R"({"code":"stt_model_unavailable","detail":"no model","error":"stt"})",
            HubError::speechRecognitionUnavailable(u"no model"_s)},
        {"speechFallsBackToError", 503, R"({"code":"missing_dependency","error":"ffmpeg missing"})",
            HubError::speechRecognitionUnavailable(u"ffmpeg missing"_s)},
        {"speechWithoutTexts", 503, R"({"code":"stt_model_unavailable"})",
            HubError::speechRecognitionUnavailable(std::nullopt)},
        {"speechDetailIsCleaned", 503, "{\"code\":\"missing_dependency\",\"detail\":\"a\\u0007\\tb\"}",
            HubError::speechRecognitionUnavailable(u"a b"_s)},
        {"httpPrefersError", 400, R"({"error":"bad field","detail":"name"})", HubError::http(400, u"bad field"_s)},
        {"httpNumberErrorFallsBackToDetail", 500, R"({"error":5,"detail":"disk full"})",
            HubError::http(500, u"disk full"_s)},
        {"httpBodyNotJson", 500, "Internal Server Error", HubError::http(500, QString())},
        {"httpBodyNotAnObject", 500, R"(["error"])", HubError::http(500, QString())},
        {"httpMessageIsCleaned", 500, "{\"error\":\"disk\\u0007\\nfull\\u202e\"}", HubError::http(500, u"disk full"_s)},
        {"httpMessageLosesTerminalSequences", 500, "{\"error\":\"\\u001b[1;31mdisk\\u001b[0m full\"}",
            HubError::http(500, u"disk full"_s)},
        {"informationalStatus", 100, QByteArray(), HubError::http(100, QString())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hubErrorForReply(c.status, c.body), c.expected);
    }
}

TEST(HubError, crossMachineRefusalExplainsOnlyHttp403)
{
    const QString explanation =
        u"The hub limits this Mac to its own machine. To allow cross-machine control, add this Mac’s pairing ID to "
        "desktop_cross_machine in config.local.json on the main hub."_s;
    EXPECT_EQ(crossMachineRefusalMessage(HubError::http(403, QString())), explanation);
    EXPECT_EQ(crossMachineRefusalMessage(HubError::http(403, u"forbidden"_s)), explanation);

    EXPECT_EQ(crossMachineRefusalMessage(HubError::http(401, QString())), std::nullopt);
    EXPECT_EQ(crossMachineRefusalMessage(HubError::unauthorized()), std::nullopt);
    EXPECT_EQ(crossMachineRefusalMessage(HubError::badResponse()), std::nullopt);
    EXPECT_EQ(crossMachineRefusalMessage(MacVoiceRequestError(403, u"forbidden"_s)), std::nullopt);
    EXPECT_EQ(crossMachineRefusalMessage(std::runtime_error("403")), std::nullopt);
}
