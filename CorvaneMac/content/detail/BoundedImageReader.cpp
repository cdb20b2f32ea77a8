#include "content/detail/BoundedImageReader.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace {

bool isNamed(const QByteArray& format, std::span<const char* const> formats)
{
    return std::any_of(formats.begin(), formats.end(), [&](const char* name) { return format == name; });
}

// Where the long side is above the limit, the size that brings it down to the limit.
QSize reducedSize(QSize size)
{
    const int longSide = std::max(size.width(), size.height());
    if (longSide <= ImageReadLimits::MaximumSide)
        return size;
    const double factor = double(ImageReadLimits::MaximumSide) / longSide;
    return {std::max(1, int(std::lround(size.width() * factor))), std::max(1, int(std::lround(size.height() * factor)))};
}

bool withinPixelLimit(QSize size)
{
    return size.width() > 0 && size.height() > 0 && qint64(size.width()) * size.height() <= ImageReadLimits::MaximumPixels;
}

// Qt's limit is the process's; every decoder is held to it from the first bounded read on.
void limitDecoderAllocations()
{
    static const bool limited = [] {
        QImageReader::setAllocationLimit(ImageReadLimits::DecoderAllocationMiB);
        return true;
    }();
    Q_UNUSED(limited);
}

}  // namespace

std::optional<QImage> readBoundedImage(const QByteArray& bytes, const ImageReadLimits& limits)
{
    if (bytes.isEmpty() || bytes.size() > limits.maximumBytes)
        return std::nullopt;
    limitDecoderAllocations();
    QByteArray content = bytes;  // QBuffer wants a mutable array; this shares the bytes
    QBuffer device(&content);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device);
    reader.setDecideFormatFromContent(true);
    if (!isNamed(reader.format().toLower(), limits.formats))
        return std::nullopt;
    const QSize declared = reader.size();
    if (!withinPixelLimit(declared))
        return std::nullopt;
    reader.setScaledSize(reducedSize(declared));
    reader.setAutoTransform(true);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return std::nullopt;
    return image;
}
