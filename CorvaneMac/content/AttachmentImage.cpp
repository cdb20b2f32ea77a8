/*
 * Decodes image bytes through readBoundedImage with a fixed format list and byte limit, either
 * directly or as a pool task the caller awaits.
 */
#include "content/AttachmentImage.h"

#include "content/detail/BoundedImageReader.h"
#include "platform/OffMainThread.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<const char*, 4> AttachmentImageTypes{"png", "jpeg", "gif", "webp"};

}  // namespace

bool isAttachmentImageType(const QByteArray& format)
{
    // Case is ignored but aliases are not resolved: "PNG" matches, "jpg" does not.
    const QByteArray lower = format.toLower();
    return std::find(AttachmentImageTypes.begin(), AttachmentImageTypes.end(), lower) != AttachmentImageTypes.end();
}

std::optional<QImage> decodeAttachmentImage(const QByteArray& bytes)
{
    return readBoundedImage(bytes, {AttachmentImageMaximumBytes, AttachmentImageTypes});
}

QCoro::Task<std::optional<QImage>> decodeAttachmentImageOffMainThread(QByteArray bytes)
{
    // The closure owns the bytes, so they live until the worker is done.
    auto decode = [bytes = std::move(bytes)] { return decodeAttachmentImage(bytes); };
    co_return co_await runOffMainThread(std::move(decode));
}
