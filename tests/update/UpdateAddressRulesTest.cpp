/*
 * Checks which addresses the updater may contact: the download host, test origins, loopback names,
 * package addresses and redirect targets. Most tests run tables of addresses past one rule, where
 * a refused address usually differs from an accepted one in a single part. The origin passed along
 * decides the result, so the same address can be allowed for one origin and refused for another.
 */
#include "update/UpdateAddressRules.h"

#include "update/UpdateFeedClient.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

UpdateOrigin releaseOrigin()
{
    UpdateOrigin origin;
    origin.host = u"download.example"_s;
    origin.webDomain = u"example"_s;
    return origin;
}

TEST(UpdateAddressRules, theDownloadHostRuleIgnoresCaseAndAllowsPort443)
{
    struct Case {
        const char* name;
        const char* url;
        bool allowed;
    };
    // Scheme and host compare without regard to case, and an explicit 443 equals no port. A user
    // or password is refused even on the right host, and so is a subdomain.
    const Case cases[] = {
        {"plain", "https://download.example/releases/v1.json", true},
        {"port443", "https://download.example:443/x", true},
        {"capitals", "HTTPS://DOWNLOAD.Example/x", true},
        {"queryAndFragment", "https://download.example/x?a=1#b", true},
        {"http", "http://download.example/x", false},
        {"otherHost", "https://example.org/x", false},
        {"port8443", "https://download.example:8443/x", false},
        {"user", "https://user@download.example/x", false},
        {"password", "https://:secret@download.example/x", false},
        {"subdomain", "https://a.download.example/x", false},
    };
    const UpdateOrigin origin = releaseOrigin();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isDownloadHostURL(QUrl(QString::fromLatin1(c.url)), origin), c.allowed);
    }
    // A missing address is refused, so callers can pass on a failed parse as it is.
    EXPECT_FALSE(isDownloadHostURL(std::nullopt, origin));
}

TEST(UpdateAddressRules, aTestOriginKeepsItsPort)
{
    const std::optional<UpdateOrigin> origin = UpdateOrigin::fromOverride(u"https://localhost:8443"_s);
    ASSERT_TRUE(origin);
    EXPECT_TRUE(isDownloadHostURL(QUrl(u"https://localhost:8443/x"_s), *origin));
    // Without a port, https means 443, which is not the 8443 of this origin.
    EXPECT_FALSE(isDownloadHostURL(QUrl(u"https://localhost/x"_s), *origin));
    EXPECT_EQ(origin->feedURL(), QUrl(u"https://localhost:8443/releases/v1.json"_s));
    EXPECT_TRUE(isAllowedPackageURL(QUrl(u"https://localhost:8443/downloads/CorvaneMac-1.zip"_s), *origin));
    // Plain http is accepted for a loopback host, and a lone trailing slash does not count as a
    // path.
    EXPECT_TRUE(UpdateOrigin::fromOverride(u"http://127.0.0.1:9000/"_s));
    for (const QString& refused : {u"http://example.org"_s, u"https://a:b@localhost:1"_s, u"https://localhost/x"_s,
                                   u"ftp://localhost"_s, u"localhost:80"_s, u""_s}) {
        SCOPED_TRACE(qPrintable(refused));
        EXPECT_EQ(UpdateOrigin::fromOverride(refused), std::nullopt);
    }
}

TEST(UpdateAddressRules, loopbackMeansTheThreeLocalNames)
{
    for (const char* url : {"http://127.0.0.1:8080/x", "https://localhost/", "http://[::1]:1/", "HTTP://LOCALHOST/"})
        EXPECT_TRUE(isLoopbackURL(QUrl(QString::fromLatin1(url)))) << url;
    for (const char* url : {"ftp://127.0.0.1/", "http://127.0.0.2/", "https://localhost.example/", "http://0.0.0.0/"})
        EXPECT_FALSE(isLoopbackURL(QUrl(QString::fromLatin1(url)))) << url;
}

TEST(UpdateAddressRules, roundTripRefusesEveryRewrite)
{
    EXPECT_TRUE(roundTripURL(u"https://download.example/downloads/CorvaneMac-1.zip"_s));
    // Each text is one that a URL parser would respell, by lowering the scheme or host,
    // percent-encoding a space or an accented letter, or turning an international host name into
    // its ASCII form. Refusing them means the text that was checked is also the address that is
    // used.
    for (const QString& text :
         {u"HTTPS://download.example/a"_s, u"https://Download.example/a"_s, u"https://download.example/a b"_s, u"https://download.example/\u00e9"_s,
          u"https://download.example/a\tb"_s, u"https://bücher.example/a"_s, u"not a url"_s}) {
        SCOPED_TRACE(qPrintable(text));
        EXPECT_EQ(roundTripURL(text), std::nullopt);
    }
}

TEST(UpdateFeedClient, theRedirectRuleFollowsThreeRedirectsOnTheDownloadHostOnly)
{
    const UpdateOrigin origin = releaseOrigin();
    const QUrl feed(u"https://download.example/releases/v1.json"_s);
    const QUrl localFeed(u"http://127.0.0.1:8080/releases/v1.json"_s);
    struct Case {
        const char* name;
        QUrl from;
        std::optional<QUrl> to;
        int count;
        bool allowed;
    };
    // `count` includes the redirect being judged, so 3 is still followed and 4 is not. The start
    // decides which rule applies: from the download host, the target must be that host over https;
    // from loopback, it must stay on loopback, where http is fine. Neither may cross to the other.
    // A target without a host, such as "/relative", is refused, not resolved against the start.
    const Case cases[] = {
        {"third", feed, QUrl(u"https://download.example/b"_s), 3, true},
        {"fourth", feed, QUrl(u"https://download.example/b"_s), 4, false},
        {"port443", feed, QUrl(u"https://download.example:443/b"_s), 1, true},
        {"capitalHost", feed, QUrl(u"https://DOWNLOAD.EXAMPLE/b"_s), 1, true},
        {"http", feed, QUrl(u"http://download.example/b"_s), 1, false},
        {"otherHost", feed, QUrl(u"https://example.org/b"_s), 1, false},
        {"port8443", feed, QUrl(u"https://download.example:8443/b"_s), 1, false},
        {"user", feed, QUrl(u"https://user@download.example/b"_s), 1, false},
        {"none", feed, std::nullopt, 1, false},
        {"noHost", feed, QUrl(u"/relative"_s), 1, false},
        {"toLoopbackFromTheHost", feed, QUrl(u"http://127.0.0.1/b"_s), 1, false},
        {"loopbackToLocalhost", localFeed, QUrl(u"http://localhost:8080/b"_s), 1, true},
        {"loopbackToTheDownloadHost", localFeed, QUrl(u"https://download.example/b"_s), 1, false},
        {"loopbackFourth", localFeed, QUrl(u"http://localhost:8080/b"_s), 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isAllowedFeedRedirect(c.from, c.to, c.count, origin), c.allowed);
    }
    // A missing start is no reason to refuse, unlike a missing target.
    EXPECT_TRUE(isAllowedFeedRedirect(std::nullopt, QUrl(u"https://download.example/b"_s), 1, origin))
        << "no first address: the download-host rule";
}

}  // namespace
