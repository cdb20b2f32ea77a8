#include "content/MacPhotoEncoder.h"

#include "platform/OffMainThread.h"
#include "platform/StringTable.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>

namespace MacPhotoEncoder {

namespace {

QSize ladderSize(QSize source, int longSide)
{
    const double factor = std::min(double(longSide) / std::max(source.width(), source.height()), 1.0);
    return {std::max(1, int(std::lround(source.width() * factor))),
            std::max(1, int(std::lround(source.height() * factor)))};
}

// The image at exactly `size` on a new white canvas: transparent parts come out white, and nothing
// of the source's metadata (text, resolution) reaches the JPEG.
QImage scaledOnWhite(const QImage& image, QSize size)
{
    const QImage scaled = image.size() == size
                              ? image
                              : image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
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

// One image down the ladder. Each smaller side is scaled from the previous one rather than from
// the full image, so a 12-megapixel photo is reduced once, not at every step.
class LadderImage {
public:
    explicit LadderImage(const QImage& image) : m_source(image), m_previous(image) {}

    const QImage& atSide(int longSide)
    {
        auto found = m_bySide.find(longSide);
        if (found == m_bySide.end()) {
            m_previous = scaledOnWhite(m_previous, ladderSize(m_source.size(), longSide));
            found = m_bySide.emplace(longSide, m_previous).first;
        }
        return found->second;
    }

private:
    QImage m_source;
    QImage m_previous;
    std::map<int, QImage> m_bySide;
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
    return writeJpeg(scaledOnWhite(image, ladderSize(image.size(), longSide)), quality);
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
