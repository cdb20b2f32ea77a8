/*
 * Waits by running the event loop on the calling thread; the other two functions build on
 * spinUntil().
 */
#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <gtest/gtest.h>

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit, std::source_location where)
{
    if (spinUntil(done, limit))
        return true;
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
        << "waited " << limit.count() << " ms and the condition never held";
    return false;
}

bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    QTimer wake;  // lets the loop look at the clock while nothing else happens
    // WaitForMoreEvents blocks until something happens, so without this tick an idle loop would
    // never notice the deadline.
    wake.start(std::chrono::milliseconds(5));
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // limit of zero.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

bool holdsWhenExpected(bool expected, const std::function<bool()>& done, std::chrono::milliseconds watch)
{
    return spinUntil(done, expected ? DefaultWait : watch);
}
