#pragma once

#include "support/TestHub.h"

#include <QObject>
#include <QUrl>

#include <chrono>
#include <functional>

// The demo hub's phone pairing (POST /v1/devices/pair-phone), in one of three modes: it needs
// HTTPS first (an offer with a proposed address and a message), it is ready (a new phone link,
// corvane://pair?url=…&token=…, and the hub's address), or it is unavailable (a message holding a
// right-to-left override, as a careless hub might send). Asked to enable HTTPS while it needs it,
// it turns ready after a moment and answers then.
class DevHubPhonePairing final : public QObject {
    Q_OBJECT

public:
    using Authorised = std::function<bool(const HubRequest&)>;
    enum class Mode { needsHTTPS, ready, unavailable };

    static constexpr std::chrono::milliseconds EnableTakes{2000};
    static inline const QString Path = QStringLiteral("/v1/devices/pair-phone");

    DevHubPhonePairing(TestHub& hub, QUrl hubURL, Authorised authorised, Mode mode = Mode::needsHTTPS);

    Mode mode() const { return m_mode; }
    void setMode(Mode mode) { m_mode = mode; }
    // needs HTTPS → ready → unavailable → needs HTTPS; gives the new mode.
    Mode cycle();
    static QString name(Mode mode);
    // The link that pairs with `hub` using `token`, as the pairing page pastes it.
    static QString pairingLink(const QUrl& hub, const QString& token);
    static QString unavailableMessage();

Q_SIGNALS:
    // A phone link was minted; `replace`: it replaces the phone links minted before.
    void minted(const QString& link, bool replace);

private:
    HubReply answer(const HubRequest& request);
    QJsonObject readyReply(bool replace);

    TestHub& m_hub;
    const QUrl m_hubURL;
    Mode m_mode;
};
