#pragma once

#include "platform/AsyncTask.h"
#include "platform/CancelToken.h"
#include "platform/SettingsKey.h"
#include "update/ReleaseVersion.h"
#include "update/UpdateFeed.h"
#include "update/UpdateFeedClient.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class Clock;
class UserDefaults;

// The daily update check: whether the feed lists a newer release, and the version the user put off
// with Later. It never downloads or installs anything. Main thread only. Every published field
// announces each change through its own signal; `availablePackage` is always set before `status`,
// so a view woken by statusChanged sees the package that goes with it.
class UpdateAvailability final : public QObject {
    Q_OBJECT

public:
    enum class Status { idle, checking, current, available, failed };
    Q_ENUM(Status)

    // Fetches and reads the feed for a platform; throws UpdateFeedError. The fetch runs while the
    // main thread goes on; a cancelled token may end it early.
    using Fetcher = std::function<QCoro::Task<UpdateFeedResult>(QUrl feed, UpdatePlatform platform, CancelToken token)>;

    struct Setup {
        std::optional<ReleaseVersion> local;  // the installed version; none when unknown
        UpdatePlatform platform = ApplicationPlatform;
        QUrl feed;
        Fetcher fetcher;
    };

    static constexpr SettingsKey LastCheckKey{u"corvane.updates.lastCheck", u"UpdateAvailability", u"none"};
    static constexpr SettingsKey AutomaticKey{u"corvane.updates.automatic", u"UpdateAvailability", u"false"};
    static constexpr SettingsKey LaterKey{u"corvane.updates.later", u"UpdateAvailability", u"none"};
    // A check is due this long after the last one, or when the last one lies further ahead than
    // the clock can drift back.
    static constexpr double CheckIntervalSeconds = 86400;
    static constexpr double ClockMovedBackSeconds = 3600;

    // `defaults` and `clock` (whose wall time is the current date) must outlive the checker.
    UpdateAvailability(UserDefaults& defaults, const Clock& clock, Setup setup, QObject* parent = nullptr);
    ~UpdateAvailability() override;

    // The production fetcher: a new feed client for every check, its body read by parseUpdateFeed.
    static Fetcher defaultFetcher();
    // The same with a client of other settings.
    static Fetcher defaultFetcher(UpdateFeedClient::Settings settings);

    // Published fields.
    Status status() const { return m_status; }
    // When the latest check ended (current, available, failed).
    const QDateTime& checked() const { return m_checked; }
    // The newer release, while `available`.
    const std::optional<ReleaseVersion>& availableVersion() const { return m_availableVersion; }
    // Why the latest check failed, while `failed`.
    const std::optional<UpdateFeedError>& failure() const { return m_failure; }
    // The user allows automatic checks; absent means no.
    bool automatic() const { return m_automatic; }
    // Saving the choice is the settings page's; this only publishes it.
    void setAutomatic(bool automatic);
    // The Later key of the version put off with Later.
    const std::optional<QString>& later() const { return m_later; }
    // The package of the newer release, when the feed gave a valid one for this platform.
    const std::optional<UpdatePackage>& availablePackage() const { return m_availablePackage; }

    const std::optional<ReleaseVersion>& local() const { return m_local; }
    UpdatePlatform platform() const { return m_platform; }
    UserDefaults& defaults() const { return m_defaults; }

    // A check is running.
    bool hasTask() const { return m_task.has_value(); }

    // The available version unless the user put it off with Later.
    std::optional<ReleaseVersion> offeredVersion() const;
    // Puts the available version off: stored under the Later key. Nothing without one.
    void chooseLater();

    // No last check is stored, a day passed since it, or it lies more than an hour ahead.
    bool isCheckDue() const;
    // Starts a check (replacing a running one) and returns at once; a check counts as the day's
    // from the moment it starts. Without an installed version it fails at once, sending nothing.
    void check(bool manual);
    // Stops a running check and restores the last-check date from before it.
    void cancelCheck();

    // The section's lines.
    QString statusText() const;
    QString installedText() const;

Q_SIGNALS:
    void statusChanged(UpdateAvailability::Status status);
    void automaticChanged(bool automatic);
    void laterChanged();
    void availablePackageChanged();

private:
    // What a finished fetch gave: a feed result or its failure.
    struct Outcome {
        std::optional<UpdateFeedResult> result;
        std::optional<UpdateFeedError> failure;
    };

    void apply(const Outcome& outcome, const std::optional<ReleaseVersion>& local, bool manual);
    void setAvailablePackage(std::optional<UpdatePackage> package);
    void setStatus(Status status, std::optional<ReleaseVersion> version = {}, std::optional<UpdateFeedError> failure = {});
    void setLater(std::optional<QString> later);

    UserDefaults& m_defaults;
    const Clock& m_clock;
    const std::optional<ReleaseVersion> m_local;
    const UpdatePlatform m_platform;
    const QUrl m_feed;
    const Fetcher m_fetcher;

    Status m_status = Status::idle;
    QDateTime m_checked;
    std::optional<ReleaseVersion> m_availableVersion;
    std::optional<UpdateFeedError> m_failure;
    bool m_automatic = false;
    std::optional<QString> m_later;
    std::optional<UpdatePackage> m_availablePackage;
    std::optional<AsyncTask> m_task;
    // The stored last-check date from before the running check: unset, no date, or a date.
    std::optional<std::optional<QDateTime>> m_lastCheckBefore;
};
