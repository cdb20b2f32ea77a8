#include "content/MarkdownCaches.h"

#include <QString>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

HashedKey<QString> key(const QString& text)
{
    return HashedKey<QString>::of(text);
}

// A lookup as the caches' owner makes it: the entry under the hash, then the keys compared.
template<typename Cache>
std::optional<int> found(Cache& cache, const QString& text)
{
    const HashedKey<QString> wanted = key(text);
    auto entry = cache.find(wanted.hash);
    return entry ? std::move(*entry).valueFor(wanted) : std::nullopt;
}

TEST(FirstInFirstOutCache, evictsTheOldestInsertionAndKeepsFirstValues)
{
    FirstInFirstOutCache<QString, int> cache(3);
    cache.insert(key(u"a"_s), 1);
    cache.insert(key(u"b"_s), 2);
    cache.insert(key(u"a"_s), 10);  // already present: the first value stays, its place too
    EXPECT_EQ(found(cache, u"a"_s), 1);
    EXPECT_EQ(cache.insert(key(u"c"_s), 3), std::nullopt);
    EXPECT_EQ(found(cache, u"a"_s), 1);  // a hit does not refresh
    // The evicted value comes back, for its owner to let go of where it likes.
    EXPECT_EQ(cache.insert(key(u"d"_s), 4), 1);
    EXPECT_FALSE(found(cache, u"a"_s));
    EXPECT_EQ(found(cache, u"b"_s), 2);
    EXPECT_EQ(found(cache, u"d"_s), 4);
    EXPECT_EQ(cache.size(), 3);
}

TEST(LeastRecentlyUsedCache, evictsTheLeastRecentlyUsed)
{
    LeastRecentlyUsedCache<QString, int> cache(3);
    cache.insert(key(u"a"_s), 1);
    cache.insert(key(u"b"_s), 2);
    cache.insert(key(u"c"_s), 3);
    EXPECT_EQ(found(cache, u"a"_s), 1);  // now b is the oldest
    cache.insert(key(u"d"_s), 4);
    EXPECT_FALSE(found(cache, u"b"_s));
    EXPECT_EQ(cache.size(), 3);
    cache.insert(key(u"c"_s), 30);  // replaces and refreshes
    cache.insert(key(u"e"_s), 5);
    EXPECT_FALSE(found(cache, u"a"_s));
    EXPECT_EQ(found(cache, u"c"_s), 30);
    EXPECT_EQ(found(cache, u"d"_s), 4);
    EXPECT_EQ(found(cache, u"e"_s), 5);
}

// A key that counts how often it is hashed and compared, and whose hash the test chooses.
struct ProbeKey {
    QString text;
    size_t hash = 0;

    static inline int hashings = 0;
    static inline int comparisons = 0;

    friend bool operator==(const ProbeKey& a, const ProbeKey& b)
    {
        ++comparisons;
        return a.text == b.text;
    }
};

size_t qHash(const ProbeKey& key, size_t)
{
    ++ProbeKey::hashings;
    return key.hash;
}

// The owner holds its lock round the tables' calls: none of them hashes or compares a key, which
// for a long text takes milliseconds. Only making a key hashes it, and only the owner compares.
TEST(MarkdownCaches, findingAndFilingNeitherHashNorCompareKeys)
{
    FirstInFirstOutCache<ProbeKey, int> firstIn(2);
    LeastRecentlyUsedCache<ProbeKey, int> leastUsed(2);
    QList<HashedKey<ProbeKey>> keys;
    for (size_t n = 1; n <= 4; ++n)
        keys.append(HashedKey<ProbeKey>::of({QString::number(n), n * 977}));
    ProbeKey::hashings = 0;
    ProbeKey::comparisons = 0;
    for (const HashedKey<ProbeKey>& made : std::as_const(keys)) {
        firstIn.insert(made, int(made.hash));
        leastUsed.insert(made, int(made.hash));
        firstIn.insert(made, 0);
        for (const HashedKey<ProbeKey>& earlier : std::as_const(keys)) {
            firstIn.find(earlier.hash);
            leastUsed.find(earlier.hash);
        }
    }
    EXPECT_EQ(ProbeKey::hashings, 0);
    EXPECT_EQ(ProbeKey::comparisons, 0);
    EXPECT_EQ(firstIn.size(), 2);
    EXPECT_EQ(leastUsed.size(), 2);
}

// Two texts of one hash: each lookup gets only its own text's value, never the other's.
TEST(MarkdownCaches, aKeyOfAnotherTextsHashFindsNothingOfIt)
{
    const auto probe = [](const QString& text) { return HashedKey<ProbeKey>::of({text, 42}); };
    const auto lookUp = [](auto& cache, const HashedKey<ProbeKey>& wanted) {
        auto entry = cache.find(wanted.hash);
        return entry ? std::move(*entry).valueFor(wanted) : std::nullopt;
    };
    FirstInFirstOutCache<ProbeKey, int> firstIn(4);
    firstIn.insert(probe(u"first"_s), 1);
    EXPECT_EQ(firstIn.insert(probe(u"second"_s), 2), std::nullopt);
    EXPECT_EQ(lookUp(firstIn, probe(u"first"_s)), 1);
    EXPECT_EQ(lookUp(firstIn, probe(u"second"_s)), std::nullopt) << "never stored: its hash is taken";

    LeastRecentlyUsedCache<ProbeKey, int> leastUsed(4);
    leastUsed.insert(probe(u"first"_s), 1);
    leastUsed.insert(probe(u"second"_s), 2);
    EXPECT_EQ(lookUp(leastUsed, probe(u"second"_s)), 2);
    EXPECT_EQ(lookUp(leastUsed, probe(u"first"_s)), std::nullopt) << "the newer took its place";
}

}  // namespace
