/*
 * Records a clip, lets the push-to-talk controller process it against a scripted local hub, and
 * checks the phase, notice and draft it ends in along with the requests the hub received. The
 * fixture's localText decides the path: unset, the audio is uploaded to /v1/utterance; set, the
 * text goes to /v1/route first and the audio follows only on certain refusals. Replies and
 * localText have to be in place before the controller reaches the step that uses them. The table
 * tests reuse one controller and one hub, so cases call talk.cancel() to get back to idle, and
 * request counts carry over.
 */
#include "talk/MacPushToTalk.h"

#include "support/MacPushToTalkTestPeer.h"
#include "talk/TalkOverTestHub.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Phase = MacPushToTalk::Phase;
using MacPushToTalkProcessingTest = TalkOverTestHub;

const QString Unknown = u"The recording outcome is unknown. Check your hub before recording again."_s;
const QString CrossMachine = u"The hub limits this Mac to its own machine. To allow cross-machine control, add this "
                             u"Mac\u2019s pairing ID to desktop_cross_machine in config.local.json on the main hub."_s;
const QString Unconfirmed = u"Couldn\u2019t confirm this was sent. Check the agent before sending again."_s;
const QString AnswerGone = u"This answer is no longer available."_s;

QJsonObject cardJson(const QString& thread)
{
    return {{u"origin"_s, u"mac"_s}, {u"thread"_s, thread}, {u"label"_s, thread}, {u"route"_s, u""_s}};
}

// A safe "send" of `message` to thread t1 that may go out by itself.
QJsonObject sendTo(const QString& message, const QString& transcript = QString())
{
    // Only t1 is a candidate while both t1 and t2 are sessions, so a test can tell the hub's own
    // pick from the wider list a user may choose from.
    return {{u"verdict"_s, u"send"_s},
            {u"transcript"_s, transcript.isEmpty() ? message : transcript},
            {u"message"_s, message},
            {u"risky"_s, false},
            {u"tripwire_risky"_s, false},
            {u"auto_send_voice"_s, true},
            {u"candidates"_s, QJsonArray{cardJson(u"t1"_s)}},
            {u"sessions"_s, QJsonArray{cardJson(u"t1"_s), cardJson(u"t2"_s)}}};
}

// A hub that sends whatever it is asked to, however late: it drops the task's token, as a hub
// that checks nothing would, so only the controller decides what leaves.
class UncheckedHub final : public MacTalkHub {
public:
    explicit UncheckedHub(HubClient client) : m_hub(std::move(client)) {}

    Pairing pairing() const override { return m_hub.pairing(); }
    QCoro::Task<MacCaptureOutcome> sendUtterance(QByteArray clip, std::shared_ptr<MacDeliveryKey> key, bool receipts,
                                                 std::optional<bool> autoSend, std::optional<ThreadRef> hint,
                                                 CancelToken) override
    {
        // The empty braces pass a default token in place of the unnamed parameter, so cancelling
        // the caller's task is not passed on to the request. The other overrides that take a token
        // do the same. If one forwarded it, the client could stop a request the controller had
        // failed to hold back, and the test would pass for the wrong reason.
        return m_hub.sendUtterance(std::move(clip), std::move(key), receipts, autoSend, std::move(hint), {});
    }
    QCoro::Task<MacCaptureOutcome> route(QString text, bool uncertain, std::optional<QString> language,
                                         std::optional<bool> autoSend, std::optional<ThreadRef> hint,
                                         CancelToken) override
    {
        return m_hub.route(std::move(text), uncertain, std::move(language), autoSend, std::move(hint), {});
    }
    QCoro::Task<MacThreadDictationResult> dictate(QByteArray clip, ThreadRef target, std::optional<QString> language,
                                                  std::shared_ptr<MacDeliveryKey> key, CancelToken) override
    {
        return m_hub.dictate(std::move(clip), std::move(target), std::move(language), std::move(key), {});
    }
    QCoro::Task<MacTellResult> tell(SessionCard card, QString text, std::optional<QString> address, QString via,
                                    bool confirmed, std::shared_ptr<MacDeliveryKey> key, bool receipts,
                                    CancelToken) override
    {
        return m_hub.tell(std::move(card), std::move(text), std::move(address), std::move(via), confirmed,
                          std::move(key), receipts, {});
    }
    QCoro::Task<std::optional<bool>> setListening(bool on, std::optional<SessionCard> answered, CancelToken) override
    {
        return m_hub.setListening(on, std::move(answered), {});
    }
    QCoro::Task<MacCardAnswerResult> answerCard(HeldCardAnswer answer, std::shared_ptr<MacDeliveryKey> key,
                                                bool receipts, CancelToken) override
    {
        return m_hub.answerCard(std::move(answer), std::move(key), receipts, {});
    }
    QCoro::Task<MacCaptureOutcome> recoverOutcome(std::shared_ptr<MacDeliveryKey> key, bool receipts,
                                                  CancelToken) override
    {
        return m_hub.recoverOutcome(std::move(key), receipts, {});
    }

private:
    HubClientTalkHub m_hub;
};

// The hub's receipt of the upload whose key is the last part of the path: it took the recording,
// but its routing answer is not available.
HubReply reviewReceipt(const HubRequest& lookup)
{
    // The last path section is the key: /v1/delivery-receipts/abc gives abc. Reading it from the
    // request lets one handler serve uploads whose keys are not known beforehand, with a digest
    // that matches the key asked about.
    const QByteArray key = lookup.path.section(u'/', -1).toUtf8();
    return HubReply::json(QJsonObject{
        {u"outcome"_s, u"review"_s},
        {u"route"_s, u"utterance"_s},
        {u"at"_s, u"2026-01-02T03:04:05Z"_s},
        {u"keySha256"_s, QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex())}});
}

TEST_F(MacPushToTalkProcessingTest, anUploadedCaptureEndsAsTheHubAnswered)
{
    // Rows that leave out receipts get false. In lostButReceived the reply is cut short, so the
    // notice has to come from reviewReceipt. Two rows show that a send verdict alone does not make
    // a draft: newThread differs from routed only in its message and is turned down for it, and
    // rejectedSpeaker carries verification reject and ends idle without a notice.
    const struct {
        const char* name;
        HubReply reply;
        Phase phase;
        QString notice;
        QString draft;
        bool receipts = false;
    } cases[] = {
        {"routed", HubReply::json(sendTo(u"fix the build"_s)), Phase::choose, {}, u"fix the build"_s},
        {"skipped", HubReply::json(QJsonObject{{u"verdict"_s, u"skip"_s}}), Phase::notice, u"Skipped"_s, {}},
        {"cardAnswered",
         HubReply::json(QJsonObject{{u"verdict"_s, u"card_answered"_s}, {u"card"_s, u"card_1"_s}, {u"index"_s, 1}}),
         Phase::notice,
         u"Answered"_s,
         {}},
        {"playback",
         playbackCommand(),
         Phase::notice,
         u"Playback requested."_s,
         {}},
        {"verdictUnknownHere", HubReply::json(QJsonObject{{u"verdict"_s, u"later"_s}}), Phase::notice, Unknown, {}},
        {"newThread",
         HubReply::json(sendTo(u"start a new thread on the api"_s)),
         Phase::notice,
         u"New thread requests can\u2019t be sent as messages."_s,
         {}},
        {"rejectedSpeaker",
         HubReply::json(
             QJsonObject{{u"verdict"_s, u"send"_s}, {u"message"_s, u"hi"_s}, {u"verification"_s, u"reject"_s}}),
         Phase::idle,
         {},
         {}},
        {"crossMachine", HubReply::error(403, u"forbidden"_s, {}), Phase::notice, CrossMachine, {}},
        {"tooLarge",
         HubReply::status(413).body(R"({"error":"too big"})", "application/json"),
         Phase::notice,
         u"Hub error 413: too big"_s,
         {}},
        {"lostButReceived",
         HubReply::json(sendTo(u"fix the build"_s)).cutAfter(3),
         Phase::notice,
         u"The hub received the recording. Its response is unavailable."_s,
         {},
         true},
    };
    localHub.onPrefix("GET", u"/v1/delivery-receipts/"_s).answer(reviewReceipt);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        talk.cancel();
        receipts = c.receipts;
        localHub.on("POST", u"/v1/utterance"_s).reply(c.reply);
        // The hub's request log runs on through the loop, so the upload is checked as a
        // difference. Routings can be a plain zero because localText is unset here.
        const qsizetype before = uploads();
        recordAndProcess();
        EXPECT_EQ(talk.phase(), c.phase);
        EXPECT_EQ(talk.notice(), c.notice);
        EXPECT_EQ(talk.draft(), c.draft);
        EXPECT_EQ(uploads(), before + 1);
        EXPECT_EQ(routings(), 0);
    }
}

TEST_F(MacPushToTalkProcessingTest, aRoutedDraftIsReviewedWithItsRecipient)
{
    // Gives the recording an unfinished preview only, which the transcription request checked at
    // the end must carry as its fallback, marked as not final.
    recording->partialTranscript = u"fix the"_s;
    localHub.on("POST", u"/v1/utterance"_s).reply(HubReply::json(sendTo(u"fix the build"_s)));
    recordAndProcess();
    ASSERT_EQ(talk.phase(), Phase::choose);
    ASSERT_TRUE(talk.target());
    EXPECT_EQ(talk.target()->thread, u"t1"_s);
    EXPECT_EQ(talk.suggestion()->verdict, u"send"_s);
    QStringList offered;
    for (const SessionCard& card : talk.recipientChoices())
        offered.append(card.thread);
    EXPECT_EQ(offered, QStringList({u"t1"_s, u"t2"_s}));
    EXPECT_EQ(talk.verdictCandidates().size(), 1);
    // The computer was asked first, with the preview's text as its fallback.
    ASSERT_EQ(transcribed.size(), 1);
    EXPECT_EQ(transcribed[0].appleText, u"fix the"_s);
    EXPECT_FALSE(transcribed[0].appleFinal);
}

TEST_F(MacPushToTalkProcessingTest, localTextIsRoutedAndTheAudioGoesOnlyWhenTheHubDeclinesText)
{
    // The uploads column is how many the case adds. After a 404, a 405 or a 409
    // verification_required the audio follows the text; a 403 is final and adds no upload. The
    // fallback rows expect Skipped, which only the /v1/utterance reply leads to, so the notice
    // itself shows that the second answer was used.
    const struct {
        const char* name;
        HubReply routeReply;
        qsizetype uploads;
        Phase phase;
        QString notice;
    } cases[] = {
        {"routed", HubReply::json(sendTo(u"deploy it"_s)), 0, Phase::choose, {}},
        {"noRouteCall", HubReply::error(404, u"not_found"_s, {}), 1, Phase::notice, u"Skipped"_s},
        {"routeNotAllowed", HubReply::error(405, u"method"_s, {}), 1, Phase::notice, u"Skipped"_s},
        {"verificationRequired", HubReply::error(409, u"verification_required"_s, {}), 1, Phase::notice, u"Skipped"_s},
        {"crossMachine", HubReply::error(403, u"forbidden"_s, {}), 0, Phase::notice, CrossMachine},
    };
    localText = u"deploy it"_s;
    localHub.on("POST", u"/v1/utterance"_s).reply(HubReply::json(QJsonObject{{u"verdict"_s, u"skip"_s}}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        talk.cancel();
        localHub.on("POST", u"/v1/route"_s).reply(c.routeReply);
        const qsizetype uploadsBefore = uploads();
        const qsizetype routingsBefore = routings();
        recordAndProcess();
        EXPECT_EQ(talk.phase(), c.phase);
        EXPECT_EQ(talk.notice(), c.notice);
        EXPECT_EQ(routings(), routingsBefore + 1);
        EXPECT_EQ(uploads(), uploadsBefore + c.uploads);
        const QJsonObject body =
            QJsonDocument::fromJson(localHub.requests("POST", u"/v1/route"_s).last().body).object();
        EXPECT_EQ(body.value(u"text"_s).toString(), u"deploy it"_s);
    }
}

TEST_F(MacPushToTalkProcessingTest, addMoreJoinsTheEarlierDraftOnce)
{
    // Both rows start from the draft "fix the build". In routedText the new words are joined to it
    // before routing, so the hub answers for the whole text and its message replaces the draft. In
    // uploadedAudio the hub knows nothing of the earlier words, so its message is appended to
    // them. Joining in both places would repeat the beginning in the first row.
    const struct {
        const char* name;
        std::optional<QString> localText;
        QString routedText;  // what the route request carried
        QString draft;
    } cases[] = {
        // The hub saw the whole text, so its message is the draft.
        {"routedText", u"and test it"_s, u"fix the build and test it"_s, u"hub message"_s},
        // The hub heard only the new audio, so the earlier draft is joined here.
        {"uploadedAudio", std::nullopt, {}, u"fix the build hub message"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        talk.cancel();
        // The first capture goes by upload in either row, so that both continue from the same
        // draft.
        localText.reset();
        localHub.on("POST", u"/v1/utterance"_s).reply(HubReply::json(sendTo(u"fix the build"_s)));
        recordAndProcess();
        ASSERT_EQ(talk.draft(), u"fix the build"_s);

        localText = c.localText;
        // Both endpoints answer with the same message, so a difference between the drafts can only
        // come from where the join was made.
        localHub.on("POST", u"/v1/utterance"_s).reply(HubReply::json(sendTo(u"hub message"_s)));
        localHub.on("POST", u"/v1/route"_s).reply(HubReply::json(sendTo(u"hub message"_s)));
        talk.continueRecording(MacTalkInput::primary, false, false);
        talk.beginRecording();
        advance(0.5);
        talk.finishRecording();
        // Confirms that processing has begun; otherwise the wait below could end at once on an
        // earlier phase.
        ASSERT_EQ(talk.phase(), Phase::thinking);
        waitUntil([this] { return talk.phase() != Phase::thinking; });
        EXPECT_EQ(talk.phase(), Phase::choose);
        EXPECT_EQ(talk.draft(), c.draft);
        // A prefix left behind could be joined to a later capture as well.
        EXPECT_FALSE(MacPushToTalkTestPeer::continuationPrefix(talk));
        EXPECT_FALSE(talk.isContinuing());
        if (c.localText) {
            const QJsonObject body =
                QJsonDocument::fromJson(localHub.requests("POST", u"/v1/route"_s).last().body).object();
            EXPECT_EQ(body.value(u"text"_s).toString(), c.routedText);
        }
    }
}

TEST_F(MacPushToTalkProcessingTest, aCaptureCancelledWhileItIsTranscribedSendsNothing)
{
    // The hub here would send even a cancelled task's request: the controller alone stops it.
    localTalkHub = std::make_shared<UncheckedHub>(HubClient(Pairing(localHub.baseUrl().toString(), u"token-1"_s)));
    // A route request that leaked would get the refusal that leads on to an upload, so a missed
    // stop shows at either endpoint.
    localHub.on("POST", u"/v1/utterance"_s).reply(HubReply::json(QJsonObject{{u"verdict"_s, u"skip"_s}}));
    localHub.on("POST", u"/v1/route"_s).reply(HubReply::error(409, u"verification_required"_s, {}));
    // Without local text the step after transcription is the upload, with it the routing; the
    // cancel has to stop both.
    for (const std::optional<QString>& text : {std::optional<QString>(), std::optional(u"stop the deploy"_s)}) {
        SCOPED_TRACE(text ? "withLocalText" : "audioOnly");
        localText = text;
        // Holds the transcription open so that the cancel lands in the middle of it. The wait for
        // the request count to rise matters for the same reason: an earlier cancel would test a
        // different step.
        transcriptionHeld = true;
        const qsizetype asked = transcribed.size();
        record();
        ASSERT_TRUE(waitUntil([&] { return transcribed.size() == asked + 1; }));
        talk.cancel();
        // Lets the result arrive for a capture that is already cancelled. The wait that follows
        // should run its full 300 ms, giving a stray request time to show. Its counts are totals,
        // so the second pass also catches a late request from the first.
        releaseTranscription();
        // The transcription ends, and with it the capture's work.
        EXPECT_FALSE(spinUntil([this] { return uploads() + routings() > 0; }, std::chrono::milliseconds(300)));
        EXPECT_EQ(talk.phase(), Phase::idle);
        EXPECT_EQ(talk.notice(), QString());
    }
    for (const HubRequest& request : localHub.requests())
        EXPECT_EQ(request.path, u"/v1/listening"_s) << "only the listening beat reached the hub";
}

TEST_F(MacPushToTalkProcessingTest, anUploadCancelledAfterItLeftStillReportsASettledQuestion)
{
    // Names the same card_1 and index 1 as cardAnswered below, so the receipt and the direct reply
    // describe one answer and can lead to the same notice.
    const auto settledReceipt = [](const QString& key) {
        const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex();
        return HubReply::json(QJsonObject{{u"outcome"_s, u"settled"_s},
                                          {u"route"_s, u"utterance"_s},
                                          {u"at"_s, u"2026-01-02T03:04:05Z"_s},
                                          {u"requestId"_s, u"card_1"_s},
                                          {u"index"_s, 1},
                                          {u"state"_s, u"answered"_s},
                                          {u"keySha256"_s, QString::fromLatin1(digest)}});
    };
    const HubReply cardAnswered = HubReply::json(QJsonObject{
        {u"verdict"_s, u"card_answered"_s}, {u"transcript"_s, u"yes"_s}, {u"card"_s, u"card_1"_s}, {u"index"_s, 1}});
    const QString reported = u"The hub answered the question from the recording you cancelled."_s;
    // The report must not disturb newer work: answeredDuringANewCapture keeps recording with no
    // notice. A lost reply is looked up once if receipts are on, giving the same report; with
    // receipts off nothing is asked and the controller stays idle.
    const struct {
        const char* name;
        HubReply uploadReply;
        bool receipts;
        bool recordAgain;  // a new capture starts before the hub's answer comes
        qsizetype lookups;
        Phase phase;
        QString notice;
    } cases[] = {
        {"answeredWhileIdle", cardAnswered, false, false, 0, Phase::notice, reported},
        {"answeredDuringANewCapture", cardAnswered, false, true, 0, Phase::recording, {}},
        {"lostReplyWithItsReceipt", HubReply(cardAnswered).cutAfter(3), true, false, 1, Phase::notice, reported},
        {"lostReplyWithoutReceipts", HubReply(cardAnswered).cutAfter(3), false, false, 0, Phase::idle, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        talk.cancel();
        advance(1);
        receipts = c.receipts;
        // Copies the reply, since the table is const, and holds it at the hub so that the cancel
        // can come between the request and its answer.
        localHub.on("POST", u"/v1/utterance"_s).reply(HubReply(c.uploadReply).held());
        const qsizetype before = uploads();
        record();
        // The upload must have reached the hub before the cancel, or it could be stopped before
        // leaving. The receipt path is built after this wait because it contains that upload's
        // key.
        ASSERT_TRUE(waitUntil([&] { return uploads() == before + 1; }));
        const QString receiptPath = u"/v1/delivery-receipts/"_s + uploadKey();
        localHub.on("GET", receiptPath).reply(settledReceipt(uploadKey()));
        talk.cancel();
        if (c.recordAgain)
            startRecording();
        localHub.releaseHeld([](const HubRequest& request) { return request.path == u"/v1/utterance"_s; });
        // An empty notice cannot be waited for, as it is empty already and the wait would end at
        // once. A predicate that is never true lets 300 ms pass instead, time for an unwanted
        // notice to appear.
        if (c.notice.isEmpty())
            spinUntil([] { return false; }, std::chrono::milliseconds(300));
        else
            waitUntil([&] { return talk.notice() == c.notice; });
        EXPECT_EQ(talk.phase(), c.phase);
        EXPECT_EQ(talk.notice(), c.notice);
        EXPECT_EQ(sent("GET", receiptPath), c.lookups);
    }
}

}  // namespace
