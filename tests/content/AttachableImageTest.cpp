#include "content/AttachableImage.h"

#include "platform/SharedFileFixture.h"
#include "support/PhotoSamples.h"
#include "support/TaskRunner.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QByteArray smallPng()
{
    return encodedImage(samplePhoto({64, 48}), "png");
}

class AttachableImageTest : public SharedFileFixture {
protected:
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
    writeFile(u"holiday.notes"_s, encodedImage(samplePhoto({3000, 2000}), "jpeg"));
    const std::optional<QImage> image = loadAttachableImage(path(u"holiday.notes"_s));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(2048, 1365));

    writeFile(u"small.png"_s, smallPng());
    const std::optional<QImage> small = loadAttachableImage(path(u"small.png"_s));
    ASSERT_TRUE(small);
    EXPECT_EQ(small->size(), QSize(64, 48));  // never enlarged
}

TEST_F(AttachableImageTest, acceptsAFileOfExactlyTheSizeLimitAndRefusesOneByteMore)
{
    EXPECT_TRUE(loadAttachableImage(writeSized(u"limit.png"_s, smallPng(), AttachableImageMaximumBytes)));
    EXPECT_FALSE(loadAttachableImage(writeSized(u"over.png"_s, smallPng(), AttachableImageMaximumBytes + 1)));
}

TEST_F(AttachableImageTest, refusesEntriesThatAreNotPlainNonEmptyFiles)
{
    writeFile(u"photo.png"_s, smallPng());
    writeFile(u"empty.png"_s, {});
    makeLink(u"link.png"_s, path(u"photo.png"_s));
    makeFifo(u"pipe.png"_s);
    makeFolder(u"folder.png"_s);
    makeSocket(u"socket.png"_s);
    ASSERT_TRUE(loadAttachableImage(path(u"photo.png"_s)));

    const QStringList refused{path(u"empty.png"_s), path(u"link.png"_s),   path(u"pipe.png"_s),
                              path(u"folder.png"_s), path(u"socket.png"_s), path(u"missing.png"_s),
                              u"/dev/zero"_s};
    for (const QString& entry : refused) {
        QElapsedTimer elapsed;
        elapsed.start();
        EXPECT_FALSE(loadAttachableImage(entry)) << entry.toStdString();
        // Refused on its type, not after waiting for a writer or reading forever.
        EXPECT_LT(elapsed.elapsed(), 1000) << entry.toStdString();
    }
}

TEST_F(AttachableImageTest, refusesADecompressionBombBeforeDecodingIt)
{
    const QByteArray bomb = decompressionBomb();
    ASSERT_LT(bomb.size(), 100'000);
    EXPECT_FALSE(decodeAttachableImage(bomb));
    writeFile(u"bomb.png"_s, bomb);
    EXPECT_FALSE(loadAttachableImage(path(u"bomb.png"_s)));
}

TEST_F(AttachableImageTest, refusesFormatsOutsideThePhotoFormats)
{
    const QImage picture = samplePhoto({32, 24});
    const QByteArray svg =
        "<svg xmlns='http://www.w3.org/2000/svg' width='32' height='24'><rect width='32' height='24'/></svg>";
    const QList<std::pair<const char*, QByteArray>> others{
        {"xpm", encodedImage(picture, "xpm")}, {"ppm", encodedImage(picture, "ppm")}, {"svg", svg}};
    for (const auto& [format, bytes] : others) {
        EXPECT_FALSE(decodeAttachableImage(bytes)) << format;
        const QString name = QString::fromLatin1(format).prepend(u"picture."_s);
        writeFile(name, bytes);
        EXPECT_FALSE(loadAttachableImage(path(name))) << format;
    }
    for (const char* format : {"png", "jpeg", "bmp"})
        EXPECT_TRUE(decodeAttachableImage(encodedImage(picture, format))) << format;
}

TEST_F(AttachableImageTest, loadsTheReadableFilesOfABatchInOrderOffTheMainThread)
{
    writeFile(u"first.png"_s, smallPng());
    writeFile(u"second.jpg"_s, encodedImage(samplePhoto({80, 60}, 2), "jpeg"));
    makeFifo(u"pipe.png"_s);
    const QList<QUrl> urls{QUrl::fromLocalFile(path(u"first.png"_s)), QUrl::fromLocalFile(path(u"pipe.png"_s)),
                           QUrl(u"https://example.invalid/remote.png"_s),
                           QUrl::fromLocalFile(path(u"second.jpg"_s))};
    const QList<AttachedImage> images = runTask(loadAttachableImages(urls));
    ASSERT_EQ(images.size(), 2);
    EXPECT_EQ(images[0].name, u"first.png"_s);
    EXPECT_EQ(images[0].image.size(), QSize(64, 48));
    EXPECT_EQ(images[1].name, u"second.jpg"_s);
    EXPECT_EQ(images[1].image.size(), QSize(80, 60));
}
