#pragma once

#include <QObject>
#include <QProcess>
#include <QStringList>

#include <utility>

// A command that the demo hub starts once its pairing is offered (scripts/dev-hub ... -- COMMAND):
// so an application started by it finds the bootstrap file at its start and pairs, and the hub
// serves exactly as long as the command runs.
class DevHubCommand final : public QObject {
    Q_OBJECT

public:
    // The hub's own arguments, and the command after the first "--" (empty when there is none).
    static std::pair<QStringList, QStringList> split(const QStringList& arguments);

    explicit DevHubCommand(QStringList command, QObject* parent = nullptr);
    // Ends a command still running, as Ctrl-C would.
    ~DevHubCommand() override;

    // Runs it with the hub's terminal for its output and nothing to read; false when it could not
    // be started.
    bool start();

Q_SIGNALS:
    // The command ended: its exit status, or 1 when it crashed.
    void finished(int status);

private:
    QStringList m_command;
    QProcess m_process;
};
