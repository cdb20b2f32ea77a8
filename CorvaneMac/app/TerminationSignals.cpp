/*
 * Carries SIGTERM and SIGINT from the signal handler to the event loop through a pipe. The handler
 * writes one byte, and a notifier then wakes drain, which asks the application to quit and emits
 * the number. The write end sits in an atomic outside the class because a static handler has no
 * instance to ask.
 */
#include "app/TerminationSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The pipe's write end for the handler; -1 while no instance listens.
std::atomic<int> writeEnd{-1};

void install(int signal, void (*handler)(int), struct sigaction* previous)
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // System calls that can be restarted go on after the handler instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, previous);
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent)
{
    Q_ASSERT(writeEnd.load() == -1);
    int ends[2];
    // Without a pipe the signals keep their default action: the process ends unannounced.
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_readEnd = ends[0];
    // Stored before the handlers go in, so the first signal already finds the pipe.
    writeEnd.store(ends[1]);
    m_notifier = new QSocketNotifier(m_readEnd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::drain);
    install(SIGTERM, &TerminationSignals::handle, &m_previousTerm);
    install(SIGINT, &TerminationSignals::handle, &m_previousInt);
}

TerminationSignals::~TerminationSignals()
{
    if (m_readEnd < 0)
        return;
    // The former actions come back before the pipe closes, so later signals no longer reach this
    // handler.
    sigaction(SIGTERM, &m_previousTerm, nullptr);
    sigaction(SIGINT, &m_previousInt, nullptr);
    ::close(writeEnd.exchange(-1));
    ::close(m_readEnd);
}

void TerminationSignals::handle(int signal)
{
    // The write may change errno under the code that was interrupted.
    const int savedErrno = errno;
    const int fd = writeEnd.load();
    if (fd >= 0) {
        const unsigned char number = static_cast<unsigned char>(signal);
        [[maybe_unused]] const ssize_t written = ::write(fd, &number, 1);
    }
    errno = savedErrno;
}

void TerminationSignals::drain()
{
    unsigned char numbers[16];
    ssize_t count = 0;
    // The read end does not block, so an empty pipe ends the loop.
    while ((count = ::read(m_readEnd, numbers, sizeof numbers)) > 0) {
        for (ssize_t index = 0; index < count; ++index) {
            QCoreApplication::quit();
            Q_EMIT received(numbers[index]);
        }
    }
}
