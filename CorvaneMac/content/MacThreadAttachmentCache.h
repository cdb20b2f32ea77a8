#pragma once

#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>

struct ThreadContentBlock;

// The application's in-memory cache of decoded attachment images, shared by every image view and
// holding at most Limit images: the oldest insertion goes first (reading an image does not make it
// younger), and only images that decoded are kept. Every key carries the pairing generation it was
// made under; the cache keeps only the current generation's images, so a decode that finishes
// after the pairing changed is dropped instead of taking a place. Owned by the threads model,
// which gives it each new generation. Main thread only.
class MacThreadAttachmentCache final {
public:
    static constexpr qsizetype Limit = 64;

    // The key of one image block of a message.
    struct Key {
        qint64 generation = 0;
        QString origin;  // the message's machine, as given
        QString thread;  // the message's thread id, as given
        QString block;   // the block's identity, ThreadContentBlock::id()

        static Key of(qint64 generation, const QString& origin, const QString& thread, const ThreadContentBlock& block);
        // The four parts joined with "|", generation in decimal: the image's identity.
        QString text() const;
        bool operator==(const Key&) const = default;
    };

    explicit MacThreadAttachmentCache(qint64 generation = 0) : m_generation(generation) {}

    // A null image when the key is not cached.
    QImage image(const Key& key) const;
    // Keeps the image under the key, in its old place when the key is known. Dropped when the
    // key's generation is not the current one, or the image is null.
    void insert(const QImage& image, const Key& key);

    qint64 generation() const { return m_generation; }
    // A new generation empties the cache; the current one changes nothing.
    void setGeneration(qint64 generation);

    qsizetype count() const { return m_images.size(); }
    // Key texts in insertion order, the oldest first.
    const QStringList& order() const { return m_order; }

private:
    qint64 m_generation;
    QHash<QString, QImage> m_images;
    QStringList m_order;
};
