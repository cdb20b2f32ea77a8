#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QUrl>

#include <optional>

// Hubs on the user's tailnet live at MACHINE.TAILNET followed by this domain.
inline constexpr QLatin1StringView TailnetDomainSuffix("ts.net");

// What the application needs to reach one hub: its base address (https, or http to this machine;
// no trailing "/") and the device token it issued (printable ASCII without spaces). Every value is
// made by the checks of the constructor; two pairings are equal when address and token are.
class Pairing
{
public:
    // Trims both texts, drops trailing slashes from the address, then checks the address and the
    // token. Throws PairingError: badURL, httpsRequired or emptyToken.
    Pairing(const QString& address, const QString& token);

    // The pairing a corvane://pair?url=ADDRESS&token=TOKEN link names; throws PairingError.
    static Pairing parseLink(const QString& link);

    const QUrl& baseURL() const { return m_baseURL; }
    const QString& token() const { return m_token; }

    // What the user reviews before this pairing replaces `current`: this address, then one line per
    // warning (the replaced address, a changing tailnet, an address outside the tailnet domain).
    QString replacementWarnings(const std::optional<Pairing>& current) const;

    friend bool operator==(const Pairing& a, const Pairing& b) = default;

private:
    QUrl m_baseURL;
    QString m_token;
};

size_t qHash(const Pairing& pairing, size_t seed = 0) noexcept;

// Whether the URL may serve as a hub base address: a host, no user info, no path but "/", no
// query or fragment, and https (or any loopback address).
bool isAllowedHubURL(const QUrl& url);

// Whether an http(s) URL names this machine: 127.0.0.1, ::1 or localhost. Other loopback forms
// are not recognised.
bool isLoopbackHubURL(const QUrl& url);

// The TAILNET label of a MACHINE.TAILNET host under the tailnet domain; none for any other host.
std::optional<QString> tailnetName(const QUrl& url);
