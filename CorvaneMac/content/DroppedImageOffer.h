#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>

class QMimeData;

// What a drop on an open thread offers for attaching, taken from its mime data on the main thread
// without reading a file or decoding anything: every local file URL, in order (another scheme is
// never fetched, and the files are checked and read later, off the main thread); without one, a
// bare image: its bytes in a photo format, else an image handed over within this application.
struct DroppedImageOffer {
    // What a dropped image without a file is called.
    static QString imageName();

    QList<QUrl> fileUrls;
    QByteArray imageBytes;  // empty when none, or too large to attach
    QImage image;  // only when there are no bytes

    static DroppedImageOffer from(const QMimeData* data);
    // Whether a drag of the data may drop something: a local file URL or an image type, judged
    // without reading the image.
    static bool mayOffer(const QMimeData* data);

    bool isEmpty() const { return fileUrls.isEmpty() && imageBytes.isEmpty() && image.isNull(); }
};
