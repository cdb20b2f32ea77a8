#pragma once

#include "content/AttachableImage.h"

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <qcoro/qcorotask.h>

class QMimeData;

// What a paste or a drop offers for attaching, taken from its mime data on the main thread without
// decoding anything: local file URLs, whether it holds non-blank text, and the raw bytes of a bare
// image. The decoding happens off the main thread in load(), within the attaching limits.
struct PastedImageOffer {
    QList<QUrl> fileUrls;  // local files named as images of a format we decode, in order
    bool hasText = false;  // text that is not only white space
    QByteArray imageBytes;  // the first bare image in a photo format; empty when none or too large

    static PastedImageOffer from(const QMimeData* data);

    // Whether the images take the paste (and the text paste must not happen): any image file, or a
    // bare image when there is no text to paste instead.
    bool takesPaste() const;
};

// The first image the data holds in a photo format (the types a desktop clipboard or a drag
// offers, most faithful first), as its raw bytes; empty when none, or when it is too large to attach.
QByteArray offeredImageBytes(const QMimeData& data);
// Whether the data names one of those types, read from its format list only.
bool offersImageBytes(const QMimeData& data);

// The images on offer: those of the files that could be read, named by their file names; when
// none could be read and no text competes, the bare image under the name given. Reads and decodes
// off the main thread.
QCoro::Task<QList<AttachedImage>> loadOfferedImages(PastedImageOffer offer, QString bareImageName);
