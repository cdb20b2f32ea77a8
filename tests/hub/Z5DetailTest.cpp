#include "hub/Z5Detail.h"

#include "RecordTestSupport.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(Z5Detail, onlyOriginAndThreadAreRequired)
{
    expectFailurePaths<Z5Detail>({
        {"threadMissing", R"({"origin": "m"})", u"Z5Detail.thread"_s},
        {"originNumber", R"({"origin": 1, "thread": "t"})", u"Z5Detail.origin"_s},
        {"everythingElseMalformed", R"({"origin": "m", "thread": "t", "status": 3, "title": [], "actions": [1],
            "messages": [{"type": 2}], "activity": "x", "pullRequests": 5, "listen": false})", u"ok"_s},
    });
    const auto detail = decoded<Z5Detail>(R"({"origin": "m", "thread": "t", "status": 3, "actions": ["steer"]})");
    EXPECT_EQ(detail.status, std::nullopt);
    EXPECT_EQ(detail.actions, QStringList{u"steer"_s});
}

TEST(Z5Detail, pullRequestsAreReadTwice)
{
    const auto numbered = decoded<Z5Detail>(R"({"origin": "m", "thread": "t",
        "pullRequests": [{"number": 12, "title": "Fix", "url": 4, "extra": "x"}]})");
    EXPECT_EQ(numbered.pullRequests, (QList<Z5Detail::Summary>{{u"12 · Fix · 4"_s}}));
    EXPECT_EQ(numbered.pullRequestDetails, std::nullopt);  // "url" must be text

    const auto ok = decoded<Z5Detail>(R"({"origin": "m", "thread": "t",
        "pullRequests": [{"number": 12, "title": "Fix", "state": "open"}]})");
    ASSERT_TRUE(ok.pullRequestDetails);
    EXPECT_EQ(ok.pullRequestDetails->first(), (Z5Detail::PullRequest{12, std::nullopt, u"open"_s}));

    const auto untitled = decoded<Z5Detail>(R"({"origin": "m", "thread": "t", "pullRequests": [{"title": "Fix"}]})");
    EXPECT_EQ(untitled.pullRequests, (QList<Z5Detail::Summary>{{u"Fix"_s}}));
    EXPECT_EQ(untitled.pullRequestDetails, std::nullopt);
}

TEST(Z5Detail, subagentsFailAsAWholeList)
{
    const auto detail = decoded<Z5Detail>(R"({"origin": "m", "thread": "t", "subagents": [{"name": "A"}, 3]})");
    EXPECT_EQ(detail.subagents, std::nullopt);
    EXPECT_EQ(detail.subagentDelegates, std::nullopt);
    const auto good = decoded<Z5Detail>(R"({"origin": "m", "thread": "t",
        "subagents": ["plain", {"name": "A", "role": "r", "number": 2.5, "threadId": "t2"}]})");
    EXPECT_EQ(good.subagents, (QList<Z5Detail::Summary>{{u"plain"_s}, {u"A · r · t2"_s}}));
    ASSERT_TRUE(good.subagentDelegates);
    EXPECT_EQ(good.subagentDelegates->at(1).thread, u"t2"_s);
    EXPECT_EQ(decoded<Z5Detail::Summary>("{}").text, QString());
}

TEST(Z5Detail, eventTimesAreLabels)
{
    const auto detail = decoded<Z5Detail>(R"({"origin": "m", "thread": "t",
        "messages": [{"type": "text", "at": "5 min ago"}, {"at": 1772359200}]})");
    ASSERT_TRUE(detail.messages);
    EXPECT_EQ(detail.messages->at(0).at, Z5Timestamp{u"5 min ago"_s});
    const QString expected =
        QLocale().toString(QDateTime::fromSecsSinceEpoch(1772359200, Qt::UTC).toLocalTime(), QLocale::ShortFormat);
    EXPECT_EQ(detail.messages->at(1).at, Z5Timestamp{expected});
    EXPECT_THROW(Z5Timestamp::decode(QJsonValue(true)), DecodeError);
}
