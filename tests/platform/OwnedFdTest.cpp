#include "platform/OwnedFd.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <utility>

namespace {

bool isOpen(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1;
}

int openNull()
{
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

TEST(OwnedFd, closesWhatItOwnsOnceWhenDestroyedOrReplaced)
{
    const int first = openNull();
    const int second = openNull();
    {
        OwnedFd fd(first);
        fd.reset(second);
        EXPECT_FALSE(isOpen(first));
        EXPECT_TRUE(isOpen(second));
    }
    EXPECT_FALSE(isOpen(second));
}

TEST(OwnedFd, movingHandsOverOwnership)
{
    const int raw = openNull();
    OwnedFd source(raw);
    OwnedFd target(std::move(source));
    EXPECT_FALSE(source.isValid());  // NOLINT(bugprone-use-after-move): the moved-from state is the point
    EXPECT_EQ(target.get(), raw);

    OwnedFd assigned(openNull());
    const int replaced = assigned.get();
    assigned = std::move(target);
    EXPECT_FALSE(isOpen(replaced));
    EXPECT_EQ(assigned.get(), raw);
    EXPECT_TRUE(isOpen(raw));
}

TEST(OwnedFd, releaseGivesUpOwnershipAndCloseReportsTheResult)
{
    OwnedFd released(openNull());
    const int raw = released.release();
    EXPECT_FALSE(released.isValid());
    EXPECT_TRUE(isOpen(raw));

    OwnedFd closing(raw);
    EXPECT_TRUE(closing.close());
    EXPECT_FALSE(closing.isValid());
    EXPECT_FALSE(isOpen(raw));
    EXPECT_TRUE(closing.close()) << "closing nothing is not a failure";
}

}  // namespace
