/*
 * Loads a portrait's manifest and four images, checks that they fit together, and composes frames
 * from them on demand. A request is first brought to a normal form, then served from the cache of
 * finished frames or composed from a hair frame, an optional hair glow and the eyes. The
 * recoloured pieces have two caches of their own, limited by the number of pigments, while
 * finished frames are limited by their count. These caches change without a lock, so calls to
 * image() must not overlap.
 */
#include "speaker/MacPortraitArtwork.h"

#include "hub/JsonReader.h"
#include "platform/FileSystemError.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cerrno>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr QImage::Format PixelFormat = QImage::Format_RGBA8888_Premultiplied;
// The hair glows at most this strongly, at level 12.
constexpr qreal HairGlowStrength = 0.65;
// No portrait image needs more; an atlas that claims more is not decoded.
constexpr int ImageAllocationLimitMiB = 64;

// value mod divisor, taken non-negative; divisor > 0.
int wrapped(int value, int divisor)
{
    // The remainder takes the sign of the value in C++: -1 % 30 is -1, which becomes 29.
    const int rest = value % divisor;
    return rest < 0 ? rest + divisor : rest;
}

QImage loadImage(const QString& directory, const QString& name)
{
    using Error = MacPortraitArtwork::LoadError;
    const QString path = directory + u'/' + name;
    if (!QFileInfo::exists(path))
        throw Error(Error::Kind::missing, name);
    QImageReader reader(path);
    // The bytes decide the decoder, never the name.
    reader.setDecideFormatFromContent(true);
    reader.setAllocationLimit(ImageAllocationLimitMiB);
    // Asked only after the content setting above, so this is the format found in the bytes;
    // anything but PNG and JPEG is refused before decoding.
    const QByteArray format = reader.format();
    QImage image;
    if ((format != "png" && format != "jpeg") || !reader.read(&image) || image.isNull())
        throw Error(Error::Kind::unreadable, name);
    // One format for all images, the same one that compose() gives its frames.
    return image.convertToFormat(PixelFormat);
}

MacPortraitManifest loadManifest(const QString& directory)
{
    QFile file(directory + u"/portrait-motion.json"_s);
    // A file that exists but cannot be opened is reported as an input/output error, an absent one
    // as not found.
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemError(file.exists() ? EIO : ENOENT);
    return MacPortraitManifest::decode(JsonReader::parse(file.readAll(), "MacPortraitManifest"));
}

}  // namespace

// Outside the anonymous namespace: the resource's initialiser is declared where it is used.
static std::unique_ptr<MacPortraitArtwork> loadSharedArtwork()
{
    // The library is static: its resources are registered here, once.
    Q_INIT_RESOURCE(portrait);
    const QString folder = u":/PortraitAssets"_s;
    if (!QFileInfo(folder).isDir())
        return nullptr;
    // A standard exception while loading ends in null here, so callers of shared() have to handle
    // a missing portrait.
    try {
        return std::make_unique<MacPortraitArtwork>(folder);
    } catch (const std::exception&) {
        return nullptr;
    }
}

MacPortraitArtwork::LoadError::LoadError(Kind kind, QString detail)
    : m_kind(kind)
    , m_detail(std::move(detail))
    , m_what("MacPortraitArtwork::LoadError")
{
}

// The manifest has to be initialised before the images, whose file names come from it. Members are
// initialised in the order of their declaration, not of this list, so keep the manifest declared
// ahead of them.
MacPortraitArtwork::MacPortraitArtwork(const QString& directory)
    : m_manifest(loadManifest(directory))
    , m_directory(directory)
    , m_hair(loadImage(directory, m_manifest.hairAtlasNative))
    , m_neutral(loadImage(directory, m_manifest.neutral))
    , m_eyes(loadImage(directory, m_manifest.eyeAtlas))
    , m_eyesLit(loadImage(directory, m_manifest.eyeGlowAtlas))
{
    // Runs last, when all images are there to be measured; a mismatch throws, so no object with an
    // unfit layout comes to exist.
    checkLayout();
}

MacPortraitArtwork* MacPortraitArtwork::shared()
{
    // Loaded on the first call and kept for the life of the process. A failed load is kept too:
    // later calls return null without trying again.
    static const std::unique_ptr<MacPortraitArtwork> artwork = loadSharedArtwork();
    return artwork.get();
}

void MacPortraitArtwork::checkLayout() const
{
    // This test must come before the next one, which reads list elements by index.
    const MacPortraitManifest& m = m_manifest;
    // Counts of zero would divide by zero and short lists would be read past their end; composition
    // makes a square of the base's width, so a face that is not square would be cut.
    const bool shaped = m.frameSize.size() >= 2 && !m.nativeFrameSize.isEmpty() && m.eyeRect.size() >= 4
        && m.eyeFrameSize.size() >= 2 && m.frameCount >= 1 && m.cols >= 1 && m.eyeCols >= 1
        && m.frameSize[0] == m.frameSize[1];
    if (!shaped)
        throw LoadError(LoadError::Kind::layout, QString::fromLatin1(LayoutText));
    const qint64 edge = m.nativeFrameSize[0];
    const bool poses = std::all_of(AllPortraitEyePoses.begin(), AllPortraitEyePoses.end(),
                                   [&](MacPortraitEyePose pose) { return m.eyePoses.contains(rawValue(pose)); });
    // With 8 columns, 4 rows and an edge of 100, the hair atlas must measure exactly 800 by 400
    // and the manifest may count at most 32 frames. The 64-bit products keep large manifest values
    // from overflowing. The lit eyes must match the plain ones in size, because eyeFrame() cuts
    // both with the same rectangle.
    const bool matching = m_hair.width() == m.cols * edge && m_hair.height() == m.rows * edge
        && qint64(m.cols) * m.rows >= m.frameCount && m_neutral.width() == m.frameSize[0]
        && m_neutral.height() == m.frameSize[1] && m_eyes.width() == qint64(m.eyeCols) * m.eyeFrameSize[0]
        && m_eyes.size() == m_eyesLit.size() && poses;
    if (!matching)
        throw LoadError(LoadError::Kind::layout, QString::fromLatin1(LayoutText));
}

// Looks at the recoloured pieces only; a finished frame in m_cache may outlast the pieces of its
// pigment.
bool MacPortraitArtwork::holdsPigment(const MacPortraitPigment& pigment) const
{
    const auto hair = [&](const HairPigmentKey& key) { return key.pigment == pigment; };
    const auto eyes = [&](const EyePigmentKey& key) { return key.pigment == pigment; };
    const QList<HairPigmentKey> hairKeys = m_pigmentedHair.keys();
    const QList<EyePigmentKey> eyeKeys = m_pigmentedEyes.keys();
    return std::any_of(hairKeys.begin(), hairKeys.end(), hair) || std::any_of(eyeKeys.begin(), eyeKeys.end(), eyes);
}

QImage MacPortraitArtwork::hairFrame(int index) const
{
    const int edge = m_manifest.nativeFrameSize[0];
    const int frame = wrapped(index, m_manifest.frameCount);
    // Frames run row by row: with 30 frames in 8 columns, index -1 wraps to 29, which lies in
    // column 5 of row 3, both counted from 0.
    const QRect cut(edge * (frame % m_manifest.cols), edge * (frame / m_manifest.cols), edge, edge);
    if (!m_hair.rect().contains(cut))
        return m_neutral;
    return m_hair.copy(cut);
}

QImage MacPortraitArtwork::eyeFrame(MacPortraitEyePose pose, bool lit) const
{
    // The fallback to frame 0 does not arise for the poses in AllPortraitEyePoses, since
    // checkLayout() demands an entry for each of them.
    const int frame = m_manifest.eyePoses.value(rawValue(pose), 0);
    const int width = m_manifest.eyeFrameSize[0];
    const int height = m_manifest.eyeFrameSize[1];
    const int cols = m_manifest.eyeCols;
    return (lit ? m_eyesLit : m_eyes).copy(width * (frame % cols), height * (frame / cols), width, height);
}

template <class CacheKey, class MakeBase>
QImage MacPortraitArtwork::pigmented(QHash<CacheKey, QImage>& cache, const CacheKey& key, MakeBase base)
{
    // A hit returns before recordUse(), so it does not move its pigment in the eviction order.
    if (const auto cached = cache.constFind(key); cached != cache.constEnd())
        return *cached;
    QImage bitmap = base();
    // Drawn art is handed out as it is: not recoloured, not cached and not counted against the
    // pigment limit.
    if (key.pigment.drawn)
        return bitmap;
    recordUse(key.pigment);
    // A bitmap shared with another is copied first; none when no copy can be made.
    key.pigment.recolour(bitmap);
    // A null bitmap is not cached, so the next request tries again.
    if (!bitmap.isNull())
        cache.insert(key, bitmap);
    return bitmap;
}

QImage MacPortraitArtwork::pigmentedHair(std::optional<int> index, const MacPortraitPigment& pigment)
{
    return pigmented(m_pigmentedHair, HairPigmentKey{index, pigment},
                     [&] { return index ? hairFrame(*index) : m_neutral; });
}

QImage MacPortraitArtwork::pigmentedEyes(MacPortraitEyePose pose, bool lit, const MacPortraitPigment& pigment)
{
    return pigmented(m_pigmentedEyes, EyePigmentKey{pose, lit, pigment}, [&] { return eyeFrame(pose, lit); });
}

void MacPortraitArtwork::recordUse(const MacPortraitPigment& pigment)
{
    if (!m_pigmentOrder.isEmpty() && m_pigmentOrder.last() == pigment)
        return;
    // A known pigment moves to the end of the list and adds nothing, so the limit needs checking
    // only after an append.
    if (const qsizetype at = m_pigmentOrder.indexOf(pigment); at >= 0) {
        m_pigmentOrder.move(at, m_pigmentOrder.size() - 1);
        return;
    }
    m_pigmentOrder.append(pigment);
    while (m_pigmentOrder.size() > PigmentLimit) {
        // Taken out as a copy, because both sweeps below still compare with it after it has left
        // the list. Each sweep drops every piece of that pigment, hair and eyes alike.
        const MacPortraitPigment evicted = m_pigmentOrder.takeFirst();
        m_pigmentedHair.removeIf([&](const auto& entry) { return entry.key().pigment == evicted; });
        m_pigmentedEyes.removeIf([&](const auto& entry) { return entry.key().pigment == evicted; });
    }
}

QImage MacPortraitArtwork::image(std::optional<int> index, MacPortraitEyePose pose, int level,
                                 const MacPortraitPigment& pigment, bool hairAmp)
{
    if (index)
        index = wrapped(*index, m_manifest.frameCount);
    // Closed eyes never glow, so all their levels share one cache entry. Other levels are clamped,
    // so a level above MaxLevel gives the same frame as MaxLevel.
    level = pose == MacPortraitEyePose::closed ? 0 : std::clamp(level, 0, MaxLevel);
    // Open eyes without glow need no composition: the hair frame or neutral face is returned alone
    // and takes no place in m_cache.
    if (pose == MacPortraitEyePose::open && level == 0)
        return pigmentedHair(index, pigment);
    // The hair glow flag is cleared where it would have no effect, so requests that look the same
    // share one key. It stays set only at a level above 0, for a pigment neither greyscale nor
    // drawn.
    const Key key{index, pose, level, pigment, hairAmp && !pigment.greyscale && !pigment.drawn && level > 0};
    if (const auto cached = m_cache.constFind(key); cached != m_cache.constEnd()) {
        // A new stamp on each hit keeps a frame in use away from eviction in store().
        m_cacheStamp[key] = ++m_nextStamp;
        return *cached;
    }
    QImage frame = compose(key);
    if (!frame.isNull())
        store(key, frame);
    return frame;
}

QImage MacPortraitArtwork::compose(const Key& key)
{
    // Holds its own reference to the pixels, so a pigment evicted by the calls below cannot take
    // the base away.
    const QImage base = pigmentedHair(key.index, key.pigment);
    if (base.isNull())
        return {};
    const int side = base.width();
    QImage frame(side, side, PixelFormat);
    if (frame.isNull())
        return {};
    // A new QImage has undefined contents, so it is cleared before anything is blended onto it.
    frame.fill(Qt::transparent);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(0, 0, base);
    const QRectF square(0, 0, side, side);
    if (key.hairAmp && key.pose != MacPortraitEyePose::closed) {
        MacPortraitPigment amped = key.pigment;
        amped.ampedHair = true;
        if (const QImage glow = pigmentedHair(key.index, amped); !glow.isNull()) {
            // Source-atop keeps the alpha of the base, so the glow colours the portrait but does
            // not spill into its transparent surroundings.
            painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
            // Grows in proportion to the level: half of MaxLevel gives an opacity of 0.325.
            painter.setOpacity(key.level * HairGlowStrength / MaxLevel);
            painter.drawImage(square, glow);
            // Opacity and mode must go back to normal, or the eyes below would be drawn faint and
            // with the wrong blending.
            painter.setOpacity(1);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
    }
    // The manifest's eye region is measured from the top, as Qt's images are.
    const QList<int>& region = m_manifest.eyeRect;
    // The eye region is given in the pixels of the neutral face. That face gives a scale of 1; a
    // hair frame twice as wide gives 2, so a region starting at 100 starts at 200.
    const qreal scale = qreal(side) / m_manifest.frameSize[0];
    const QRectF eyes(region[0] * scale, region[1] * scale, region[2] * scale, region[3] * scale);
    if (const QImage open = pigmentedEyes(key.pose, false, key.pigment); !open.isNull())
        painter.drawImage(eyes, open);
    if (key.level > 0) {
        if (const QImage lit = pigmentedEyes(key.pose, true, key.pigment); !lit.isNull()) {
            // The lit eyes are laid over the plain ones in proportion to the level, and at
            // MaxLevel with full opacity.
            painter.setOpacity(qreal(key.level) / MaxLevel);
            painter.drawImage(eyes, lit);
        }
    }
    return frame;
}

void MacPortraitArtwork::store(const Key& key, const QImage& frame)
{
    m_cache.insert(key, frame);
    m_cacheStamp.insert(key, ++m_nextStamp);
    // Each call adds at most one frame, so removing a single one is enough to return to the limit.
    if (m_cache.size() <= FrameCacheLimit)
        return;
    // Stamps never repeat: exactly one frame is the least recently used.
    const auto oldest = std::min_element(m_cacheStamp.constBegin(), m_cacheStamp.constEnd());
    // A copy, since removing the entry invalidates the iterator while the key is still needed for
    // the second removal. Both tables must lose it together, or a stamp without a frame would be
    // picked again.
    const Key evicted = oldest.key();
    m_cache.remove(evicted);
    m_cacheStamp.remove(evicted);
}
