#include "hub/InboxThread.h"

#include "RecordTestSupport.h"
#include "hub/HubError.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QJsonObject baseThread()
{
    return json(R"({"origin": "m1", "thread": "t1", "title": "Fix", "project": "app", "agent": "claude",
        "machine": "Studio", "revision": "r1", "status": "idle", "at": 1700000000, "readable": true,
        "pinned": false, "settled": false, "snoozed": false, "children": []})")
        .toObject();
}

// The base thread with `key` set to the JSON text `value`, or removed when `value` is null.
InboxThread threadWith(const char* key, const char* value)
{
    QJsonObject object = baseThread();
    if (value)
        object.insert(QLatin1StringView(key), json(QByteArray(QByteArray("[") + value + "]").constData()).toArray().first());
    else
        object.remove(QLatin1StringView(key));
    return InboxThread::decode(object);
}

QString threadFailure(const char* key, const char* value)
{
    try {
        threadWith(key, value);
        return u"ok"_s;
    } catch (const DecodeError& error) {
        return error.path();
    }
}

} // namespace

TEST(InboxThread, coreFieldsAreStrict)
{
    struct Case {
        const char* name;
        const char* key;
        const char* value;
        QString path;
    };
    const Case cases[] = {
        {"childrenMissing", "children", nullptr, u"InboxThread.children"_s},
        {"childrenEmpty", "children", "[]", u"ok"_s},
        {"titleMissing", "title", nullptr, u"InboxThread.title"_s},
        {"atAsText", "at", R"("1700000000")", u"InboxThread.at"_s},
        {"readableAsNumber", "readable", "1", u"InboxThread.readable"_s},
        {"onlineAsText", "online", R"("yes")", u"InboxThread.online"_s},
        {"onlineNull", "online", "null", u"ok"_s},
        {"parentAsNumber", "parent", "4", u"InboxThread.parent"_s},
        {"badChild", "children", R"([{"origin": "m1"}])", u"InboxThread.children[0] > InboxThread.thread"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(threadFailure(c.key, c.value), c.path);
    }
}

TEST(InboxThread, detailsAreTriedWithTheirDefaults)
{
    EXPECT_EQ(threadWith("helpers_count", R"("3")").helpersCount, std::nullopt);
    EXPECT_EQ(threadWith("helpers_count", "2.5").helpersCount, std::nullopt);
    EXPECT_EQ(threadWith("helpers_count", "-3").helpersCount, 0);
    EXPECT_EQ(threadWith("helpers_count", "4").helpersCount, 4);
    EXPECT_EQ(threadWith("helpers_count", "2147483648").helpersCount, Q_INT64_C(2147483648));
    EXPECT_EQ(threadWith("snoozed_at", "0").snoozedAt, std::nullopt);
    EXPECT_EQ(threadWith("snoozed_at", "-5").snoozedAt, std::nullopt);
    EXPECT_EQ(threadWith("snoozed_at", "12.5").snoozedAt, 12.5);
    EXPECT_EQ(threadWith("effective_snoozed", "1").effectiveSnoozed, std::nullopt);
    EXPECT_EQ(threadWith("pending_request", R"({"blocking": false})").pendingRequest, std::nullopt);
    EXPECT_EQ(threadWith("child_request", "[]").childRequest, std::nullopt);
    EXPECT_EQ(threadWith("status_detail", R"("needs_approval")").statusDetail,
              InboxThread::StatusDetail::needsApproval);
    EXPECT_EQ(threadWith("status_detail", R"("napping")").statusDetail, std::nullopt);
    EXPECT_EQ(threadWith("status_detail", "3").statusDetail, std::nullopt);
    EXPECT_EQ(threadWith("unknown_key", R"({"x": 1})"), threadWith("unknown_key", nullptr));
}

TEST(InboxThread, pendingAndChildRequestsCleanAndDefault)
{
    struct Case {
        const char* name;
        const char* body;
        InboxThread::PendingRequest expected;
    };
    const Case pending[] = {
        {"defaults", R"({"kind": "ask\u200B"})", {u"ask"_s, true, false, std::nullopt}},
        {"blockingNull", R"({"kind": "ask", "blocking": null, "user_only": true, "at": 5})", {u"ask"_s, true, true, 5.0}},
        {"explicit", R"({"kind": "ask", "blocking": false, "user_only": "x", "at": 0})", {u"ask"_s, false, false, std::nullopt}},
    };
    for (const Case& c : pending) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decoded<InboxThread::PendingRequest>(c.body), c.expected);
    }
    using Child = InboxThread::ChildRequest;
    EXPECT_EQ(decoded<Child>(R"({"kind": "approve"})"), (Child{u"approve"_s, {}, {}, 1}));
    EXPECT_EQ(decoded<Child>(R"({"kind": "a", "count": 0, "child_id": "c\t1", "child_title": 5})"),
              (Child{u"a"_s, u"c 1"_s, {}, 1}));
    EXPECT_EQ(decoded<Child>(R"({"kind": "a", "count": 3})").count, 3);
    EXPECT_EQ(decoded<Child>(R"({"kind": "a", "count": 4294967296})").count, Q_INT64_C(4294967296));
    EXPECT_EQ(decodeFailure<Child>(R"({"count": 3})"), u"InboxThread.ChildRequest.kind"_s);
}

TEST(InboxThread, limitResetTimeAcceptsEveryHubForm)
{
    const QDateTime expected = QDateTime::fromSecsSinceEpoch(1772359200, Qt::UTC);
    struct Case {
        const char* name;
        const char* value;
        std::optional<QDateTime> expected;
    };
    const Case cases[] = {
        {"seconds", "1772359200", expected},
        {"milliseconds", "1772359200000", expected},
        {"secondsAsText", R"(" 1772359200\t")", expected},
        {"millisecondsAsText", R"("1772359200000")", expected},
        {"isoText", R"("2026-03-01T10:00:00Z")", expected},
        {"isoFractions", R"("2026-03-01T10:00:00.000Z")", expected},
        {"zero", "0", std::nullopt},
        {"negativeText", R"("-5")", std::nullopt},
        {"leadingLineBreak", R"("\n1772359200")", std::nullopt},
        {"trailingGarbage", R"("1772359200s")", std::nullopt},
        {"otherText", R"("soon")", std::nullopt},
        {"boolean", "true", std::nullopt},
        {"null", "null", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(threadWith("limit_reset_at", c.value).limitResetAt, c.expected);
    }
}

TEST(InboxThread, displayTitleFallsBackBeforeCleaning)
{
    InboxThread thread = threadWith("title", R"("")");
    EXPECT_EQ(thread.displayTitle(), u"app"_s);
    thread.project.clear();
    thread.thread = u"t\u200B1"_s;
    EXPECT_EQ(thread.displayTitle(), u"t1"_s);
    thread.title = QString(300, u'x');
    EXPECT_EQ(thread.displayTitle(), QString(256, u'x'));
    thread.title = u"\u200B"_s;  // not empty as sent, so it is chosen even though it cleans to nothing
    EXPECT_EQ(thread.displayTitle(), QString());
}

TEST(InboxThread, cardsQueryEncodesEachValueOrRefuses)
{
    InboxThread thread = threadWith("thread", R"("a/b c-._~é")");
    EXPECT_EQ(thread.cardsQuery(false), u"origin=m1&thread=a%2Fb%20c-._~é"_s);
    EXPECT_EQ(thread.cardsQuery(true), u"origin=m1&thread=a%2Fb%20c-._~é&revision=r1"_s);
    // Sent empty, an origin that cannot be encoded would ask for another machine's cards.
    thread.origin = u"x"_s + QChar(0xD800);
    EXPECT_THROW(thread.cardsQuery(false), HubError);
}

TEST(InboxThread, identityEqualityAndHashUseAllFields)
{
    const InboxThread a = threadWith("snoozed_at", "10");
    const InboxThread b = threadWith("snoozed_at", "11");
    EXPECT_EQ(a.id(), u"m1\u001Ft1"_s);
    EXPECT_EQ(a.id(), b.id());
    EXPECT_NE(a, b);
    EXPECT_NE(qHash(a), qHash(b));
    EXPECT_EQ(qHash(a), qHash(threadWith("snoozed_at", "10")));

    InboxThread zero = a;
    zero.at = 0.0;
    InboxThread negativeZero = a;
    negativeZero.at = -0.0;
    EXPECT_EQ(zero, negativeZero);
    EXPECT_EQ(qHash(zero), qHash(negativeZero));
}

TEST(InboxProject, oneBadThreadFailsTheWholeInbox)
{
    QJsonObject bad = baseThread();
    bad.remove("revision"_L1);
    const QJsonObject reply{{"projects"_L1, QJsonArray{QJsonObject{{"project"_L1, u"app"_s},
                                                                    {"threads"_L1, QJsonArray{baseThread(), bad}}}}}};
    try {
        InboxProject::decodeList(reply);
        FAIL() << "a thread without revision must fail the inbox";
    } catch (const DecodeError& error) {
        EXPECT_EQ(error.path(), u"Inbox.projects[0] > InboxProject.threads[1] > InboxThread.revision"_s);
    }
    const QJsonObject good{{"projects"_L1, QJsonArray{QJsonObject{{"project"_L1, u"app"_s},
                                                                   {"threads"_L1, QJsonArray{baseThread()}}}}}};
    const QList<InboxProject> projects = InboxProject::decodeList(good);
    ASSERT_EQ(projects.size(), 1);
    EXPECT_EQ(projects.first().id(), u"app"_s);
    EXPECT_EQ(projects.first().threads.first().title, u"Fix"_s);
}
