#pragma once

#include <QHash>

#include <deque>
#include <optional>

// The two memo tables behind the markdown caches. Neither locks: their owner does. A key of
// either is a text of any length, up to a whole message, that takes milliseconds to hash or to
// compare; so the tables file entries under a hash worked out beforehand, and a lookup hands back
// the entry filed under it with its key, for the caller to compare with its own after letting go
// of its lock. Two keys of one hash share one place: the second is never stored.

// A key with its hash, worked out where the key is made.
template<typename Key>
struct HashedKey {
    Key key;
    size_t hash = 0;

    static HashedKey of(Key key)
    {
        const size_t hash = qHash(key, size_t(0));
        return {std::move(key), hash};
    }
};

// What a table keeps under a hash.
template<typename Key, typename Value>
struct CacheEntry {
    Key key;
    Value value;

    // The value when this is the key's entry, and not another key's of the same hash.
    std::optional<Value> valueFor(const HashedKey<Key>& wanted) &&
    {
        if (!(key == wanted.key))
            return std::nullopt;
        return std::move(value);
    }
};

// At most `capacity` entries, evicted first in, first out. Inserting under a hash already filed
// changes nothing, and a lookup does not refresh an entry's place.
template<typename Key, typename Value>
class FirstInFirstOutCache
{
public:
    using Entry = CacheEntry<Key, Value>;

    explicit FirstInFirstOutCache(qsizetype capacity) : m_capacity(capacity) {}

    std::optional<Entry> find(size_t hash) const
    {
        const auto found = m_entries.constFind(hash);
        if (found == m_entries.cend())
            return std::nullopt;
        return *found;
    }

    // Gives back the value it evicted, for the caller to let go of outside its lock.
    std::optional<Value> insert(const HashedKey<Key>& key, const Value& value)
    {
        if (m_entries.contains(key.hash))
            return std::nullopt;
        std::optional<Value> evicted;
        if (qsizetype(m_order.size()) >= m_capacity) {
            evicted = m_entries.take(m_order.front()).value;
            m_order.pop_front();
        }
        m_order.push_back(key.hash);
        m_entries.insert(key.hash, {key.key, value});
        return evicted;
    }

    qsizetype size() const { return m_entries.size(); }

private:
    qsizetype m_capacity;
    QHash<size_t, Entry> m_entries;
    std::deque<size_t> m_order;
};

// At most `capacity` entries, the least recently used evicted first. Every lookup that finds an
// entry and every store stamps it with a fresh tick of one clock; an eviction scans all stamps for
// the smallest.
template<typename Key, typename Value>
class LeastRecentlyUsedCache
{
public:
    using Entry = CacheEntry<Key, Value>;

    explicit LeastRecentlyUsedCache(qsizetype capacity) : m_capacity(capacity) {}

    std::optional<Entry> find(size_t hash)
    {
        const auto found = m_entries.find(hash);
        if (found == m_entries.end())
            return std::nullopt;
        found->stamp = ++m_clock;
        return found->entry;
    }

    // Replaces what was filed under the hash; the entry just stored is the newest, so it stays.
    void insert(const HashedKey<Key>& key, Value value)
    {
        m_entries.insert(key.hash, {{key.key, std::move(value)}, ++m_clock});
        if (m_entries.size() <= m_capacity)
            return;
        auto oldest = m_entries.begin();
        for (auto entry = m_entries.begin(); entry != m_entries.end(); ++entry)
            if (entry->stamp < oldest->stamp)
                oldest = entry;
        m_entries.erase(oldest);
    }

    qsizetype size() const { return m_entries.size(); }

private:
    struct Stamped {
        Entry entry;
        quint64 stamp = 0;
    };

    qsizetype m_capacity;
    QHash<size_t, Stamped> m_entries;
    quint64 m_clock = 0;
};
