#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

// The largest file (or pasted image) that can be attached.
inline constexpr qint64 AttachableImageMaximumBytes = 26'214'400;

struct AttachedImage {
    QImage image;
    QString name;  // the file's last path component; empty for an image without a file
};

// True for Qt's names of the formats an attached file may hold (aliases such as "jpg" and "tif"
// included): the attachment image types, TIFF, HEIF and BMP.
bool isAttachableImageFormat(const QByteArray& format);

// True when the file's name says it holds an image of a format we decode, judged by the name
// alone so that nothing is read; the bytes still decide once it is read.
bool namesAttachableImageFile(const QString& path);

// Decodes image bytes for attaching: as an attachment image first; failing that, up to
// AttachableImageMaximumBytes, an attachment image type (past the attachment size) or TIFF, HEIF
// or BMP, where a decoder for it is installed, with the same pixel limits. Nothing for any other
// format: no other decoder plugin gets the user's files. Blocking: run it off the main thread.
std::optional<QImage> decodeAttachableImage(const QByteArray& bytes);

// Reads an image file for attaching: only a local file URL naming a regular file (never through
// a final symbolic link) of 1 byte up to AttachableImageMaximumBytes, its size checked before a
// byte is read, opened without blocking so a FIFO or device under the name is refused at once;
// then decodeAttachableImage. Blocking: run it off the main thread.
std::optional<QImage> loadAttachableImage(const QUrl& url);

// Reads the files of the URLs off the main thread and keeps, in order, those that could be read,
// named by their last path component.
QCoro::Task<QList<AttachedImage>> loadAttachableImages(QList<QUrl> urls);
