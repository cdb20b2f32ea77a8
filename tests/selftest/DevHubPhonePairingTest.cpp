// The demo hub's phone pairing, asked as the phone pairing page asks it: each mode answers with
// the reply the page turns into its states, enabling HTTPS takes a moment and then gives a link,
// and each minted link pairs as a phone would read it.
#include "support/devhub/DevHubPhonePairing.h"

#include "hub/HubClient.h"
#include "hub/JsonReader.h"
#include "hub/MacPairPhoneResponse.h"
#include "support/TaskRunner.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class DevHubPhonePairingTest : public ::testing::Test {
protected:
    MacPairPhoneResponse ask(const QString& action, bool replace)
    {
        const HubClient client(Pairing(hub.baseUrl().toString(), u"demo-token"_s));
        const QJsonObject body{{u"action"_s, action}, {u"replace"_s, replace}, {u"name"_s, u"iPhone"_s}};
        const QByteArray reply = runTask(client.send(client.makeRequest("POST", DevHubPhonePairing::Path, body), true));
        return MacPairPhoneResponse::decode(JsonReader::parse(reply, "MacPairPhoneResponse"));
    }

    TestHub hub;
    DevHubPhonePairing phone{hub, hub.baseUrl(),
                             [](const HubRequest& request) { return request.header("authorization") == "Bearer demo-token"; }};
    QSignalSpy minted{&phone, &DevHubPhonePairing::minted};
};

TEST_F(DevHubPhonePairingTest, offersHttpsThenGivesALinkOnceEnabled)
{
    const MacPairPhoneResponse offer = ask(u"mint"_s, true);
    EXPECT_FALSE(offer.ready);
    EXPECT_EQ(offer.canEnableHTTPS, true);
    EXPECT_TRUE(offer.proposedURL.has_value());
    EXPECT_TRUE(offer.message.has_value());
    EXPECT_TRUE(minted.isEmpty());

    QElapsedTimer took;
    took.start();
    const MacPairPhoneResponse enabled = ask(u"enable_https"_s, true);
    EXPECT_GE(took.elapsed(), DevHubPhonePairing::EnableTakes.count() - 100);
    EXPECT_EQ(phone.mode(), DevHubPhonePairing::Mode::ready);
    ASSERT_TRUE(enabled.ready && enabled.link);
    EXPECT_EQ(enabled.hubURL, hub.baseUrl().toString());
    const Pairing paired = Pairing::parseLink(*enabled.link);
    EXPECT_EQ(paired.baseURL().toString(), hub.baseUrl().toString());
    ASSERT_EQ(minted.size(), 1);
    EXPECT_EQ(minted[0], (QVariantList{*enabled.link, true}));
}

TEST_F(DevHubPhonePairingTest, eachMintIsANewLinkPrintedWithItsReplaceFlag)
{
    phone.setMode(DevHubPhonePairing::Mode::ready);
    const MacPairPhoneResponse first = ask(u"mint"_s, true);
    const MacPairPhoneResponse another = ask(u"mint"_s, false);
    ASSERT_TRUE(first.link && another.link);
    EXPECT_NE(Pairing::parseLink(*first.link).token(), Pairing::parseLink(*another.link).token());
    ASSERT_EQ(minted.size(), 2);
    EXPECT_EQ(minted[0][1], true);
    EXPECT_EQ(minted[1], (QVariantList{*another.link, false}));
}

TEST_F(DevHubPhonePairingTest, cyclesThroughItsModesAndUnavailableSaysWhy)
{
    EXPECT_EQ(phone.cycle(), DevHubPhonePairing::Mode::ready);
    EXPECT_EQ(phone.cycle(), DevHubPhonePairing::Mode::unavailable);
    const MacPairPhoneResponse refused = ask(u"enable_https"_s, true);
    EXPECT_FALSE(refused.ready);
    EXPECT_FALSE(refused.canEnableHTTPS.value_or(false));
    EXPECT_EQ(refused.message, DevHubPhonePairing::unavailableMessage());
    EXPECT_TRUE(refused.message->contains(QChar(0x202E)));
    EXPECT_EQ(phone.cycle(), DevHubPhonePairing::Mode::needsHTTPS);
}

}  // namespace
