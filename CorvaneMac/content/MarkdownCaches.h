#pragma once

#include <QHash>

#include <deque>
#include <optional>

// The two memo tables behind the markdown caches. Neither locks: their owner does.

// At most `capacity` entries, evicted first in, first out. Inserting a key already present changes
// nothing, and a lookup does not refresh a key's place.
template<typename Key, typename Value>
class FirstInFirstOutCache
{
public:
    explicit FirstInFirstOutCache(qsizetype capacity) : m_capacity(capacity) {}

    std::optional<Value> find(const Key& key) const
    {
        const auto found = m_values.constFind(key);
        if (found == m_values.cend())
            return std::nullopt;
        return *found;
    }

    // Gives back the value it evicted, for the caller to let go of outside its lock.
    std::optional<Value> insert(const Key& key, const Value& value)
    {
        if (m_values.contains(key))
            return std::nullopt;
        std::optional<Value> evicted;
        if (qsizetype(m_order.size()) >= m_capacity) {
            evicted = m_values.take(m_order.front());
            m_order.pop_front();
        }
        m_order.push_back(key);
        m_values.insert(key, value);
        return evicted;
    }

    qsizetype size() const { return m_values.size(); }

private:
    qsizetype m_capacity;
    QHash<Key, Value> m_values;
    std::deque<Key> m_order;
};

// At most `capacity` entries, the least recently used evicted first. Every hit and every store
// stamps its key with a fresh tick of one clock; an eviction scans all stamps for the smallest.
template<typename Key, typename Value>
class LeastRecentlyUsedCache
{
public:
    explicit LeastRecentlyUsedCache(qsizetype capacity) : m_capacity(capacity) {}

    std::optional<Value> find(const Key& key)
    {
        const auto found = m_entries.find(key);
        if (found == m_entries.end())
            return std::nullopt;
        found->stamp = ++m_clock;
        return found->value;
    }

    // Replaces any earlier value; the entry just stored is the newest, so it stays.
    void insert(const Key& key, Value value)
    {
        m_entries.insert(key, {std::move(value), ++m_clock});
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
    struct Entry {
        Value value;
        quint64 stamp = 0;
    };

    qsizetype m_capacity;
    QHash<Key, Entry> m_entries;
    quint64 m_clock = 0;
};
