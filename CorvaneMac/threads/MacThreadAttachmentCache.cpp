/*
 * Keeps the image table and the list of keys in step, so the oldest insertion can be dropped
 * first.
 */
#include "threads/MacThreadAttachmentCache.h"

void MacThreadAttachmentCache::insert(const QString& key, const QImage& image)
{
    // A repeated key gets the new image but keeps its old place.
    if (!m_images.contains(key))
        m_order.append(key);
    m_images.insert(key, image);
    while (m_order.size() > Limit)
        m_images.remove(m_order.takeFirst());
}

void MacThreadAttachmentCache::clear()
{
    m_images.clear();
    m_order.clear();
}
