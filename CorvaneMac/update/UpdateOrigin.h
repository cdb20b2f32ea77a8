#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Where the maker's feed, downloads pages and update archives live: https on the download host,
// without a port, fixed when the application is built. Test builds may name another origin in
// CV_MAC_UPDATE_ORIGIN ("https://host:port", or http to a loopback host); release builds ignore it,
// so a released application can never be pointed elsewhere.
struct UpdateOrigin {
    QString scheme = QStringLiteral("https");
    QString host;        // lower case, as the address rules compare it
    int port = -1;       // -1: none, the scheme's own
    QString webDomain;   // the maker's web domain that texts name

    // The origin of this build: the built-in one, or a test build's override when it is valid.
    static const UpdateOrigin& current();
    // The built-in origin.
    static UpdateOrigin builtIn();
    // An override's origin; none unless it is "https://host[:port]" or http to a loopback host,
    // with nothing after the authority but an optional "/".
    static std::optional<UpdateOrigin> fromOverride(const QString& text);

    // scheme://host[:port] followed by the path.
    QUrl address(const QString& path) const;
    QUrl feedURL() const { return address(QStringLiteral("/releases/v1.json")); }
    // The text every package address begins with.
    QString downloadsPrefix() const;
};

// The feed address of this build, made once.
const QUrl& updateFeedURL();
