#include "hub/HubReads.h"

#include "hub/HubError.h"
#include "support/TaskRunner.h"
#include "support/TestHub.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(HubReadsTest, speechHintsByStatus)
{
    TestHub hub;
    const HubClient client(Pairing(hub.baseUrl().toString(), u"token"_s));
    const auto hintsFor = [&](const HubReply& reply) {
        hub.on("GET", u"/v1/stt-hints"_s).reply(reply);
        return runTask(HubReads::sttHints(client));
    };

    EXPECT_EQ(hintsFor(HubReply::json(QJsonObject{{u"language"_s, u"en"_s}}))->language, u"en"_s);
    EXPECT_EQ(hintsFor(HubReply::error(404, u"not_found"_s, {})), std::nullopt);
    EXPECT_EQ(hintsFor(HubReply::error(405, u"method"_s, {})), std::nullopt);
    EXPECT_THROW(hintsFor(HubReply::error(401, u"unauthorized"_s, {})), HubError);
    try {
        hintsFor(HubReply::error(500, u"broken"_s, u"detail"_s));
        ADD_FAILURE() << "no failure";
    } catch (const HubError& error) {
        EXPECT_EQ(error, HubError::http(500, QString()));
    }
    EXPECT_EQ(hub.firstRequest().header("authorization"), QByteArray("Bearer token"));
}

}  // namespace
