/*
 * Files each image in a hash under its key's joined text, beside a list of the same texts in
 * insertion order. Inserting and changing the generation update both together, so the text at the
 * list's front names the image to evict.
 */
#include "content/MacThreadAttachmentCache.h"

#include "hub/ThreadReply.h"

MacThreadAttachmentCache::Key MacThreadAttachmentCache::Key::of(qint64 generation, const QString& origin,
                                                                const QString& thread, const ThreadContentBlock& block)
{
    return {generation, origin, thread, block.id()};
}

QString MacThreadAttachmentCache::Key::text() const
{
    return QString::number(generation) + u'|' + origin + u'|' + thread + u'|' + block;
}

QImage MacThreadAttachmentCache::image(const Key& key) const
{
    if (key.generation != m_generation)
        return {};
    return m_images.value(key.text());
}

void MacThreadAttachmentCache::insert(const QImage& image, const Key& key)
{
    if (key.generation != m_generation || image.isNull())
        return;
    const QString text = key.text();
    // Replacing a known key evicts nothing; with 64 images held, a new key first removes the front
    // one, so the count stays 64.
    if (!m_images.contains(text)) {
        if (m_order.size() >= Limit)
            m_images.remove(m_order.takeFirst());
        m_order.append(text);
    }
    m_images.insert(text, image);
}

void MacThreadAttachmentCache::setGeneration(qint64 generation)
{
    if (generation == m_generation)
        return;
    m_generation = generation;
    m_images.clear();
    m_order.clear();
}
