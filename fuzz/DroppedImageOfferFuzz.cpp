// Feeds drop mime data to the offer an open thread takes from a drop: any formats, any bytes. The
// offer must never name a URL that is not a local file, never hold image bytes larger than an
// attachment may be, hold bare image bytes or an image only without files, and be the same for the
// same data; a drag that may offer nothing yields an empty offer.
//
// Input: records of one byte choosing the format (a list of known ones; the byte's value past the
// list takes a format name from the data), a two-byte little-endian length, then that many bytes.

#include "content/AttachableImage.h"
#include "content/DroppedImageOffer.h"

#include <QByteArray>
#include <QMimeData>
#include <QtEndian>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "DroppedImageOfferFuzz: %s\n", what);
        std::abort();
    }
}

constexpr std::array Formats{"text/uri-list", "image/png", "image/jpeg", "image/webp", "image/gif",
                             "image/bmp",     "image/tiff", "text/plain", "application/x-qt-image"};

bool same(const DroppedImageOffer& a, const DroppedImageOffer& b)
{
    return a.fileUrls == b.fileUrls && a.imageBytes == b.imageBytes && a.image == b.image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QMimeData mime;
    size_t at = 0;
    while (at + 3 <= size) {
        const uint8_t choice = data[at];
        const size_t length = qFromLittleEndian<quint16>(data + at + 1);
        at += 3;
        const size_t taken = std::min(length, size - at);
        const QByteArray bytes(reinterpret_cast<const char*>(data + at), qsizetype(taken));
        at += taken;
        const QString format = choice < Formats.size() ? QString::fromLatin1(Formats[choice])
                                                       : QString::fromLatin1(bytes.left(24));
        if (format.isEmpty())
            continue;
        mime.setData(format, bytes);
    }
    const DroppedImageOffer offer = DroppedImageOffer::from(&mime);
    for (const QUrl& url : offer.fileUrls)
        check(url.isLocalFile() && !url.toLocalFile().isEmpty(), "a URL that is no local file");
    check(offer.imageBytes.size() <= AttachableImageMaximumBytes, "image bytes past the limit");
    check(offer.fileUrls.isEmpty() || (offer.imageBytes.isEmpty() && offer.image.isNull()),
          "a bare image beside files");
    check(same(offer, DroppedImageOffer::from(&mime)), "two offers from the same data");
    if (!DroppedImageOffer::mayOffer(&mime))
        check(offer.isEmpty(), "an offer from a drag that offers nothing");
    return 0;
}
