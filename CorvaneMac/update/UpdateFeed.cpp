/*
 * Reads the JSON feed into the one release that concerns a platform, and holds the platform names
 * and page addresses that go with it. parseUpdateFeed works from the outside in: size, document,
 * schema, releases, then the platform's entry, whose version and build releaseOf reads. A fault on
 * that path throws UpdateFeedError, while a fault in the package fields makes parseUpdatePackage
 * give none. Numbers pass through wholeNumber before they are used as integers.
 */
#include "update/UpdateFeed.h"

#include "hub/HexHelpers.h"
#include "update/UpdateAddressRules.h"

#include <QJsonDocument>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// This lies below 2^53, which is 9,007,199,254,740,992, so a whole double under it is exact and
// fits a qint64.
constexpr double LargestWhole = 9'000'000'000'000'000.0;
constexpr qsizetype DigestLength = 64;
constexpr int FeedSchema = 1;

bool isFeedSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

[[noreturn]] void fail(UpdateFeedError::Kind kind)
{
    throw UpdateFeedError(kind);
}

// A number of the entry that is whole (booleans are never numbers here).
std::optional<qint64> wholeMember(const QJsonObject& entry, QLatin1StringView key)
{
    const QJsonValue value = entry.value(key);
    return value.isDouble() ? wholeNumber(value.toDouble()) : std::nullopt;
}

QByteArray signatureOf(const QJsonObject& entry)
{
    const QJsonValue value = entry.value("signature"_L1);
    if (!value.isString())
        return {};
    // Without the abort option stray characters would be skipped, and damaged text could still
    // decode to something.
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != UpdatePackage::SignatureSize)
        return {};
    return decoded.decoded;
}

ReleaseVersion releaseOf(const QJsonObject& entry)
{
    const QJsonValue version = entry.value("version"_L1);
    const std::optional<qint64> build = wholeMember(entry, "build"_L1);
    if (!version.isString() || !build)
        fail(UpdateFeedError::Kind::unreadable);
    const std::optional<ReleaseVersion> release = ReleaseVersion::parse(version.toString(), *build);
    if (!release)
        fail(UpdateFeedError::Kind::unreadable);
    return *release;
}

}  // namespace

QString rawValue(UpdatePlatform platform)
{
    // These strings are both the keys under "releases" in the feed and a piece of the downloads
    // path, so a changed spelling changes both.
    switch (platform) {
    case UpdatePlatform::macos:
        return u"macos"_s;
    case UpdatePlatform::ios:
        return u"ios"_s;
    case UpdatePlatform::linux:
        return u"linux"_s;
    }
    return {};
}

std::optional<UpdatePlatform> updatePlatform(const QString& raw)
{
    // A new platform has to join this list as well, or its raw value would give none.
    for (const UpdatePlatform platform : {UpdatePlatform::macos, UpdatePlatform::ios, UpdatePlatform::linux}) {
        if (rawValue(platform) == raw)
            return platform;
    }
    return std::nullopt;
}

QUrl downloadsPage(UpdatePlatform platform, const UpdateOrigin& origin)
{
    return origin.address(u"/downloads/%1/"_s.arg(rawValue(platform)));
}

std::optional<QUrl> updateLink(UpdatePlatform platform, const UpdateOrigin& origin)
{
    if (platform == UpdatePlatform::ios)
        return std::nullopt;
    return downloadsPage(platform, origin);
}

const char* UpdateFeedError::what() const noexcept
{
    switch (m_kind) {
    case Kind::blocked:
        return "the feed host refused the request";
    case Kind::offline:
        return "the feed could not be reached";
    case Kind::empty:
        return "the feed is empty";
    case Kind::tooLarge:
        return "the feed is too large";
    case Kind::unreadable:
        return "the feed is unreadable";
    case Kind::unsupportedSchema:
        return "the feed has another schema";
    case Kind::redirectRefused:
        return "the feed host redirected elsewhere";
    }
    return "update feed error";
}

std::optional<qint64> wholeNumber(double number)
{
    // 57.0 gives 57, while 57.5, infinity and NaN give none. The size test also keeps the cast
    // below in range.
    if (!std::isfinite(number) || std::fabs(number) >= LargestWhole || number != std::round(number))
        return std::nullopt;
    return static_cast<qint64>(number);
}

std::optional<UpdatePackage> parseUpdatePackage(const QJsonObject& entry, const UpdateOrigin& origin)
{
    const QJsonValue url = entry.value("url"_L1);
    const QJsonValue sha256 = entry.value("sha256"_L1);
    const std::optional<qint64> size = wholeMember(entry, "size"_L1);
    if (!url.isString() || !sha256.isString() || !size)
        return std::nullopt;
    // The address rule judges the parsed URL, so text that parsing would alter is dropped before
    // it.
    const std::optional<QUrl> address = roundTripURL(url.toString());
    if (!address || !isAllowedPackageURL(*address, origin))
        return std::nullopt;
    const QString digest = sha256.toString();
    // The length is tested apart from the characters, so a digest of 63 ends here whatever it
    // holds.
    if (digest.toUtf8().size() != DigestLength || containsNonLowercaseHex(digest))
        return std::nullopt;
    if (*size < 1 || *size > UpdatePackage::LargestSize)
        return std::nullopt;
    // The signature is the one field that can fail without costing the package: it is then empty.
    return UpdatePackage{*address, digest, *size, signatureOf(entry)};
}

UpdateFeedResult parseUpdateFeed(const QByteArray& body, UpdatePlatform platform)
{
    // A body of no bytes passes all_of too. This test precedes the size test, so 70,000 spaces
    // count as empty, not as too large.
    if (std::all_of(body.begin(), body.end(), isFeedSpace))
        fail(UpdateFeedError::Kind::empty);
    if (body.size() > LargestFeed)
        fail(UpdateFeedError::Kind::tooLarge);
    const QJsonDocument document = QJsonDocument::fromJson(body);
    // Text that is not JSON gives a null document, which ends here together with a top-level
    // array.
    if (!document.isObject())
        fail(UpdateFeedError::Kind::unreadable);
    const QJsonObject feed = document.object();
    const QJsonValue schema = feed.value("schema"_L1);
    if (!schema.isDouble())
        fail(UpdateFeedError::Kind::unreadable);
    // A number such as 2 is a feed of another schema; a missing schema or "1" in quotes was
    // already unreadable above.
    if (schema.toDouble() != FeedSchema)
        fail(UpdateFeedError::Kind::unsupportedSchema);
    const QJsonValue releases = feed.value("releases"_L1);
    if (!releases.isObject())
        fail(UpdateFeedError::Kind::unreadable);
    const QJsonValue entry = releases.toObject().value(rawValue(platform));
    // A missing entry is a normal answer. An entry of null is defined, so it goes on and fails the
    // object test below.
    if (entry.isUndefined())
        return UpdateFeedResult::unlisted();
    if (!entry.isObject())
        fail(UpdateFeedError::Kind::unreadable);
    const QJsonObject release = entry.toObject();
    // A bad version or build fails the whole feed, whereas a bad package just leaves the release
    // without one, so the new version can still be announced.
    const ReleaseVersion version = releaseOf(release);
    std::optional<UpdatePackage> package;
    if (platform == ApplicationPlatform)
        package = parseUpdatePackage(release);
    return UpdateFeedResult::listedAs(version, std::move(package));
}
