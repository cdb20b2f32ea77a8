#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <chrono>

// Keeps the application to one instance per session: the first to start owns a well-known name on
// the session bus, and a later start asks that one to reopen (as opening the application again
// does) instead of running a second tray icon, hub stream and Escape grab. Main thread only.
class DBusSingleInstance final : public QObject {
    Q_OBJECT

public:
    static inline const QString ServiceName = QStringLiteral("com.cvqk93.corvane.mac");
    static inline const QString ObjectPath = QStringLiteral("/com/cvqk93/corvane/mac");
    static inline const QString Interface = QStringLiteral("com.cvqk93.corvane.mac.Application");

    enum class Claim {
        // This instance owns the name and hears later starts.
        first,
        // Another instance owns the name and was asked to reopen: this one should end.
        handedOver,
        // No session bus, or the bus refused: this instance runs on its own.
        unavailable,
    };

    explicit DBusSingleInstance(QDBusConnection bus, QObject* parent = nullptr);
    ~DBusSingleInstance() override;

    // Takes the name, or hands over to its owner (waiting at most `wait` for its answer). A start
    // that loses the race for the name hands over too.
    Claim claim(std::chrono::milliseconds wait = std::chrono::seconds(5));
    // Why the last claim ran on its own or handed over without an answer; empty otherwise.
    const QString& problem() const { return m_problem; }

Q_SIGNALS:
    // A later start asked this instance to show itself.
    void reopenRequested();

private:
    class Adaptor;

    QDBusConnection m_bus;
    bool m_registered = false;
    QString m_problem;
};
