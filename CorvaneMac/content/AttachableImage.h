#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

// Limits on what can be attached to a reply: the file or pasted bytes, the pixels the header
// declares (checked before anything is decoded, so a small file claiming a huge image is refused),
// and the long side the decoded image is reduced to.
inline constexpr qint64 AttachableImageMaximumBytes = 26'214'400;
inline constexpr qint64 AttachableImageMaximumPixels = 24'000'000;
inline constexpr int AttachableImageMaximumSide = 2048;

struct AttachedImage {
    QImage image;
    QString name;  // the file's last path component; empty for an image without a file
};

// True for the photo formats we decode; anything else a decoder plugin might read (vector images,
// icon and text-based formats) is refused.
bool isAttachableImageFormat(const QByteArray& format);

// True when the file's name says it holds an image of a format we decode, judged by the name
// alone so that nothing is read; the bytes still decide once it is read.
bool namesAttachableImageFile(const QString& path);

// Decodes bytes of an allowed format within the limits above; nothing when any check fails.
// Blocking: run it off the main thread.
std::optional<QImage> decodeAttachableImage(const QByteArray& bytes);

// Reads a local image file for attaching: only a regular file, never through a final symbolic
// link, of 1 byte up to AttachableImageMaximumBytes, opened without blocking so a FIFO or device
// under the name is refused at once. Blocking: run it off the main thread.
std::optional<QImage> loadAttachableImage(const QString& path);

// Reads the local files of the URLs off the main thread and keeps, in order, those that could be
// read, named by their last path component. URLs that are not local files are skipped.
QCoro::Task<QList<AttachedImage>> loadAttachableImages(QList<QUrl> urls);
