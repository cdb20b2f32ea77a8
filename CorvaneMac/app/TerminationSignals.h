#pragma once

#include <QObject>

#include <csignal>

class QSocketNotifier;

// While it exists, SIGTERM and SIGINT no longer kill the process: each asks the application's event
// loop to quit, so the ordinary shutdown runs on the main thread. The handler only writes the
// signal's number to a pipe (all a signal handler may safely do); the main thread reads it.
// One instance at a time; main thread only.
class TerminationSignals final : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

Q_SIGNALS:
    // After the application was asked to quit.
    void received(int signal);

private:
    static void handle(int signal);
    void drain();

    int m_readEnd = -1;
    QSocketNotifier* m_notifier = nullptr;
    struct sigaction m_previousTerm {};
    struct sigaction m_previousInt {};
};
