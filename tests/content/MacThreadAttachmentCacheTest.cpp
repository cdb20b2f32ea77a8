#include "content/MacThreadAttachmentCache.h"

#include "hub/ThreadReply.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Key = MacThreadAttachmentCache::Key;

Key keyOf(int n, qint64 generation = 1)
{
    return {generation, u"m1"_s, u"t1"_s, u"ref:"_s + QString::number(n)};
}

// An image told apart from the others by its width.
QImage imageOf(int width)
{
    QImage image(width, 1, QImage::Format_RGB32);
    image.fill(Qt::red);
    return image;
}

}  // namespace

TEST(MacThreadAttachmentCache, keysJoinGenerationOriginThreadAndBlockIdentity)
{
    ThreadContentBlock block;
    block.type = u"image"_s;
    block.ref = u"att/1"_s;
    block.asset = u"a1"_s;
    EXPECT_EQ(Key::of(3, u"m|1"_s, u"z5:t"_s, block).text(), u"3|m|1|z5:t|ref:att/1"_s);
    block.ref = QString();
    EXPECT_EQ(Key::of(3, u"m1"_s, u"t1"_s, block).text(), u"3|m1|t1|asset:a1"_s);
}

TEST(MacThreadAttachmentCache, theOldestInsertionGoesFirstWhateverWasShown)
{
    MacThreadAttachmentCache cache(1);
    for (int n = 1; n <= MacThreadAttachmentCache::Limit; ++n)
        cache.insert(imageOf(n), keyOf(n));
    EXPECT_EQ(cache.count(), 64);
    EXPECT_EQ(cache.image(keyOf(1)).width(), 1);  // shown a moment ago: not made younger

    // A known key keeps its place and evicts nothing; its image is replaced.
    cache.insert(imageOf(100), keyOf(2));
    EXPECT_EQ(cache.count(), 64);
    EXPECT_EQ(cache.image(keyOf(2)).width(), 100);
    EXPECT_EQ(cache.order().at(1), keyOf(2).text());

    cache.insert(imageOf(65), keyOf(65));
    EXPECT_EQ(cache.count(), 64);
    EXPECT_TRUE(cache.image(keyOf(1)).isNull());
    EXPECT_EQ(cache.image(keyOf(2)).width(), 100);
    EXPECT_EQ(cache.order().first(), keyOf(2).text());
    EXPECT_EQ(cache.order().last(), keyOf(65).text());

    // Failures are never cached.
    cache.insert(QImage(), keyOf(66));
    EXPECT_EQ(cache.order().last(), keyOf(65).text());
}

TEST(MacThreadAttachmentCache, keepsOnlyTheCurrentGenerationsImages)
{
    MacThreadAttachmentCache cache(4);
    cache.insert(imageOf(1), keyOf(1, 4));
    cache.setGeneration(4);
    EXPECT_EQ(cache.count(), 1);

    // A decode that ends after the pairing changed is dropped, and never shown for the new one.
    cache.setGeneration(5);
    EXPECT_EQ(cache.count(), 0);
    cache.insert(imageOf(2), keyOf(2, 4));
    EXPECT_EQ(cache.count(), 0);
    EXPECT_TRUE(cache.image(keyOf(2, 4)).isNull());

    cache.insert(imageOf(3), keyOf(1, 5));
    EXPECT_EQ(cache.image(keyOf(1, 5)).width(), 3);
    EXPECT_TRUE(cache.image(keyOf(1, 4)).isNull());
}
