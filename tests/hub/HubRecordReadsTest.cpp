#include "hub/HubRecordReads.h"

#include "HubCallTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

using Call = std::function<QCoro::Task<>(const HubClient&)>;

template<typename T>
QCoro::Task<> discarded(QCoro::Task<T> task)
{
    co_await std::move(task);
}

// A read as the tables run it: how it is called and the path its reply is scripted on.
struct Read {
    const char* name;
    Call call;
    QByteArray method;
    QString path;
};

const Read Machines{"machines", [](const HubClient& c) { return discarded(HubRecordReads::machines(c)); }, "GET",
                    u"/v1/machines"_s};
const Read CatalogOfMac{"catalog",
                        [](const HubClient& c) { return discarded(HubRecordReads::catalog(c, u"my mac/1"_s)); },
                        "GET", u"/v1/machines/my mac/1/catalog"_s};
const Read Sessions{"sessions", [](const HubClient& c) { return discarded(HubRecordReads::sessions(c)); }, "GET",
                    u"/v1/sessions"_s};
const Read FirstPage{"threads",
                     [](const HubClient& c) {
                         return discarded(HubRecordReads::threads(c, u"m 1"_s, u"active"_s, 50, std::nullopt));
                     },
                     "GET", u"/v1/threads"_s};
const Read OpenThread{"thread",
                      [](const HubClient& c) {
                          return discarded(HubRecordReads::thread(c, u"m1"_s, u"t/1"_s, 30, true, true));
                      },
                      "GET", u"/v1/thread"_s};
const Read PostAction{"postZ5",
                      [](const HubClient& c) {
                          return HubRecordReads::postZ5(c, u"action"_s, QJsonObject{{u"origin"_s, u"m1"_s}});
                      },
                      "POST", u"/v1/z5/action"_s};

const Read AllReads[] = {Machines, CatalogOfMac, Sessions, FirstPage, OpenThread, PostAction};

// How a call ended, as one comparable line.
std::string outcomeOf(QCoro::Task<> task)
{
    try {
        runTask(std::move(task));
        return "done";
    } catch (const HubError& error) {
        return described(error);
    } catch (const DecodeError&) {
        return "undecodable";
    }
}

QJsonObject threadsPageJson()
{
    const QJsonObject row{{u"thread"_s, u"t1"_s}, {u"title"_s, u"Fix it"_s}, {u"project"_s, u"p"_s},
                          {u"agent"_s, u"claude"_s}, {u"model"_s, u"opus"_s}, {u"at"_s, 1700.5},
                          {u"phase"_s, u"needs"_s}, {u"archived"_s, false}, {u"settled"_s, false},
                          {u"pinned"_s, true}};
    return {{u"threads"_s, QJsonArray{row}}, {u"nextCursor"_s, u"c2"_s}, {u"hasMore"_s, true},
            {u"origin"_s, u"m1"_s}, {u"archived"_s, u"active"_s}};
}

class HubRecordReadsTest : public ::testing::Test {
protected:
    // Scripts every read's route with a reply that decodes.
    void answerEveryReadWell()
    {
        hub.on("GET", Machines.path).reply(HubReply::json(QJsonObject{{u"machines"_s, QJsonArray()}}));
        hub.on("GET", CatalogOfMac.path).reply(HubReply::json(QJsonObject()));
        hub.on("GET", Sessions.path).reply(HubReply::json(QJsonObject{{u"sessions"_s, QJsonArray()}}));
        hub.on("GET", FirstPage.path).reply(HubReply::json(threadsPageJson()));
        hub.on("GET", OpenThread.path).reply(HubReply::json(QJsonObject()));
        hub.on("POST", PostAction.path).reply(HubReply::json(QJsonObject{{u"ok"_s, true}}));
    }

    void answerEveryRead(const HubReply& reply)
    {
        for (const Read& read : AllReads)
            hub.on(read.method, read.path).reply(reply);
    }

    TestHub hub;
    HubClient client = clientOf(hub);
};

}  // namespace

TEST_F(HubRecordReadsTest, eachReadReachesTheHubAsBuilt)
{
    struct Case {
        const char* name;
        Call call;
        QByteArray target;
    };
    const Case cases[] = {
        {"machines", Machines.call, "/v1/machines"},
        {"catalogEncodesTheOrigin", CatalogOfMac.call, "/v1/machines/my%20mac%2F1/catalog"},
        {"sessions", Sessions.call, "/v1/sessions"},
        {"threadsWithoutCursor", FirstPage.call, "/v1/threads?origin=m%201&archived=active&limit=50"},
        {"threadsWithCursor",
         [](const HubClient& c) {
             return discarded(HubRecordReads::threads(c, u"m1"_s, u"all"_s, 50, u"../x+y"_s));
         },
         "/v1/threads?origin=m1&archived=all&limit=50&cursor=..%2Fx%2By"},
        {"threadWithTurnsAndMedia", OpenThread.call, "/v1/thread?origin=m1&thread=t%2F1&limit=30&turns=1&media=1"},
        {"threadWithTurnsOnly",
         [](const HubClient& c) { return discarded(HubRecordReads::thread(c, u"m1"_s, u"t1"_s, 30, true, false)); },
         "/v1/thread?origin=m1&thread=t1&limit=30&turns=1"},
        {"threadWithMediaOnly",
         [](const HubClient& c) { return discarded(HubRecordReads::thread(c, u"m1"_s, u"t1"_s, 5, false, true)); },
         "/v1/thread?origin=m1&thread=t1&limit=5&media=1"},
        {"threadPlain",
         [](const HubClient& c) { return discarded(HubRecordReads::thread(c, u"m1"_s, u"t1"_s, 30, false, false)); },
         "/v1/thread?origin=m1&thread=t1&limit=30"},
    };
    answerEveryReadWell();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcomeOf(c.call(client)), "done");
        const HubRequest& sent = hub.lastRequest();
        EXPECT_EQ(sent.method, "GET");
        EXPECT_EQ(sent.target, c.target);
        EXPECT_EQ(sent.header("Authorization"), "Bearer " + TestToken.toUtf8());
        EXPECT_EQ(sent.header("Content-Type"), std::nullopt);
        EXPECT_TRUE(sent.body.isEmpty());
    }
}

TEST_F(HubRecordReadsTest, threadReadHasItsOwnTimeOut)
{
    EXPECT_EQ(HubRecordReads::threadRequest(client, u"m1"_s, u"t1"_s, 30, true, true).request.transferTimeout(),
              20'000);
}

TEST_F(HubRecordReadsTest, repliesDecodeIntoTheirRecords)
{
    const QJsonObject machine{{u"origin"_s, u"m1"_s}, {u"name"_s, u"Studio"_s}, {u"online"_s, true}};
    hub.on("GET", Machines.path)
        .reply(HubReply::json(QJsonObject{{u"machines"_s, QJsonArray{machine, QJsonObject{{u"origin"_s, u"m2"_s}}}}}));
    const QList<MachineInfo> machines = runTask(HubRecordReads::machines(client));
    ASSERT_EQ(machines.size(), 2);
    EXPECT_EQ(machines[0], MachineInfo::decode(machine));
    EXPECT_EQ(machines[1].name, u"m2"_s);

    const QJsonObject catalog{{u"origin"_s, u"my mac/1"_s},
                              {u"projects"_s, QJsonArray{QJsonObject{{u"id"_s, u"p1"_s}, {u"name"_s, u"App"_s}}}},
                              {u"rev"_s, u"r7"_s}};
    hub.on("GET", CatalogOfMac.path).reply(HubReply::json(catalog));
    EXPECT_EQ(runTask(HubRecordReads::catalog(client, u"my mac/1"_s)), Catalog::decode(catalog));

    const QJsonObject card{{u"origin"_s, u"m1"_s}, {u"thread"_s, u"t1"_s}, {u"name"_s, u"Fix"_s}};
    hub.on("GET", Sessions.path).reply(HubReply::json(QJsonObject{{u"sessions"_s, QJsonArray{card}}}));
    EXPECT_EQ(runTask(HubRecordReads::sessions(client)), QList<SessionCard>{SessionCard::decode(card)});

    hub.on("GET", FirstPage.path).reply(HubReply::json(threadsPageJson()));
    const ThreadsPage page = runTask(HubRecordReads::threads(client, u"m1"_s, u"active"_s, 50, std::nullopt));
    ASSERT_EQ(page.threads.size(), 1);
    EXPECT_EQ(page.threads[0].title, u"Fix it"_s);
    EXPECT_EQ(page.threads[0].phase, ThreadsPage::Row::Phase::needs);
    EXPECT_EQ(page.nextCursor, u"c2"_s);
    EXPECT_TRUE(page.hasMore);

    const QJsonObject reply{{u"session"_s, card},
                            {u"status"_s, u"working"_s},
                            {u"messages"_s, QJsonArray{QJsonObject{{u"role"_s, u"user"_s}, {u"text"_s, u"hi"_s}}}}};
    hub.on("GET", OpenThread.path).reply(HubReply::json(reply));
    const ThreadReply thread = runTask(HubRecordReads::thread(client, u"m1"_s, u"t1"_s, 30, true, true));
    EXPECT_EQ(thread.session, SessionCard::decode(card));
    EXPECT_EQ(thread.status, u"working"_s);
    ASSERT_EQ(thread.messages.size(), 1);
    EXPECT_EQ(thread.messages[0].text, u"hi"_s);
}

TEST_F(HubRecordReadsTest, hubFailuresPassThroughUnchanged)
{
    struct Case {
        const char* name;
        HubReply reply;
        std::string outcome;
    };
    const Case cases[] = {
        {"unauthorized", HubReply::error(401, u"unauthorized"_s, u"bad token"_s), described(HubError::unauthorized())},
        {"notFound", HubReply::error(404, u"not_found"_s, u"no such machine"_s),
         described(HubError::http(404, u"no such machine"_s))},
        {"serverError", HubReply::error(500, {}, u"boom"_s, u"disk full"_s),
         described(HubError::http(500, u"boom"_s))},
        {"confirmationRequired", HubReply::error(409, u"confirmation_required"_s, {}),
         described(HubError::confirmationRequired())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answerEveryRead(c.reply);
        for (const Read& read : AllReads) {
            SCOPED_TRACE(read.name);
            EXPECT_EQ(outcomeOf(read.call(client)), c.outcome);
        }
    }
}

// Every reply is read through the bounded reader: one that declares more than its read allows is
// refused before its body is read (a reply may hold a thread's media, so the thread allows most).
TEST_F(HubRecordReadsTest, eachReadRefusesARepliesOverItsLimit)
{
    constexpr qint64 MiB = 1024 * 1024;
    const std::pair<Read, qint64> limits[] = {{Machines, 1 * MiB},   {CatalogOfMac, 1 * MiB}, {Sessions, 4 * MiB},
                                              {FirstPage, 4 * MiB}, {OpenThread, 16 * MiB},  {PostAction, 1 * MiB}};
    for (const auto& [read, limit] : limits) {
        SCOPED_TRACE(read.name);
        hub.on(read.method, read.path).reply(HubReply::json(QJsonObject()).declaredLength(limit + 1));
        EXPECT_EQ(outcomeOf(read.call(client)), described(HubError::badResponse()));
    }
}

TEST_F(HubRecordReadsTest, malformedRepliesFailAsDecodingErrors)
{
    struct Case {
        const char* name;
        Read read;
        QByteArray body;
    };
    const Case cases[] = {
        {"notJson", Machines, "{machines"},
        {"machineListWithoutKey", Machines, "{}"},
        {"machineWithoutOrigin", Machines, R"({"machines":[{"name":"x"}]})"},
        {"catalogNotAnObject", CatalogOfMac, "[]"},
        {"sessionWithoutThread", Sessions, R"({"sessions":[{"origin":"m"}]})"},
        {"threadsRowWithUnknownPhase", FirstPage,
         R"({"threads":[{"thread":"t","title":"","project":"","agent":"","model":"","at":1,"phase":"odd",)"
         R"("archived":false,"settled":false,"pinned":false}],"hasMore":false,"origin":"m","archived":"all"})"},
        {"threadReplyNotAnObject", OpenThread, "[1]"},
        {"z5AckWithoutOk", PostAction, "{}"},
        {"z5AckOkNotBool", PostAction, R"({"ok":"true"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hub.on(c.read.method, c.read.path).reply(HubReply::status(200).body(c.body, "application/json"));
        EXPECT_EQ(outcomeOf(c.read.call(client)), "undecodable");
    }
}

TEST_F(HubRecordReadsTest, cancellingAbortsEachRead)
{
    using TokenCall = std::function<QCoro::Task<>(const HubClient&, CancelToken)>;
    struct Case {
        const char* name;
        TokenCall call;
    };
    const Case cases[] = {
        {"machines", [](const HubClient& c, CancelToken t) { return discarded(HubRecordReads::machines(c, t)); }},
        {"catalog",
         [](const HubClient& c, CancelToken t) { return discarded(HubRecordReads::catalog(c, u"my mac/1"_s, t)); }},
        {"sessions", [](const HubClient& c, CancelToken t) { return discarded(HubRecordReads::sessions(c, t)); }},
        {"threads",
         [](const HubClient& c, CancelToken t) {
             return discarded(HubRecordReads::threads(c, u"m 1"_s, u"active"_s, 50, std::nullopt, t));
         }},
        {"thread",
         [](const HubClient& c, CancelToken t) {
             return discarded(HubRecordReads::thread(c, u"m1"_s, u"t/1"_s, 30, true, true, t));
         }},
        {"postZ5",
         [](const HubClient& c, CancelToken t) { return HubRecordReads::postZ5(c, u"action"_s, QJsonObject(), t); }},
    };
    answerEveryRead(HubReply::json(QJsonObject()).held());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CancelToken token;
        const QMetaObject::Connection cancelWhenHeld =
            QObject::connect(&hub, &TestHub::replyHeld, [token] { token.cancel(); });
        EXPECT_TRUE(failureOf<CancellationError>(c.call(client, token)));
        QObject::disconnect(cancelWhenHeld);
        hub.releaseHeld();
    }
}

TEST_F(HubRecordReadsTest, z5PostSendsItsBodyAndNeedsOk)
{
    hub.on("POST", u"/v1/z5/listen"_s).reply(HubReply::json(QJsonObject{{u"ok"_s, true}}));
    const QJsonObject body{{u"origin"_s, u"m1"_s}, {u"thread"_s, u"t1"_s}, {u"listen"_s, u"all"_s}};
    EXPECT_EQ(outcomeOf(HubRecordReads::postZ5(client, u"listen"_s, body)), "done");
    const HubRequest& sent = hub.lastRequest();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.target, "/v1/z5/listen");
    EXPECT_EQ(QJsonDocument::fromJson(sent.body).object(), body);
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    EXPECT_EQ(sent.header("Authorization"), "Bearer " + TestToken.toUtf8());

    hub.on("POST", u"/v1/z5/listen"_s).reply(HubReply::json(QJsonObject{{u"ok"_s, false}}));
    EXPECT_EQ(outcomeOf(HubRecordReads::postZ5(client, u"listen"_s, body)), described(HubError::badResponse()));
}

TEST_F(HubRecordReadsTest, valuesAreEncodedOrRefusedUnsent)
{
    const QString loneSurrogate = u"m"_s + QChar(0xD800);
    struct Case {
        const char* name;
        Call call;
        std::optional<QByteArray> target;  // none: refused, nothing sent
    };
    const Case cases[] = {
        {"reservedInOrigin",
         [](const HubClient& c) { return discarded(HubRecordReads::catalog(c, u"a&b=c?d#e/f%"_s)); },
         "/v1/machines/a%26b%3Dc%3Fd%23e%2Ff%25/catalog"},
        {"reservedInThread",
         [](const HubClient& c) { return discarded(HubRecordReads::thread(c, u"m1"_s, u"t&limit=1"_s, 30, false, false)); },
         "/v1/thread?origin=m1&thread=t%26limit%3D1&limit=30"},
        {"reservedInCursor",
         [](const HubClient& c) {
             return discarded(HubRecordReads::threads(c, u"m1"_s, u"active"_s, 50, u"a b&c"_s));
         },
         "/v1/threads?origin=m1&archived=active&limit=50&cursor=a%20b%26c"},
        {"nonAsciiLettersAsUtf8",
         [](const HubClient& c) {
             return discarded(HubRecordReads::threads(c, u"Café-日本"_s, u"active"_s, 50, std::nullopt));
         },
         "/v1/threads?origin=Caf%C3%A9-%E6%97%A5%E6%9C%AC&archived=active&limit=50"},
        {"dotDotOriginLeavesNoPath",
         [](const HubClient& c) { return discarded(HubRecordReads::catalog(c, u".."_s)); }, std::nullopt},
        {"loneSurrogateOrigin",
         [loneSurrogate](const HubClient& c) { return discarded(HubRecordReads::catalog(c, loneSurrogate)); },
         std::nullopt},
        {"loneSurrogateThreadsOrigin",
         [loneSurrogate](const HubClient& c) {
             return discarded(HubRecordReads::threads(c, loneSurrogate, u"active"_s, 50, std::nullopt));
         },
         std::nullopt},
        {"loneSurrogateFilter",
         [loneSurrogate](const HubClient& c) {
             return discarded(HubRecordReads::threads(c, u"m1"_s, loneSurrogate, 50, std::nullopt));
         },
         std::nullopt},
        {"loneSurrogateCursor",
         [loneSurrogate](const HubClient& c) {
             return discarded(HubRecordReads::threads(c, u"m1"_s, u"active"_s, 50, loneSurrogate));
         },
         std::nullopt},
        {"loneSurrogateThreadOrigin",
         [loneSurrogate](const HubClient& c) {
             return discarded(HubRecordReads::thread(c, loneSurrogate, u"t1"_s, 30, true, true));
         },
         std::nullopt},
        {"loneSurrogateThread",
         [loneSurrogate](const HubClient& c) {
             return discarded(HubRecordReads::thread(c, u"m1"_s, loneSurrogate, 30, true, true));
         },
         std::nullopt},
    };
    hub.on("GET", u"/v1/machines/a&b=c?d#e/f%/catalog"_s).reply(HubReply::json(QJsonObject()));
    answerEveryReadWell();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype sentBefore = hub.requests().size();
        if (c.target) {
            EXPECT_EQ(outcomeOf(c.call(client)), "done");
            ASSERT_EQ(hub.requests().size(), sentBefore + 1);
            EXPECT_EQ(hub.lastRequest().target, *c.target);
        } else {
            EXPECT_EQ(outcomeOf(c.call(client)), described(HubError::badResponse()));
            EXPECT_EQ(hub.requests().size(), sentBefore);
        }
    }
}

TEST_F(HubRecordReadsTest, encodedValuesArriveAsSent)
{
    hub.on("GET", FirstPage.path).reply(HubReply::json(threadsPageJson()));
    const QString origin = u"Café 日本/ä&x"_s;
    runTask(HubRecordReads::threads(client, origin, u"archived"_s, 50, u"c=1"_s));
    const HubRequest& sent = hub.lastRequest();
    EXPECT_EQ(sent.queryItem(u"origin"), origin);
    EXPECT_EQ(sent.queryItem(u"archived"), u"archived"_s);
    EXPECT_EQ(sent.queryItem(u"limit"), u"50"_s);
    EXPECT_EQ(sent.queryItem(u"cursor"), u"c=1"_s);
}

TEST(HubRecordReads, z5QueryPathSortsKeysAndEncodesValues)
{
    struct Case {
        const char* name;
        QString suffix;
        QMap<QString, QString> query;
        QString path;
    };
    const Case cases[] = {
        {"detailOriginFirst", u"detail"_s, {{u"thread"_s, u"a b"_s}, {u"origin"_s, u"m1"_s}},
         u"/v1/z5/detail?origin=m1&thread=a%20b"_s},
        {"emptyQueryKeepsMark", u"detail"_s, {}, u"/v1/z5/detail?"_s},
        {"attachmentKeysInOrder", u"attachment"_s,
         {{u"thread"_s, u"t"_s}, {u"ref"_s, u"r/1"_s}, {u"origin"_s, u"m"_s}, {u"offset"_s, u"0"_s}},
         u"/v1/z5/attachment?offset=0&origin=m&ref=r%2F1&thread=t"_s},
        {"reservedAndNonAscii", u"questions"_s, {{u"thread"_s, u"é&x=1?#"_s}},
         u"/v1/z5/questions?thread=é%26x%3D1%3F%23"_s},
        {"loneSurrogateSentEmpty", u"detail"_s, {{u"origin"_s, u"m"_s + QChar(0xDC00)}, {u"thread"_s, u"t"_s}},
         u"/v1/z5/detail?origin=&thread=t"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HubRecordReads::z5QueryPath(c.suffix, c.query), c.path);
    }
}
