/*
 * Tests the questions that cards put to the user: choosing one open question from a thread's
 * listing, holding an answer and sending it. The first tests decode JSON built by the helpers here
 * and judge deadlines against the fixed ListingNow; the fixture tests go through the test hub.
 * Answering takes two steps: holdAnswer() reads the card again and returns a HeldCardAnswer bound
 * to the pairing, and sendHeldAnswer() posts it. The same held value can be sent again as the same
 * request.
 */
#include "attention/MacAttentionModel.h"

#include "AttentionFixture.h"
#include "hub/HubDeadline.h"
#include "hub/HubError.h"
#include "hub/JsonReader.h"
#include "threads/MacThreadRichCard.h"

using namespace Qt::StringLiterals;
using namespace attentionjson;

namespace {

using Kind = MacAttentionQuestion::Kind;

// The same instant as the fixture's Now; askBlock() sets its default deadline 60 seconds later.
const QDateTime ListingNow = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);

QJsonObject askBlock(const QJsonArray& options = {u"Yes"_s, u"No"_s}, QJsonValue expiresAt = 1'700'000'060,
                     QJsonValue state = u"pending"_s)
{
    QJsonObject block{{u"type"_s, u"ask"_s}, {u"question"_s, u"Deploy now?"_s}, {u"options"_s, options},
                      {u"expiresAt"_s, expiresAt}};
    // Only an Undefined value leaves the key out; a null one is written as null.
    if (!state.isUndefined())
        block.insert(u"state"_s, state);
    return block;
}

QJsonObject message(const QString& id, const QJsonArray& content, QJsonValue text = u"A card"_s)
{
    QJsonObject made{{u"id"_s, id}, {u"content"_s, content}};
    if (!text.isUndefined())
        made.insert(u"text"_s, text);
    return made;
}

QJsonObject listing(const QJsonArray& pending, const QJsonArray& cards)
{
    return {{u"pending"_s, pending}, {u"cards"_s, cards}};
}

MacAttentionQuestion questionOf(const QJsonObject& json)
{
    return MacAttentionQuestion::fromListing(CardListing::decode(json), ListingNow);
}

// Pending messages are searched before cards, and within a message a closed block is passed over
// for a later open one. Without an open question the kind tells why: closed when there is a
// question block that cannot be answered, empty when there is none.
TEST(MacAttentionQuestionTest, theFirstOpenQuestionPendingFirstElseWhyThereIsNone)
{
    // The loop adds "0" to "8", nine options. The copy keeps all nine, and removing the last
    // leaves "0" to "7", so the two arrays sit on either side of the upper limit.
    QJsonArray eight;
    for (int i = 0; i < 9; ++i)
        eight.append(QString::number(i));
    const QJsonArray nine = eight;
    eight.removeLast();
    const QJsonObject image{{u"type"_s, u"image"_s}, {u"asset"_s, u"a1"_s}};
    const struct {
        const char* name;
        QJsonObject listing;
        Kind kind;
        QStringList options = {};
    } cases[] = {
        {"pendingBeforeCards", listing({message(u"c1"_s, {askBlock({u"A"_s, u"B"_s})})}, {message(u"c2"_s, {askBlock()})}),
         Kind::ask, {u"A"_s, u"B"_s}},
        {"laterBlockWhenFirstIsClosed",
         listing({}, {message(u"c1"_s, {askBlock({u"A"_s}), askBlock()})}), Kind::ask, {u"Yes"_s, u"No"_s}},
        {"answered", listing({}, {message(u"c1"_s, {askBlock({u"A"_s, u"B"_s}, 1'700'000'060, u"answered"_s)})}),
         Kind::closed},
        {"noStateIsNotOpen", listing({}, {message(u"c1"_s, {askBlock({u"A"_s, u"B"_s}, 1'700'000'060, {})})}),
         Kind::closed},
        {"noQuestionAtAll", listing({}, {message(u"c1"_s, {image})}), Kind::empty},
        {"nothingListed", listing({}, {}), Kind::empty},
        {"oneOption", listing({}, {message(u"c1"_s, {askBlock({u"A"_s})})}), Kind::closed},
        {"nineOptions", listing({}, {message(u"c1"_s, {askBlock(nine)})}), Kind::closed},
        {"eightOptions", listing({}, {message(u"c1"_s, {askBlock(eight)})}), Kind::ask,
         {u"0"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s, u"7"_s}},
        {"sameOnceCleaned", listing({}, {message(u"c1"_s, {askBlock({u"Yes"_s, u"Ye\u0007s"_s})})}), Kind::closed},
        {"blankOptionKept", listing({}, {message(u"c1"_s, {askBlock({u"Yes"_s, u"\u200B"_s})})}), Kind::ask,
         {u"Yes"_s, QString()}},
        {"deadlineASecondAgo", listing({}, {message(u"c1"_s, {askBlock({u"A"_s, u"B"_s}, 1'699'999'999)})}),
         Kind::closed},
        {"deadlineNow", listing({}, {message(u"c1"_s, {askBlock({u"A"_s, u"B"_s}, 1'700'000'000)})}), Kind::closed},
        {"deadlineInASecond", listing({}, {message(u"c1"_s, {askBlock({u"A"_s, u"B"_s}, 1'700'000'001)})}), Kind::ask,
         {u"A"_s, u"B"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MacAttentionQuestion question = questionOf(c.listing);
        EXPECT_EQ(question.kind, c.kind);
        // The ask is present exactly when the kind is ask, so callers can rely on either.
        EXPECT_EQ(question.ask.has_value(), c.kind == Kind::ask);
        if (question.ask) {
            EXPECT_EQ(question.ask->options, c.options);
        }
    }
    // Compares the whole ask: the message's id becomes the ask's id, and the deadline
    // 1,700,000,060 is ListingNow plus 60 seconds.
    const MacAttentionQuestion first = questionOf(listing({message(u"c1"_s, {askBlock()})}, {}));
    EXPECT_EQ(first.ask, (MacAttentionAsk{u"c1"_s, u"Deploy now?"_s, {u"Yes"_s, u"No"_s}, ListingNow.addSecs(60)}));
}

// The two readers of a thread's card listing share how a question block reads, not what a card
// must carry: here every card needs its text, and keys this reader does not take are not checked.
TEST(MacAttentionQuestionTest, aListingOfAnotherShapeFailsWhole)
{
    QJsonObject textDeadline = askBlock();
    textDeadline.insert(u"expiresAt"_s, u"tomorrow"_s);
    const QJsonObject numberAsset{{u"type"_s, u"image"_s}, {u"asset"_s, 5}};
    const struct {
        const char* name;
        QJsonObject listing;
    } failing[] = {
        {"withoutPending", QJsonObject{{u"cards"_s, QJsonArray()}}},
        {"withoutCards", QJsonObject{{u"pending"_s, QJsonArray()}}},
        {"cardWithoutText", listing({}, {message(u"c1"_s, {askBlock()}), message(u"c2"_s, {}, {})})},
        {"cardWithNullText", listing({}, {message(u"c1"_s, {}, QJsonValue::Null)})},
        {"optionsNotTexts", listing({}, {message(u"c1"_s, {askBlock({1, 2})})})},
        {"deadlineNoDate", listing({message(u"c1"_s, {textDeadline})}, {})},
        {"blockWithoutType", listing({}, {message(u"c1"_s, {QJsonObject{{u"asset"_s, u"a"_s}}})})},
    };
    // One bad part is enough: in "cardWithoutText" c1 is a full card with an open question, yet c2
    // beside it makes the whole listing fail.
    for (const auto& c : failing) {
        SCOPED_TRACE(c.name);
        EXPECT_ANY_THROW(CardListing::decode(c.listing));
    }
    // Shows the difference from both sides. CardListing passes over an image's numeric asset that
    // MacThreadRichCards refuses, and refuses a card lacking its text that MacThreadRichCards
    // accepts.
    const QJsonObject withNumberAsset = listing({}, {message(u"c1"_s, {numberAsset, askBlock()})});
    EXPECT_EQ(questionOf(withNumberAsset).kind, Kind::ask);
    EXPECT_THROW(MacThreadRichCards::fromListing(withNumberAsset, ListingNow), DecodeError);
    const QJsonObject withoutText = listing({}, {message(u"c1"_s, {askBlock()}, {})});
    EXPECT_THROW(CardListing::decode(withoutText), DecodeError);
    EXPECT_TRUE(MacThreadRichCards::fromListing(withoutText, ListingNow).ask);
}

// The card detail that holding an answer re-reads: a question open for an hour of real time (the
// held answer's deadline is judged against the system clock).
QJsonObject cardDetail(const QString& thread, const QString& state = u"pending"_s)
{
    // Takes the options Yes and No from askBlock(), so index 1 in the tests below means No. Only
    // the deadline is replaced, as the fixed one would already have passed on the system clock.
    QJsonObject block = askBlock();
    block.insert(u"expiresAt"_s, hubDateText(QDateTime::currentDateTimeUtc().addSecs(3600)));
    return {{u"id"_s, u"card_1"_s},
            {u"state"_s, state},
            {u"origin"_s, u"studio"_s},
            {u"thread"_s, thread},
            {u"message"_s, QJsonObject{{u"content"_s, QJsonArray{block}}}}};
}

class MacAttentionCardsTest : public AttentionFixture {
protected:
    // The default id contains a colon and a space, so it has to be percent-encoded in a query.
    InboxThread item(const QString& id = u"z5:a b"_s) { return InboxThread::decode(thread(id)); }
    // Agrees with cardDetail() in id, question and options, so a refusal in the tests comes from
    // the thread, state, index or id that a test changes.
    MacAttentionAsk ask() const
    {
        return {u"card_1"_s, u"Deploy now?"_s, {u"Yes"_s, u"No"_s}, QDateTime::currentDateTimeUtc().addSecs(3600)};
    }
    QList<HubRequest> answers() const { return hub.requests("POST", u"/v1/cards/card_1/answer"_s); }
};

TEST_F(MacAttentionCardsTest, aThreadsQuestionIsLookedUpByItsEncodedIds)
{
    MacAttentionModel& attention = startAttention();
    hub.on("GET", u"/v1/cards"_s).reply(HubReply::json(listing({}, {message(u"c1"_s, {askBlock()})})));
    const MacAttentionQuestion found = runTask(attention.question(item()));
    EXPECT_EQ(found.kind, Kind::ask);
    // The colon becomes %3A and the space %20; the origin is sent too, since a thread id is looked
    // up on its own machine.
    EXPECT_EQ(hub.requests("GET", u"/v1/cards"_s).last().target, "/v1/cards?origin=studio&thread=z5%3Aa%20b");

    // question() turns each of these failures into Kind::unavailable and throws nothing, whether
    // the hub reports an error, sends another shape or breaks off.
    const struct {
        const char* name;
        HubReply reply;
    } failures[] = {
        {"serverError", HubReply::error(500, u"boom"_s, u"broke"_s)},
        {"otherShape", HubReply::json(QJsonObject{{u"cards"_s, QJsonArray()}})},
        {"lost", HubReply::json(listing({}, {})).cutAfter(2)},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.name);
        hub.on("GET", u"/v1/cards"_s).reply(c.reply);
        EXPECT_EQ(runTask(attention.question(item())).kind, Kind::unavailable);
    }

    const qsizetype asked = hub.requests("GET", u"/v1/cards"_s).size();
    // 0xDC00 is a low surrogate without its high half, which has no valid UTF-8 form to put in the
    // query.
    EXPECT_EQ(runTask(attention.question(item(u"t"_s + QChar(0xDC00)))).kind, Kind::unavailable)
        << "an id that cannot be encoded";
    runTask(model->forgetPairing(hubPairing()));
    EXPECT_EQ(runTask(attention.question(item())).kind, Kind::unavailable);
    EXPECT_EQ(hub.requests("GET", u"/v1/cards"_s).size(), asked) << "neither was sent";
}

TEST_F(MacAttentionCardsTest, anAnswerIsHeldOnlyForAnOpenCardOfTheThread)
{
    MacAttentionModel& attention = startAttention();
    hub.on("GET", u"/v1/cards/card_1"_s).reply(HubReply::json(cardDetail(u"z5:a b"_s)));
    // With two options the valid indexes are 0 and 1, so these are the nearest values outside on
    // each side.
    for (const qsizetype index : {qsizetype(2), qsizetype(-1)})
        EXPECT_EQ(runTask(attention.holdAnswer(item(), ask(), index)), std::nullopt);
    MacAttentionAsk badID = ask();
    // The id would go into the request path, where ".." could lead to another endpoint.
    badID.id = u"../approvals"_s;
    EXPECT_EQ(runTask(attention.holdAnswer(item(), badID, 0)), std::nullopt);
    EXPECT_TRUE(hub.requests("GET", u"/v1/cards/card_1"_s).isEmpty()) << "nothing read for those";

    // The served card names thread "z5:a b", so holding it for t2 fails only after the card has
    // been read.
    EXPECT_EQ(runTask(attention.holdAnswer(item(u"t2"_s), ask(), 1)), std::nullopt) << "a card of another thread";
    hub.on("GET", u"/v1/cards/card_1"_s).reply(HubReply::json(cardDetail(u"z5:a b"_s, u"answered"_s)));
    EXPECT_EQ(runTask(attention.holdAnswer(item(), ask(), 1)), std::nullopt) << "answered meanwhile";

    // Serves the open card again; the reply set just before says it is answered.
    hub.on("GET", u"/v1/cards/card_1"_s).reply(HubReply::json(cardDetail(u"z5:a b"_s)));
    const std::optional<HeldCardAnswer> held = runTask(attention.holdAnswer(item(), ask(), 1));
    ASSERT_TRUE(held);
    EXPECT_EQ(held->option, u"No"_s);
    // The pairing travels with the held answer, and sendHeldAnswer() refuses to send once it is no
    // longer the current one.
    EXPECT_EQ(held->pairing, hubPairing());
    EXPECT_TRUE(answers().isEmpty()) << "holding sends nothing";
}

TEST_F(MacAttentionCardsTest, aHeldAnswerSentAgainAfterALostReplyIsTheSameRequest)
{
    MacAttentionModel& attention = startAttention();
    hub.on("GET", u"/v1/cards/card_1"_s).reply(HubReply::json(cardDetail(u"z5:a b"_s)));
    const QJsonObject answered{{u"id"_s, u"card_1"_s}, {u"state"_s, u"answered"_s}, {u"index"_s, 1},
                               {u"origin"_s, u"studio"_s}, {u"thread"_s, u"z5:a b"_s}};
    const struct {
        const char* name;
        HubReply lost;
    } cases[] = {
        {"replyBrokenOff", HubReply::json(answered).cutAfter(5)},
        {"closedBeforeAnyReply", HubReply::closeBeforeHeaders()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The hub's record of requests grows over the rows, so each row counts from here.
        const qsizetype before = answers().size();
        // Both sends below use this one value; its requestId is fixed when the answer is held,
        // which is what makes them the same request.
        const HeldCardAnswer held = *runTask(attention.holdAnswer(item(), ask(), 1));
        // The reply is lost once the hub may have the answer; the card still shows the question.
        hub.on("POST", u"/v1/cards/card_1/answer"_s).reply(c.lost);
        // After a lost reply nobody can tell whether the hub took the answer, so the result is
        // pending and no error is thrown. The count below shows that the model does not send again
        // by itself.
        EXPECT_EQ(runTask(attention.sendHeldAnswer(held, false)), MacCardAnswerResult::pending);
        ASSERT_EQ(answers().size(), before + 1) << "sent once";

        hub.on("POST", u"/v1/cards/card_1/answer"_s).reply(HubReply::json(answered));
        EXPECT_EQ(runTask(attention.sendHeldAnswer(held, false)), MacCardAnswerResult::answered);
        const QList<HubRequest> sent = answers().mid(before);
        ASSERT_EQ(sent.size(), 2);
        // An equal key lets the hub recognise the second post as a repeat, so that one choice is
        // not counted as two answers.
        EXPECT_EQ(sent[0].header("Idempotency-Key"), sent[1].header("Idempotency-Key"));
        EXPECT_EQ(sent[0].header("Idempotency-Key")->size(), 32);
        EXPECT_EQ(sent[0].body, sent[1].body);
        // The body carries the option's index, not its text. Comparing parsed objects leaves the
        // order of the keys out of it.
        EXPECT_EQ(QJsonDocument::fromJson(sent[1].body).object(),
                  (QJsonObject{{u"index"_s, 1}, {u"requestId"_s, held.requestId}, {u"confirmed"_s, true}}));
    }
    // Held anew, the same choice is a new answer.
    const QList<HubRequest> earlier = answers();
    // A new hold makes a new requestId, so key and body both change although the card and the
    // index are the same.
    const HeldCardAnswer again = *runTask(attention.holdAnswer(item(), ask(), 1));
    runTask(attention.sendHeldAnswer(again, false));
    EXPECT_NE(answers().last().header("Idempotency-Key"), earlier.last().header("Idempotency-Key"));
    EXPECT_NE(answers().last().body, earlier.last().body);
}

TEST_F(MacAttentionCardsTest, anAnswerHeldUnderAnotherPairingIsNeverSent)
{
    MacAttentionModel& attention = startAttention();
    hub.on("GET", u"/v1/cards/card_1"_s).reply(HubReply::json(cardDetail(u"z5:a b"_s)));
    const HeldCardAnswer held = *runTask(attention.holdAnswer(item(), ask(), 0));
    const auto failure = [&] { return hubFailure(attention.sendHeldAnswer(held, false)); };
    runTask(model->pair(hubPairing(u"token-2"_s)));
    // A client exists for the new pairing, so the refusal below comes from the changed token and
    // not from having no connection.
    ASSERT_TRUE(model->client());
    EXPECT_EQ(failure(), HubError::Kind::unauthorized) << "the same hub under another token";
    // The pairing to forget is now the one with token-2, which replaced the first.
    runTask(model->forgetPairing(hubPairing(u"token-2"_s)));
    EXPECT_EQ(failure(), HubError::Kind::unauthorized) << "no hub";
    EXPECT_TRUE(answers().isEmpty());
}

TEST_F(MacAttentionCardsTest, receiptsCountAsAdvertisedOnlyWhenTheStateSaysSo)
{
    QJsonObject state = stateJson();
    state.insert(u"delivery_receipts"_s, true);
    // Set before startAttention(), because the state is read once the model is paired.
    hub.on("GET", u"/v1/state"_s).reply(HubReply::json(state));
    MacAttentionModel& attention = startAttention();
    // The state arrives in its own time and no refresh is awaited here, so the test runs the event
    // loop until the flag turns true.
    EXPECT_TRUE(TestHub::spinUntil([&] { return attention.deliveryReceiptsAdvertised(); }));
    runTask(model->forgetPairing(hubPairing()));
    // Checked at once, without waiting: the flag does not outlive the pairing whose state set it.
    EXPECT_FALSE(attention.deliveryReceiptsAdvertised());
}

}  // namespace
