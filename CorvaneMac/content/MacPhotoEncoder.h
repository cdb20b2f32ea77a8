#pragma once

#include "platform/LocalizedError.h"

#include <QByteArray>
#include <QImage>
#include <QList>

#include <qcoro/qcorotask.h>

#include <array>
#include <optional>

// Re-encodes the photos of one reply as small JPEGs that fit the relay's byte budget together.
namespace MacPhotoEncoder {

// The relay's limit for all photos of one message.
inline constexpr qint64 RelayBudget = 73'728;
inline constexpr qsizetype MaximumPhotos = 4;
// Tried from the first long side and quality down: sides in the outer loop, qualities inside.
inline constexpr std::array LongSides{1280, 960, 768, 640, 480, 360, 256, 192, 128};
inline constexpr std::array Qualities{0.78, 0.62, 0.48, 0.35, 0.25, 0.16, 0.1};

class EncodeError final : public LocalizedError {
public:
    enum class Kind { Empty, TooMany, InvalidImage, ExceedsLimit };

    explicit EncodeError(Kind kind) : m_kind(kind) {}

    Kind kind() const { return m_kind; }
    QString localizedDescription() const override;
    const char* what() const noexcept override { return "MacPhotoEncoder::EncodeError"; }

private:
    Kind m_kind;
};

// The staged images as bitmaps ready for encoding, in order. Throws EncodeError for none, more
// than MaximumPhotos, or an image without pixels.
QList<QImage> bitmaps(const QList<QImage>& images);

// One JPEG of the image in sRGB scaled down (never up) to the long side, halves rounded away from
// zero, on white where it is transparent, at quality round(quality × 100), upright and without
// metadata; nothing when it cannot be written.
std::optional<QByteArray> jpeg(const QImage& image, int longSide, double quality);

// The JPEGs of the first ladder step at which all images fit the budget together, both in bytes
// and as Base64. Throws EncodeError when no step fits. Pure computation: run it off the main thread.
QList<QByteArray> encode(const QList<QImage>& images, qint64 budget);

// encode() on the thread pool; resumes on the caller's thread with the JPEGs or the EncodeError.
QCoro::Task<QList<QByteArray>> encodeOffMainThread(QList<QImage> images, qint64 budget);

}  // namespace MacPhotoEncoder
