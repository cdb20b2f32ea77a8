/*
 * Keeps thread models in a hash and their recency in a separate key list, the most recent last.
 * Only touch() puts a key into that list, even when no model exists yet, and add() looks for
 * models to drop by walking it. So call touch() first and add() when it returned null; a model
 * whose key was never touched would not be found for dropping.
 */
#include "threads/ThreadModelCache.h"

#include "threads/MacThreadModel.h"

ThreadModelCache::~ThreadModelCache()
{
    qDeleteAll(m_models);
}

MacThreadModel* ThreadModelCache::touch(const QString& key)
{
    const qsizetype at = m_order.indexOf(key);
    if (at == -1)
        m_order.append(key);
    else if (at != m_order.size() - 1)
        m_order.move(at, m_order.size() - 1);
    return m_models.value(key);
}

bool ThreadModelCache::add(const QString& key, MacThreadModel* model, const QSet<QString>& protectedKeys)
{
    m_models.insert(key, model);
    QStringList candidates;
    for (const QString& each : std::as_const(m_order)) {
        const MacThreadModel* cached = m_models.value(each);
        if (cached && !protectedKeys.contains(each) && isIdle(*cached))
            candidates.append(each);
    }
    // Candidates follow the access order, so the oldest go first: 12 idle models drop two. With
    // ten or fewer the excess is not positive and the loop does not run.
    const qsizetype excess = candidates.size() - IdleLimit;
    for (qsizetype index = 0; index < excess; ++index) {
        m_order.removeOne(candidates[index]);
        // Later, so that nothing still on the stack (a signal of that model) is cut short.
        m_models.take(candidates[index])->deleteLater();
    }
    return excess > 0;
}

void ThreadModelCache::clear()
{
    for (MacThreadModel* model : std::as_const(m_models))
        model->deleteLater();
    m_models.clear();
    m_order.clear();
}

bool isIdle(const MacThreadModel& model)
{
    return model.draft().isEmpty() && model.stagedPhotos().isEmpty() && model.pending().isEmpty()
        && !model.recorder() && !model.voice();
}
