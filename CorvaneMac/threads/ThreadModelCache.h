#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

class MacThreadModel;

// The open-thread models of the thread list, one per thread key, with the order in which they
// were last asked for. Only when a model is added are idle models beyond the ten most recently
// asked for dropped, the least recent first; a protected key (the selected thread, the threads to
// go back to) and a model that holds unsent work (a draft, staged photos, pending messages, a
// recording or a voice draft) are never dropped. The cache owns its models. Main thread only.
class ThreadModelCache final {
public:
    static constexpr qsizetype IdleLimit = 10;

    ThreadModelCache() = default;
    ThreadModelCache(const ThreadModelCache&) = delete;
    ThreadModelCache& operator=(const ThreadModelCache&) = delete;
    ~ThreadModelCache();

    // Notes that the key's model is wanted now; its model, or none when none is cached.
    MacThreadModel* touch(const QString& key);
    // Takes the model made for `key` and drops idle models beyond the limit. True when some were.
    bool add(const QString& key, MacThreadModel* model, const QSet<QString>& protectedKeys);
    // Drops every model.
    void clear();

    MacThreadModel* model(const QString& key) const { return m_models.value(key); }
    const QHash<QString, MacThreadModel*>& models() const { return m_models; }
    // Keys, the least recently asked for first.
    const QStringList& accessOrder() const { return m_order; }

private:
    QHash<QString, MacThreadModel*> m_models;
    QStringList m_order;
};

// Whether the model holds nothing the user has not sent yet.
bool isIdle(const MacThreadModel& model);
