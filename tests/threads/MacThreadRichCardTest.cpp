/*
 * Feeds card listings to MacThreadRichCards::fromListing and checks which cards, images and
 * questions come out. The small builders make the JSON of one block or card, and listing() parses
 * them at a fixed time. Pending cards are taken before the rest, cards with nothing to show or a
 * repeated id are dropped, and one question is picked for the whole thread. A listing of the wrong
 * shape throws instead of giving a partial result.
 */
#include "threads/MacThreadRichCard.h"

#include "hub/HubError.h"
#include "hub/JsonReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The time is handed to the parser, so whether a question has expired does not depend on the
// system clock.
const QDateTime Now = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);

// The defaults describe a question that can be answered, with 60 seconds left, so a case needs to
// change only the part it is about.
QJsonObject ask(const QJsonArray& options, double expiresAt = 1'700'000'060, const QString& state = u"pending"_s,
                const QString& question = u"Proceed?"_s)
{
    return {{u"type"_s, u"ask"_s}, {u"state"_s, state}, {u"question"_s, question}, {u"options"_s, options},
            {u"expiresAt"_s, expiresAt}};
}

QJsonObject imageBlock(const QString& asset)
{
    return {{u"type"_s, u"image"_s}, {u"asset"_s, asset}, {u"alt"_s, u" alt\t"_s}};
}

// QJsonValue::Undefined leaves the text out and QJsonValue::Null sends a JSON null; the parser has
// to accept both.
QJsonObject wireCard(const QString& id, const QJsonArray& content, const QJsonValue& text = u"Card\ttext"_s)
{
    QJsonObject card{{u"id"_s, id}, {u"content"_s, content}};
    if (!text.isUndefined())
        card.insert(u"text"_s, text);
    return card;
}

MacThreadRichCards listing(const QJsonArray& pending, const QJsonArray& cards)
{
    return MacThreadRichCards::fromListing(QJsonObject{{u"pending"_s, pending}, {u"cards"_s, cards}}, Now);
}

const QJsonArray YesNo{u"Yes"_s, u"No"_s};

TEST(MacThreadRichCardTest, cardsKeepTheirImagesAndQuestionsPendingFirst)
{
    // The pending c2 wins over the later one, whose image does not reach it. In c1 the image
    // without an asset and the block of type "note" are left out, so one image of three blocks
    // remains.
    const MacThreadRichCards result = listing(
        {wireCard(u"c2"_s, {ask(YesNo), ask({u"A"_s, u"B"_s})}, QJsonValue::Null)},
        {wireCard(u"c1"_s, {imageBlock(u"asset-1"_s), imageBlock(QString()), QJsonObject{{u"type"_s, u"note"_s}}}),
         wireCard(u"c2"_s, {imageBlock(u"dropped"_s)}), wireCard(u"c3"_s, {}),
         wireCard(u"c4"_s, {ask({u"Go"_s, u"Stop"_s})}, QJsonValue::Undefined)});

    ASSERT_EQ(result.cards.size(), 3);  // c3 shows nothing; the second c2 is a repeat
    EXPECT_EQ(result.cards[0].id, u"c2"_s);
    EXPECT_EQ(result.cards[0].text, QString());
    EXPECT_TRUE(result.cards[0].imageBlocks.isEmpty());
    EXPECT_EQ(result.cards[0].ask->options, (QStringList{u"A"_s, u"B"_s}));  // the card's last question
    EXPECT_EQ(result.ask->options, (QStringList{u"Yes"_s, u"No"_s}));        // the thread's first
    EXPECT_EQ(result.ask->id, u"c2"_s);
    EXPECT_EQ(result.ask->expiresAt, Now.addSecs(60));
    EXPECT_EQ(result.cards[1].text, u"Card text"_s);
    ASSERT_EQ(result.cards[1].imageBlocks.size(), 1);
    EXPECT_EQ(result.cards[1].imageBlocks[0].asset, u"asset-1"_s);
    EXPECT_EQ(result.cards[1].imageBlocks[0].alt, u" alt\t"_s);  // as received
    EXPECT_EQ(result.cards[2].id, u"c4"_s);
    // Two empty lists are a valid listing and give the same value as a default one.
    EXPECT_EQ(listing({}, {}), MacThreadRichCards{});
}

TEST(MacThreadRichCardTest, onlyAnswerableQuestionsCount)
{
    QJsonArray eight;
    for (int i = 0; i < 9; ++i)
        eight.append(QString::number(i));
    // The loop made nine options, "0" to "8". The copy keeps all nine, and the original then loses
    // its last and has eight.
    QJsonArray nine = eight;
    eight.removeLast();
    QJsonObject noDeadline = ask(YesNo);
    noDeadline.remove(u"expiresAt"_s);
    struct Case {
        const char* name;
        QJsonObject block;
        bool asks;
    };
    // Two to eight options are allowed, counted after cleaning: "Yes" with a zero-width space
    // inside equals plain "Yes", which leaves one. The deadline has to lie after Now, so
    // 1'700'000'000 fails and one second more passes. The state is compared with its case.
    const Case cases[] = {
        {"twoOptions", ask(YesNo), true},
        {"eightOptions", ask(eight), true},
        {"oneOption", ask({u"Yes"_s}), false},
        {"nineOptions", ask(nine), false},
        {"optionsSameOnceCleaned", ask({u"Yes"_s, u"Ye\u200Bs"_s}), false},
        {"deadlineNow", ask(YesNo, 1'700'000'000), false},
        {"deadlineASecondLater", ask(YesNo, 1'700'000'001), true},
        {"capitalisedState", ask(YesNo, 1'700'000'060, u"Pending"_s), false},
        {"blankQuestion", ask(YesNo, 1'700'000'060, u"pending"_s, u"\u200B"_s), false},
        {"noDeadline", noDeadline, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MacThreadRichCards result = listing({}, {wireCard(u"c"_s, {c.block})});
        EXPECT_EQ(result.ask.has_value(), c.asks);
        // The question is all the card has, so a card whose question does not count disappears
        // too.
        EXPECT_EQ(result.cards.size(), c.asks ? 1 : 0);
    }
}

TEST(MacThreadRichCardTest, aListingOfAnotherShapeFailsWhole)
{
    // A deadline of the wrong type fails the whole listing, whereas a missing one, as in the test
    // above, only makes the question not count.
    QJsonObject badDeadline = ask(YesNo);
    badDeadline.insert(u"expiresAt"_s, u"tomorrow"_s);
    EXPECT_THROW(MacThreadRichCards::fromListing(QJsonObject{{u"cards"_s, QJsonArray()}}, Now), DecodeError);
    EXPECT_THROW(MacThreadRichCards::fromListing(QJsonObject{{u"pending"_s, QJsonArray()}}, Now), DecodeError);
    EXPECT_THROW(listing({}, {QJsonObject{{u"content"_s, QJsonArray()}}}), DecodeError);
    EXPECT_THROW(listing({}, {wireCard(u"c"_s, {badDeadline})}), HubError);
}

}  // namespace
