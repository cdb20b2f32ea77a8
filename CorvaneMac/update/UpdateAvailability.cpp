/*
 * Runs one update check at a time and publishes its result as a status, a version and a package.
 * Starting a check stores the date at once, then a task awaits the fetcher and hands the outcome
 * to apply, which compares the listed release with the installed one. Cancelling an unfinished
 * check puts the earlier date back. The Later key is held in the defaults and in m_later, and
 * offeredVersion hides a version whose key equals it. Fields change before their signal goes out,
 * so a slot reads the new state.
 */
#include "update/UpdateAvailability.h"

#include "platform/Clock.h"
#include "platform/StringTable.h"
#include "platform/UserDefaults.h"

#include <QLocale>
#include <QPointer>

namespace {

QCoro::Task<UpdateFeedResult> fetchFeed(UpdateFeedClient::Settings settings, QUrl feed, UpdatePlatform platform,
                                        CancelToken token)
{
    // The client lives in this coroutine's frame and so outlasts the wait for its fetch; the
    // parameters come by value for the same reason.
    UpdateFeedClient client(std::move(settings));
    const QByteArray body = co_await client.fetch(std::move(feed), std::move(token));
    co_return parseUpdateFeed(body, platform);
}

}  // namespace

UpdateAvailability::UpdateAvailability(UserDefaults& defaults, const Clock& clock, Setup setup, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_clock(clock)
    , m_local(setup.local)
    , m_platform(setup.platform)
    , m_feed(std::move(setup.feed))
    , m_fetcher(std::move(setup.fetcher))
    , m_automatic(defaults.boolValue(AutomaticKey).valueOr(false))
{
    const StoredValue<QString> later = defaults.stringValue(LaterKey);
    if (later.isValid())
        m_later = later.value();
}

UpdateAvailability::~UpdateAvailability()
{
    // A fetch that still resumes afterwards finds its QPointer empty and leaves without calling
    // apply.
    if (m_task)
        m_task->cancel();
}

UpdateAvailability::Fetcher UpdateAvailability::defaultFetcher()
{
    return defaultFetcher(UpdateFeedClient::Settings());
}

UpdateAvailability::Fetcher UpdateAvailability::defaultFetcher(UpdateFeedClient::Settings settings)
{
    return [settings = std::move(settings)](QUrl feed, UpdatePlatform platform, CancelToken token) {
        // The settings are copied, not moved, because one fetcher serves every check.
        return fetchFeed(settings, std::move(feed), platform, std::move(token));
    };
}

void UpdateAvailability::setAutomatic(bool automatic)
{
    if (m_automatic == automatic)
        return;
    m_automatic = automatic;
    Q_EMIT automaticChanged(automatic);
}

bool UpdateAvailability::isCheckDue() const
{
    const StoredValue<QDateTime> lastCheck = m_defaults.dateTimeValue(LastCheckKey);
    if (!lastCheck.isValid())
        return true;
    // Negative when the stored date lies ahead. At 30 minutes ahead it is -1800 and no check is
    // due; at two hours ahead it is -7200 and one is, so a date far in the future cannot block
    // checks until it comes.
    const double elapsed = double(lastCheck.value().msecsTo(m_clock.wallTime())) / 1000.0;
    return elapsed >= CheckIntervalSeconds || elapsed < -ClockMovedBackSeconds;
}

void UpdateAvailability::check(bool manual)
{
    if (m_task)
        m_task->cancel();
    m_task.reset();
    if (!m_local) {
        m_checked = m_clock.wallTime();
        setAvailablePackage(std::nullopt);
        setStatus(Status::failed, std::nullopt, UpdateFeedError(UpdateFeedError::Kind::unreadable));
        return;
    }
    setStatus(Status::checking);
    // When this check replaces a running one, the stored date is already that one's start. The
    // date saved earlier is kept, so cancelCheck returns to the time before both.
    if (!m_lastCheckBefore) {
        const StoredValue<QDateTime> stored = m_defaults.dateTimeValue(LastCheckKey);
        m_lastCheckBefore = stored.isValid() ? std::optional(stored.value()) : std::nullopt;
    }
    m_defaults.setDateTime(LastCheckKey, m_clock.wallTime());
    // The task works on copies and reaches the checker through a QPointer, so the wait touches no
    // member of an object that may be gone by then.
    m_task = AsyncTask::start("update check", [self = QPointer(this), fetcher = m_fetcher, feed = m_feed,
                                               platform = m_platform, local = m_local, manual](CancelToken token) -> QCoro::Task<> {
        // Replaced or cancelled before it began: nothing is asked.
        if (token.isCancelled())
            co_return;
        Outcome outcome;
        try {
            outcome.result = co_await fetcher(feed, platform, token);
        } catch (const UpdateFeedError& error) {
            outcome.failure = error;
        }
        // A replaced or cancelled check never overwrites a newer state.
        if (token.isCancelled() || !self)
            co_return;
        self->apply(outcome, local, manual);
    });
}

void UpdateAvailability::apply(const Outcome& outcome, const std::optional<ReleaseVersion>& local, bool manual)
{
    m_task.reset();
    // The check has ended, so its start date stands, after a failure too, and cancelCheck has
    // nothing left to restore.
    m_lastCheckBefore.reset();
    m_checked = m_clock.wallTime();
    if (outcome.failure) {
        setAvailablePackage(std::nullopt);
        setStatus(Status::failed, std::nullopt, outcome.failure);
        return;
    }
    const UpdateFeedResult& result = *outcome.result;
    // The build counts too: with 1.4.2 (57) installed, 1.4.2 (58) is newer. An equal or older
    // release reads as current, as does a platform the feed does not list.
    if (!result.listed || !local || !(result.version > *local)) {
        setAvailablePackage(std::nullopt);
        setStatus(Status::current);
        return;
    }
    // Found again by the user's own check, a version put off is offered again.
    if (manual && m_later == result.version.laterKey()) {
        // The key goes before the status is set, so offeredVersion already gives the version when
        // statusChanged fires.
        m_defaults.remove(LaterKey);
        setLater(std::nullopt);
    }
    setAvailablePackage(m_platform == ApplicationPlatform ? result.package : std::nullopt);
    setStatus(Status::available, result.version);
}

void UpdateAvailability::cancelCheck()
{
    if (m_task)
        m_task->cancel();
    m_task.reset();
    // Unset means there is no unfinished check. An empty inner value means no date was stored
    // before, so the key is removed. If the start date stayed, isCheckDue would be false for a day
    // after a check that gave no result.
    if (m_lastCheckBefore) {
        if (*m_lastCheckBefore)
            m_defaults.setDateTime(LastCheckKey, **m_lastCheckBefore);
        else
            m_defaults.remove(LastCheckKey);
        m_lastCheckBefore.reset();
    }
    if (m_status == Status::checking)
        setStatus(Status::idle);
}

std::optional<ReleaseVersion> UpdateAvailability::offeredVersion() const
{
    if (m_status != Status::available || !m_availableVersion || m_later == m_availableVersion->laterKey())
        return std::nullopt;
    return m_availableVersion;
}

void UpdateAvailability::chooseLater()
{
    if (m_status != Status::available || !m_availableVersion)
        return;
    // The key holds the build as well, so putting off "1.4.2+57" does not hide "1.4.2+58".
    const QString key = m_availableVersion->laterKey();
    m_defaults.setString(LaterKey, key);
    setLater(key);
}

QString UpdateAvailability::installedText() const
{
    if (!m_local)
        return localized("This version is unknown.");
    return localized("Corvane %1").arg(m_local->description());
}

QString UpdateAvailability::statusText() const
{
    switch (m_status) {
    case Status::idle:
        return localized("Check for a newer version at any time.");
    case Status::checking:
        return localized("Checking for updates…");
    case Status::current:
        return localized("Corvane is up to date. Checked at %1.")
            .arg(QLocale().toString(m_checked.toLocalTime().time(), QLocale::ShortFormat));
    case Status::available:
        // The version can be read without a test because apply passes one whenever it sets this
        // status.
        if (m_later == m_availableVersion->laterKey())
            return localized("Version %1 is available. You chose Later for this version.")
                .arg(m_availableVersion->description());
        return localized("Version %1 is available.").arg(m_availableVersion->description());
    case Status::failed:
        if (m_failure && m_failure->kind() == UpdateFeedError::Kind::offline)
            return localized("Couldn’t reach the update information. Corvane keeps working as usual.");
        return localized("Couldn’t read the update information. Corvane keeps working as usual.");
    }
    return {};
}

void UpdateAvailability::setAvailablePackage(std::optional<UpdatePackage> package)
{
    if (m_availablePackage == package)
        return;
    m_availablePackage = std::move(package);
    Q_EMIT availablePackageChanged();
}

void UpdateAvailability::setStatus(Status status, std::optional<ReleaseVersion> version,
                                   std::optional<UpdateFeedError> failure)
{
    // Version and failure default to none, so each status clears what the last one left. The
    // signal is sent even when the status is the same, as the version or failure may differ.
    m_status = status;
    m_availableVersion = version;
    m_failure = failure;
    Q_EMIT statusChanged(status);
}

void UpdateAvailability::setLater(std::optional<QString> later)
{
    if (m_later == later)
        return;
    m_later = std::move(later);
    Q_EMIT laterChanged();
}
