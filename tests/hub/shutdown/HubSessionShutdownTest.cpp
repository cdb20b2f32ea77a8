#include "hub/HubControlCalls.h"
#include "hub/HubReads.h"

#include "../HubCallTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QThread>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The names of the process's threads.
QStringList runningThreads()
{
    QStringList names;
    for (const QString& task : QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(u"/proc/self/task/%1/comm"_s.arg(task));
        if (comm.open(QIODevice::ReadOnly))
            names.append(QString::fromUtf8(comm.readAll().trimmed()));
    }
    names.sort();
    return names;
}

}  // namespace

// This binary makes and ends its own application object, which the shared test main cannot.
TEST(HubSessionShutdown, theSharedSessionsEndWithTheApplicationObject)
{
    const QStringList before = runningThreads();
    {
        int argc = 1;
        char name[] = "hub_shutdown_tests";
        char* argv[] = {name, nullptr};
        QCoreApplication application(argc, argv);
        TestHub hub;
        hub.on("POST", u"/v1/skip"_s).reply(HubReply::json(QJsonObject{{u"ok"_s, true}}));
        hub.on("GET", u"/v1/state"_s)
            .reply(HubReply::json(QJsonObject{{u"speaker"_s, u"mac-1"_s}, {u"muted"_s, false},
                                              {u"devices"_s, QJsonArray()}}));
        const HubClient client = clientOf(hub);
        runTask(HubControlCalls::skip(client));
        EXPECT_EQ(runTask(HubReads::fetchState(client, u"/v1/state"_s)).speaker, u"mac-1"_s);
        ASSERT_GT(runningThreads().size(), before.size()) << "the calls ran without a transfer thread";
    }
    // A transfer thread still running now would be cut off by the process's exit wherever it is.
    // One that has returned may take a moment to leave the task list.
    QDeadlineTimer limit(DefaultWait);
    while (runningThreads() != before && !limit.hasExpired())
        QThread::msleep(5);
    EXPECT_EQ(runningThreads(), before);
}
