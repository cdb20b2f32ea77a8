#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class FakeSystemdUnit;

// A tiny systemd user manager on the real session bus, on a connection of its own under a bus
// name unique to this process (parallel test processes share one bus): Manager.GetUnit for the
// units it holds, NoSuchUnit for others, and each unit's LoadState and ActiveState. A silent
// unit's GetUnit is never answered, so callers run into their time-out. Given a service name, it
// takes that name instead (the manager's own, on a bus of its own desktop).
class FakeSystemdBus final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.systemd1.Manager")

public:
    explicit FakeSystemdBus(std::optional<QString> serviceName = std::nullopt);
    ~FakeSystemdBus() override;

    // False when there is no session bus or the name could not be taken.
    bool isServing() const { return m_serving; }
    QString serviceName() const { return m_serviceName; }

    void addUnit(const QString& name, const QString& loadState, const QString& activeState);
    // A unit whose ActiveState is asked of the function at every read.
    void addUnit(const QString& name, const QString& loadState, std::function<QString()> activeState);
    void addSilentUnit(const QString& name);

public Q_SLOTS:
    QDBusObjectPath GetUnit(const QString& name);

private:
    QString m_connectionName;
    QString m_serviceName;
    QDBusConnection m_connection;
    bool m_serving = false;
    QHash<QString, QString> m_unitPaths;
    QSet<QString> m_silentUnits;
    std::vector<std::unique_ptr<FakeSystemdUnit>> m_units;
};

// One unit object with the two properties the probe reads.
class FakeSystemdUnit final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.systemd1.Unit")
    Q_PROPERTY(QString LoadState READ loadState CONSTANT)
    Q_PROPERTY(QString ActiveState READ activeState)

public:
    FakeSystemdUnit(QString loadState, std::function<QString()> activeState)
        : m_loadState(std::move(loadState)), m_activeState(std::move(activeState))
    {
    }

    QString loadState() const { return m_loadState; }
    QString activeState() const { return m_activeState(); }

private:
    QString m_loadState;
    std::function<QString()> m_activeState;
};

// For tests that talk to the fake manager over the session bus; they are skipped, saying why,
// where no session bus exists.
class FakeSystemdBusTest : public ::testing::Test {
protected:
    void SetUp() override;

    FakeSystemdBus manager;
};
