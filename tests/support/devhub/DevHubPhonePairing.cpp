/*
 * Answers phone pairing requests according to one mode, which the terminal key moves on through
 * cycle() and an enable_https request moves to ready. Each link holds a newly drawn token and is
 * announced through minted() while the reply is being built.
 */
#include "support/devhub/DevHubPhonePairing.h"

#include "support/DesktopBootstrapFile.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

using namespace Qt::StringLiterals;

DevHubPhonePairing::DevHubPhonePairing(TestHub& hub, QUrl hubURL, Authorised authorised, Mode mode)
    : m_hub(hub)
    , m_hubURL(std::move(hubURL))
    , m_mode(mode)
{
    hub.on("POST", Path).when(std::move(authorised)).answer([this](const HubRequest& request) { return answer(request); });
}

DevHubPhonePairing::Mode DevHubPhonePairing::cycle()
{
    switch (m_mode) {
    case Mode::needsHTTPS:
        m_mode = Mode::ready;
        break;
    case Mode::ready:
        m_mode = Mode::unavailable;
        break;
    case Mode::unavailable:
        m_mode = Mode::needsHTTPS;
        break;
    }
    return m_mode;
}

QString DevHubPhonePairing::name(Mode mode)
{
    switch (mode) {
    case Mode::needsHTTPS:
        return u"needs HTTPS"_s;
    case Mode::ready:
        return u"ready"_s;
    case Mode::unavailable:
        return u"unavailable"_s;
    }
    return {};
}

QString DevHubPhonePairing::pairingLink(const QUrl& hub, const QString& token)
{
    // Both values are percent-encoded, since a bare "&" or "=" inside one would break the query
    // apart; ":" becomes "%3A".
    return u"corvane://pair?url="_s + QString::fromLatin1(QUrl::toPercentEncoding(hub.toString())) + u"&token="_s
           + QString::fromLatin1(QUrl::toPercentEncoding(token));
}

QString DevHubPhonePairing::unavailableMessage()
{
    return u"Phone pairing is off on this hub \u202E(ask its owner)"_s;
}

HubReply DevHubPhonePairing::answer(const HubRequest& request)
{
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const QString action = body.value(u"action"_s).toString();
    const QJsonValue replace = body.value(u"replace"_s);
    // Checked before the mode, so a malformed request gets 400 in each of the three modes. A body
    // that is no JSON object, or lacks "replace", ends here too.
    if ((action != u"mint"_s && action != u"enable_https"_s) || !replace.isBool())
        return HubReply::error(400, u"bad_request"_s, u"action must be mint or enable_https, replace a boolean"_s);
    switch (m_mode) {
    case Mode::unavailable:
        return HubReply::json(QJsonObject{{u"ready"_s, false}, {u"reason"_s, u"disabled"_s},
                                          {u"message"_s, unavailableMessage()}});
    case Mode::needsHTTPS:
        if (action == u"enable_https"_s) {
            // Turning HTTPS on takes the hub a moment; it answers with the link once done.
            QTimer::singleShot(EnableTakes, this, [this] {
                // The mode changes before the held replies go out, so a client that asks again on
                // its answer finds the hub ready. Replies held for other paths stay held.
                m_mode = Mode::ready;
                m_hub.releaseHeld([](const HubRequest& held) { return held.path == Path; });
            });
            // The link is minted now, and only its delivery waits for the timer; minted() is
            // therefore emitted about two seconds before the client has the link.
            return std::move(HubReply::json(readyReply(replace.toBool())).held());
        }
        return HubReply::json(QJsonObject{{u"ready"_s, false},
                                          {u"can_enable_https"_s, true},
                                          {u"proposed_url"_s, u"https://desk.example-tailnet.ts.net"_s},
                                          {u"reason"_s, u"https_required"_s},
                                          {u"message"_s, u"Your iPhone needs HTTPS to reach this hub."_s}});
    case Mode::ready:
        // Both actions end here once the mode is ready: enable_https then gets a link at once,
        // like mint.
        return HubReply::json(readyReply(replace.toBool()));
    }
    return HubReply::status(500);
}

QJsonObject DevHubPhonePairing::readyReply(bool replace)
{
    const QString text = pairingLink(m_hubURL, DesktopBootstrapFile::randomToken());
    Q_EMIT minted(text, replace);
    return {{u"ready"_s, true}, {u"link"_s, text}, {u"hub_url"_s, m_hubURL.toString()}};
}
