#include "content/AttachableImage.h"

#include "platform/OffMainThread.h"
#include "platform/SharedFile.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Where the long side is above the limit, the size that brings it down to the limit.
QSize reducedSize(QSize size)
{
    const int longSide = std::max(size.width(), size.height());
    if (longSide <= AttachableImageMaximumSide)
        return size;
    const double factor = double(AttachableImageMaximumSide) / longSide;
    return {std::max(1, int(std::lround(size.width() * factor))), std::max(1, int(std::lround(size.height() * factor)))};
}

bool withinPixelLimit(QSize size)
{
    return size.width() > 0 && size.height() > 0
           && qint64(size.width()) * size.height() <= AttachableImageMaximumPixels;
}

}  // namespace

bool isAttachableImageFormat(const QByteArray& format)
{
    static constexpr std::array allowed{"png", "jpeg", "jpg", "gif", "webp", "bmp", "tif", "tiff", "heic", "heif"};
    const QByteArray lower = format.toLower();
    return std::any_of(allowed.begin(), allowed.end(), [&](const char* name) { return lower == name; });
}

bool namesAttachableImageFile(const QString& path)
{
    const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(QFileInfo(path).fileName());
    return std::any_of(types.begin(), types.end(), [](const QMimeType& type) {
        const QList<QByteArray> formats = QImageReader::imageFormatsForMimeType(type.name().toLatin1());
        return std::any_of(formats.begin(), formats.end(), isAttachableImageFormat);
    });
}

std::optional<QImage> decodeAttachableImage(const QByteArray& bytes)
{
    if (bytes.isEmpty() || bytes.size() > AttachableImageMaximumBytes)
        return std::nullopt;
    QByteArray content = bytes;  // QBuffer wants a mutable array; this shares the bytes
    QBuffer device(&content);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device);
    // The bytes decide the decoder, never a name the sender chose.
    reader.setDecideFormatFromContent(true);
    if (!isAttachableImageFormat(reader.format()))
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

std::optional<QImage> loadAttachableImage(const QString& path)
{
    // Files chosen by the user may belong to anyone and have any mode; only their kind and size
    // matter here.
    const AccessChecks anyOwnerOrMode = AccessChecks().withOwner(std::nullopt).forbidding(0);
    const SharedFileResult<SharedFile> file =
        SharedFile::open(path, SizeRange{1, AttachableImageMaximumBytes}, anyOwnerOrMode);
    if (!file)
        return std::nullopt;
    const SharedFileResult<QByteArray> bytes = file.value().readAll();
    if (!bytes)
        return std::nullopt;
    return decodeAttachableImage(bytes.value());
}

QCoro::Task<QList<AttachedImage>> loadAttachableImages(QList<QUrl> urls)
{
    // Files are read and decoded side by side: camera photos take a while each.
    auto readAll = [urls = std::move(urls)] {
        const auto readOne = [](const QUrl& url) -> std::optional<AttachedImage> {
            if (!url.isLocalFile())
                return std::nullopt;
            const QString path = url.toLocalFile();
            std::optional<QImage> image = loadAttachableImage(path);
            if (!image)
                return std::nullopt;
            return AttachedImage{std::move(*image), QFileInfo(path).fileName()};
        };
        QList<AttachedImage> images;
        for (std::optional<AttachedImage>& read : QtConcurrent::blockingMapped<QList<std::optional<AttachedImage>>>(urls, readOne)) {
            if (read)
                images.append(std::move(*read));
        }
        return images;
    };
    co_return co_await runOffMainThread(std::move(readAll));
}
