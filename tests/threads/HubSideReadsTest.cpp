/*
 * Checks the one-off reads of cards, thread details, questions and the inbox against a local test
 * hub. Each test sets a route's answer, runs the read to its end with runTask, then compares the
 * decoded result and, where encoding or refusal matters, what the hub was asked.
 */
#include "threads/HubSideReads.h"

#include "hub/HubError.h"
#include "live/MacHubModelHarness.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace {

class HubSideReadsTest : public MacHubModelFixture {
protected:
    HubClient client() const { return HubClient(hubPairing()); }
};

TEST_F(HubSideReadsTest, aCardIsReadOnlyByAValidId)
{
    hub.on("GET", u"/v1/cards/card_1-a"_s).reply(HubReply::json(QJsonObject{{u"id"_s, u"card_1-a"_s}}));
    EXPECT_EQ(runTask(HubSideReads::card(client(), u"card_1-a"_s)), R"({"id":"card_1-a"})");
    for (const QString& id : {u"../approvals"_s, u"a?b=1"_s, QString(), QString(129, u'a')}) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_THROW(runTask(HubSideReads::card(client(), id)), HubError);
    }
    // Still only the valid id's request: the four bad ids, among them an empty one and one of 129
    // characters, threw before anything was sent.
    EXPECT_EQ(hub.requests().size(), 1);
}

TEST_F(HubSideReadsTest, aThreadsCardsAreAskedForByItsIdsEncodedOrNotAtAll)
{
    hub.on("GET", u"/v1/cards"_s)
        .reply(HubReply::json(QJsonObject{{u"cards"_s, QJsonArray()}, {u"pending"_s, QJsonArray()}}));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    EXPECT_EQ(runTask(HubSideReads::richCards(client(), u"Café"_s, u"z5:a b&c=1"_s, now)), MacThreadRichCards{});
    // The é becomes its two UTF-8 bytes, C3 A9. An & left as it is would end the thread value and
    // begin another parameter.
    EXPECT_EQ(hub.lastRequest().target, "/v1/cards?origin=Caf%C3%A9&thread=z5%3Aa%20b%26c%3D1");
    // Sent as it came, a value that cannot be encoded would name another thread.
    EXPECT_THROW(runTask(HubSideReads::richCards(client(), u"studio"_s, u"t"_s + QChar(0xD800), now)), HubError);
    // U+D800 is half of a surrogate pair and has no UTF-8 form, so the second call throws without
    // sending a request.
    EXPECT_EQ(hub.requests("GET", u"/v1/cards"_s).size(), 1);
}

TEST_F(HubSideReadsTest, aNullZ5RecordIsNoneAndTheInboxListsItsProjects)
{
    // The JSON literal null with status 200 is a valid answer and gives an empty optional, not a
    // decoding error.
    hub.on("GET", u"/v1/z5/detail"_s).reply(HubReply::status(200).body("null", "application/json"));
    hub.on("GET", u"/v1/z5/questions"_s).reply(HubReply::json(QJsonObject{{u"requests"_s, QJsonArray()}}));
    hub.on("GET", u"/v1/inbox"_s)
        .reply(HubReply::json(QJsonObject{
            {u"projects"_s, QJsonArray{QJsonObject{{u"project"_s, u"corvane"_s}, {u"threads"_s, QJsonArray()}}}}}));

    EXPECT_FALSE(runTask(HubSideReads::z5Detail(client(), u"studio"_s, u"z5:a b"_s)).has_value());
    EXPECT_EQ(hub.lastRequest().target, "/v1/z5/detail?origin=studio&thread=z5%3Aa%20b");
    EXPECT_EQ(runTask(HubSideReads::z5Questions(client(), u"studio"_s, u"z5:t"_s)), Z5Questions{});
    const QList<InboxProject> inbox = runTask(HubSideReads::inbox(client()));
    ASSERT_EQ(inbox.size(), 1);
    EXPECT_EQ(inbox[0].project, u"corvane"_s);
}

}  // namespace
