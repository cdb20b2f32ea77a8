#include "hub/HubAttachmentCalls.h"

#include "TalkCallTestSupport.h"
#include "hub/HubSession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// An attachment's bytes described by their count and a digest of their content.
static std::string described(const QByteArray& bytes)
{
    return "bytes " + std::to_string(bytes.size()) + " " + std::to_string(qHash(bytes));
}

namespace {

constexpr qint64 Limit = HubAttachmentCalls::AttachmentByteLimit;
constexpr qint64 Full = HubAttachmentCalls::FullChunkBytes;

// Bytes that differ from position to position, so a chunk stitched in the wrong place shows.
QByteArray attachmentBytes(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xFF);
    return bytes;
}

QJsonObject chunkObject(const QByteArray& bytes, std::optional<qint64> offset, const QString& thread = u"t1"_s,
                        const QString& ref = u"r1"_s)
{
    QJsonObject chunk{{u"thread"_s, thread}, {u"ref"_s, ref}, {u"data"_s, QString::fromLatin1(bytes.toBase64())}};
    if (offset)
        chunk.insert(u"offset"_s, *offset);
    return chunk;
}

qint64 offsetOf(const HubRequest& request)
{
    return request.queryItem(u"offset").value_or(u"-1"_s).toLongLong();
}

class HubAttachmentCallsTest : public ::testing::Test {
protected:
    // Serves the attachment in chunks of `chunkSize` bytes at whatever offset is asked for; after
    // its end, empty chunks.
    void serveAttachment(QByteArray bytes, qint64 chunkSize)
    {
        hub.on("GET", u"/v1/z5/attachment"_s).answer([bytes, chunkSize](const HubRequest& request) {
            const qint64 offset = offsetOf(request);
            return HubReply::json(chunkObject(bytes.mid(offset, chunkSize), offset));
        });
    }
    QCoro::Task<QByteArray> attachment(std::optional<qint64> size, CancelToken token = {})
    {
        return HubAttachmentCalls::attachment(client, u"m1"_s, u"t1"_s, u"r1"_s, size, std::move(token));
    }
    QList<qint64> requestedOffsets() const
    {
        QList<qint64> offsets;
        for (const HubRequest& request : hub.requests("GET", u"/v1/z5/attachment"))
            offsets.append(offsetOf(request));
        return offsets;
    }
    QCoro::Task<std::string> upload(QString thread, QList<QByteArray> jpegs, QString caption = u"see"_s,
                                    bool confirmed = false)
    {
        co_await HubAttachmentCalls::sendPhotos(client, u"m1"_s, thread, caption, std::move(jpegs), u"a1"_s, confirmed,
                                                key);
        co_return "done";
    }

    TestHub hub;
    // A hub on this thread can keep a transfer quiet for seconds on a busy machine: only the call
    // that tests the idle time-out has a short one.
    HubClient client = clientOf(hub, HubClient::session(30s));
    std::shared_ptr<MacDeliveryKey> key = std::make_shared<MacDeliveryKey>();
};

}  // namespace

TEST(HubAttachmentCalls, assetIDsAreLettersMarksDigitsUnderscoresAndHyphens)
{
    const struct {
        const char* name;
        QString id;
        bool allowed;
    } cases[] = {
        {"lettersDigitsUnderscoresHyphens", u"Img_2024-05-01_abc"_s, true},
        {"accentedAndNonLatinLetters", u"café_写真_фото_٣"_s, true},
        {"combiningMarksCountAsOneCharacter", QString(128, u'e').replace(u'e', u"e\u0301"_s), true},
        {"exactly128Letters", QString(128, u'a'), true},
        {"letterOutsideTheBasicPlane", u"\U00010400x"_s, true},
        {"longerThan128Letters", QString(129, u'a'), false},
        {"empty", QString(), false},
        {"dot", u"a.png"_s, false},
        {"dotDot", u".."_s, false},
        {"slash", u"a/b"_s, false},
        {"percent", u"a%2F"_s, false},
        {"space", u"a b"_s, false},
        {"question", u"a?b=c"_s, false},
        {"symbol", u"a\u2605"_s, false},
        {"emoji", u"a\U0001F600"_s, false},
        {"loneSurrogate", u"a"_s + QChar(0xD800), false},
        {"control", u"a\u0007"_s, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HubAttachmentCalls::isAllowedAssetID(c.id), c.allowed) << c.name;
}

TEST_F(HubAttachmentCallsTest, aRefusedAssetIDSendsNothing)
{
    EXPECT_EQ(endingOfTask(HubAttachmentCalls::asset(client, u"../state"_s)), "HubError.badResponse");
    EXPECT_EQ(endingOfTask(HubAttachmentCalls::asset(client, QString(129, u'a'))), "HubError.badResponse");
    EXPECT_TRUE(hub.requests().isEmpty());
}

TEST_F(HubAttachmentCallsTest, assetRepliesAreReadOnlyWhenTheyAre200AndWithinTenMebibytes)
{
    TestHub elsewhere;
    const QByteArray image = attachmentBytes(5000);
    const QByteArray atLimit = attachmentBytes(Limit);
    const QByteArray overLimit = attachmentBytes(Limit + 1);
    const struct {
        const char* name;
        HubReply reply;
        std::string ending;
    } cases[] = {
        {"image", HubReply::status(200).body(image, "image/png"), described(image)},
        {"typedAsJsonStillByteForByte", HubReply::status(200).body("\xFF\xFE{}", "application/json"),
         described(QByteArray("\xFF\xFE{}"))},
        {"emptyBody", HubReply::status(200), described(QByteArray())},
        {"exactlyTheLimit", HubReply::status(200).body(atLimit, "image/png").chunked(65'536), described(atLimit)},
        {"oneByteOverTheLimit", HubReply::status(200).body(overLimit, "image/png").chunked(65'536),
         "HubError.badResponse"},
        {"declaresOverTheLimit", HubReply::status(200).body(image, "image/png").declaredLength(Limit + 1),
         "HubError.badResponse"},
        {"declaresMoreThanItSends", HubReply::status(200).body(image, "image/png").declaredLength(9000),
         "HubTransportError.connectionLost"},
        {"partialContent", HubReply::status(206).body(image, "image/png"), "http 206 ''"},
        {"noContent", HubReply::status(204), "http 204 ''"},
        {"notFoundWithHubError", HubReply::error(404, u"missing"_s, u"no such asset"_s), "http 404 ''"},
        {"errorDeclaringHugeBody", HubReply::status(500).body("x", "text/plain").declaredLength(Limit * 4),
         "http 500 ''"},
        {"redirect", HubReply::redirect(302, elsewhere.url(u"/v1/assets/img1"_s)), "http 302 ''"},
        {"token", HubReply::status(401), "HubError.unauthorized"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hub.on("GET", u"/v1/assets/img1"_s).reply(c.reply);
        EXPECT_EQ(endingOfTask(HubAttachmentCalls::asset(client, u"img1"_s)), c.ending);
        EXPECT_EQ(hub.lastRequest().header("Authorization"), "Bearer " + TestToken.toLatin1());
    }
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

TEST_F(HubAttachmentCallsTest, anAssetFetchNeverOutlivesItsCall)
{
    // Refused while the body streams in: the transfer is aborted at once, not read to its end.
    hub.on("GET", u"/v1/assets/big"_s)
        .reply(HubReply::status(200).body(attachmentBytes(Limit + 400'000), "image/png").chunked(100'000).drip(262'144, 10ms));
    EXPECT_EQ(endingOfTask(HubAttachmentCalls::asset(client, u"big"_s)), "HubError.badResponse");
    EXPECT_TRUE(hub.waitForClientClose(hub.lastRequest().connection));

    // A body that stops arriving times out by the session's idle limit.
    hub.on("GET", u"/v1/assets/stalled"_s)
        .reply(HubReply::status(200).body(attachmentBytes(64), "image/png").drip(8, 60s));
    const HubClient hasty = clientOf(hub, HubClient::session(300ms));
    EXPECT_EQ(endingOfTask(HubAttachmentCalls::asset(hasty, u"stalled"_s)), "HubTransportError.timedOut");

    // A cancelled caller aborts the download.
    hub.on("GET", u"/v1/assets/slow"_s).reply(HubReply::status(200).body(attachmentBytes(64), "image/png").drip(1, 200ms));
    CancelToken token;
    QObject::connect(&hub, &TestHub::requestReceived, [token] { token.cancel(); });
    EXPECT_EQ(endingOfTask(HubAttachmentCalls::asset(client, u"slow"_s, token)), "cancelled");
    EXPECT_TRUE(hub.waitForClientClose(hub.lastRequest().connection));
}

TEST_F(HubAttachmentCallsTest, chunksAreAskedForByOffsetUntilTheAttachmentEnds)
{
    const QByteArray bytes = attachmentBytes(300'000);
    serveAttachment(bytes, Full);
    for (const std::optional<qint64> size : {std::optional<qint64>(300'000), std::optional<qint64>()}) {
        SCOPED_TRACE(size ? "sizeKnown" : "sizeUnknown");
        const qsizetype before = hub.requests().size();
        EXPECT_EQ(endingOfTask(attachment(size)), described(bytes));
        EXPECT_EQ(requestedOffsets().mid(before), (QList<qint64>{0, Full}));
    }
    EXPECT_EQ(hub.firstRequest().target, "/v1/z5/attachment?offset=0&origin=m1&ref=r1&thread=t1");
    EXPECT_EQ(hub.firstRequest().header("Authorization"), "Bearer " + TestToken.toLatin1());
}

TEST_F(HubAttachmentCallsTest, queryValuesArePercentEncoded)
{
    hub.on("GET", u"/v1/z5/attachment"_s).reply(HubReply::json(chunkObject("img", 0, u"t 1&x"_s, u"a/b+c"_s)));
    EXPECT_EQ(endingOfTask(HubAttachmentCalls::attachment(client, u"m é"_s, u"t 1&x"_s, u"a/b+c"_s, std::nullopt)),
              described(QByteArray("img")));
    EXPECT_EQ(hub.lastRequest().target,
              "/v1/z5/attachment?offset=0&origin=m%20%C3%A9&ref=a%2Fb%2Bc&thread=t%201%26x");
}

TEST_F(HubAttachmentCallsTest, transfersEndOnlyWhereTheAttachmentIsKnownToEnd)
{
    const QByteArray full = attachmentBytes(Full);
    const QByteArray small = attachmentBytes(100);
    const struct {
        const char* name;
        std::optional<qint64> size;
        QList<HubReply> replies;  // in order; the last repeats
        std::string ending;
        qsizetype requests;
    } cases[] = {
        {"shortFirstChunkEndsAnUnknownSize", std::nullopt, {HubReply::json(chunkObject(small, 0))}, described(small), 1},
        {"sizeBelowOneCountsAsUnknown", 0, {HubReply::json(chunkObject(small, 0))}, described(small), 1},
        {"emptyFirstChunk", std::nullopt, {HubReply::json(chunkObject({}, 0))}, "HubError.badResponse", 1},
        {"emptyChunkBeforeTheKnownSize", 500'000,
         {HubReply::json(chunkObject(full, 0)), HubReply::json(chunkObject({}, Full))}, "HubError.badResponse", 2},
        {"shortChunkBeforeTheKnownSizeAsksOn", 300,
         {HubReply::json(chunkObject(small, 0)), HubReply::json(chunkObject(attachmentBytes(200), 100))},
         described(small + attachmentBytes(200)), 2},
        {"firstReplyNotFound", std::nullopt, {HubReply::error(404, u"gone"_s, u"gone"_s)}, "http 404 'gone'", 1},
        {"notFoundAfterAFullChunkEndsAnUnknownSize", std::nullopt,
         {HubReply::json(chunkObject(full, 0)), HubReply::error(404, u"gone"_s, u"gone"_s)}, described(full), 2},
        {"notFoundAfterAFullChunkOfAKnownSize", 300'000,
         {HubReply::json(chunkObject(full, 0)), HubReply::error(404, u"gone"_s, u"gone"_s)}, "http 404 'gone'", 2},
        {"otherRefusalMidTransfer", std::nullopt,
         {HubReply::json(chunkObject(full, 0)), HubReply::error(503, u"connection_limit"_s, u"busy"_s)},
         "HubError.busy", 2},
        {"token", std::nullopt, {HubReply::status(401)}, "HubError.unauthorized", 1},
        {"chunkWithoutThreadRefOrOffset", std::nullopt, {HubReply::json(QJsonObject{{u"data"_s, u"aW1n"_s}})},
         described(QByteArray("img")), 1},
        {"offsetMismatch", std::nullopt, {HubReply::json(chunkObject(full, 0)), HubReply::json(chunkObject(small, 5))},
         "HubError.badResponse", 2},
        {"anotherThread", std::nullopt, {HubReply::json(chunkObject(small, 0, u"t2"_s))}, "HubError.badResponse", 1},
        {"anotherRef", std::nullopt, {HubReply::json(chunkObject(small, 0, u"t1"_s, u"r2"_s))},
         "HubError.badResponse", 1},
        {"unpaddedBase64", std::nullopt, {HubReply::json(QJsonObject{{u"data"_s, u"aW1nZQ"_s}})},
         "HubError.badResponse", 1},
        {"base64WithALineBreak", std::nullopt, {HubReply::json(QJsonObject{{u"data"_s, u"aW1n\nZQ=="_s}})},
         "HubError.badResponse", 1},
        {"base64UrlAlphabet", std::nullopt, {HubReply::json(QJsonObject{{u"data"_s, u"a-_n"_s}})},
         "HubError.badResponse", 1},
        {"noData", std::nullopt, {HubReply::json(QJsonObject{{u"offset"_s, 0}})}, "DecodeError", 1},
        {"dataOfTheWrongType", std::nullopt, {HubReply::json(QJsonObject{{u"data"_s, 5}})}, "DecodeError", 1},
        {"offsetAsText", std::nullopt,
         {HubReply::json(QJsonObject{{u"data"_s, u"aW1n"_s}, {u"offset"_s, u"0"_s}})}, "DecodeError", 1},
        {"notJson", std::nullopt, {HubReply::status(200).body("data", "text/plain")}, "DecodeError", 1},
        {"replyOverItsCap", std::nullopt,
         {HubReply::json(QJsonObject{{u"data"_s, u"aW1n"_s},
                                     {u"pad"_s, QString(HubAttachmentCalls::ChunkReplyLimit, u'x')}})},
         "HubError.badResponse", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestHub own;
        HubRoute& route = own.on("GET", u"/v1/z5/attachment"_s);
        for (const HubReply& reply : c.replies)
            route.reply(reply);
        EXPECT_EQ(endingOfTask(HubAttachmentCalls::attachment(clientOf(own), u"m1"_s, u"t1"_s, u"r1"_s, c.size)),
                  c.ending);
        EXPECT_EQ(own.requests().size(), c.requests);
    }
}

TEST_F(HubAttachmentCallsTest, aKnownSizeNotReachedInSixtyFourRequestsFails)
{
    serveAttachment(attachmentBytes(1'000'000), 10'000);
    EXPECT_EQ(endingOfTask(attachment(1'000'000)), "HubError.badResponse");
    ASSERT_EQ(requestedOffsets().size(), HubAttachmentCalls::MaximumChunkRequests);
    EXPECT_EQ(requestedOffsets().last(), 63 * 10'000);

    // Reached on the 64th request, it is whole.
    const QByteArray bytes = attachmentBytes(640'000);
    TestHub exact;
    exact.on("GET", u"/v1/z5/attachment"_s).answer([bytes](const HubRequest& request) {
        const qint64 offset = offsetOf(request);
        return HubReply::json(chunkObject(bytes.mid(offset, 10'000), offset));
    });
    EXPECT_EQ(endingOfTask(HubAttachmentCalls::attachment(clientOf(exact), u"m1"_s, u"t1"_s, u"r1"_s, 640'000)),
              described(bytes));
    EXPECT_EQ(exact.requests().size(), HubAttachmentCalls::MaximumChunkRequests);
}

TEST_F(HubAttachmentCallsTest, fullChunksWithoutEndFailOnceTheyPassTenMebibytes)
{
    serveAttachment(attachmentBytes(Full * 60), Full);
    EXPECT_EQ(endingOfTask(attachment(std::nullopt), {.deadline = 60s}), "HubError.badResponse");
    // 53 chunks make 10,420,224 bytes; the 54th would make 10,616,832.
    EXPECT_EQ(requestedOffsets().size(), 54);
}

TEST_F(HubAttachmentCallsTest, aCancelledCallerAsksForNoFurtherChunk)
{
    const QByteArray bytes = attachmentBytes(Full * 3);
    CancelToken token;
    hub.on("GET", u"/v1/z5/attachment"_s).answer([bytes, token](const HubRequest& request) {
        const qint64 offset = offsetOf(request);
        if (offset > 0)
            token.cancel();  // the caller goes while this chunk is on its way
        return HubReply::json(chunkObject(bytes.mid(offset, Full), offset));
    });
    EXPECT_EQ(endingOfTask(attachment(std::nullopt, token)), "cancelled");
    EXPECT_EQ(requestedOffsets(), (QList<qint64>{0, Full}));

    hub.on("GET", u"/v1/z5/attachment"_s).reply(HubReply::json(chunkObject(bytes, 0)));
    EXPECT_EQ(endingOfTask(attachment(std::nullopt, token)), "cancelled");
    EXPECT_EQ(requestedOffsets().size(), 2);  // nothing sent once cancelled
}

TEST_F(HubAttachmentCallsTest, photosGoOutAsOneBodyWithTheKey)
{
    hub.on("POST", u"/v1/z5/photo"_s).reply(HubReply::json(QJsonObject{{u"ok"_s, true}}));
    hub.on("POST", u"/v1/cards/photo"_s).reply(HubReply::status(204));

    EXPECT_EQ(endingOfTask(upload(u"t1"_s, {"one"}, u"  first line\r\nsecond\u0007 "_s)), "done");
    const QJsonObject single = QJsonDocument::fromJson(hub.lastRequest().body).object();
    EXPECT_EQ(single, (QJsonObject{{u"origin"_s, u"m1"_s},
                                   {u"thread"_s, u"t1"_s},
                                   {u"text"_s, u"first line  second"_s},
                                   {u"attempt"_s, u"a1"_s},
                                   {u"image"_s, u"b25l"_s}}));
    EXPECT_EQ(hub.lastRequest().header("Idempotency-Key"), key->value().toLatin1());
    EXPECT_EQ(hub.lastRequest().header("Content-Type"), "application/json");

    EXPECT_EQ(endingOfTask(upload(u"mcp:card-7"_s, {"one", "two"}, QString(), true)), "done");
    EXPECT_EQ(hub.lastRequest().path, u"/v1/cards/photo"_s);
    const QJsonObject pair = QJsonDocument::fromJson(hub.lastRequest().body).object();
    EXPECT_EQ(pair.value(u"images"_s).toArray(), (QJsonArray{u"b25l"_s, u"dHdv"_s}));
    EXPECT_FALSE(pair.contains(u"image"_s));
    EXPECT_EQ(pair.value(u"text"_s), QJsonValue(QString()));
    EXPECT_EQ(pair.value(u"confirmed"_s), QJsonValue(true));

    EXPECT_EQ(endingOfTask(upload(u"z5:mcp:card"_s, {"one"})), "done");
    EXPECT_EQ(hub.lastRequest().path, u"/v1/z5/photo"_s);
    EXPECT_EQ(hub.requests().size(), 3);

    // No photo, or more than four, is refused before anything is sent.
    EXPECT_EQ(endingOfTask(upload(u"t1"_s, {})), "http 400 ''");
    EXPECT_EQ(endingOfTask(upload(u"t1"_s, QList<QByteArray>(5, "jpeg"))), "http 400 ''");
    EXPECT_EQ(hub.requests().size(), 3);
}

TEST_F(HubAttachmentCallsTest, photoRepliesAreJudgedByTheHubsReason)
{
    const struct {
        const char* name;
        HubReply reply;
        std::string ending;
    } cases[] = {
        {"accepted", HubReply::json(QJsonObject{{u"ok"_s, true}}, 201), "done"},
        {"acceptedWithoutJson", HubReply::status(200).body("fine", "text/plain"), "done"},
        {"confirmByCode", HubReply::error(409, u"confirmation_required"_s, u"please look"_s),
         "HubError.confirmationRequired"},
        {"confirmByError", HubReply::error(409, QString(), u"confirmation_required"_s), "HubError.confirmationRequired"},
        {"codeWinsOverError", HubReply::error(413, u"too_large"_s, u"Images too large"_s), "http 413 'too_large'"},
        {"errorWithoutCode", HubReply::error(409, QString(), u"busy"_s), "http 409 'busy'"},
        {"codeOfAnotherType", HubReply::json(QJsonObject{{u"code"_s, 7}, {u"error"_s, u"odd"_s}}, 422),
         "http 422 'odd'"},
        {"reasonCleaned", HubReply::error(400, u"bad\u0007\u200Bcaption"_s, QString()), "http 400 'badcaption'"},
        {"notJson", HubReply::status(500).body("<html>oops</html>", "text/html"), "http 500 ''"},
        {"jsonNotAnObject", HubReply::json(QJsonArray{u"confirmation_required"_s}, 409), "http 409 ''"},
        {"redirect", HubReply::redirect(302, hub.url(u"/v1/z5/photo"_s)), "http 302 ''"},
        {"token", HubReply::status(401), "HubError.unauthorized"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = hub.requests().size();
        hub.on("POST", u"/v1/z5/photo"_s).reply(c.reply);
        EXPECT_EQ(endingOfTask(upload(u"t1"_s, {"jpeg"})), c.ending);
        EXPECT_EQ(hub.requests().size(), before + 1);
    }
}
