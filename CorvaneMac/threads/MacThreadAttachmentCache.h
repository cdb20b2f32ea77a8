#pragma once

#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>

// The application's in-memory cache of attachment images, keyed by the attachment's identity and
// holding at most `limit` images: the oldest insertion goes first. Owned by the threads model,
// which empties it when the pairing changes. Main thread only.
class MacThreadAttachmentCache final {
public:
    static constexpr qsizetype Limit = 64;

    // A null image when the key is not cached.
    QImage image(const QString& key) const { return m_images.value(key); }
    void insert(const QString& key, const QImage& image);
    void clear();

    qsizetype count() const { return m_images.size(); }
    // Keys in insertion order, the oldest first.
    const QStringList& order() const { return m_order; }

private:
    QHash<QString, QImage> m_images;
    QStringList m_order;
};
