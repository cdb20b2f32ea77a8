#include "threads/ThreadSideData.h"

#include "hub/JsonReader.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 Now = 1'700'000'000;

SessionCard card(const QString& thread, std::optional<QString> route = std::nullopt)
{
    SessionCard card;
    card.origin = u"studio"_s;
    card.thread = thread;
    card.route = std::move(route);
    return card;
}

QJsonObject approval(const QString& id, QJsonObject changes = {})
{
    QJsonObject request{{u"id"_s, id},         {u"agent"_s, u"claude"_s},    {u"origin"_s, u"studio"_s},
                        {u"session"_s, u"s1"_s}, {u"thread"_s, u"t1"_s},      {u"project"_s, u"p"_s},
                        {u"tool"_s, u"Bash"_s},  {u"input_text"_s, u"ls"_s},  {u"digest"_s, u"d"_s},
                        {u"expires_at"_s, Now + 60}, {u"state"_s, u"pending"_s}};
    for (auto it = changes.begin(); it != changes.end(); ++it)
        request.insert(it.key(), it.value());
    return request;
}

QStringList idsOf(const QList<MacApprovalRequest>& requests)
{
    QStringList ids;
    for (const MacApprovalRequest& request : requests)
        ids.append(request.id);
    return ids;
}

ThreadDelegate delegate(const QString& title, std::optional<QString> activity = std::nullopt,
                        std::optional<QString> thread = std::nullopt)
{
    ThreadDelegate d;
    d.title = title;
    d.activityID = std::move(activity);
    d.thread = std::move(thread);
    return d;
}

TEST(ThreadSideDataTest, whichReadsAThreadGets)
{
    EXPECT_TRUE(isZ5Thread(card(u"z5:abc"_s)));
    EXPECT_TRUE(isZ5Thread(card(u"plain"_s, u"z5"_s)));
    EXPECT_FALSE(isZ5Thread(card(u"plain"_s, u"Z5"_s)));
    EXPECT_FALSE(isZ5Thread(card(u"z5:a%20b"_s)));
    EXPECT_TRUE(isEncodedThread(card(u"z5:a%20b"_s)));
}

TEST(ThreadSideDataTest, approvalsWaitingOnTheThread)
{
    const MacApprovalList list = MacApprovalList::decode(QJsonObject{
        {u"enabled"_s, true},
        {u"desktop_approve"_s, true},
        {u"requests"_s,
         QJsonArray{approval(u"kept"_s, {{u"desktop_approve"_s, false}}),
                    approval(u"expiresNow"_s, {{u"expires_at"_s, Now}}),
                    approval(u"otherOrigin"_s, {{u"origin"_s, u"laptop"_s}}),
                    approval(u"answered"_s, {{u"state"_s, u"approved"_s}}),
                    approval(u"bySession"_s, {{u"thread"_s, QString()}, {u"session"_s, u"t1"_s}}),
                    approval(u"otherThreadSameSession"_s, {{u"thread"_s, u"t2"_s}, {u"session"_s, u"t1"_s}})}}});
    EXPECT_EQ(idsOf(approvalsOfThread(list, card(u"t1"_s), Now)), (QStringList{u"kept"_s, u"bySession"_s}));
    EXPECT_EQ(list.requests[0].desktopApprove, false);
    EXPECT_EQ(list.requests[1].desktopApprove, true);  // the listing's value

    MacApprovalList off = list;
    off.enabled = false;
    EXPECT_TRUE(approvalsOfThread(off, card(u"t1"_s), Now).isEmpty());

    const QJsonObject fraction = approval(u"x"_s, {{u"expires_at"_s, Now + 0.5}});
    EXPECT_THROW(MacApprovalList::decode(QJsonObject{{u"enabled"_s, true}, {u"requests"_s, QJsonArray{fraction}}}),
                 DecodeError);
}

TEST(ThreadSideDataTest, z5SubAgentsJoinTheReplysDelegatesOnce)
{
    Z5Detail detail;
    detail.subagentDelegates = QList<ThreadDelegate>{delegate(u"same activity"_s, u"a1"_s), delegate(u"new"_s),
                                                     delegate(u"new"_s), delegate(u"by thread"_s, std::nullopt, u"t9"_s)};
    const QList<ThreadDelegate> replied{delegate(u"first"_s, u"a1"_s), delegate(u"dup"_s), delegate(u"dup"_s)};

    QStringList titles;
    for (const ThreadDelegate& each : mergedDelegates(replied, detail))
        titles.append(each.title);
    EXPECT_EQ(titles, (QStringList{u"first"_s, u"dup"_s, u"dup"_s, u"new"_s, u"by thread"_s}));
    EXPECT_EQ(mergedDelegates(replied, std::nullopt), replied);
    EXPECT_EQ(delegateKey(delegate(u"t"_s, u""_s, u"th"_s)), u"tid:th"_s);
}

}  // namespace
