/*
 * Gathers what a paste offers, decides whether images or text win, and decodes the winner into
 * attached images. from() fills the offer from the mime data, takesPaste() answers from those
 * fields alone, and loadOfferedImages() tries the files first and then the bare image, which
 * counts only when no text competes.
 */
#include "content/PastedImageOffer.h"

#include "platform/OffMainThread.h"

#include <QMimeData>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace {

// The image types a desktop clipboard offers, most faithful first.
constexpr std::array BareImageTypes{"image/png", "image/jpeg", "image/webp", "image/gif", "image/bmp", "image/tiff"};

}  // namespace

QByteArray offeredImageBytes(const QMimeData& data)
{
    // The first type present decides: if its data is empty or too large, later types are not
    // tried.
    for (const char* type : BareImageTypes) {
        const QString name = QString::fromLatin1(type);
        if (!data.hasFormat(name))
            continue;
        QByteArray bytes = data.data(name);
        if (bytes.isEmpty() || bytes.size() > AttachableImageMaximumBytes)
            return {};
        return bytes;
    }
    return {};
}

bool offersImageBytes(const QMimeData& data)
{
    return std::any_of(BareImageTypes.cbegin(), BareImageTypes.cend(),
                       [&data](const char* type) { return data.hasFormat(QString::fromLatin1(type)); });
}

PastedImageOffer PastedImageOffer::from(const QMimeData* data)
{
    PastedImageOffer offer;
    if (!data)
        return offer;
    // A copied text file or folder is no image: its paste goes through as text.
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile() && namesAttachableImageFile(url.toLocalFile()))
            offer.fileUrls.append(url);
    }
    // Only text itself competes: hasText() would also count the URLs' own text.
    offer.hasText = data->hasFormat(u"text/plain"_s) && !data->text().trimmed().isEmpty();
    offer.imageBytes = offeredImageBytes(*data);
    return offer;
}

bool PastedImageOffer::takesPaste() const
{
    // Image files win even over text; a bare image yields to it.
    return !fileUrls.isEmpty() || (!hasText && !imageBytes.isEmpty());
}

// Both parameters are taken by value, so the coroutine owns them while it is suspended.
QCoro::Task<QList<AttachedImage>> loadOfferedImages(PastedImageOffer offer, QString bareImageName)
{
    if (!offer.fileUrls.isEmpty()) {
        QList<AttachedImage> images = co_await loadAttachableImages(std::move(offer.fileUrls));
        if (!images.isEmpty())
            co_return images;
    }
    if (offer.hasText || offer.imageBytes.isEmpty())
        co_return {};
    // The bytes move into the closure, so the decoding does not depend on the offer.
    auto decode = [bytes = std::move(offer.imageBytes)] { return decodeAttachableImage(bytes); };
    std::optional<QImage> image = co_await runOffMainThread(std::move(decode));
    if (!image)
        co_return {};
    co_return QList<AttachedImage>{{std::move(*image), std::move(bareImageName)}};
}
