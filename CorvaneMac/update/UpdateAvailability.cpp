#include "update/UpdateAvailability.h"

#include "platform/Clock.h"
#include "platform/UserDefaults.h"

UpdateAvailability::UpdateAvailability(UserDefaults& defaults, const Clock& clock, QObject* parent)
    : QObject(parent),
      m_defaults(defaults),
      m_clock(clock),
      m_automatic(defaults.boolValue(AutomaticKey).valueOr(false))
{
    const StoredValue<QString> later = defaults.stringValue(LaterKey);
    if (later.isValid())
        m_later = later.value();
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
    const double elapsed = double(lastCheck.value().msecsTo(m_clock.wallTime())) / 1000.0;
    return elapsed >= CheckIntervalSeconds || elapsed < -ClockMovedBackSeconds;
}

// The feed is not read yet: a check only records when it ran, so no task ever runs and there is
// nothing for cancelCheck to stop or restore.
void UpdateAvailability::check(bool)
{
    m_defaults.setDateTime(LastCheckKey, m_clock.wallTime());
}

void UpdateAvailability::cancelCheck() {}

void UpdateAvailability::offer(const QString& version)
{
    m_available = version;
    m_status = Status::available;
    Q_EMIT statusChanged(m_status);
}

std::optional<QString> UpdateAvailability::offeredVersion() const
{
    if (m_status != Status::available || !m_available || m_later == m_available)
        return std::nullopt;
    return m_available;
}

void UpdateAvailability::chooseLater()
{
    if (m_status != Status::available || !m_available)
        return;
    m_later = m_available;
    m_defaults.setString(LaterKey, *m_later);
    Q_EMIT laterChanged();
}
