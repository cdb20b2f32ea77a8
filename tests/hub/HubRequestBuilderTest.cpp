#include "hub/HubRequestBuilder.h"

#include "hub/HubError.h"
#include "hub/Pairing.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

const QUrl Base(u"https://hub.example:8443"_s);

struct PathCase {
    const char* name;
    QString path;
    std::optional<QString> url;  // none: refused
};

}  // namespace

TEST(HubRequestBuilder, pathRules)
{
    const PathCase cases[] = {
        {"plainPath", u"/v1/state"_s, u"https://hub.example:8443/v1/state"_s},
        {"missingLeadingSlash", u"v1/state"_s, {}},
        {"otherVersion", u"/v2/state"_s, {}},
        {"capitalVersion", u"/V1/state"_s, {}},
        {"versionWithoutSlash", u"/v1"_s, {}},
        {"parentPiece", u"/v1/a/../b"_s, {}},
        {"currentPiece", u"/v1/./b"_s, {}},
        {"encodedParentPiece", u"/v1/a/%2e%2e/b"_s, {}},
        {"encodedUpperParentPiece", u"/v1/a/%2E%2E"_s, {}},
        {"trailingParentPiece", u"/v1/a/.."_s, {}},
        {"dotsInsidePiece", u"/v1/a..b/c"_s, u"https://hub.example:8443/v1/a..b/c"_s},
        {"dotsInQuery", u"/v1/threads?cursor=../x"_s, u"https://hub.example:8443/v1/threads?cursor=../x"_s},
        {"queryPassesUnchanged", u"/v1/cards?origin=a%26b&thread=t"_s,
         u"https://hub.example:8443/v1/cards?origin=a%26b&thread=t"_s},
        {"emptyFragment", u"/v1/state#"_s, {}},
        {"fragment", u"/v1/state#top"_s, {}},
        {"fragmentAfterQuery", u"/v1/state?a=b#"_s, {}},
        {"space", u"/v1/a b"_s, {}},
        {"brokenEscape", u"/v1/a%zz"_s, {}},
        {"controlCharacter", u"/v1/a\u0001"_s, {}},
        {"doubleSlashStaysPath", u"/v1//evil.example/x"_s, u"https://hub.example:8443/v1//evil.example/x"_s},
        {"unicodeLetterEncodedOnWire", u"/v1/z5/detail?origin=m\u00fc"_s,
         u"https://hub.example:8443/v1/z5/detail?origin=m%C3%BC"_s},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QUrl> url = HubRequestBuilder::requestUrl(Base, c.path);
        ASSERT_EQ(url.has_value(), c.url.has_value());
        if (url) {
            EXPECT_EQ(url->toString(QUrl::FullyEncoded), *c.url);
        }
    }
}

TEST(HubRequestBuilder, pathKeepsBaseHostEvenWhenItLooksLikeAnAuthority)
{
    const auto url = HubRequestBuilder::requestUrl(Base, u"/v1/@evil.example:80/x"_s);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->host(), u"hub.example"_s);
    EXPECT_EQ(url->port(), 8443);
}

TEST(HubRequestBuilder, bodyIsCompactJson)
{
    const QJsonObject body{{u"on"_s, false}, {u"answered"_s, QJsonObject{{u"origin"_s, u"m"_s}}}};
    EXPECT_EQ(HubRequestBuilder::serializedBody(body), QByteArray(R"({"answered":{"origin":"m"},"on":false})"));
}

TEST(HubRequestBuilder, bodyWithNumberJsonCannotCarryIsRefused)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(HubRequestBuilder::serializedBody({{u"level"_s, nan}}));
    EXPECT_FALSE(HubRequestBuilder::serializedBody({{u"list"_s, QJsonArray{1, infinity}}}));
    EXPECT_FALSE(HubRequestBuilder::serializedBody({{u"deep"_s, QJsonObject{{u"x"_s, -infinity}}}}));
    EXPECT_TRUE(HubRequestBuilder::serializedBody({{u"level"_s, 0.5}}));
}

TEST(HubRequestBuilder, buildsAnAuthorisedRequest)
{
    const Pairing pairing(u"https://hub.example:8443/"_s, u"tok+en/1"_s);
    const HubHttpRequest get = HubRequestBuilder::build(pairing, "GET", u"/v1/state"_s, std::nullopt);
    EXPECT_EQ(get.method, "GET");
    EXPECT_EQ(get.request.url(), QUrl(u"https://hub.example:8443/v1/state"_s));
    EXPECT_EQ(get.request.rawHeader("Authorization"), "Bearer tok+en/1");
    EXPECT_FALSE(get.request.hasRawHeader("Content-Type"));
    EXPECT_TRUE(get.body.isEmpty());
    EXPECT_EQ(get.request.transferTimeout(), 60'000);

    const HubHttpRequest post = HubRequestBuilder::build(pairing, "POST", u"/v1/skip"_s, QJsonObject());
    EXPECT_EQ(post.request.rawHeader("Content-Type"), "application/json");
    EXPECT_EQ(post.body, "{}");
}

TEST(HubRequestBuilder, refusedPathOrBodyThrowsBadResponse)
{
    const Pairing pairing(u"http://localhost:8080"_s, u"token"_s);
    const std::optional<QJsonObject> nanBody = QJsonObject{{u"x"_s, std::numeric_limits<double>::quiet_NaN()}};
    for (const auto& [path, body] : {std::pair{u"/v1/a/../b"_s, std::optional<QJsonObject>()},
                                     std::pair{u"/v1/state#"_s, std::optional<QJsonObject>()},
                                     std::pair{u"/v1/state"_s, nanBody}}) {
        SCOPED_TRACE(path.toStdString());
        try {
            HubRequestBuilder::build(pairing, "POST", path, body);
            ADD_FAILURE() << "built";
        } catch (const HubError& error) {
            EXPECT_EQ(error, HubError::badResponse());
        }
    }
}
