/*
 * Fetches the feed's bytes through UpdateFetchSession and turns that session's failures into
 * UpdateFeedError, the type the update check catches. The client supplies the limits and the
 * redirect rule; the session calls the rule back with the two addresses and a count. The body is
 * returned unparsed.
 */
#include "update/UpdateFeedClient.h"

#include "update/UpdateAddressRules.h"
#include "update/UpdateFeed.h"

namespace {

constexpr int MostRedirects = 3;
constexpr int CredentialsAsked = 401;

UpdateFeedError feedError(const UpdateFetchSession::Failure& failure)
{
    using Kind = UpdateFetchSession::Failure::Kind;
    switch (failure.kind()) {
    case Kind::notHttp:
        return UpdateFeedError(UpdateFeedError::Kind::unreadable);
    case Kind::redirectRefused:
        return UpdateFeedError(UpdateFeedError::Kind::redirectRefused);
    case Kind::challengeRefused:
        return UpdateFeedError::blocked(CredentialsAsked);
    case Kind::status:
        return UpdateFeedError::blocked(failure.status());
    case Kind::tooLarge:
        return UpdateFeedError(UpdateFeedError::Kind::tooLarge);
    case Kind::transport:
        break;
    }
    // Transport failures leave the switch and end here, which gives them the offline kind.
    return UpdateFeedError(UpdateFeedError::Kind::offline);
}

}  // namespace

UpdateFeedClient::UpdateFeedClient() : UpdateFeedClient(Settings()) {}

UpdateFeedClient::UpdateFeedClient(Settings settings) : m_settings(std::move(settings)) {}

bool isAllowedFeedRedirect(const std::optional<QUrl>& from, const std::optional<QUrl>& to, int count,
                           const UpdateOrigin& origin)
{
    // A count of 3 still passes and 4 is refused, wherever the redirect leads.
    if (count > MostRedirects)
        return false;
    if (!to || to->scheme().isEmpty() || to->host().isEmpty())
        return false;
    // Asked before the origin rule: a feed on loopback may move to another loopback address and
    // port, but not out to the origin.
    if (from && isLoopbackURL(*from))
        return isLoopbackURL(*to);
    return isDownloadHostURL(to, origin);
}

QCoro::Task<QByteArray> UpdateFeedClient::fetch(QUrl feed, CancelToken token)
{
    UpdateFetchSession::Options options;
    options.accept = "application/json";
    options.idleTimeout = m_settings.idleTimeout;
    options.resourceTimeout = m_settings.resourceTimeout;
    options.largestBody = LargestFeed;
    options.tls = m_settings.tls;
    options.allowRedirect = [origin = m_settings.origin, redirects = m_redirects](
                                const std::optional<QUrl>& from, const std::optional<QUrl>& to, int count) {
        *redirects = count;
        return isAllowedFeedRedirect(from, to, count, origin);
    };
    try {
        // The await has to stand inside the try, because a failure surfaces when the result is
        // awaited.
        co_return co_await UpdateFetchSession::get(std::move(feed), std::move(options), std::move(token));
    } catch (const UpdateFetchSession::Failure& failure) {
        throw feedError(failure);
    } catch (const CancellationError&) {
        // The update check drops the outcome of a cancelled token, so its user does not see this
        // as being offline.
        throw UpdateFeedError(UpdateFeedError::Kind::offline);
    }
}
