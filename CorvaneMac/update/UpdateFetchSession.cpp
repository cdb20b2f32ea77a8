#include "update/UpdateFetchSession.h"

#include "hub/ReplyProgress.h"
#include "platform/SignalWait.h"

#include <QNetworkAccessManager>
#include <QAuthenticator>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <memory>

using Failure = UpdateFetchSession::Failure;

namespace {

constexpr int Ok = 200;
// Enough to read a fast transfer in few steps without holding much of a large archive.
constexpr qint64 LargestReadBuffer = 1024 * 1024;

// Neither keeps nor gives any cookie.
class NoCookieJar final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

// What one fetch learns besides its reply.
struct FetchState {
    int redirects = 0;
    bool refusedChallenge = false;
};

QNetworkRequest requestFor(const QUrl& url, const UpdateFetchSession::Options& options)
{
    QNetworkRequest request(url);
    // Redirects come back as replies, so each is judged before anything goes to its address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setTransferTimeout(static_cast<int>(options.idleTimeout.count()));
    request.setRawHeader("Accept", options.accept);
    request.setRawHeader("User-Agent", "Corvane");
    // Qt would name the locale's languages and offer compressed bodies otherwise.
    request.setRawHeader("Accept-Language", "*");
    request.setRawHeader("Accept-Encoding", "identity");
    if (options.tls)
        request.setSslConfiguration(*options.tls);
    return request;
}

// Refuses every request for credentials: nothing is filled in, and the fetch ends refused.
void refuseChallenges(QNetworkAccessManager& manager, FetchState& state)
{
    QObject::connect(&manager, &QNetworkAccessManager::authenticationRequired, &manager,
                     [&state](QNetworkReply* reply, QAuthenticator*) {
                         state.refusedChallenge = true;
                         QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
                     });
    QObject::connect(&manager, &QNetworkAccessManager::proxyAuthenticationRequired, &manager,
                     [&state, &manager](const QNetworkProxy&, QAuthenticator*) {
                         state.refusedChallenge = true;
                         for (QNetworkReply* reply : manager.findChildren<QNetworkReply*>())
                             QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
                     });
}

// An interim status while the transfer goes on: the final head is still to come.
bool isInterim(const QNetworkReply& reply, int status)
{
    return status < 200 && !reply.isFinished();
}

// A reply that sends the fetch elsewhere: a redirect status with a Location. Without one it is an
// ordinary reply of that status.
bool isRedirect(const QNetworkReply& reply, int status)
{
    const bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    return redirect && reply.hasRawHeader("Location");
}

// The address the redirect leads to once the rule allowed it; counts it, and throws when refused.
// A new request goes there, built afresh: no header of the first one is carried over.
QUrl followed(const QNetworkReply& reply, const QUrl& from, const UpdateFetchSession::RedirectRule& rule,
              FetchState& state)
{
    ++state.redirects;
    const QUrl location(QString::fromUtf8(reply.rawHeader("Location")), QUrl::StrictMode);
    const std::optional<QUrl> to = location.isValid() ? std::optional(reply.url().resolved(location)) : std::nullopt;
    if (!rule || !rule(from, to, state.redirects))
        throw Failure(Failure::Kind::redirectRefused);
    return *to;
}

std::optional<int> statusOf(const QNetworkReply& reply)
{
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() ? std::optional(status.toInt()) : std::nullopt;
}

// The failure of a transfer that broke off.
Failure brokenOff(const FetchState& state)
{
    if (state.refusedChallenge)
        return Failure(Failure::Kind::challengeRefused);
    return Failure(Failure::Kind::transport);
}

// Judges the reply's head: only a 200 within the size limit is read on.
void judgeHead(const QNetworkReply& reply, int status, const FetchState& state, qint64 largestBody)
{
    if (state.refusedChallenge)
        throw Failure(Failure::Kind::challengeRefused);
    if (status != Ok)
        throw Failure(Failure::Kind::status, status);
    const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > largestBody)
        throw Failure(Failure::Kind::tooLarge);
}

class BodyTaker {
public:
    BodyTaker(const UpdateFetchSession::Options& options) : m_options(options) {}

    // Takes what has arrived; throws as soon as one byte more than allowed is there.
    void take(QNetworkReply& reply)
    {
        while (reply.bytesAvailable() > 0) {
            const QByteArray chunk = reply.read(std::min<qint64>(reply.bytesAvailable(), LargestReadBuffer));
            m_received += chunk.size();
            if (m_received > m_options.largestBody)
                throw Failure(Failure::Kind::tooLarge);
            if (m_options.onBody)
                m_options.onBody(chunk);
            else
                m_body.append(chunk);
        }
    }

    QByteArray body() && { return std::move(m_body); }

private:
    const UpdateFetchSession::Options& m_options;
    qint64 m_received = 0;
    QByteArray m_body;
};

struct ReplyAborter {
    void operator()(QNetworkReply* reply) const
    {
        if (reply->isRunning())
            reply->abort();
        delete reply;
    }
};

}  // namespace

QCoro::Task<QByteArray> UpdateFetchSession::get(QUrl url, Options options, CancelToken token)
{
    token.throwIfCancelled();
    FetchState state;
    QNetworkAccessManager manager;
    manager.setCookieJar(new NoCookieJar(&manager));
    manager.setAutoDeleteReplies(false);
    refuseChallenges(manager, state);
    // The limit of the whole fetch, redirects included.
    QTimer whole;
    whole.setSingleShot(true);
    whole.start(options.resourceTimeout);
    BodyTaker taker(options);
    QUrl address = url;
    while (true) {
        // Declared after the manager, so the reply goes first.
        const std::unique_ptr<QNetworkReply, ReplyAborter> reply(manager.get(requestFor(address, options)));
        reply->setReadBufferSize(std::min(options.largestBody + 1, LargestReadBuffer));
        QObject::connect(&whole, &QTimer::timeout, reply.get(), &QNetworkReply::abort);
        if (!whole.isActive())
            throw Failure(Failure::Kind::transport);
        const ReplyProgress progress(reply.get());
        std::optional<QUrl> next;
        bool headJudged = false;
        while (!next) {
            if (headJudged && options.bodyRoom) {
                // Before the reply is looked at, so nothing it does meanwhile goes unseen.
                co_await options.bodyRoom();
                token.throwIfCancelled();
            }
            if (const std::optional<int> status = statusOf(*reply); status && !headJudged && !isInterim(*reply, *status)) {
                if (isRedirect(*reply, *status)) {
                    next = followed(*reply, url, options.allowRedirect, state);
                    break;
                }
                judgeHead(*reply, *status, state, options.largestBody);
                headJudged = true;
            }
            if (reply->isFinished()) {
                if (reply->error() != QNetworkReply::NoError)
                    throw brokenOff(state);
                if (!headJudged)
                    throw Failure(Failure::Kind::notHttp);
                taker.take(*reply);
                co_return std::move(taker).body();
            }
            if (headJudged)
                taker.take(*reply);
            const SignalWait::End end = co_await SignalWait(&progress, &ReplyProgress::progressed, token);
            if (end != SignalWait::End::Emitted)
                throw CancellationError();
        }
        address = *next;
    }
}
