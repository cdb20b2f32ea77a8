#pragma once

#include "design/MacPortraitPigment.h"
#include "speaker/MacPortraitEyePose.h"
#include "speaker/MacPortraitManifest.h"

#include <QByteArray>
#include <QHash>
#include <QHashFunctions>
#include <QImage>
#include <QList>
#include <QString>

#include <exception>
#include <optional>

// The persona portrait's bitmaps: the hair atlas of animation frames, the neutral face, and the eye
// atlas with its lit twin, as portrait-motion.json in one folder describes them. It finishes one
// frame for a hair frame (or the neutral face), an eye pose and an eye-glow level of 0 to 12: the
// frame recoloured with the theme's pigment, the pose's eyes laid over the eye region, their lit
// form over them as strongly as the level asks, and the hair glowing with it when asked.
//
// Caches keep an animating portrait cheap: recoloured bitmaps of the four pigments used last, and
// the 32 finished frames used last (each at most 256 pixels square, so within 8 MiB). Each face
// keeps the frames it showed at its own size, so finished frames are asked for again only by
// another face or after a change of size or theme: a few suffice, and a speaking portrait, whose
// hair frames and eye levels make hundreds of frames, no longer fills tens of megabytes with them.
// Main thread only.
class MacPortraitArtwork final {
public:
    // Why a folder's artwork cannot be loaded.
    class LoadError final : public std::exception {
    public:
        enum class Kind {
            missing,     // a named image file does not exist; detail: its name
            unreadable,  // it exists but does not decode as an image; detail: its name
            layout,      // the images do not match the manifest; detail: LayoutText
        };

        LoadError(Kind kind, QString detail);

        Kind kind() const { return m_kind; }
        const QString& detail() const { return m_detail; }
        const char* what() const noexcept override { return m_what.constData(); }

    private:
        Kind m_kind;
        QString m_detail;
        QByteArray m_what;
    };

    static constexpr const char* LayoutText = "atlas dimensions do not match portrait-motion.json";
    static constexpr int MaxLevel = 12;
    static constexpr int FrameCacheLimit = 32;
    static constexpr int PigmentLimit = 4;

    // A finished frame: the hair frame (none for the neutral face), the eye pose, the eye-glow
    // level, the pigment, and whether the hair glows.
    struct Key {
        std::optional<int> index;
        MacPortraitEyePose pose = MacPortraitEyePose::open;
        int level = 0;
        MacPortraitPigment pigment;
        bool hairAmp = false;

        friend bool operator==(const Key&, const Key&) = default;
        friend size_t qHash(const Key& key, size_t seed = 0)
        {
            return qHashMulti(seed, key.index.has_value(), key.index.value_or(0), int(key.pose), key.level,
                              key.pigment, key.hairAmp);
        }
    };

    // Loads and checks the folder's manifest and images. Throws LoadError, or DecodeError and
    // FileSystemError for a manifest that does not decode or cannot be read.
    explicit MacPortraitArtwork(const QString& directory);

    // The one artwork of the run, from the application's "PortraitAssets" resources, loaded on first
    // use; none when they are missing or do not load.
    static MacPortraitArtwork* shared();

    const MacPortraitManifest& manifest() const { return m_manifest; }
    const QString& directory() const { return m_directory; }

    // The finished frame; null when a bitmap could not be made. `index` is taken modulo the frame
    // count, `level` held to 0...12, and is 0 for closed eyes.
    QImage image(std::optional<int> index, MacPortraitEyePose pose, int level, const MacPortraitPigment& pigment,
                 bool hairAmp);

    // What the caches hold now.
    // The pigments of the recoloured bitmaps, least recently used first.
    const QList<MacPortraitPigment>& pigmentOrder() const { return m_pigmentOrder; }
    // Some recoloured hair or eye bitmap of `pigment` is kept.
    bool holdsPigment(const MacPortraitPigment& pigment) const;
    qsizetype composedCount() const { return m_cache.size(); }
    bool isComposed(const Key& key) const { return m_cache.contains(key); }

private:
    struct HairPigmentKey {
        std::optional<int> index;
        MacPortraitPigment pigment;

        friend bool operator==(const HairPigmentKey&, const HairPigmentKey&) = default;
        friend size_t qHash(const HairPigmentKey& key, size_t seed = 0)
        {
            return qHashMulti(seed, key.index.has_value(), key.index.value_or(0), key.pigment);
        }
    };
    struct EyePigmentKey {
        MacPortraitEyePose pose = MacPortraitEyePose::open;
        bool lit = false;
        MacPortraitPigment pigment;

        friend bool operator==(const EyePigmentKey&, const EyePigmentKey&) = default;
        friend size_t qHash(const EyePigmentKey& key, size_t seed = 0)
        {
            return qHashMulti(seed, int(key.pose), key.lit, key.pigment);
        }
    };

    void checkLayout() const;
    QImage hairFrame(int index) const;
    QImage eyeFrame(MacPortraitEyePose pose, bool lit) const;
    // The bitmap of key from cache, else base() recoloured by the key's pigment and kept; a drawn
    // pigment's base as it is, never kept.
    template <class CacheKey, class MakeBase>
    QImage pigmented(QHash<CacheKey, QImage>& cache, const CacheKey& key, MakeBase base);
    QImage pigmentedHair(std::optional<int> index, const MacPortraitPigment& pigment);
    QImage pigmentedEyes(MacPortraitEyePose pose, bool lit, const MacPortraitPigment& pigment);
    void recordUse(const MacPortraitPigment& pigment);
    QImage compose(const Key& key);
    void store(const Key& key, const QImage& frame);

    MacPortraitManifest m_manifest;
    QString m_directory;
    QImage m_hair;
    QImage m_neutral;
    QImage m_eyes;
    QImage m_eyesLit;

    QHash<HairPigmentKey, QImage> m_pigmentedHair;
    QHash<EyePigmentKey, QImage> m_pigmentedEyes;
    QList<MacPortraitPigment> m_pigmentOrder;
    QHash<Key, QImage> m_cache;
    QHash<Key, quint64> m_cacheStamp;
    quint64 m_nextStamp = 0;
};
