#include "design/MacSoftBlur.h"
#include "hub/HubControlCalls.h"
#include "hub/HubReads.h"

#include "hub/HubCallTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

// Threads of ours still running while the process exits are cut off wherever they are, and crash
// when they touch Qt's global state as it is torn down. Each test here makes and ends its own
// application object (which the shared test main cannot), having used what starts threads, and
// checks that they are gone with it.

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

void expectNoThreadLeftAfterTheApplication(const std::function<void()>& use)
{
    const QStringList before = runningThreads();
    {
        int argc = 1;
        char name[] = "exit_tests";
        char* argv[] = {name, nullptr};
        QCoreApplication application(argc, argv);
        use();
        ASSERT_GT(runningThreads().size(), before.size()) << "nothing started a thread";
    }
    // A thread that has returned may take a moment to leave the task list.
    QDeadlineTimer limit(DefaultWait);
    while (runningThreads() != before && !limit.hasExpired())
        QThread::msleep(5);
    EXPECT_EQ(runningThreads().join(u", ").toStdString(), before.join(u", ").toStdString());
}

}  // namespace

TEST(ThreadsAtExit, theSharedHubSessionsEndWithTheApplicationObject)
{
    expectNoThreadLeftAfterTheApplication([] {
        TestHub hub;
        hub.on("POST", u"/v1/skip"_s).reply(HubReply::json(QJsonObject{{u"ok"_s, true}}));
        hub.on("GET", u"/v1/state"_s)
            .reply(HubReply::json(QJsonObject{{u"speaker"_s, u"mac-1"_s}, {u"muted"_s, false},
                                              {u"devices"_s, QJsonArray()}}));
        const HubClient client = clientOf(hub);
        runTask(HubControlCalls::skip(client));
        EXPECT_EQ(runTask(HubReads::fetchState(client, u"/v1/state"_s)).speaker, u"mac-1"_s);
    });
}

TEST(ThreadsAtExit, theSoftBlursBandThreadsEndWithTheApplicationObject)
{
    expectNoThreadLeftAfterTheApplication([] {
        QImage layer(800, 1200, QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        layer.setPixel(400, 600, 0xffffffff);
        MacSoftBlur::blur(layer, 4);
        EXPECT_NE(layer.pixel(402, 600), 0u);
    });
}
