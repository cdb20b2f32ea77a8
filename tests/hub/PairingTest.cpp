#include "hub/Pairing.h"
#include "hub/PairingError.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <variant>

using namespace Qt::StringLiterals;

namespace {

using Kind = PairingError::Kind;

// The pairing's address and token, or the kind of failure.
using Outcome = std::variant<std::pair<QString, QString>, Kind>;

template <typename Make>
Outcome outcomeOf(Make make)
{
    try {
        const Pairing pairing = make();
        return std::pair(pairing.baseURL().toString(QUrl::FullyEncoded), pairing.token());
    } catch (const PairingError& error) {
        return error.kind();
    }
}

Outcome paired(const char* address, const char* token)
{
    return std::pair(QString::fromUtf8(address), QString::fromUtf8(token));
}

} // namespace

TEST(Pairing, addressAndTokenAreTrimmedAndChecked)
{
    struct Case {
        const char* name;
        QString address;
        QString token;
        Outcome expected;
    };
    const Case cases[] = {
        {"trailingSlashesAndSpacesGo", u"  https://hub.tail.ts.net///  \n"_s, u"tok"_s,
            paired("https://hub.tail.ts.net", "tok")},
        {"httpsWithPort", u"https://hub.example.com:8443"_s, u"tok"_s, paired("https://hub.example.com:8443", "tok")},
        {"ftpScheme", u"ftp://hub.example.com"_s, u"tok"_s, Kind::badURL},
        {"notAnAddress", u"not an address"_s, u"tok"_s, Kind::badURL},
        {"noScheme", u"hub.example.com"_s, u"tok"_s, Kind::badURL},
        {"hostAndPortOnly", u"localhost:8080"_s, u"tok"_s, Kind::badURL},
        {"emptyHost", u"https://"_s, u"tok"_s, Kind::badURL},
        {"emptyHostWithPath", u"http:///v1"_s, u"tok"_s, Kind::badURL},
        {"emptyAddress", QString(), u"tok"_s, Kind::badURL},
        {"httpToLocalNetwork", u"http://192.168.1.20:8080"_s, u"tok"_s, Kind::httpsRequired},
        {"httpToHostName", u"http://hub.tail.ts.net"_s, u"tok"_s, Kind::httpsRequired},
        {"httpToOtherLoopbackAddress", u"http://127.0.0.2"_s, u"tok"_s, Kind::httpsRequired},
        {"httpToLocalhost", u"http://localhost:3000/"_s, u"tok"_s, paired("http://localhost:3000", "tok")},
        {"httpToLoopbackV4", u"http://127.0.0.1"_s, u"tok"_s, paired("http://127.0.0.1", "tok")},
        {"httpToLoopbackV6", u"http://[::1]:8080"_s, u"tok"_s, paired("http://[::1]:8080", "tok")},
        {"capitalsAreNormalised", u"HTTP://LOCALHOST"_s, u"tok"_s, paired("http://localhost", "tok")},
        {"shortLoopbackFormIsTheAddressUsed", u"http://127.1"_s, u"tok"_s, paired("http://127.0.0.1", "tok")},
        {"pathLeftAfterSlashes", u"https://hub.example.com/api/"_s, u"tok"_s, Kind::httpsRequired},
        {"encodedSlashIsAPath", u"https://hub.example.com/%2F"_s, u"tok"_s, Kind::httpsRequired},
        {"query", u"https://hub.example.com?x=1"_s, u"tok"_s, Kind::httpsRequired},
        {"emptyQuery", u"https://hub.example.com?"_s, u"tok"_s, Kind::httpsRequired},
        {"emptyFragment", u"https://hub.example.com#"_s, u"tok"_s, Kind::httpsRequired},
        {"userName", u"https://me@hub.example.com"_s, u"tok"_s, Kind::httpsRequired},
        {"emptyUserInfo", u"https://@hub.example.com"_s, u"tok"_s, Kind::httpsRequired},
        {"passwordOnly", u"https://:pw@hub.example.com"_s, u"tok"_s, Kind::httpsRequired},
        {"addressIsCheckedFirst", u"ftp://hub"_s, QString(), Kind::badURL},
        {"tokenTrimmed", u"https://hub.example.com"_s, u" \r\n tok-EN_1.~!{}\n"_s,
            paired("https://hub.example.com", "tok-EN_1.~!{}")},
        {"emptyToken", u"https://hub.example.com"_s, QString(), Kind::emptyToken},
        {"spacesOnly", u"https://hub.example.com"_s, u"   "_s, Kind::emptyToken},
        {"innerSpace", u"https://hub.example.com"_s, u"ab cd"_s, Kind::emptyToken},
        {"innerTab", u"https://hub.example.com"_s, u"ab\tcd"_s, Kind::emptyToken},
        {"nonAsciiLetter", u"https://hub.example.com"_s, u"t\u00F6ken"_s, Kind::emptyToken},
        {"deleteCharacter", u"https://hub.example.com"_s, u"tok\u007F"_s, Kind::emptyToken},
        {"noBreakSpaceInside", u"https://hub.example.com"_s, u"ab\u00A0cd"_s, Kind::emptyToken},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcomeOf([&] { return Pairing(c.address, c.token); }), c.expected);
    }
}

TEST(Pairing, linksAreParsedByTheirUrlAndTokenItems)
{
    struct Case {
        const char* name;
        QString link;
        Outcome expected;
    };
    const Case cases[] = {
        {"encodedAddress", u"corvane://pair?url=https%3A%2F%2Fhub.tail.ts.net&token=abc"_s,
            paired("https://hub.tail.ts.net", "abc")},
        {"rawAddressAndAnyOrder", u"corvane://pair?token=abc&url=https://hub.tail.ts.net/"_s,
            paired("https://hub.tail.ts.net", "abc")},
        {"schemeAndHostInCapitals", u"CORVANE://PAIR?url=https://hub.tail.ts.net&token=abc"_s,
            paired("https://hub.tail.ts.net", "abc")},
        {"surroundingWhiteSpace", u" \n corvane://pair?url=https://hub.tail.ts.net&token=abc \t"_s,
            paired("https://hub.tail.ts.net", "abc")},
        {"othersIgnored", u"corvane://pair:9/x?v=2&url=https://hub.tail.ts.net&token=abc&x#frag"_s,
            paired("https://hub.tail.ts.net", "abc")},
        {"firstUrlWins", u"corvane://pair?url=https://a.example&url=https://b.example&token=t"_s,
            paired("https://a.example", "t")},
        {"plusStaysPlus", u"corvane://pair?url=https://hub.example&token=a+b"_s, paired("https://hub.example", "a+b")},
        {"percentDecoded", u"corvane://pair?url=https://hub.example&token=a%2Bb%26c%3Dd%25"_s,
            paired("https://hub.example", "a+b&c=d%")},
        {"otherHost", u"corvane://pairing?url=https://hub.example&token=t"_s, Kind::notALink},
        {"otherScheme", u"https://pair?url=https://hub.example&token=t"_s, Kind::notALink},
        {"noHost", u"corvane:pair?url=https://hub.example&token=t"_s, Kind::notALink},
        {"emptyHost", u"corvane:///?url=https://hub.example&token=t"_s, Kind::notALink},
        {"notALinkAtAll", u"hello there"_s, Kind::notALink},
        {"empty", QString(), Kind::notALink},
        {"invalidEscape", u"corvane://pair?url=https://hub.example&token=%zz"_s, Kind::notALink},
        {"urlMissing", u"corvane://pair?token=t"_s, Kind::notALink},
        {"urlWithoutValue", u"corvane://pair?url&token=t"_s, Kind::notALink},
        {"firstUrlWithoutValueDecides", u"corvane://pair?url&url=https://hub.example&token=t"_s, Kind::notALink},
        {"urlNameInCapitals", u"corvane://pair?URL=https://hub.example&token=t"_s, Kind::notALink},
        {"tokenMissing", u"corvane://pair?url=https://hub.example"_s, Kind::notALink},
        {"tokenWithoutValue", u"corvane://pair?url=https://hub.example&token"_s, Kind::notALink},
        {"tokenWithEmptyValue", u"corvane://pair?url=https://hub.example&token="_s, Kind::emptyToken},
        {"tokenWithEncodedSpace", u"corvane://pair?url=https://hub.example&token=a%20b"_s, Kind::emptyToken},
        {"addressFailurePassesThrough", u"corvane://pair?url=ftp://hub.example&token=t"_s, Kind::badURL},
        {"plainHttpPassesThrough", u"corvane://pair?url=http%3A%2F%2F10.0.0.2&token=t"_s, Kind::httpsRequired},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcomeOf([&] { return Pairing::parseLink(c.link); }), c.expected);
    }
}

TEST(Pairing, equalByAddressAndToken)
{
    const Pairing pairing(u"https://hub.tail.ts.net"_s, u"t1"_s);
    const Pairing sameWrittenOtherwise(u"HTTPS://Hub.Tail.ts.net/ "_s, u" t1"_s);
    EXPECT_EQ(pairing, sameWrittenOtherwise);
    EXPECT_EQ(qHash(pairing, 3), qHash(sameWrittenOtherwise, 3));
    EXPECT_NE(pairing, Pairing(u"https://hub.tail.ts.net"_s, u"t2"_s));
    EXPECT_NE(pairing, Pairing(u"https://hub.tail.ts.net:444"_s, u"t1"_s));
}

TEST(Pairing, baseAddressAndLoopbackRules)
{
    struct Case {
        const char* name;
        QUrl url;
        bool allowed;
        bool loopback;
    };
    const Case cases[] = {
        {"https", QUrl(u"https://hub.example"_s), true, false},
        {"httpsRootPath", QUrl(u"https://hub.example/"_s), true, false},
        {"httpsLocalhost", QUrl(u"https://localhost"_s), true, true},
        {"httpLocalhostAnyPort", QUrl(u"http://localhost:65000"_s), true, true},
        {"httpV6Loopback", QUrl(u"http://[::1]"_s), true, true},
        {"httpPrivateAddress", QUrl(u"http://10.0.0.1"_s), false, false},
        {"httpOtherLoopback", QUrl(u"http://127.0.0.9"_s), false, false},
        {"httpLookalikeHost", QUrl(u"http://localhost.example"_s), false, false},
        {"ftpLocalhost", QUrl(u"ftp://localhost"_s), false, false},
        {"path", QUrl(u"https://hub.example/v1"_s), false, false},
        {"doubleSlashPath", QUrl(u"https://hub.example//"_s), false, false},
        {"user", QUrl(u"https://u:p@hub.example"_s), false, false},
        {"loopbackWithQuery", QUrl(u"http://localhost?x"_s), false, true},
        {"fragment", QUrl(u"https://hub.example#f"_s), false, false},
        {"noHost", QUrl(u"https:/v1"_s), false, false},
        {"empty", QUrl(), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isAllowedHubURL(c.url), c.allowed);
        EXPECT_EQ(isLoopbackHubURL(c.url), c.loopback);
    }
}

TEST(Pairing, tailnetNameIsTheSecondOfFourLabels)
{
    struct Case {
        const char* name;
        QUrl url;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"machineOnTailnet", QUrl(u"https://hub.tail1.ts.net"_s), u"tail1"_s},
        {"capitals", QUrl(u"https://HUB.Tail1.TS.NET:8443"_s), u"tail1"_s},
        {"tooManyLabels", QUrl(u"https://a.hub.tail1.ts.net"_s), std::nullopt},
        {"tooFewLabels", QUrl(u"https://tail1.ts.net"_s), std::nullopt},
        {"emptyMachineLabel", QUrl(u"https://.tail1.ts.net"_s), std::nullopt},
        {"otherDomain", QUrl(u"https://hub.tail1.example.net"_s), std::nullopt},
        {"ipAddress", QUrl(u"https://100.64.0.1"_s), std::nullopt},
        {"loopback", QUrl(u"http://[::1]"_s), std::nullopt},
        {"noHost", QUrl(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tailnetName(c.url), c.expected);
    }
}

TEST(Pairing, replacementWarningsNameWhatChanges)
{
    const Pairing inside(u"https://hub.tail1.ts.net"_s, u"t"_s);
    const Pairing sameTailnet(u"https://other.tail1.ts.net"_s, u"t"_s);
    const Pairing otherTailnet(u"https://hub.tail2.ts.net"_s, u"t"_s);
    const Pairing outside(u"https://hub.example.com"_s, u"t"_s);
    const Pairing otherOutside(u"http://localhost:8080"_s, u"t"_s);
    const QString outsideLine = u"This address is outside ts.net. Check it against your hub."_s;
    const QString tailnetLine = u"The tailnet is changing. Verify the new hub address."_s;

    struct Case {
        const char* name;
        const Pairing& next;
        std::optional<Pairing> current;
        QStringList lines;
    };
    const Case cases[] = {
        {"firstInside", inside, std::nullopt, {u"https://hub.tail1.ts.net"_s}},
        {"firstOutside", outside, std::nullopt, {u"https://hub.example.com"_s, outsideLine}},
        {"sameTailnet", sameTailnet, inside,
            {u"https://other.tail1.ts.net"_s, u"This replaces https://hub.tail1.ts.net."_s}},
        {"otherTailnet", otherTailnet, inside,
            {u"https://hub.tail2.ts.net"_s, u"This replaces https://hub.tail1.ts.net."_s, tailnetLine}},
        {"insideToOutside", outside, inside,
            {u"https://hub.example.com"_s, u"This replaces https://hub.tail1.ts.net."_s, tailnetLine, outsideLine}},
        {"outsideToInside", inside, outside,
            {u"https://hub.tail1.ts.net"_s, u"This replaces https://hub.example.com."_s, tailnetLine}},
        {"outsideToOutside", otherOutside, outside,
            {u"http://localhost:8080"_s, u"This replaces https://hub.example.com."_s, outsideLine}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.next.replacementWarnings(c.current), c.lines.join(u'\n'));
    }
}

TEST(PairingError, textsAreTheUserFacingSentences)
{
    EXPECT_EQ(PairingError(Kind::notALink).localizedDescription(), u"That isn't a Corvane pairing link."_s);
    EXPECT_EQ(PairingError(Kind::badURL).localizedDescription(), u"The server address isn't a valid http(s) URL."_s);
    EXPECT_EQ(PairingError(Kind::httpsRequired).localizedDescription(), u"The server address must start with https://."_s);
    EXPECT_EQ(PairingError(Kind::emptyToken).localizedDescription(), u"The token is empty."_s);
}
