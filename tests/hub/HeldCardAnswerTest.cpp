#include "hub/HeldCardAnswer.h"

#include "RecordTestSupport.h"
#include "hub/HubDeadline.h"
#include "hub/HubError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const Pairing pairing(u"https://hub.example.ts.net"_s, u"tok"_s);

QJsonObject askBlock()
{
    return QJsonObject{{"type"_L1, u"ask"_s},
                       {"state"_L1, u"pending"_s},
                       {"question"_L1, u"Deploy\u200B now?"_s},
                       {"options"_L1, QJsonArray{u"Yes"_s, u"No\u0007"_s, u"Later"_s}},
                       {"expiresAt"_L1, hubDateText(QDateTime::currentDateTimeUtc().addSecs(3600))}};
}

QJsonObject detail(QJsonArray content)
{
    return QJsonObject{{"id"_L1, u"card_1"_s},        {"state"_L1, u"pending"_s},
                       {"origin"_L1, u"other-mac"_s}, {"thread"_L1, u"t9"_s},
                       {"message"_L1, QJsonObject{{"content"_L1, content}}}};
}

QByteArray body(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

bool isBadResponse(const QByteArray& reply, const QString& cardID, qint64 index)
{
    try {
        HeldCardAnswer::fromDetail(reply, cardID, index, pairing);
        return false;
    } catch (const HubError& error) {
        return error.kind() == HubError::Kind::badResponse;
    }
}

QJsonObject askWith(const char* key, const QJsonValue& value)
{
    QJsonObject ask = askBlock();
    ask.insert(QLatin1StringView(key), value);
    return ask;
}

} // namespace

TEST(HeldCardAnswer, buildsFromAPendingAsk)
{
    const QJsonObject text{{"type"_L1, u"text"_s}, {"text"_L1, u"hi"_s}};
    const HeldCardAnswer answer =
        HeldCardAnswer::fromDetail(body(detail({text, askBlock()})), u"card_1"_s, 1, pairing);
    EXPECT_EQ(answer.id, u"card_1"_s);
    EXPECT_EQ(answer.origin, u"other-mac"_s);  // taken as the card states it
    EXPECT_EQ(answer.thread, u"t9"_s);
    EXPECT_EQ(answer.question, u"Deploy now?"_s);
    EXPECT_EQ(answer.option, u"No"_s);
    EXPECT_EQ(answer.index, 1);
    EXPECT_GT(answer.expiresAt, QDateTime::currentDateTimeUtc());
    EXPECT_EQ(answer.pairing, pairing);
    static const QRegularExpression uuid(u"^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"_s);
    EXPECT_TRUE(uuid.match(answer.requestId).hasMatch()) << qPrintable(answer.requestId);
}

TEST(HeldCardAnswer, everyRuleViolationIsABadResponse)
{
    QJsonObject otherID = detail({askBlock()});
    otherID.insert("id"_L1, u"card_2"_s);
    QJsonObject answered = detail({askBlock()});
    answered.insert("state"_L1, u"answered"_s);
    const QJsonArray nine{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s, u"7"_s, u"8"_s, u"9"_s};
    struct Case {
        const char* name;
        QJsonObject detail;
        QString cardID;
        qint64 index;
    };
    const Case cases[] = {
        {"twoAsks", detail({askBlock(), askBlock()}), u"card_1"_s, 0},
        {"noAsk", detail({}), u"card_1"_s, 0},
        {"duplicateOptions", detail({askWith("options", QJsonArray{u"Yes"_s, u"Y\u200Bes"_s})}), u"card_1"_s, 0},
        {"oneOption", detail({askWith("options", QJsonArray{u"Yes"_s})}), u"card_1"_s, 0},
        {"nineOptions", detail({askWith("options", nine)}), u"card_1"_s, 0},
        {"negativeIndex", detail({askBlock()}), u"card_1"_s, -1},
        {"indexPastEnd", detail({askBlock()}), u"card_1"_s, 3},
        {"indexThatWouldWrapToOne", detail({askBlock()}), u"card_1"_s, Q_INT64_C(4294967297)},
        {"expired", detail({askWith("expiresAt", 1000.0)}), u"card_1"_s, 0},
        {"unreadableDeadline", detail({askWith("expiresAt", u"soon"_s)}), u"card_1"_s, 0},
        {"blankOption", detail({askWith("options", QJsonArray{u" \t"_s, u"No"_s})}), u"card_1"_s, 0},
        {"askNotPending", detail({askWith("state", u"done"_s)}), u"card_1"_s, 0},
        {"noQuestion", detail({askWith("question", QJsonValue::Null)}), u"card_1"_s, 0},
        {"otherCard", otherID, u"card_1"_s, 0},
        {"cardAnswered", answered, u"card_1"_s, 0},
        {"invalidCardID", detail({askBlock()}), u"card 1"_s, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(isBadResponse(body(c.detail), c.cardID, c.index));
    }
    EXPECT_FALSE(isBadResponse(body(detail({askWith("question", u""_s)})), u"card_1"_s, 0));
}

TEST(HeldCardAnswer, malformedDetailFailsAsDecodeError)
{
    EXPECT_THROW(HeldCardAnswer::fromDetail("not json", u"card_1"_s, 0, pairing), DecodeError);
    QJsonObject noMessage = detail({});
    noMessage.remove("message"_L1);
    EXPECT_THROW(HeldCardAnswer::fromDetail(body(noMessage), u"card_1"_s, 0, pairing), DecodeError);
    EXPECT_THROW(HeldCardAnswer::fromDetail(body(detail({QJsonObject{{"state"_L1, u"x"_s}}})), u"card_1"_s, 0,
                                            pairing),
                 DecodeError);
}

TEST(HeldCardAnswer, cardIdentifiersAreShortAsciiWords)
{
    EXPECT_TRUE(isValidCardID(u"card_12-A"_s));
    EXPECT_TRUE(isValidCardID(QString(128, u'a')));
    for (const QString& bad : {QString(), u"card 1"_s, u"card.1"_s, QString(129, u'a'), u"cärd"_s}) {
        SCOPED_TRACE(qPrintable(bad));
        EXPECT_FALSE(isValidCardID(bad));
    }
}
