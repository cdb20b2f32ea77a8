#include "support/HttpRequestParser.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QByteArray PipelinedPair = "POST /v1/talk/utterance?lang=de%2DAT&empty=&plus=a+b HTTP/1.1\r\n"
                                 "Host: 127.0.0.1\r\n"
                                 "content-length: 7\r\n"
                                 "X-Token:   spaced value  \r\n"
                                 "\r\n"
                                 "{\"a\":1}"
                                 "GET /v1/threads/a%20b HTTP/1.1\r\n"
                                 "Connection: close\r\n"
                                 "\r\n";

void expectPipelinedPair(const QList<HubRequest>& requests)
{
    ASSERT_EQ(requests.size(), 2);
    const HubRequest& post = requests[0];
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.target, "/v1/talk/utterance?lang=de%2DAT&empty=&plus=a+b");
    EXPECT_EQ(post.path, u"/v1/talk/utterance"_s);
    EXPECT_EQ(post.queryItem(u"lang"), u"de-AT"_s);
    EXPECT_EQ(post.queryItem(u"empty"), u""_s);
    EXPECT_EQ(post.queryItem(u"plus"), u"a+b"_s);  // percent-encoding only, no form coding
    EXPECT_FALSE(post.queryItem(u"missing"));
    EXPECT_EQ(post.header("CONTENT-LENGTH"), "7");
    EXPECT_EQ(post.header("x-token"), "spaced value");
    EXPECT_EQ(post.body, "{\"a\":1}");
    EXPECT_TRUE(post.keepsAlive());

    const HubRequest& get = requests[1];
    EXPECT_EQ(get.path, u"/v1/threads/a b"_s);
    EXPECT_TRUE(get.query.isEmpty());
    EXPECT_TRUE(get.body.isEmpty());
    EXPECT_FALSE(get.keepsAlive());
}

}  // namespace

TEST(HttpRequestParser, readsPipelinedRequestsAtOnce)
{
    HttpRequestParser parser;
    expectPipelinedPair(parser.feed(PipelinedPair));
    EXPECT_FALSE(parser.failure());
}

TEST(HttpRequestParser, readsRequestsSplitAtEveryByte)
{
    HttpRequestParser parser;
    QList<HubRequest> requests;
    for (char byte : PipelinedPair)
        requests += parser.feed(QByteArrayView(&byte, 1));
    expectPipelinedPair(requests);
}

TEST(HttpRequestParser, waitsForTheWholeBody)
{
    HttpRequestParser parser;
    EXPECT_TRUE(parser.feed("PUT /v1/x HTTP/1.1\r\nContent-Length: 4\r\n\r\nab").isEmpty());
    const QList<HubRequest> requests = parser.feed("cdGET");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].body, "abcd");
    EXPECT_EQ(parser.feed(" /v1/y HTTP/1.1\r\n\r\n").value(0).path, u"/v1/y"_s);
}

TEST(HttpRequestParser, toleratesBareLineFeedsAndLeadingEmptyLines)
{
    HttpRequestParser parser;
    const QList<HubRequest> requests = parser.feed("\r\n\nGET /v1/state HTTP/1.0\nConnection: keep-alive\n\n");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].version, "HTTP/1.0");
    EXPECT_TRUE(requests[0].keepsAlive());
    HubRequest plainHttp10 = requests[0];
    plainHttp10.headers.clear();
    EXPECT_FALSE(plainHttp10.keepsAlive());
}

TEST(HttpRequestParser, refusesWhatItCannotRead)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        int status;
    };
    const Case cases[] = {
        {"twoPartRequestLine", "GET /v1/x\r\n\r\n", 400},
        {"absoluteTarget", "GET http://hub/v1/x HTTP/1.1\r\n\r\n", 400},
        {"spaceInMethod", "G T /v1/x HTTP/1.1\r\n\r\n", 400},
        {"otherVersion", "GET /v1/x HTTP/2.0\r\n\r\n", 505},
        {"headerWithoutColon", "GET /v1/x HTTP/1.1\r\nHost\r\n\r\n", 400},
        {"spaceBeforeColon", "GET /v1/x HTTP/1.1\r\nHost : a\r\n\r\n", 400},
        {"foldedHeader", "GET /v1/x HTTP/1.1\r\nX-A: 1\r\n  2\r\n\r\n", 400},
        {"chunkedBody", "POST /v1/x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 501},
        {"signedLength", "POST /v1/x HTTP/1.1\r\nContent-Length: +4\r\n\r\n", 400},
        {"conflictingLengths", "POST /v1/x HTTP/1.1\r\nContent-Length: 4\r\nContent-Length: 5\r\n\r\n", 400},
        {"hugeBody", "POST /v1/x HTTP/1.1\r\nContent-Length: 999999999\r\n\r\n", 413},
        {"endlessHead", "GET /v1/x HTTP/1.1\r\nX-Long: " + QByteArray(70 * 1024, 'a'), 431},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequestParser parser;
        EXPECT_TRUE(parser.feed(c.bytes).isEmpty());
        ASSERT_TRUE(parser.failure());
        EXPECT_EQ(parser.failure()->status, c.status);
        EXPECT_TRUE(parser.feed("GET /v1/x HTTP/1.1\r\n\r\n").isEmpty());  // nothing after a failure
    }
}

TEST(HttpRequestParser, acceptsRepeatedEqualLengths)
{
    HttpRequestParser parser;
    const auto requests = parser.feed("POST /v1/x HTTP/1.1\r\nContent-Length: 2, 2\r\nContent-Length: 2\r\n\r\nok");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].body, "ok");
}
