#include "content/MacPhotoEncoder.h"

#include "platform/OffMainThread.h"
#include "platform/StringTable.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace MacPhotoEncoder {

namespace {

QSize ladderSize(QSize source, int longSide)
{
    const double factor = std::min(double(longSide) / std::max(source.width(), source.height()), 1.0);
    return {std::max(1, int(std::lround(source.width() * factor))),
            std::max(1, int(std::lround(source.height() * factor)))};
}

// The image in sRGB, the colour space the JPEG is read in: a photo tagged with another profile
// keeps its colours.
QImage inSrgb(const QImage& image)
{
    const QColorSpace space = image.colorSpace();
    if (!space.isValid() || space == QColorSpace(QColorSpace::SRgb))
        return image;
    return image.convertedToColorSpace(QColorSpace::SRgb);
}

// The sRGB image at one ladder step on a new white canvas: transparent parts come out white, and
// nothing of the source's metadata (text, resolution, profile) reaches the JPEG.
QImage ladderBitmap(const QImage& srgb, int longSide)
{
    const QSize size = ladderSize(srgb.size(), longSide);
    const QImage scaled = srgb.size() == size ? srgb : srgb.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage canvas(size, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.drawImage(0, 0, scaled);
    return canvas;
}

std::optional<QByteArray> writeJpeg(const QImage& bitmap, double quality)
{
    QByteArray bytes;
    QBuffer device(&bytes);
    device.open(QIODevice::WriteOnly);
    QImageWriter writer(&device, "jpeg");
    writer.setQuality(int(std::lround(quality * 100)));
    if (!writer.write(bitmap))
        return std::nullopt;
    return bytes;
}

bool isWholeJpeg(const QByteArray& bytes)
{
    return bytes.size() >= 5 && bytes.startsWith("\xFF\xD8\xFF") && bytes.endsWith("\xFF\xD9");
}

qint64 base64Length(qint64 bytes)
{
    return (bytes + 2) / 3 * 4;
}

void checkCount(const QList<QImage>& images)
{
    if (images.isEmpty())
        throw EncodeError(EncodeError::Kind::Empty);
    if (images.size() > MaximumPhotos)
        throw EncodeError(EncodeError::Kind::TooMany);
}

// One image down the ladder: each side is drawn once from the full image, however many
// qualities are tried at it, and gives the same pixels jpeg() draws. The ladder only goes down, so
// only the current side is kept.
class LadderImage {
public:
    explicit LadderImage(const QImage& image) : m_srgb(inSrgb(image)) {}

    const QImage& atSide(int longSide)
    {
        if (longSide != m_side) {
            m_bitmap = ladderBitmap(m_srgb, longSide);
            m_side = longSide;
        }
        return m_bitmap;
    }

private:
    QImage m_srgb;
    int m_side = 0;
    QImage m_bitmap;
};

// The JPEGs of all images at one step, or nothing when one fails or the totals pass the limits.
std::optional<QList<QByteArray>> tryStep(std::vector<LadderImage>& images, int longSide, double quality,
                                         qint64 budget)
{
    const qint64 base64Limit = budget / 3 * 4 + 16;
    QList<QByteArray> result;
    qint64 byteTotal = 0;
    qint64 base64Total = 0;
    for (LadderImage& image : images) {
        std::optional<QByteArray> bytes = writeJpeg(image.atSide(longSide), quality);
        if (!bytes || !isWholeJpeg(*bytes))
            return std::nullopt;
        byteTotal += bytes->size();
        base64Total += base64Length(bytes->size());
        if (byteTotal > budget || base64Total > base64Limit)
            return std::nullopt;
        result.append(std::move(*bytes));
    }
    return result;
}

}  // namespace

QString EncodeError::localizedDescription() const
{
    switch (m_kind) {
    case Kind::Empty:
        return localized("Select at least one image.");
    case Kind::TooMany:
        return localized("You can attach up to 4 images at a time.");
    case Kind::InvalidImage:
        return localized("Couldn't read that image.");
    case Kind::ExceedsLimit:
        return localized("Images exceed the 72 KB relay limit.");
    }
    return {};
}

QList<QImage> bitmaps(const QList<QImage>& images)
{
    checkCount(images);
    for (const QImage& image : images) {
        if (image.isNull() || image.width() < 1 || image.height() < 1)
            throw EncodeError(EncodeError::Kind::InvalidImage);
    }
    return images;
}

std::optional<QByteArray> jpeg(const QImage& image, int longSide, double quality)
{
    if (image.width() <= 0 || image.height() <= 0)
        return std::nullopt;
    return writeJpeg(ladderBitmap(inSrgb(image), longSide), quality);
}

QList<QByteArray> encode(const QList<QImage>& images, qint64 budget)
{
    checkCount(images);
    std::vector<LadderImage> ladder(images.begin(), images.end());
    for (const int longSide : LongSides) {
        for (const double quality : Qualities) {
            if (std::optional<QList<QByteArray>> fitted = tryStep(ladder, longSide, quality, budget))
                return std::move(*fitted);
        }
    }
    throw EncodeError(EncodeError::Kind::ExceedsLimit);
}

QCoro::Task<QList<QByteArray>> encodeOffMainThread(QList<QImage> images, qint64 budget)
{
    auto work = [images = std::move(images), budget] { return encode(images, budget); };
    co_return co_await runOffMainThread(std::move(work));
}

}  // namespace MacPhotoEncoder
