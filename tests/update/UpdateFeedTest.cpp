/*
 * Feeds JSON bodies to the parser and checks where it draws the line between a failed feed, a
 * listed release and a release with a package. Faults in the schema, the version or the build
 * throw an error, a bad package field costs the package alone, and a bad signature costs just the
 * signature. Most tests start from one valid entry, change a single field and wrap it in a feed,
 * so a failure points to that field's rule.
 */
#include "update/UpdateFeed.h"

#include "update/UpdateAddressRules.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Addresses are built from the origin in use and not from a fixed host, so the expected values
// follow it.
const UpdateOrigin& origin()
{
    return UpdateOrigin::current();
}

// The default path has a folder between /downloads/ and the file name, which the rules allow.
QString packageURL(const QString& path = u"/downloads/linux/CorvaneMac-1.4.2.zip"_s)
{
    return u"https://"_s + origin().host + path;
}

// A SHA-256 digest is 32 bytes, written here as 64 lower-case hex digits.
const QString Digest = QString(64, u'a');
// 64 raw bytes, which become 88 characters of Base64.
const QString Signature = QString::fromLatin1(QByteArray(64, '\x5a').toBase64());

// Passes every package rule, so a test that changes one field knows what the refusal is due to.
QJsonObject packageEntry()
{
    return {{u"version"_s, u"1.4.2"_s}, {u"build"_s, 57},      {u"url"_s, packageURL()},
            {u"sha256"_s, Digest},     {u"size"_s, 1'000'000}, {u"signature"_s, Signature}};
}

// Wraps one entry under one platform's key. The schema defaults to 1, the version the parser
// takes.
QByteArray feedWith(const QString& platform, const QJsonValue& entry, const QJsonValue& schema = 1)
{
    return QJsonDocument(QJsonObject{{u"schema"_s, schema}, {u"releases"_s, QJsonObject{{platform, entry}}}}).toJson();
}

// Gives none when the body parses; the result itself is dropped, so tests that care about it call
// the parser themselves.
std::optional<UpdateFeedError::Kind> failureOf(const QByteArray& body, UpdatePlatform platform = ApplicationPlatform)
{
    try {
        parseUpdateFeed(body, platform);
    } catch (const UpdateFeedError& error) {
        return error.kind();
    }
    return std::nullopt;
}

TEST(UpdateFeed, bodiesThatAreNotAFeedFailWithTheirOwnError)
{
    using Kind = UpdateFeedError::Kind;
    // Valid JSON that is one byte over the limit, so its size is the one thing wrong. The opening
    // text has 33 bytes and the closing quote and brace 2, which leaves 65,502 for the padding.
    QByteArray largeButValid = R"({"schema":1,"releases":{},"pad":")";
    largeButValid += QByteArray(65'537 - largeButValid.size() - 2, 'x') + "\"}";
    ASSERT_EQ(largeButValid.size(), 65'537);
    const QJsonObject entry = packageEntry();
    struct Case {
        const char* name;
        QByteArray body;
        std::optional<Kind> failure;
    };
    // A schema that is missing or not a number is unreadable, while a number other than 1 is
    // unsupported: 1.5 is refused and 1.0 reads as 1. Blank bodies have an error of their own, and
    // a broken entry matters just for the platform being asked about.
    const Case cases[] = {
        {"noBytes", "", Kind::empty},
        {"onlySpaces", "\n \r\n\t ", Kind::empty},
        {"tooLargeThoughValid", largeButValid, Kind::tooLarge},
        {"topLevelArray", "[1]", Kind::unreadable},
        {"notJson", "{schema", Kind::unreadable},
        {"noSchema", R"({"releases":{}})", Kind::unreadable},
        {"schemaAsText", R"({"schema":"1","releases":{}})", Kind::unreadable},
        {"schemaAsTrue", R"({"schema":true,"releases":{}})", Kind::unreadable},
        {"schemaTwo", R"({"schema":2,"releases":{}})", Kind::unsupportedSchema},
        {"schemaOnePointOne", R"({"schema":1.5,"releases":{}})", Kind::unsupportedSchema},
        {"schemaOnePointZero", R"({"schema":1.0,"releases":{}})", std::nullopt},
        {"noReleases", R"({"schema":1})", Kind::unreadable},
        {"releasesAsArray", R"({"schema":1,"releases":[]})", Kind::unreadable},
        {"entryNull", feedWith(u"linux"_s, QJsonValue::Null), Kind::unreadable},
        {"entryText", feedWith(u"linux"_s, u"1.4.2"_s), Kind::unreadable},
        {"otherPlatformsEntryIsNotRead", feedWith(u"ios"_s, QJsonValue::Null), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureOf(c.body), c.failure);
    }
    // A platform that is not in the list is an answer and not an error.
    EXPECT_EQ(parseUpdateFeed(R"({"schema":1,"releases":{}})", ApplicationPlatform), UpdateFeedResult::unlisted());
}

// A version has one to three pieces of one to nine ASCII digits, and missing pieces count as zero,
// so "1.4" becomes 1.4.0. A build is a whole JSON number from 1 to 1,000,000,000; text and true
// are refused and not converted.
TEST(UpdateFeed, aReleaseNeedsAVersionTextAndAWholeBuild)
{
    struct Case {
        const char* name;
        QJsonValue version;
        QJsonValue build;
        std::optional<ReleaseVersion> release;  // none: unreadable
    };
    const Case cases[] = {
        {"twoPieces", u"1.4"_s, 57, ReleaseVersion{1, 4, 0, 57}},
        {"onePiece", u"2"_s, 1, ReleaseVersion{2, 0, 0, 1}},
        {"leadingZeros", u"01.004.2"_s, 57, ReleaseVersion{1, 4, 2, 57}},
        {"buildAsWholeDouble", u"1.4.2"_s, 57.0, ReleaseVersion{1, 4, 2, 57}},
        {"highestBuild", u"1.4.2"_s, 1'000'000'000, ReleaseVersion{1, 4, 2, 1'000'000'000}},
        {"fourPieces", u"1.4.2.1"_s, 57, std::nullopt},
        {"emptyPiece", u"1..2"_s, 57, std::nullopt},
        {"prefixed", u"v1.4.2"_s, 57, std::nullopt},
        {"suffixed", u"1.4.2-beta"_s, 57, std::nullopt},
        {"tenDigitPiece", u"1234567890.1"_s, 57, std::nullopt},
        {"nineDigitPiece", u"123456789.1"_s, 57, ReleaseVersion{123456789, 1, 0, 57}},
        {"arabicIndicDigits", u"\u0661.4.2"_s, 57, std::nullopt},
        {"emptyText", u""_s, 57, std::nullopt},
        {"versionAsNumber", 1.4, 57, std::nullopt},
        {"buildZero", u"1.4.2"_s, 0, std::nullopt},
        {"buildTooHigh", u"1.4.2"_s, 1'000'000'001, std::nullopt},
        {"buildFraction", u"1.4.2"_s, 57.5, std::nullopt},
        {"buildTrue", u"1.4.2"_s, true, std::nullopt},
        {"buildText", u"1.4.2"_s, u"57"_s, std::nullopt},
        {"buildMissing", u"1.4.2"_s, QJsonValue::Undefined, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject entry{{u"version"_s, c.version}};
        // Undefined stands for a missing key, so the build is left out of the entry altogether.
        if (!c.build.isUndefined())
            entry.insert(u"build"_s, c.build);
        // Read as ios, which carries no package, so the entry can do without the package fields.
        const QByteArray body = feedWith(u"ios"_s, entry);
        if (c.release) {
            EXPECT_EQ(parseUpdateFeed(body, UpdatePlatform::ios), UpdateFeedResult::listedAs(*c.release, std::nullopt));
        } else {
            EXPECT_EQ(failureOf(body, UpdatePlatform::ios), UpdateFeedError::Kind::unreadable);
        }
    }
    // Read as the text is written, whatever the JSON number's spelling.
    EXPECT_EQ(failureOf(R"({"schema":1,"releases":{"ios":{"version":"1","build":1e400}}})", UpdatePlatform::ios),
              UpdateFeedError::Kind::unreadable);
}

// The upper limit is exclusive: 9e15 is refused and 8,999,999,999,999,999 accepted. That lies
// under 2^53, 9,007,199,254,740,992, up to which a double holds each whole number exactly, so the
// conversion loses nothing.
TEST(UpdateFeed, wholeNumbersAreFiniteWholeAndBelowNineQuadrillion)
{
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double number;
        std::optional<qint64> whole;
    };
    // Infinity and not-a-number need rows of their own because converting them to an integer is
    // undefined in C++. strtod turns 1e400 into infinity, which is how an oversized number can
    // reach this function.
    const Case cases[] = {
        {"whole", 57, 57},
        {"wholeAsDouble", 57.0, 57},
        {"negative", -3, -3},
        {"half", 57.5, std::nullopt},
        {"tenQuadrillion", 1e16, std::nullopt},
        {"nineQuadrillion", 9e15, std::nullopt},
        {"justBelowNineQuadrillion", 8'999'999'999'999'999.0, 8'999'999'999'999'999},
        {"tooLargeForADouble", std::strtod("1e400", nullptr), std::nullopt},
        {"negativeInfinity", -infinity, std::nullopt},
        {"notANumber", std::numeric_limits<double>::quiet_NaN(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wholeNumber(c.number), c.whole);
    }
}

// The same entry is read for three platforms. Linux gets version and package, while macos and ios
// get the version and build with the package left out, however valid it is.
TEST(UpdateFeed, onlyTheApplicationsPlatformCarriesAPackageThatPassesEveryRule)
{
    const QJsonObject entry = packageEntry();
    const UpdateFeedResult linux = parseUpdateFeed(feedWith(u"linux"_s, entry), UpdatePlatform::linux);
    ASSERT_TRUE(linux.listed);
    ASSERT_TRUE(linux.package);
    // Fully encoded, the address must equal the text in the feed, so parsing has changed nothing
    // in it.
    EXPECT_EQ(linux.package->url.toString(QUrl::FullyEncoded), packageURL());
    EXPECT_EQ(linux.package->sha256, Digest);
    EXPECT_EQ(linux.package->size, 1'000'000);
    EXPECT_EQ(linux.package->signature, QByteArray(64, '\x5a'));
    for (const auto& [raw, platform] : {std::pair(u"macos"_s, UpdatePlatform::macos), std::pair(u"ios"_s, UpdatePlatform::ios)}) {
        SCOPED_TRACE(qPrintable(raw));
        EXPECT_EQ(parseUpdateFeed(feedWith(raw, entry), platform), UpdateFeedResult::listedAs({1, 4, 2, 57}, std::nullopt));
    }
}

// A user should still hear of a new release when its package can't be used, so a broken field
// takes away the package and leaves the release listed.
TEST(UpdateFeed, aPackageFieldThatBreaksARuleLeavesTheReleaseListedWithoutOne)
{
    struct Case {
        const char* name;
        // The field of the valid entry that the value replaces.
        const char* key;
        QJsonValue value;
    };
    const QString host = origin().host;
    // Many of these addresses would lead to the same place as an accepted one, such as those with
    // :443 written out, an upper-case host or an empty query. QUrl lower-cases scheme and host
    // while parsing, so the rules have to look at the text as written.
    const Case cases[] = {
        {"nothingBetweenPrefixAndSuffix", "url", packageURL(u"/downloads/CorvaneMac-.zip"_s)},
        {"http", "url", QString(u"http://"_s + host + u"/downloads/CorvaneMac-1.zip"_s)},
        {"otherHost", "url", u"https://example.org/downloads/CorvaneMac-1.zip"_s},
        {"port443WrittenOut", "url", QString(u"https://"_s + host + u":443/downloads/CorvaneMac-1.zip"_s)},
        {"query", "url", packageURL(u"/downloads/CorvaneMac-1.zip?x=1"_s)},
        {"emptyQuery", "url", packageURL(u"/downloads/CorvaneMac-1.zip?"_s)},
        {"fragment", "url", packageURL(u"/downloads/CorvaneMac-1.zip#a"_s)},
        {"percentEscape", "url", packageURL(u"/downloads/CorvaneMac-%31.zip"_s)},
        {"dotDotPiece", "url", packageURL(u"/downloads/x/../CorvaneMac-1.zip"_s)},
        {"dotPiece", "url", packageURL(u"/downloads/./CorvaneMac-1.zip"_s)},
        {"emptyPiece", "url", packageURL(u"/downloads//CorvaneMac-1.zip"_s)},
        {"upperCaseSuffix", "url", packageURL(u"/downloads/CorvaneMac-1.ZIP"_s)},
        {"space", "url", packageURL(u"/downloads/CorvaneMac-1 2.zip"_s)},
        {"tab", "url", packageURL(u"/downloads/CorvaneMac-1\t2.zip"_s)},
        {"upperCaseScheme", "url", QString(u"HTTPS://"_s + host + u"/downloads/CorvaneMac-1.zip"_s)},
        {"upperCaseHost", "url", QString(u"https://"_s + host.toUpper() + u"/downloads/CorvaneMac-1.zip"_s)},
        {"trailingDotHost", "url", QString(u"https://"_s + host + u"./downloads/CorvaneMac-1.zip"_s)},
        {"user", "url", QString(u"https://me@"_s + host + u"/downloads/CorvaneMac-1.zip"_s)},
        {"emptyUser", "url", QString(u"https://@"_s + host + u"/downloads/CorvaneMac-1.zip"_s)},
        {"idnHost", "url", u"https://dównload.example/downloads/CorvaneMac-1.zip"_s},
        {"backslash", "url", packageURL(u"/downloads\\CorvaneMac-1.zip"_s)},
        {"notUnderDownloads", "url", packageURL(u"/releases/CorvaneMac-1.zip"_s)},
        {"otherPrefix", "url", packageURL(u"/downloads/Corvane-1.zip"_s)},
        {"urlNotText", "url", 1},
        {"digest63", "sha256", QString(63, u'a')},
        {"digest65", "sha256", QString(65, u'a')},
        {"digestUpperCase", "sha256", QString(QString(63, u'a') + u'A')},
        {"digestNotHex", "sha256", QString(QString(63, u'a') + u'g')},
        {"sizeZero", "size", 0},
        {"sizeTooLarge", "size", 100'000'001},
        {"sizeText", "size", u"12"_s},
        {"sizeTrue", "size", true},
        {"sizeFraction", "size", 12.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject entry = packageEntry();
        entry.insert(QLatin1StringView(c.key), c.value);
        // Asked directly first and then through a whole feed, so that the refusal and the release
        // that stays listed are both covered.
        EXPECT_EQ(parseUpdatePackage(entry), std::nullopt);
        const UpdateFeedResult result = parseUpdateFeed(feedWith(u"linux"_s, entry), UpdatePlatform::linux);
        EXPECT_TRUE(result.listed);
        EXPECT_EQ(result.package, std::nullopt);
    }
    // The other side of the limits: no folder between /downloads/ and the file, and a size of
    // exactly 100,000,000, one below the refused sizeTooLarge row.
    QJsonObject deeper = packageEntry();
    deeper.insert(u"url"_s, packageURL(u"/downloads/CorvaneMac-1.4.2.zip"_s));
    EXPECT_TRUE(parseUpdatePackage(deeper)) << "a package right under /downloads/";
    deeper.insert(u"size"_s, 100'000'000);
    EXPECT_TRUE(parseUpdatePackage(deeper)) << "the largest size";
}

// Unlike the other fields, a signature that can't be read does not cost the package. It comes back
// empty, and whoever uses the package has to tell that from a signed one.
TEST(UpdateFeed, aSignatureThatDoesNotReadLeavesThePackageUnsigned)
{
    struct Case {
        const char* name;
        QJsonValue signature;
    };
    // 64 and 65 bytes both take 88 Base64 characters, so the text's length can't tell them apart
    // and the decoded bytes have to be counted. The row of asterisks has the right length too and
    // fails by its characters alone.
    const Case cases[] = {
        {"absent", QJsonValue::Undefined},
        {"sixtyThreeBytes", QString::fromLatin1(QByteArray(63, 'a').toBase64())},
        {"sixtyFiveBytes", QString::fromLatin1(QByteArray(65, 'a').toBase64())},
        {"notBase64", QString(88, u'*')},
        {"notText", 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject entry = packageEntry();
        // Removed first so that the absent row really has no such key and the other rows put in
        // their own.
        entry.remove(u"signature"_s);
        if (!c.signature.isUndefined())
            entry.insert(u"signature"_s, c.signature);
        const std::optional<UpdatePackage> package = parseUpdatePackage(entry);
        ASSERT_TRUE(package);
        EXPECT_TRUE(package->signature.isEmpty());
    }
}

TEST(UpdateFeed, platformsAndTheirPages)
{
    // Turning a platform into its feed key and back must give the same platform, or the parser
    // would look under the wrong key.
    for (const UpdatePlatform platform : {UpdatePlatform::macos, UpdatePlatform::ios, UpdatePlatform::linux})
        EXPECT_EQ(updatePlatform(rawValue(platform)), platform);
    // Keys are matched by exact case, so "Linux" is not "linux".
    EXPECT_EQ(updatePlatform(u"Linux"_s), std::nullopt);
    EXPECT_EQ(downloadsPage(UpdatePlatform::linux).toString(), u"https://"_s + origin().host + u"/downloads/linux/"_s);
    EXPECT_EQ(updateLink(UpdatePlatform::macos), downloadsPage(UpdatePlatform::macos));
    // No link is offered for ios, so callers have to handle none.
    EXPECT_EQ(updateLink(UpdatePlatform::ios), std::nullopt);
}

}  // namespace
