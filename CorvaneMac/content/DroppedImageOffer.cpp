/*
 * Sorts mime data into one kind of offer, trying files, then encoded bytes, then an in-process
 * image, while mayOffer gives a cheaper answer for a drag.
 */
#include "content/DroppedImageOffer.h"

#include "content/PastedImageOffer.h"

#include <QMimeData>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QList<QUrl> localFiles(const QMimeData& data)
{
    QList<QUrl> files;
    for (const QUrl& url : data.urls()) {
        // Directory or missing paths are not sorted out here; only the URL's form is checked.
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            files.append(url);
    }
    return files;
}

// An image set by this application: handed over as an image, never decoded here.
bool holdsOwnImage(const QMimeData& data)
{
    return data.hasFormat(u"application/x-qt-image"_s);
}

}  // namespace

QString DroppedImageOffer::imageName()
{
    return u"Dropped image.jpg"_s;
}

DroppedImageOffer DroppedImageOffer::from(const QMimeData* data)
{
    DroppedImageOffer offer;
    if (!data)
        return offer;
    offer.fileUrls = localFiles(*data);
    if (!offer.fileUrls.isEmpty())
        return offer;
    offer.imageBytes = offeredImageBytes(*data);
    // When encoded bytes are announced but come back empty, for instance because they are too
    // large, the in-process image is not used in their place.
    if (offer.imageBytes.isEmpty() && !offersImageBytes(*data) && holdsOwnImage(*data))
        offer.image = qvariant_cast<QImage>(data->imageData());
    return offer;
}

bool DroppedImageOffer::mayOffer(const QMimeData* data)
{
    if (!data)
        return false;
    if (offersImageBytes(*data) || holdsOwnImage(*data))
        return true;
    const QList<QUrl> urls = data->hasUrls() ? data->urls() : QList<QUrl>();
    return std::any_of(urls.cbegin(), urls.cend(), [](const QUrl& url) { return url.isLocalFile(); });
}
