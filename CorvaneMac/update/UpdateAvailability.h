#pragma once

#include "platform/SettingsKey.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>

class Clock;
class UserDefaults;

// The daily update check: whether a newer release is out, and the version the user put off with
// Later. Main thread only. Every published field announces each change through its own signal.
class UpdateAvailability final : public QObject {
    Q_OBJECT

public:
    enum class Status { idle, checking, current, available, failed };
    Q_ENUM(Status)

    static constexpr SettingsKey LastCheckKey{u"corvane.updates.lastCheck", u"UpdateAvailability", u"none"};
    static constexpr SettingsKey AutomaticKey{u"corvane.updates.automatic", u"UpdateAvailability", u"false"};
    static constexpr SettingsKey LaterKey{u"corvane.updates.later", u"UpdateAvailability", u"none"};
    // A check is due this long after the last one, or when the last one lies further ahead than
    // the clock can drift back.
    static constexpr double CheckIntervalSeconds = 86400;
    static constexpr double ClockMovedBackSeconds = 3600;

    // `defaults` and `clock` (whose wall time is the current date) must outlive the checker.
    UpdateAvailability(UserDefaults& defaults, const Clock& clock, QObject* parent = nullptr);

    // Published fields.
    Status status() const { return m_status; }
    // The user allows automatic checks; absent means no.
    bool automatic() const { return m_automatic; }
    // Saving the choice is the settings page's; this only publishes it.
    void setAutomatic(bool automatic);
    // The version put off with Later.
    const std::optional<QString>& later() const { return m_later; }

    // A check is running.
    bool hasTask() const { return m_hasTask; }

    // The release a check found newer than this one (its Later key), published with the status
    // `available`; none otherwise.
    const std::optional<QString>& availableVersion() const { return m_available; }
    // A check found `version` (its Later key) newer than the installed one.
    void offer(const QString& version);
    // The available version unless the user put it off with Later.
    std::optional<QString> offeredVersion() const;
    // Puts the available version off: stored under the Later key. Nothing without one.
    void chooseLater();

    // No last check is stored, a day passed since it, or it lies more than an hour ahead.
    bool isCheckDue() const;
    // Starts a check and returns at once; a check counts as the day's from the moment it starts.
    void check(bool manual);
    // Stops a running check and restores the last-check date from before it.
    void cancelCheck();

Q_SIGNALS:
    void statusChanged(UpdateAvailability::Status status);
    void automaticChanged(bool automatic);
    void laterChanged();

private:
    UserDefaults& m_defaults;
    const Clock& m_clock;
    Status m_status = Status::idle;
    bool m_automatic = false;
    std::optional<QString> m_later;
    bool m_hasTask = false;
    std::optional<QString> m_available;
};
