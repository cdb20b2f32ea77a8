/*
 * Checks which files a user may attach as pictures and what image comes out. loadAttachableImage()
 * takes a URL and judges the kind of entry, its size and its content, while
 * decodeAttachableImage() starts from bytes already in memory. Either gives an empty optional on
 * refusal. loadAttachableImages() does the same for a batch as a task, which runTask() waits for,
 * and leaves out what cannot be read. The fixture supplies the files, links, pipes and sockets
 * that the tests point at.
 */
#include "content/AttachableImage.h"

#include "content/AttachmentImage.h"

#include "platform/SharedFileFixture.h"
#include "support/PhotoSamples.h"
#include "support/TaskRunner.h"

#include <QBuffer>
#include <QImageWriter>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Small enough to pass every limit on pixels, so that in the tests using it only the file around
// it can cause a refusal.
QByteArray smallPng()
{
    return encodedImage(samplePhoto({64, 48}), "png");
}

class AttachableImageTest : public SharedFileFixture {
protected:
    QUrl fileUrl(const QString& name) { return QUrl::fromLocalFile(path(name)); }

    // Makes a file of exactly the given size that still begins with a whole image. The size must
    // not be below that of head, or resize() would cut the image short.
    QString writeSized(const QString& name, const QByteArray& head, qint64 size)
    {
        writeFile(name, head);
        QFile file(path(name));
        EXPECT_TRUE(file.resize(size));  // sparse: the tail reads as zeros after the image's end
        return path(name);
    }
};

}  // namespace

TEST_F(AttachableImageTest, readsAPhotoFileReducedToTheLongSideLimitWhateverItsName)
{
    // The extension says nothing about a picture, so accepting this file proves that its content
    // is what counts.
    writeFile(u"holiday.notes"_s, encodedImage(samplePhoto({3000, 2000}), "jpeg"));
    const std::optional<QImage> image = loadAttachableImage(fileUrl(u"holiday.notes"_s));
    ASSERT_TRUE(image);
    // The long side goes from 3000 to 2048 and the short one follows: 2000 * 2048 / 3000 = 1365.3,
    // so 1365.
    EXPECT_EQ(image->size(), QSize(2048, 1365));

    writeFile(u"small.png"_s, smallPng());
    const std::optional<QImage> small = loadAttachableImage(fileUrl(u"small.png"_s));
    ASSERT_TRUE(small);
    EXPECT_EQ(small->size(), QSize(64, 48));  // never enlarged
}

TEST_F(AttachableImageTest, acceptsAFileOfExactlyTheSizeLimitAndRefusesOneByteMore)
{
    // Past the attachment size, a photo type is still attachable up to the file limit.
    const QString pastAttachments = writeSized(u"big.png"_s, smallPng(), AttachmentImageMaximumBytes + 1);
    // These are the bytes of the file that the next line accepts, refused here because the
    // attachment limit is passed by one byte.
    EXPECT_FALSE(decodeAttachmentImage(readFile(u"big.png"_s)));
    EXPECT_TRUE(loadAttachableImage(QUrl::fromLocalFile(pastAttachments)));
    EXPECT_TRUE(loadAttachableImage(QUrl::fromLocalFile(writeSized(u"limit.png"_s, smallPng(), AttachableImageMaximumBytes))));

    EXPECT_FALSE(loadAttachableImage(QUrl::fromLocalFile(writeSized(u"over.png"_s, smallPng(), AttachableImageMaximumBytes + 1))));
}

TEST_F(AttachableImageTest, refusesEntriesThatAreNotPlainNonEmptyFiles)
{
    writeFile(u"photo.png"_s, smallPng());
    writeFile(u"empty.png"_s, {});
    makeLink(u"link.png"_s, path(u"photo.png"_s));
    makeFifo(u"pipe.png"_s);
    makeFolder(u"folder.png"_s);
    makeSocket(u"socket.png"_s);
    // Shows that the photo loads under its own name, so the refusal of link.png below is due to
    // the link and not to its target.
    ASSERT_TRUE(loadAttachableImage(fileUrl(u"photo.png"_s)));

    // The names end in .png wherever possible, so the extension cannot be the reason for a
    // refusal. Nothing creates missing.png.
    const QStringList refused{path(u"empty.png"_s), path(u"link.png"_s),   path(u"pipe.png"_s),
                              path(u"folder.png"_s), path(u"socket.png"_s), path(u"missing.png"_s),
                              u"/dev/zero"_s};
    // Refused on its type: a wait for the pipe's writer or a read of /dev/zero would never end.
    for (const QString& entry : refused)
        EXPECT_FALSE(loadAttachableImage(QUrl::fromLocalFile(entry))) << entry.toStdString();
}

TEST_F(AttachableImageTest, refusesADecompressionBombBeforeDecodingIt)
{
    const QByteArray bomb = decompressionBomb();
    // The few bytes rule out the file size limit as the reason for the refusal; only the
    // dimensions in the header are left.
    ASSERT_LT(bomb.size(), 100'000);
    EXPECT_FALSE(decodeAttachableImage(bomb));
    writeFile(u"bomb.png"_s, bomb);
    EXPECT_FALSE(loadAttachableImage(fileUrl(u"bomb.png"_s)));
}

TEST_F(AttachableImageTest, takesScanAndDesktopFormatsButNoOtherDecoder)
{
    const QImage picture = samplePhoto({32, 24});
    // Written by hand, as SVG is drawn from text and has no pixels to encode.
    const QByteArray svg =
        "<svg xmlns='http://www.w3.org/2000/svg' width='32' height='24'><rect width='32' height='24'/></svg>";
    // The refused formats are real pictures as well. The list of accepted formats has to stop
    // them, since Qt may have a decoder installed for each.
    const struct {
        const char* format;
        QByteArray bytes;
        bool attachable;
    } cases[] = {
        {"png", encodedImage(picture, "png"), true},   {"jpeg", encodedImage(picture, "jpeg"), true},
        {"gif", encodedGif(picture), true},   {"webp", encodedImage(picture, "webp"), true},
        {"tiff", encodedImage(picture, "tiff"), true}, {"bmp", encodedImage(picture, "bmp"), true},
        {"xpm", encodedImage(picture, "xpm"), false},  {"ppm", encodedImage(picture, "ppm"), false},
        {"wbmp", encodedImage(picture, "wbmp"), false},  {"ico", encodedImage(picture, "ico"), false},
        {"svg", svg, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        // Empty bytes would be refused too, so a format that could not be written here would pass
        // as "not attachable" for the wrong reason.
        ASSERT_FALSE(c.bytes.isEmpty());
        const QString name = QString::fromLatin1(c.format).prepend(u"picture."_s);
        writeFile(name, c.bytes);
        const std::optional<QImage> image = loadAttachableImage(fileUrl(name));
        EXPECT_EQ(image.has_value(), c.attachable);
        if (image) {
            EXPECT_EQ(image->size(), QSize(32, 24));
        }
        // The bytes alone must give the same verdict as the file, as they carry no name to go by.
        EXPECT_EQ(decodeAttachableImage(c.bytes).has_value(), c.attachable);
    }
}

TEST_F(AttachableImageTest, readsOnlyLocalFilesAndTurnsPhotosUpright)
{
    EXPECT_FALSE(loadAttachableImage(QUrl(u"https://example.invalid/photo.png"_s)));
    EXPECT_FALSE(loadAttachableImage(QUrl()));

    QByteArray portrait;
    QBuffer device(&portrait);
    device.open(QIODevice::WriteOnly);
    QImageWriter writer(&device, "jpeg");
    // The JPEG keeps its pixels as 300 by 100 and only records the turn beside them. A reader that
    // ignores the record would return the wide image, one that applies it 100 by 300.
    writer.setTransformation(QImageIOHandler::TransformationRotate270);
    writer.write(samplePhoto({300, 100}));
    writeFile(u"portrait.jpg"_s, portrait);
    const std::optional<QImage> image = loadAttachableImage(fileUrl(u"portrait.jpg"_s));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(100, 300));
}

TEST_F(AttachableImageTest, loadsTheReadableFilesOfABatchInOrderOffTheMainThread)
{
    writeFile(u"first.png"_s, smallPng());
    writeFile(u"second.jpg"_s, encodedImage(samplePhoto({80, 60}, 2), "jpeg"));
    // Opening a pipe without a writer would block, so one such entry could hold up the whole
    // batch.
    makeFifo(u"pipe.png"_s);
    const QList<QUrl> urls{QUrl::fromLocalFile(path(u"first.png"_s)), QUrl::fromLocalFile(path(u"pipe.png"_s)),
                           QUrl(u"https://example.invalid/remote.png"_s),
                           QUrl::fromLocalFile(path(u"second.jpg"_s))};
    const QList<AttachedImage> images = runTask(loadAttachableImages(urls));
    // Four URLs go in and two images come out. The pipe and the remote address leave no gap, so a
    // result has to be matched by its name and not by its index in the input. The assertion also
    // guards the indexing below.
    ASSERT_EQ(images.size(), 2);
    EXPECT_EQ(images[0].name, u"first.png"_s);
    EXPECT_EQ(images[0].image.size(), QSize(64, 48));
    EXPECT_EQ(images[1].name, u"second.jpg"_s);
    EXPECT_EQ(images[1].image.size(), QSize(80, 60));
}
