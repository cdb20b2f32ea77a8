#include "platform/DBusSingleInstance.h"

#include "support/PrivateSessionBus.h"
#include "support/WaitUntil.h"

#include <QDBusConnectionInterface>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Each start of the application has a connection of its own to one private bus.
struct SingleInstanceFixture : ::testing::Test {
    QDBusConnection connection(const QString& name)
    {
        names.append(name);
        return QDBusConnection::connectToBus(bus.address(), name);
    }

    // A later start claims from a thread of its own, as its own process would, while this thread
    // serves the first instance.
    DBusSingleInstance::Claim claimElsewhere(const QString& name, QString* problem = nullptr,
                                             std::chrono::milliseconds wait = 5s)
    {
        QDBusConnection later = connection(name);
        DBusSingleInstance::Claim claim = DBusSingleInstance::Claim::unavailable;
        std::unique_ptr<QThread> thread(QThread::create([&] {
            DBusSingleInstance instance(later);
            claim = instance.claim(wait);
            if (problem)
                *problem = instance.problem();
        }));
        thread->start();
        EXPECT_TRUE(waitUntil([&] { return thread->isFinished(); }));
        thread->wait();
        return claim;
    }

    ~SingleInstanceFixture() override
    {
        for (const QString& name : std::as_const(names))
            QDBusConnection::disconnectFromBus(name);
    }

    PrivateSessionBus bus;
    QStringList names;
};

}  // namespace

TEST_F(SingleInstanceFixture, theFirstStartOwnsTheNameAndALaterOneAsksItToReopen)
{
    ASSERT_TRUE(bus.isRunning());
    auto first = std::make_unique<DBusSingleInstance>(connection(u"first"_s));
    QSignalSpy reopens(first.get(), &DBusSingleInstance::reopenRequested);
    EXPECT_EQ(first->claim(), DBusSingleInstance::Claim::first);
    EXPECT_TRUE(first->problem().isEmpty());
    EXPECT_EQ(reopens.size(), 0);

    QString problem = u"unset"_s;
    EXPECT_EQ(claimElsewhere(u"second"_s, &problem), DBusSingleInstance::Claim::handedOver);
    EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
    EXPECT_EQ(reopens.size(), 1);
    EXPECT_EQ(claimElsewhere(u"third"_s), DBusSingleInstance::Claim::handedOver);
    EXPECT_EQ(reopens.size(), 2);

    first.reset();
    DBusSingleInstance next(connection(u"next"_s));
    EXPECT_EQ(next.claim(), DBusSingleInstance::Claim::first) << "the name is free once the first has ended";
}

TEST_F(SingleInstanceFixture, anOwnerThatDoesNotAnswerStillEndsTheLaterStartWithTheReason)
{
    ASSERT_TRUE(bus.isRunning());
    QDBusConnection squatter = connection(u"squatter"_s);
    ASSERT_TRUE(squatter.registerService(DBusSingleInstance::ServiceName));
    QString problem;
    EXPECT_EQ(claimElsewhere(u"later"_s, &problem, 500ms), DBusSingleInstance::Claim::handedOver);
    EXPECT_TRUE(problem.startsWith(u"the running instance did not answer"_s)) << problem.toStdString();
}

TEST(DBusSingleInstance, withoutABusTheApplicationRunsOnItsOwn)
{
    const QString name = u"nowhere"_s;
    DBusSingleInstance instance(QDBusConnection::connectToBus(u"unix:path=/nonexistent/corvane-bus"_s, name));
    EXPECT_EQ(instance.claim(), DBusSingleInstance::Claim::unavailable);
    EXPECT_TRUE(instance.problem().startsWith(u"no session bus"_s)) << instance.problem().toStdString();
    QDBusConnection::disconnectFromBus(name);
}
