#pragma once

#include <QObject>
#include <QString>

// Downloads, checks and installs an update of the running application. Main thread only.
class MacSelfUpdater final : public QObject {
    Q_OBJECT

public:
    enum class Phase { idle };
    Q_ENUM(Phase)

    static inline const QString DefaultBundleIdentifier = QStringLiteral("com.cvqk93.corvane.mac");

    // The installed application's location and identifier.
    MacSelfUpdater(QString installedApplication, QString bundleIdentifier, QObject* parent = nullptr);
    // The running application: its executable's path and the default identifier.
    explicit MacSelfUpdater(QObject* parent = nullptr);

    const QString& installedApplication() const { return m_installedApplication; }
    const QString& bundleIdentifier() const { return m_bundleIdentifier; }

    // Published.
    Phase phase() const { return m_phase; }

Q_SIGNALS:
    void phaseChanged(MacSelfUpdater::Phase phase);

private:
    QString m_installedApplication;
    QString m_bundleIdentifier;
    Phase m_phase = Phase::idle;
};
