/*
 * Checks the decoding of attachments held in memory: which types are taken, how large they may be,
 * and how large images are reduced. decodeAttachmentImage() gives an image or an empty optional,
 * and the variant for use off the main thread must agree with it. The helpers take small real
 * files and overwrite the size fields in their headers, so that a huge claim costs neither memory
 * nor time to prepare. Damaged files are tried too, by cutting and by flipping bytes at many
 * places.
 */
#include "content/AttachmentImage.h"

#include "content/detail/BoundedImageReader.h"
#include "support/PhotoSamples.h"
#include "support/TaskRunner.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// One bit a pixel keeps huge images cheap: 6000 by 4000 takes 3,000,000 bytes in memory and far
// fewer as a PNG of one colour. The dimensions can thus reach their limit while the byte size
// stays well below its own.
QByteArray monoPng(QSize size)
{
    QImage image(size, QImage::Format_Mono);
    image.fill(1);
    return encodedImage(image, "png");
}

// The size is that of the stored pixels. The turn is only recorded in the file, so a reader that
// applies a quarter turn swaps the sides.
QByteArray jpegWithOrientation(QSize size, QImageIOHandler::Transformations transformation)
{
    QByteArray bytes;
    QBuffer device(&bytes);
    device.open(QIODevice::WriteOnly);
    QImageWriter writer(&device, "jpeg");
    writer.setTransformation(transformation);
    writer.write(samplePhoto(size));
    return bytes;
}

// The PNG with its header claiming another size, its checksum made to match, so only the size
// check can refuse it.
QByteArray pngClaiming(QByteArray png, quint32 width, quint32 height)
{
    // A PNG starts with 8 bytes of signature, then the length and the type of the header chunk at
    // 8 and 12. Width and height follow at 16 and 20, most significant byte first.
    qToBigEndian(width, png.data() + 16);
    qToBigEndian(height, png.data() + 20);
    // The checksum covers the 4 bytes of the type and the 13 of header data, 17 from offset 12,
    // and is stored right behind them at 29. It must be computed after both sizes are written.
    qToBigEndian(crc32(QByteArrayView(png).sliced(12, 17)), png.data() + 29);
    return png;
}

// The JPEG with its frame header claiming another size.
QByteArray jpegClaiming(QByteArray jpeg, quint16 width, quint16 height)
{
    // Finds the frame header of a baseline JPEG, which must be present for the offsets to hold.
    // After the 2-byte marker come 2 bytes of length and 1 of precision, so height is at 5 and
    // width, in second place, at 7.
    const qsizetype frame = jpeg.indexOf("\xFF\xC0");
    qToBigEndian(height, jpeg.data() + frame + 5);
    qToBigEndian(width, jpeg.data() + frame + 7);
    return jpeg;
}

// The GIF of encodedGif with its screen and first image claiming another size.
QByteArray gifClaiming(QByteArray gif, quint16 width, quint16 height)
{
    // A GIF stores numbers with the least significant byte first. The screen size follows the
    // 6-byte signature.
    qToLittleEndian(width, gif.data() + 6);
    qToLittleEndian(height, gif.data() + 8);
    // 6 bytes of signature, 7 of screen description and 256 colours of 3 bytes put the image
    // descriptor at 781. Its width comes after 1 byte of separator and 4 of position.
    const qsizetype image = 13 + 3 * 256;  // after encodedGif's global palette
    qToLittleEndian(width, gif.data() + image + 5);
    qToLittleEndian(height, gif.data() + image + 7);
    return gif;
}

// The lossy WebP with its key frame claiming another size (14 bits a side).
QByteArray webpClaiming(QByteArray webp, quint16 width, quint16 height)
{
    // These three bytes are the start code of a key frame, and the two sizes follow it directly.
    // The upper 2 bits of each field hold a scale, which the mask leaves at zero.
    const qsizetype start = webp.indexOf("\x9D\x01\x2A");
    qToLittleEndian(quint16(width & 0x3FFF), webp.data() + start + 3);
    qToLittleEndian(quint16(height & 0x3FFF), webp.data() + start + 5);
    return webp;
}

}  // namespace

TEST(AttachmentImage, decodesThePhotoTypesWithinTheirLimits)
{
    const QImage picture = samplePhoto({100, 50});
    // No size means that the bytes must be refused. 6000 by 4000 is 24,000,000 pixels and passes,
    // while one more row makes 24,006,000 and fails. What passes is reduced to a long side of
    // 2048, so 1000 by 4096 is halved to 500 by 2048. The zeros added by leftJustified() come
    // after the end of the PNG and change only its byte count.
    const struct {
        const char* name;
        QByteArray bytes;
        std::optional<QSize> size;
    } cases[] = {
        {"pngAtTheLimit", monoPng({6000, 4000}), QSize(2048, 1365)},
        {"pngOnePixelRowOver", monoPng({6000, 4001}), std::nullopt},
        // Held whole at eight bytes a pixel before it is reduced: 192 MB.
        {"deepPngAtTheLimit", blackDeepPng({6000, 4000}), QSize(2048, 1365)},
        {"tallPngReducedByItsHeight", monoPng({1000, 4096}), QSize(500, 2048)},
        {"gifAtItsOwnSize", encodedGif(picture), QSize(100, 50)},
        {"jpeg", encodedImage(picture, "jpeg"), QSize(100, 50)},
        {"webp", encodedImage(picture, "webp"), QSize(100, 50)},
        {"jpegTurnedUpright", jpegWithOrientation({120, 40}, QImageIOHandler::TransformationRotate90),
         QSize(40, 120)},
        {"tiff", encodedImage(picture, "tiff"), std::nullopt},
        {"bmp", encodedImage(picture, "bmp"), std::nullopt},
        {"ppm", encodedImage(picture, "ppm"), std::nullopt},
        {"svg", "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>", std::nullopt},
        {"empty", QByteArray(), std::nullopt},
        {"notAnImage", "GIF8 but not really", std::nullopt},
        {"pngOfTheByteLimit", encodedImage(picture, "png").leftJustified(AttachmentImageMaximumBytes, '\0'),
         QSize(100, 50)},
        {"pngOneByteOver", encodedImage(picture, "png").leftJustified(AttachmentImageMaximumBytes + 1, '\0'),
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QImage> image = decodeAttachmentImage(c.bytes);
        // Has to stop the test on a mismatch, because c.size is dereferenced below whenever there
        // is an image.
        ASSERT_EQ(image.has_value(), c.size.has_value());
        if (image) {
            EXPECT_EQ(image->size(), *c.size);
        }
    }
    EXPECT_TRUE(isAttachmentImageType("JPEG"));
    EXPECT_FALSE(isAttachmentImageType("jpg"));  // Qt names the format it reads "jpeg"
}

TEST(AttachmentImage, refusesHugeHeadersWithoutDecodingAndSurvivesMutatedFiles)
{
    const QImage picture = samplePhoto({64, 48});
    // The claims fit their fields, so they reach the decoder as written: 65,000 is within 16 bits
    // and 16,000 within the 14 of WebP. 0x80000000 is one more than a signed 32-bit number can
    // hold.
    const struct {
        const char* name;
        QByteArray bytes;
    } claims[] = {
        {"png", pngClaiming(encodedImage(picture, "png"), 60'000, 40'000)},
        {"pngNegative", pngClaiming(encodedImage(picture, "png"), 0x80000000u, 48)},
        {"pngZeroWide", pngClaiming(encodedImage(picture, "png"), 0, 48)},
        {"jpeg", jpegClaiming(encodedImage(picture, "jpeg"), 65'000, 65'000)},
        {"jpegZeroHigh", jpegClaiming(encodedImage(picture, "jpeg"), 64, 0)},
        {"gif", gifClaiming(encodedGif(picture), 65'000, 65'000)},
        {"webp", webpClaiming(encodedImage(picture, "webp"), 16'000, 16'000)},
    };
    for (const auto& c : claims) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(decodeAttachmentImage(c.bytes));
    }
    EXPECT_FALSE(decodeAttachmentImage(decompressionBomb()));

    // Cut short or with a flipped byte anywhere, a file decodes to something within the limits or
    // to nothing; under the address sanitiser, never out of bounds.
    for (const char* format : {"png", "jpeg", "gif", "webp"}) {
        const QImage photo = samplePhoto({96, 64}, 3);
        // Qt reads GIF but does not write it, hence the separate encoder.
        const QByteArray whole = qstrcmp(format, "gif") == 0 ? encodedGif(photo) : encodedImage(photo, format);
        // Tries about a hundred places whatever the length of the file. The lower bound of 1 keeps
        // the loop moving for files shorter than 97 bytes. Each place serves twice, as the length
        // of the cut file and as the index of the flipped byte.
        for (qsizetype cut = 1; cut < whole.size(); cut += std::max<qsizetype>(1, whole.size() / 97)) {
            SCOPED_TRACE(std::string(format) + " cut at " + std::to_string(cut));
            const std::optional<QImage> truncated = decodeAttachmentImage(whole.left(cut));
            if (truncated) {
                // Cutting leaves the header as it was, so no more than the real long side of 96
                // can come out.
                EXPECT_LE(std::max(truncated->width(), truncated->height()), 96);
            }
            QByteArray flipped = whole;
            flipped[cut] = char(~flipped[cut]);
            const std::optional<QImage> mutated = decodeAttachmentImage(flipped);
            if (mutated) {
                // The flipped byte may lie in the header and raise the claimed size, so only the
                // general limit can be expected here.
                EXPECT_LE(std::max(mutated->width(), mutated->height()), ImageReadLimits::MaximumSide);
            }
        }
    }
}

TEST(AttachmentImage, decodersAreHeldToTheAllocationOfAFullSizeImage)
{
    // Qt's limit counts whole MiB: 24,000,000 pixels at sixteen bytes need 367.
    ASSERT_TRUE(decodeAttachmentImage(encodedImage(samplePhoto({8, 8}), "png")));
    EXPECT_EQ(QImageReader::allocationLimit(), ImageReadLimits::DecoderAllocationMiB);
    // 384,000,000 bytes are 366.2 MiB. Rounding down to 366 would refuse the largest permitted
    // image.
    EXPECT_EQ(ImageReadLimits::DecoderAllocationMiB, 367);
}

TEST(AttachmentImage, decodesOffTheMainThreadToTheSameImage)
{
    const QByteArray png = encodedImage(samplePhoto({300, 200}), "png");
    const std::optional<QImage> image = runTask(decodeAttachmentImageOffMainThread(png));
    ASSERT_TRUE(image);
    // Compares the pixels as well as the size with those of the direct call.
    EXPECT_EQ(*image, *decodeAttachmentImage(png));
    EXPECT_FALSE(runTask(decodeAttachmentImageOffMainThread("nothing")));
}
