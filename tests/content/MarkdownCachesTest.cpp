#include "content/MarkdownCaches.h"

#include <QString>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(FirstInFirstOutCache, evictsTheOldestInsertionAndKeepsFirstValues)
{
    FirstInFirstOutCache<QString, int> cache(3);
    cache.insert(u"a"_s, 1);
    cache.insert(u"b"_s, 2);
    cache.insert(u"a"_s, 10);  // already present: the first value stays, its place too
    EXPECT_EQ(cache.find(u"a"_s), 1);
    EXPECT_EQ(cache.insert(u"c"_s, 3), std::nullopt);
    EXPECT_EQ(cache.find(u"a"_s), 1);  // a hit does not refresh
    // The evicted value comes back, for its owner to let go of where it likes.
    EXPECT_EQ(cache.insert(u"d"_s, 4), 1);
    EXPECT_FALSE(cache.find(u"a"_s));
    EXPECT_EQ(cache.find(u"b"_s), 2);
    EXPECT_EQ(cache.find(u"d"_s), 4);
    EXPECT_EQ(cache.size(), 3);
}

TEST(LeastRecentlyUsedCache, evictsTheLeastRecentlyUsed)
{
    LeastRecentlyUsedCache<QString, int> cache(3);
    cache.insert(u"a"_s, 1);
    cache.insert(u"b"_s, 2);
    cache.insert(u"c"_s, 3);
    EXPECT_EQ(cache.find(u"a"_s), 1);  // now b is the oldest
    cache.insert(u"d"_s, 4);
    EXPECT_FALSE(cache.find(u"b"_s));
    EXPECT_EQ(cache.size(), 3);
    cache.insert(u"c"_s, 30);  // replaces and refreshes
    cache.insert(u"e"_s, 5);
    EXPECT_FALSE(cache.find(u"a"_s));
    EXPECT_EQ(cache.find(u"c"_s), 30);
    EXPECT_EQ(cache.find(u"d"_s), 4);
    EXPECT_EQ(cache.find(u"e"_s), 5);
}

}  // namespace
