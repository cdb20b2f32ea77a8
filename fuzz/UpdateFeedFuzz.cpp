// Feeds the update check what the download host or a redirect could send. Reading a feed may fail
// only with an UpdateFeedError, and a package it gives passes every package rule; a URL that reads
// back is exactly its text; a redirect the rule allows is among the first three and goes to the
// download host, or from loopback to loopback.
//
// Input: one byte choosing the check (0: a feed body, 1: a URL text, 2: a redirect count byte, then
// the first address and the new one separated by a line feed), then its bytes.

#include "hub/HexHelpers.h"
#include "update/UpdateAddressRules.h"
#include "update/UpdateFeed.h"
#include "update/UpdateFeedClient.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "UpdateFeedFuzz: %s\n", what);
        std::abort();
    }
}

void checkPackage(const UpdatePackage& package)
{
    const QString text = package.url.toString(QUrl::FullyEncoded);
    check(roundTripURL(text) == package.url, "a package address that does not read back");
    check(isAllowedPackageURL(package.url), "a package address outside the rule");
    check(text.startsWith(UpdateOrigin::current().downloadsPrefix()), "a package outside the downloads");
    check(package.sha256.size() == 64 && !containsNonLowercaseHex(package.sha256), "a malformed digest");
    check(package.size >= 1 && package.size <= UpdatePackage::LargestSize, "a size out of range");
    check(package.signature.isEmpty() || package.signature.size() == UpdatePackage::SignatureSize, "a short signature");
}

void readFeed(const QByteArray& body)
{
    for (const UpdatePlatform platform : {UpdatePlatform::macos, UpdatePlatform::ios, UpdatePlatform::linux}) {
        try {
            const UpdateFeedResult result = parseUpdateFeed(body, platform);
            check(result.listed || !result.package, "an unlisted release with a package");
            check(!result.package || platform == ApplicationPlatform, "another platform's package");
            check(result.version.build >= 1 && result.version.build <= ReleaseVersion::MaximumBuild, "a build out of range");
            if (result.package)
                checkPackage(*result.package);
        } catch (const UpdateFeedError&) {
        }
    }
}

void readURL(const QByteArray& bytes)
{
    const QString text = QString::fromUtf8(bytes);
    if (const std::optional<QUrl> url = roundTripURL(text)) {
        check(url->toString(QUrl::FullyEncoded) == text, "a URL that reads back otherwise");
        if (isAllowedPackageURL(*url))
            check(isDownloadHostURL(url), "a package address off the download host");
    }
}

void judgeRedirect(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    const int count = static_cast<unsigned char>(bytes.front()) % 8;
    const QList<QByteArray> addresses = bytes.mid(1).split('\n');
    const std::optional<QUrl> from = addresses.size() > 1 ? std::optional(QUrl(QString::fromUtf8(addresses.front()))) : std::nullopt;
    const std::optional<QUrl> to = QUrl(QString::fromUtf8(addresses.back()));
    if (!isAllowedFeedRedirect(from, to, count))
        return;
    check(count <= 3, "a fourth redirect followed");
    const bool fromLoopback = from && isLoopbackURL(*from);
    check(fromLoopback ? isLoopbackURL(*to) : isDownloadHostURL(to), "a redirect off the allowed hosts");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    switch (data[0] % 3) {
    case 0:
        readFeed(bytes);
        break;
    case 1:
        readURL(bytes);
        break;
    default:
        judgeRedirect(bytes);
        break;
    }
    return 0;
}
