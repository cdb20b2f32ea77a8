#pragma once

#include <QByteArray>
#include <QImage>

#include <qcoro/qcorotask.h>

#include <optional>

// The decoder of attachment images, the bytes a message carries or the hub hands out: PNG, JPEG,
// GIF or WebP of at most 10 MiB, recognised by their content, with a header of at most 24,000,000
// pixels (checked before any pixel is decoded), returned upright and reduced to at most 2048
// pixels on the long side. Nothing for anything else: no other format (TIFF, HEIF, BMP, SVG, …)
// ever reaches a decoder from here.
inline constexpr qint64 AttachmentImageMaximumBytes = 10'485'760;

// Whether Qt's name of an image format is one of the attachment image types.
bool isAttachmentImageType(const QByteArray& format);

// Blocking: callers run it off the main thread, as decodeAttachmentImageOffMainThread does.
std::optional<QImage> decodeAttachmentImage(const QByteArray& bytes);

// decodeAttachmentImage on the thread pool; resumes on the caller's thread. Only the QImage
// crosses threads.
QCoro::Task<std::optional<QImage>> decodeAttachmentImageOffMainThread(QByteArray bytes);
