/*
 * Decides whether an address may be used by comparing its parts and its written text with one
 * origin. The package rule is the strict one: exact parts, a plain path and a fixed shape of file
 * name. The download-host rule looks at scheme, host, port and credentials, and forgives letter
 * case and a written default port. Both judge a parsed QUrl, which no longer shows what parsing
 * changed; roundTripURL is there to catch that beforehand.
 */
#include "update/UpdateAddressRules.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

constexpr int HttpsPort = 443;
const auto PackagePrefix = "CorvaneMac-"_L1;
const auto PackageSuffix = ".zip"_L1;

bool isFileNameCharacter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'.' ||
           c == u'_' || c == u'-';
}

bool isPackageFileName(const QString& name)
{
    // The strict comparison asks for at least one character between the two ends:
    // "CorvaneMac-.zip" has 15 and fails, "CorvaneMac-1.zip" passes.
    return name.size() > PackagePrefix.size() + PackageSuffix.size() && name.startsWith(PackagePrefix) &&
           name.endsWith(PackageSuffix) && std::all_of(name.begin(), name.end(), isFileNameCharacter);
}

// Every piece after the leading "/" names something: none is empty, "." or "..".
bool hasOnlyNamedPieces(const QString& path)
{
    const QStringList pieces = path.split(u'/');
    // What stands before the leading "/" is an empty piece of its own, so the test starts at the
    // second.
    return std::none_of(pieces.begin() + 1, pieces.end(),
                        [](const QString& piece) { return piece.isEmpty() || piece == "."_L1 || piece == ".."_L1; });
}

bool hasPort(const QUrl& url, const UpdateOrigin& origin)
{
    if (origin.port >= 0)
        return url.port() == origin.port;
    return url.port() == -1 || (url.port() == HttpsPort && origin.scheme == "https"_L1);
}

}  // namespace

std::optional<QUrl> roundTripURL(const QString& text)
{
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.toString(QUrl::FullyEncoded) != text)
        return std::nullopt;
    return url;
}

bool isAllowedPackageURL(const QUrl& url, const UpdateOrigin& origin)
{
    // Ports must match as written: with origin.port at -1, an address that spells out 443 fails
    // here, although hasPort takes it for https.
    if (!url.isValid() || url.scheme() != origin.scheme || url.host() != origin.host || url.port() != origin.port)
        return false;
    if (!url.userName().isEmpty() || !url.password().isEmpty() || url.hasQuery() || url.hasFragment())
        return false;
    // An empty user or password still writes "@".
    if (url.authority(QUrl::FullyEncoded).contains(u'@'))
        return false;
    const QString text = url.toString(QUrl::FullyEncoded);
    if (text.contains(u'%') || text.contains(u'\\'))
        return false;
    const QString path = url.path(QUrl::FullyEncoded);
    if (!text.startsWith(origin.downloadsPrefix()) || !path.startsWith("/downloads/"_L1))
        return false;
    return hasOnlyNamedPieces(path) && isPackageFileName(path.section(u'/', -1));
}

bool isDownloadHostURL(const std::optional<QUrl>& url, const UpdateOrigin& origin)
{
    if (!url || !url->isValid())
        return false;
    return url->scheme().toLower() == origin.scheme && url->host().toLower() == origin.host && hasPort(*url, origin) &&
           url->userName().isEmpty() && url->password().isEmpty() && !url->authority().contains(u'@');
}

bool isLoopbackURL(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    const QString host = url.host().toLower();
    // QUrl::host gives an IPv6 address without its brackets, so "[::1]" in the address compares as
    // "::1".
    return (scheme == "http"_L1 || scheme == "https"_L1) &&
           (host == "127.0.0.1"_L1 || host == "localhost"_L1 || host == "::1"_L1);
}
