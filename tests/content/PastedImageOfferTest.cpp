/*
 * Checks when clipboard data counts as a pasted image and what is loaded from it. Each test fills
 * a QMimeData with URLs, text or image bytes, reads a PastedImageOffer from it and, where the
 * outcome matters, loads the images through the fixture. Together they fix the order of
 * preference: image files first, then text that is not blank, then a bare image.
 */
#include "content/PastedImageOffer.h"

#include "platform/SharedFileFixture.h"
#include "support/PhotoSamples.h"
#include "support/TaskRunner.h"

#include <QDir>
#include <QMimeData>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QByteArray pngOf(QSize size)
{
    return encodedImage(samplePhoto(size), "png");
}

class PastedImageOfferTest : public SharedFileFixture {
protected:
    // Goes the whole way of a paste, from reading the offer to running the loading task to its
    // end. The name passed here is for image bytes, which bring none; files keep their own.
    QList<AttachedImage> loaded(const QMimeData& data)
    {
        return runTask(loadOfferedImages(PastedImageOffer::from(&data), u"Pasted image.jpg"_s));
    }
};

}  // namespace

TEST_F(PastedImageOfferTest, filesTakeThePasteOverTextAndAreNamedByTheirFiles)
{
    writeFile(u"shot.png"_s, pngOf({40, 30}));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path(u"shot.png"_s)), QUrl(u"https://example.invalid/a.png"_s)});
    // File managers put the path on the clipboard as text too, so this text must not win over the
    // file.
    data.setText(u"file:///somewhere/shot.png"_s);
    const PastedImageOffer offer = PastedImageOffer::from(&data);
    EXPECT_EQ(offer.fileUrls.size(), 1);  // the remote URL is no file to read
    EXPECT_TRUE(offer.takesPaste());
    const QList<AttachedImage> images = loaded(data);
    ASSERT_EQ(images.size(), 1);
    EXPECT_EQ(images[0].name, u"shot.png"_s);
    EXPECT_EQ(images[0].image.size(), QSize(40, 30));
}

// Without an image among the copied files the offer has to step back, or pasting would do nothing
// where the path could go in as text.
TEST_F(PastedImageOfferTest, copiedFilesThatAreNoImagesLetTheTextPasteThrough)
{
    writeFile(u"notes.txt"_s, "shopping list\n");
    writeFile(u"README"_s, "read me\n");
    writeFile(u"paper.pdf"_s, "%PDF-1.4\n");
    writeFile(u"drawing.svg"_s, "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
    // A folder is also a local file URL, so being local is not enough to be offered.
    QDir(folder()).mkdir(u"Holiday"_s);
    const char* const names[] = {"notes.txt", "README", "paper.pdf", "drawing.svg", "Holiday"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // What a file manager puts on the clipboard for a copied file: its URL, and its path as text.
        QMimeData copied;
        copied.setUrls({QUrl::fromLocalFile(path(QString::fromLatin1(name)))});
        copied.setText(path(QString::fromLatin1(name)));
        const PastedImageOffer offer = PastedImageOffer::from(&copied);
        EXPECT_TRUE(offer.fileUrls.isEmpty());
        EXPECT_FALSE(offer.takesPaste());
    }

    // The suffix is in capitals, so it has to be matched without regard to case.
    writeFile(u"shot.JPG"_s, encodedImage(samplePhoto({30, 20}), "jpeg"));
    QMimeData mixed;
    mixed.setUrls({QUrl::fromLocalFile(path(u"notes.txt"_s)), QUrl::fromLocalFile(path(u"shot.JPG"_s))});
    const PastedImageOffer offer = PastedImageOffer::from(&mixed);
    // In a mixed copy the text file is dropped and the image alone is enough to take the paste.
    EXPECT_EQ(offer.fileUrls, QList{QUrl::fromLocalFile(path(u"shot.JPG"_s))});
    EXPECT_TRUE(offer.takesPaste());
}

TEST_F(PastedImageOfferTest, aBareImageIsTakenOnlyWithoutTextToPasteInstead)
{
    QMimeData bare;
    bare.setData(u"image/png"_s, pngOf({50, 20}));
    EXPECT_TRUE(PastedImageOffer::from(&bare).takesPaste());
    const QList<AttachedImage> images = loaded(bare);
    ASSERT_EQ(images.size(), 1);
    EXPECT_EQ(images[0].name, u"Pasted image.jpg"_s);
    EXPECT_EQ(images[0].image.size(), QSize(50, 20));

    QMimeData withText;
    withText.setData(u"image/png"_s, pngOf({50, 20}));
    withText.setText(u"  a caption  "_s);
    EXPECT_FALSE(PastedImageOffer::from(&withText).takesPaste());
    // Loading agrees with takesPaste: an offer that leaves the paste to the text yields no image
    // either.
    EXPECT_TRUE(loaded(withText).isEmpty());

    QMimeData blankText;
    blankText.setData(u"image/png"_s, pngOf({50, 20}));
    // Text of white space only counts as no text, so the image is still taken.
    blankText.setText(u" \n\t"_s);
    EXPECT_TRUE(PastedImageOffer::from(&blankText).takesPaste());

    QMimeData nothing;
    nothing.setText(u"just words"_s);
    EXPECT_FALSE(PastedImageOffer::from(&nothing).takesPaste());
}

TEST_F(PastedImageOfferTest, pastedBytesMeetTheSameLimitsAsFiles)
{
    QMimeData data;
    // The bytes are few but would decode to a huge picture, so the refusal must come from loading
    // and not from the size of the data.
    data.setData(u"image/png"_s, decompressionBomb());
    EXPECT_TRUE(loaded(data).isEmpty());

    QMimeData huge;
    // A valid small image is padded with zeros to one byte over the maximum, so its length is the
    // only ground for refusing it. The offer already does so, before anything is loaded.
    huge.setData(u"image/png"_s, pngOf({8, 8}).leftJustified(AttachableImageMaximumBytes + 1, '\0'));
    EXPECT_FALSE(PastedImageOffer::from(&huge).takesPaste());
}

TEST_F(PastedImageOfferTest, unreadableFilesFallBackToTheBareImage)
{
    // The name looks like an image, but opening a pipe for reading normally waits for a writer.
    // The load must give up on it instead of hanging, and then use the bytes offered beside it.
    makeFifo(u"pipe.png"_s);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path(u"pipe.png"_s))});
    data.setData(u"image/png"_s, pngOf({12, 10}));
    const QList<AttachedImage> images = loaded(data);
    ASSERT_EQ(images.size(), 1);
    EXPECT_EQ(images[0].name, u"Pasted image.jpg"_s);
}
