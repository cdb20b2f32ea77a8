#include "platform/CancelToken.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <thread>

TEST(CancelToken, cancelIsSharedByCopiesAndAnnouncedOnce)
{
    const CancelToken token;
    const CancelToken copy = token;
    QSignalSpy announced(token.source(), &CancelSource::cancelled);
    EXPECT_FALSE(copy.isCancelled());
    EXPECT_NO_THROW(copy.throwIfCancelled());

    copy.cancel();
    copy.cancel();

    EXPECT_TRUE(token.isCancelled());
    EXPECT_THROW(token.throwIfCancelled(), CancellationError);
    EXPECT_EQ(announced.count(), 1);
}

TEST(CancelToken, childFollowsItsParentButNotTheOtherWay)
{
    const CancelToken parent;
    const CancelToken child = parent.child();
    const CancelToken grandchild = child.child();
    QSignalSpy grandchildAnnounced(grandchild.source(), &CancelSource::cancelled);

    const CancelToken sibling = parent.child();
    sibling.cancel();
    EXPECT_FALSE(parent.isCancelled());
    EXPECT_FALSE(child.isCancelled());

    parent.cancel();
    EXPECT_TRUE(child.isCancelled());
    EXPECT_TRUE(grandchild.isCancelled());
    EXPECT_EQ(grandchildAnnounced.count(), 1);
    EXPECT_TRUE(parent.child().isCancelled());
}

TEST(CancelToken, cancelFromAnotherThreadIsSeenAtOnceAndAnnouncedToThisThread)
{
    const CancelToken token;
    QObject receiver;
    int announcements = 0;
    QObject::connect(token.source(), &CancelSource::cancelled, &receiver, [&] { ++announcements; });

    std::thread([token] { token.cancel(); }).join();

    EXPECT_TRUE(token.isCancelled());
    EXPECT_EQ(announcements, 0);  // queued to the receiver's thread
    QCoreApplication::processEvents();
    EXPECT_EQ(announcements, 1);
}

TEST(CancelToken, lastCopyDroppedOnAnotherThreadLeavesTheSourceToItsOwnThread)
{
    auto token = std::make_unique<CancelToken>();
    QPointer<CancelSource> source = token->source();

    std::thread([moved = std::move(token)]() mutable { moved.reset(); }).join();

    EXPECT_FALSE(source.isNull());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(source.isNull());
}
