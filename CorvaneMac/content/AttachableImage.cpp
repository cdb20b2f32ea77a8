#include "content/AttachableImage.h"

#include "content/AttachmentImage.h"
#include "content/detail/BoundedImageReader.h"
#include "platform/OffMainThread.h"
#include "platform/SharedFile.h"

#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <array>

namespace {

// Attachment types too large for an attachment, and the photo and scan formats a desktop hands
// over besides them.
constexpr std::array<const char*, 8> FallbackFormats{"png", "jpeg", "gif", "webp", "tiff", "heif", "heic", "bmp"};

}  // namespace

bool isAttachableImageFormat(const QByteArray& format)
{
    const QByteArray lower = format.toLower();
    // Qt also names two of them by their short file extensions.
    const QByteArray name = lower == "jpg" ? QByteArray("jpeg") : lower == "tif" ? QByteArray("tiff") : lower;
    return std::find(FallbackFormats.begin(), FallbackFormats.end(), name) != FallbackFormats.end();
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
    if (std::optional<QImage> image = decodeAttachmentImage(bytes))
        return image;
    return readBoundedImage(bytes, {AttachableImageMaximumBytes, FallbackFormats});
}

std::optional<QImage> loadAttachableImage(const QUrl& url)
{
    if (!url.isLocalFile())
        return std::nullopt;
    // Files chosen by the user may belong to anyone and have any mode; only their kind and size
    // matter here.
    const AccessChecks anyOwnerOrMode = AccessChecks().withOwner(std::nullopt).forbidding(0);
    const SharedFileResult<SharedFile> file =
        SharedFile::open(url.toLocalFile(), SizeRange{1, AttachableImageMaximumBytes}, anyOwnerOrMode);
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
            std::optional<QImage> image = loadAttachableImage(url);
            if (!image)
                return std::nullopt;
            return AttachedImage{std::move(*image), QFileInfo(url.toLocalFile()).fileName()};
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
