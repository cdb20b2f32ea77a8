/*
 * Settles once per process which origin update addresses are built on, the built-in host or a test
 * build's override from the environment, then derives the feed address and downloads prefix from
 * it.
 */
#include "update/UpdateOrigin.h"

#include "update/UpdateAddressRules.h"

using namespace Qt::StringLiterals;

namespace {

const char* const OverrideVariable = "CV_MAC_UPDATE_ORIGIN";

}  // namespace

UpdateOrigin UpdateOrigin::builtIn()
{
    UpdateOrigin origin;
    origin.host = QStringLiteral(CORVANE_DOWNLOAD_HOST);
    origin.webDomain = QStringLiteral(CORVANE_WEB_DOMAIN);
    return origin;
}

std::optional<UpdateOrigin> UpdateOrigin::fromOverride(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    if (!url.path().isEmpty() && url.path() != "/"_L1)
        return std::nullopt;
    const bool secure = url.scheme() == "https"_L1;
    if (!secure && !(url.scheme() == "http"_L1 && isLoopbackURL(url)))
        return std::nullopt;
    UpdateOrigin origin;
    origin.scheme = url.scheme();
    origin.host = url.host();
    // A text without a port gives -1, the field's own value for none, so address() then writes no
    // port.
    origin.port = url.port();
    origin.webDomain = origin.host;
    return origin;
}

const UpdateOrigin& UpdateOrigin::current()
{
    // Initialised on the first call and kept, so later changes to the variable have no effect.
    static const UpdateOrigin origin = [] {
#ifdef CORVANE_UPDATE_TESTING
        if (const std::optional<UpdateOrigin> testing = fromOverride(qEnvironmentVariable(OverrideVariable)))
            return *testing;
#endif
        return builtIn();
    }();
    return origin;
}

QUrl UpdateOrigin::address(const QString& path) const
{
    QUrl url;
    url.setScheme(scheme);
    url.setHost(host);
    url.setPort(port);
    url.setPath(path);
    return url;
}

QString UpdateOrigin::downloadsPrefix() const
{
    return address(u"/downloads/"_s).toString(QUrl::FullyEncoded);
}

const QUrl& updateFeedURL()
{
    static const QUrl feed = UpdateOrigin::current().feedURL();
    return feed;
}
