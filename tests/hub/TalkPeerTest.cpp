// The talk peer that the dev hub and the end-to-end test serve, read by the application's own talk
// calls: whatever it answers must prove to them what it says.
#include "hub/HubCaptureCalls.h"
#include "hub/HubControlCalls.h"
#include "hub/HubDeliveryCalls.h"
#include "hub/HubReads.h"
#include "hub/HubReceiptLookups.h"
#include "hub/HubThreadCalls.h"
#include "support/DemoHubState.h"
#include "support/TalkPeer.h"

#include "TalkCallTestSupport.h"

#include <QtEndian>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A WAV file of `seconds` of 16-bit silence at 16 kHz mono.
QByteArray wavOf(double seconds)
{
    // Two bytes per sample: 1.5 seconds gives 24,000 samples and 48,000 bytes. The cast drops any
    // fraction of a sample before doubling, so the data stays a whole number of samples.
    const quint32 data = quint32(seconds * 16000) * 2;
    // The four spaces after RIFF hold the place of the file size, which is not known until the
    // samples are appended.
    QByteArray wav("RIFF    WAVEfmt ");
    const auto put32 = [&](quint32 value) {
        char bytes[4];
        qToLittleEndian(value, bytes);
        wav.append(bytes, 4);
    };
    const auto put16 = [&](quint16 value) {
        char bytes[2];
        qToLittleEndian(value, bytes);
        wav.append(bytes, 2);
    };
    // The format chunk: 16 bytes long, PCM, one channel, 16,000 samples a second, 32,000 bytes a
    // second, 2 bytes per sample frame and 16 bits per sample. The byte rate and frame size follow
    // from the others, so they must change together with them.
    put32(16);
    put16(1);
    put16(1);
    put32(16000);
    put32(32000);
    put16(2);
    put16(16);
    wav.append("data");
    put32(data);
    wav.append(QByteArray(data, '\0'));
    // The RIFF size leaves out the first eight bytes. For 1.5 seconds the file has 44 + 48,000
    // bytes, so 48,036 is written over the placeholder at offset 4.
    qToLittleEndian(quint32(wav.size() - 8), wav.data() + 4);
    return wav;
}

class TalkPeerTest : public ::testing::Test {
protected:
    bool authorised(const HubRequest& request) const
    {
        return request.header("authorization") == "Bearer " + TestToken.toLatin1();
    }

    // Declared first because members are initialised in order, and both the peer and the client
    // are built from it.
    TestHub hub;
    // The check captures the fixture and runs when a request comes in, so it compares against the
    // test token at that moment.
    TalkPeer peer{hub, demoSessionCards(), [this](const HubRequest& request) { return authorised(request); }};
    HubClient client = clientOf(hub);
};

TEST_F(TalkPeerTest, anUploadedCaptureIsRoutedWithItsOwnReceiptWhichALostReplyFindsAgain)
{
    const auto key = std::make_shared<MacDeliveryKey>();
    const MacCaptureOutcome routed = runTask(
        HubCaptureCalls::sendUtterance(client, wavOf(1.5), key, true, std::nullopt, ThreadRef{u"laptop"_s, u"t2"_s}, {}));
    // An assertion rather than an expectation, as the lines below dereference the suggestion.
    ASSERT_EQ(routed.kind, MacCaptureOutcome::Kind::suggestion) << described(routed);
    EXPECT_EQ(routed.suggestion->message, u"A voice message of 1.5 seconds"_s);
    ASSERT_EQ(routed.suggestion->candidates.size(), 1);
    EXPECT_EQ(routed.suggestion->candidates.first().thread, u"t2"_s) << "the hinted session";
    EXPECT_FALSE(routed.suggestion->risky);
    // The peer files receipts under the raw key, while the receipt itself names the key only by
    // its SHA-256 digest. That digest ties a receipt to the key it was asked for.
    EXPECT_EQ(peer.receipts().value(key->value()).value(u"keySha256"_s).toString(), key->keySha256Hex());

    // The same key again is a replay, which proves nothing first-hand; the lookup by key does.
    EXPECT_EQ(described(runTask(HubCaptureCalls::sendUtterance(client, wavOf(1.5), key, true, std::nullopt,
                                                               std::nullopt, {}))),
              "unknown");
    // The receipt shows that the capture was handled but does not bring back the suggestion, hence
    // an outcome whose response is unavailable.
    const std::optional<MacCaptureOutcome> found = runTask(HubReceiptLookups::lookUpCaptureReceipt(client, key, {}));
    EXPECT_EQ(described(found), "responseUnavailable");
    // A key the peer has not seen finds no receipt, and the lookup then returns an empty optional
    // instead of an outcome.
    const auto unknownKey = std::make_shared<MacDeliveryKey>();
    EXPECT_EQ(described(runTask(HubReceiptLookups::lookUpCaptureReceipt(client, unknownKey, {}))), "none");
}

TEST_F(TalkPeerTest, refusesWhatNoHubWouldTake)
{
    // The refused capture and the refused tell share this key. The tell still gets a first-hand
    // refusal, so the capture left no receipt that would have turned it into a replay.
    const auto key = std::make_shared<MacDeliveryKey>();
    EXPECT_EQ(endingOfTask(HubCaptureCalls::sendUtterance(client, "not audio at all", key, false, std::nullopt,
                                                          std::nullopt, {})),
              "http 415 'unsupported_media_type'");
    EXPECT_EQ(endingOfTask(HubDeliveryCalls::tell(client, recipientCard(u"laptop"_s, u"t9"_s), u"hello"_s,
                                                  std::nullopt, u"voice"_s, false, key, true, {})),
              "MacTalkRefusal.refused 'unknown_session'");
    // The same hub address with another token, so the request arrives and then fails the fixture's
    // authorisation check. Route takes no delivery key, and the receipt count below stays at one.
    const HubClient stranger(Pairing(hub.baseUrl().toString(), u"someone-else"_s), std::nullopt, nullptr);
    EXPECT_EQ(endingOfTask(HubCaptureCalls::route(stranger, u"hello"_s, false, std::nullopt, std::nullopt,
                                                  std::nullopt, {})),
              failureText(std::make_exception_ptr(HubError::unauthorized())));
    EXPECT_EQ(peer.receipts().size(), 1) << "only the refused tell's";
}

TEST_F(TalkPeerTest, aRoutedTextATellAThreadStartListeningAndHintsReadAsTheHubMeantThem)
{
    const MacCaptureOutcome routed =
        runTask(HubCaptureCalls::route(client, u"run the tests"_s, false, u"en"_s, std::nullopt, std::nullopt, {}));
    ASSERT_EQ(routed.kind, MacCaptureOutcome::Kind::suggestion) << described(routed);
    EXPECT_EQ(routed.suggestion->message, u"run the tests"_s);
    EXPECT_EQ(routed.suggestion->candidates.first().thread, u"t1"_s) << "the first session without a hint";

    // The lookup after the tell must use this same key and recipient, since it reads back the
    // receipt which the tell left.
    const auto tellKey = std::make_shared<MacDeliveryKey>();
    const SessionCard recipient = recipientCard(u"laptop"_s, u"t1"_s);
    EXPECT_EQ(endingOfTask(HubDeliveryCalls::tell(client, recipient, u"run the tests"_s, std::nullopt, u"voice"_s,
                                                  false, tellKey, true, {})),
              "delivered");
    EXPECT_EQ(described(runTask(HubReceiptLookups::lookUpTellReceipt(client, tellKey, recipient, {}))), "delivered");

    // A key of its own, because a start sent under the tell's key would repeat a key that already
    // has a receipt.
    const auto startKey = std::make_shared<MacDeliveryKey>();
    const MacStartedThread started = runTask(
        HubThreadCalls::startThread(client, QJsonObject{{u"origin"_s, u"laptop"_s}, {u"text"_s, u"hi"_s}}, startKey,
                                    true, {}));
    EXPECT_EQ(started.origin, u"laptop"_s);
    EXPECT_FALSE(started.thread.isEmpty());

    // Called once without a recipient and once for t1. The optional holds the state that was
    // reported, so the second call must return false and not an empty optional.
    EXPECT_EQ(runTask(HubControlCalls::setListening(client, true, std::nullopt, {})), std::optional(true));
    EXPECT_EQ(runTask(HubControlCalls::setListening(client, false, recipient, {})), std::optional(false));
    const std::optional<MacSTTHints> hints = runTask(HubReads::sttHints(client, {}));
    ASSERT_TRUE(hints.has_value());
    // String lists compare in order, so the names must also arrive in this sequence.
    EXPECT_EQ(hints->names, QStringList({u"Fix the build"_s, u"Write the release notes"_s}));
}

}  // namespace
