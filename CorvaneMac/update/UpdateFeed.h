#pragma once

#include "update/ReleaseVersion.h"
#include "update/UpdateOrigin.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <exception>
#include <optional>

// A platform whose release the feed lists, keyed by its raw value. Only the application's own
// platform carries a package: a Linux build must never be offered another platform's archive.
enum class UpdatePlatform { macos, ios, linux };

QString rawValue(UpdatePlatform platform);
std::optional<UpdatePlatform> updatePlatform(const QString& raw);
// The platform's downloads page on the origin.
QUrl downloadsPage(UpdatePlatform platform, const UpdateOrigin& origin = UpdateOrigin::current());
// The page the "Update…" button opens: the downloads page, except for the phone, which has none.
std::optional<QUrl> updateLink(UpdatePlatform platform, const UpdateOrigin& origin = UpdateOrigin::current());
// The platform whose entry may carry a package: the one this application runs on.
inline constexpr UpdatePlatform ApplicationPlatform = UpdatePlatform::linux;

// An update archive. Only parseUpdatePackage makes one, so the address passes the package rule,
// the digest is 64 lower-case hex characters and the size lies in 1 to 100,000,000.
struct UpdatePackage {
    QUrl url;
    QString sha256;
    qint64 size = 0;
    // The Ed25519 signature (64 bytes) of the release; empty when the feed gave none that reads.
    QByteArray signature;

    static constexpr qint64 LargestSize = 100'000'000;
    static constexpr qsizetype SignatureSize = 64;

    bool operator==(const UpdatePackage&) const = default;
};

// What the feed says of one platform: listed with a release (and maybe a package), or unlisted.
struct UpdateFeedResult {
    bool listed = false;
    ReleaseVersion version;
    std::optional<UpdatePackage> package;

    static UpdateFeedResult unlisted() { return {}; }
    static UpdateFeedResult listedAs(ReleaseVersion version, std::optional<UpdatePackage> package)
    {
        return {true, version, std::move(package)};
    }

    bool operator==(const UpdateFeedResult&) const = default;
};

// Why a feed fetch or parse failed. `blocked` carries the HTTP status (401 for a credential request).
class UpdateFeedError final : public std::exception {
public:
    enum class Kind { blocked, offline, empty, tooLarge, unreadable, unsupportedSchema, redirectRefused };

    explicit UpdateFeedError(Kind kind, int status = 0) : m_kind(kind), m_status(kind == Kind::blocked ? status : 0) {}
    static UpdateFeedError blocked(int status) { return UpdateFeedError(Kind::blocked, status); }

    Kind kind() const { return m_kind; }
    int status() const { return m_status; }
    const char* what() const noexcept override;

    bool operator==(const UpdateFeedError& other) const { return m_kind == other.m_kind && m_status == other.m_status; }

private:
    Kind m_kind;
    int m_status;
};

inline constexpr qint64 LargestFeed = 65'536;

// The feed's body read for one platform. Throws UpdateFeedError (empty, tooLarge, unreadable or
// unsupportedSchema), never anything else, and never gives a partial result.
UpdateFeedResult parseUpdateFeed(const QByteArray& body, UpdatePlatform platform);
// The release entry's package; none as soon as one field fails its rule.
std::optional<UpdatePackage> parseUpdatePackage(const QJsonObject& entry, const UpdateOrigin& origin = UpdateOrigin::current());
// A finite whole number below 9e15 in size, as an integer; none otherwise.
std::optional<qint64> wholeNumber(double number);
