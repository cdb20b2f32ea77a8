/*
 * Checks what a drag offers as pictures: from() collects local files or, failing those, the bytes
 * of a bare image, and mayOffer() answers yes or no for the same data.
 */
#include "content/DroppedImageOffer.h"

#include <QMimeData>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(DroppedImageOffer, takesLocalFilesOnlyElseABareImage)
{
    QMimeData web;
    web.setUrls({QUrl(u"https://example.com/cat.png"_s)});
    EXPECT_TRUE(DroppedImageOffer::from(&web).isEmpty());
    EXPECT_FALSE(DroppedImageOffer::mayOffer(&web));

    QMimeData mixed;
    // The remote address is left out and the order of the rest is kept. The text file stays, so
    // the type of a file is not judged at this step.
    mixed.setUrls({QUrl(u"https://example.com/cat.png"_s), QUrl::fromLocalFile(u"/tmp/a b.png"_s),
                   QUrl::fromLocalFile(u"/tmp/notes.txt"_s)});
    mixed.setData(u"image/png"_s, "png bytes");
    const DroppedImageOffer files = DroppedImageOffer::from(&mixed);
    EXPECT_EQ(files.fileUrls, (QList<QUrl>{QUrl::fromLocalFile(u"/tmp/a b.png"_s),
                                           QUrl::fromLocalFile(u"/tmp/notes.txt"_s)}));
    EXPECT_TRUE(files.imageBytes.isEmpty()) << "files first";

    QMimeData bare;
    bare.setData(u"image/jpeg"_s, "jpeg bytes");
    EXPECT_TRUE(DroppedImageOffer::mayOffer(&bare));
    EXPECT_EQ(DroppedImageOffer::from(&bare).imageBytes, "jpeg bytes");

    QMimeData text;
    text.setText(u"hello"_s);
    EXPECT_FALSE(DroppedImageOffer::mayOffer(&text));
    EXPECT_TRUE(DroppedImageOffer::from(&text).isEmpty());
    // Missing data counts as an empty offer.
    EXPECT_TRUE(DroppedImageOffer::from(nullptr).isEmpty());
    EXPECT_EQ(DroppedImageOffer::imageName(), u"Dropped image.jpg"_s);
}

}  // namespace
