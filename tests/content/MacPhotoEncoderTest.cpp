/*
 * Checks MacPhotoEncoder by encoding painted or sample images and decoding the bytes again through
 * Qt to look at size, pixels and metadata. Where the choice of step matters, the bytes are
 * compared with what jpeg() writes at a known long side and quality, which pins both. Near the
 * end, a test rebuilds the order of steps from LongSides and Qualities and replays the search, so
 * it doesn't depend on how large a JPEG turns out.
 */
#include "content/MacPhotoEncoder.h"

#include "support/PhotoSamples.h"
#include "support/TaskRunner.h"

#include <QColorSpace>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

using EncodeError = MacPhotoEncoder::EncodeError;

bool isJpeg(const QByteArray& bytes)
{
    // A start marker with the first byte of the marker after it, and the end marker: a stream that
    // was cut short fails as well.
    return bytes.startsWith("\xFF\xD8\xFF") && bytes.endsWith("\xFF\xD9");
}

QImage decoded(const QByteArray& jpeg)
{
    return QImage::fromData(jpeg, "jpeg");
}

qint64 totalBytes(const QList<QByteArray>& jpegs)
{
    qint64 total = 0;
    for (const QByteArray& jpeg : jpegs)
        total += jpeg.size();
    return total;
}

}  // namespace

TEST(MacPhotoEncoder, bringsATwelveMegapixelPhotoUnderTheRelayBudget)
{
    const QList<QByteArray> jpegs = MacPhotoEncoder::encode({samplePhoto({4000, 3000})}, MacPhotoEncoder::RelayBudget);
    ASSERT_EQ(jpegs.size(), 1);
    EXPECT_LE(jpegs[0].size(), MacPhotoEncoder::RelayBudget);
    EXPECT_TRUE(isJpeg(jpegs[0]));
    const QImage image = decoded(jpegs[0]);
    // Must stop here: a null image is 0 × 0 and would pass both checks below.
    ASSERT_FALSE(image.isNull());
    EXPECT_LE(image.width(), 1280);
    EXPECT_EQ(image.width() * 3, image.height() * 4);  // the ladder's sides all keep 4:3 exactly
}

TEST(MacPhotoEncoder, fitsFourPhotosTogetherAtOneSharedStep)
{
    QList<QImage> photos;
    for (quint32 seed = 1; seed <= 4; ++seed)
        photos.append(samplePhoto({2048, 1536}, seed));
    const QList<QByteArray> jpegs = MacPhotoEncoder::encode(photos, MacPhotoEncoder::RelayBudget);
    ASSERT_EQ(jpegs.size(), 4);
    EXPECT_LE(totalBytes(jpegs), MacPhotoEncoder::RelayBudget);
    // All four sources have one shape, so equal decoded sizes mean the same long side.
    const QSize shared = decoded(jpegs[0]).size();
    for (const QByteArray& jpeg : jpegs) {
        EXPECT_TRUE(isJpeg(jpeg));
        EXPECT_EQ(decoded(jpeg).size(), shared);
    }
    // A larger step would not have fitted: the first combination that fits wins.
    EXPECT_LT(shared.width(), 1280);
}

TEST(MacPhotoEncoder, takesTheFirstStepWhenItFitsAndNeverEnlarges)
{
    QImage flat(200, 100, QImage::Format_RGB32);
    flat.fill(Qt::darkCyan);
    const QList<QByteArray> jpegs = MacPhotoEncoder::encode({flat}, MacPhotoEncoder::RelayBudget);
    ASSERT_EQ(jpegs.size(), 1);
    // Equal bytes pin the quality too, which the size can't show: a 200 × 100 image keeps its size
    // at any larger side.
    EXPECT_EQ(jpegs[0], MacPhotoEncoder::jpeg(flat, 1280, 0.78));
    EXPECT_EQ(decoded(jpegs[0]).size(), QSize(200, 100));
}

TEST(MacPhotoEncoder, scalesHalvesAwayFromZeroAndPaintsTransparencyWhite)
{
    // Halving the width halves the height onto a tie: 501 only if rounded away from zero, 500 if
    // truncated or rounded to even.
    QImage clear(2560, 1001, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    const std::optional<QByteArray> bytes = MacPhotoEncoder::jpeg(clear, 1280, 0.78);
    ASSERT_TRUE(bytes);
    const QImage image = decoded(*bytes);
    EXPECT_EQ(image.size(), QSize(1280, 501));  // 1001 × 0.5 = 500.5
    // Qt::transparent is black with no alpha and JPEG stores no alpha, so without a white ground
    // this pixel would be near 0. The margin of 5 allows for lossy coding.
    EXPECT_GE(qGray(image.pixel(640, 250)), 250);
    EXPECT_FALSE(MacPhotoEncoder::jpeg(QImage(), 1280, 0.78));
}

TEST(MacPhotoEncoder, leavesTheSourcesMetadataOut)
{
    QImage photo = samplePhoto({300, 200});
    // Qt's JPEG writer puts an image's text keys into the file, so they have to be dropped before
    // writing.
    photo.setText(u"Comment"_s, u"taken at 12 Harbour Lane"_s);
    photo.setDotsPerMeterX(11811);
    for (const QByteArray& jpeg : MacPhotoEncoder::encode({photo}, MacPhotoEncoder::RelayBudget)) {
        // The raw bytes are searched too, which finds text that decoding doesn't hand back as a
        // key.
        EXPECT_FALSE(jpeg.contains("Harbour"));
        EXPECT_TRUE(decoded(jpeg).textKeys().isEmpty());
    }
}

TEST(MacPhotoEncoder, failuresCarryTheirTextsAndLeaveNothingHalfDone)
{
    const QImage photo = samplePhoto({64, 48});
    // Each row is a call that must throw, with the kind and text expected. One null image among
    // good ones fails the whole call, and the limit's text stays the same for a budget of 200
    // bytes: it doesn't follow the argument.
    const struct {
        const char* what;
        std::function<void()> call;
        EncodeError::Kind kind;
        QString text;
    } cases[] = {
        {"no images", [] { MacPhotoEncoder::encode({}, MacPhotoEncoder::RelayBudget); }, EncodeError::Kind::Empty,
         u"Select at least one image."_s},
        {"five images", [&] { MacPhotoEncoder::bitmaps(QList<QImage>(5, photo)); }, EncodeError::Kind::TooMany,
         u"You can attach up to 4 images at a time."_s},
        {"five to encode", [&] { MacPhotoEncoder::encode(QList<QImage>(5, photo), MacPhotoEncoder::RelayBudget); },
         EncodeError::Kind::TooMany, u"You can attach up to 4 images at a time."_s},
        {"an image without pixels", [&] { MacPhotoEncoder::bitmaps({photo, QImage()}); },
         EncodeError::Kind::InvalidImage, u"Couldn't read that image."_s},
        {"a budget no step meets", [&] { MacPhotoEncoder::encode({photo}, 200); }, EncodeError::Kind::ExceedsLimit,
         u"Images exceed the 72 KB relay limit."_s},
    };
    for (const auto& row : cases) {
        try {
            row.call();
            // Reached only when the call returns normally, so a missing error can't pass
            // unnoticed.
            ADD_FAILURE() << row.what << ": no error";
        } catch (const EncodeError& error) {
            EXPECT_EQ(error.kind(), row.kind) << row.what;
            EXPECT_EQ(error.localizedDescription(), row.text) << row.what;
        }
    }
    // The same image twice counts as two; duplicates aren't merged.
    EXPECT_EQ(MacPhotoEncoder::bitmaps({photo, photo}).size(), 2);
}

TEST(MacPhotoEncoder, encodesOffTheMainThreadAndHandsBackTheJpegsOrTheError)
{
    const QList<QImage> photos{samplePhoto({640, 480})};
    // The coroutine reads photos through a reference after it has been suspended, so the list has
    // to outlive the task.
    runTask([&photos]() -> QCoro::Task<> {
        const QList<QByteArray> jpegs = co_await MacPhotoEncoder::encodeOffMainThread(photos, 20'000);
        EXPECT_EQ(jpegs, MacPhotoEncoder::encode(photos, 20'000));
        try {
            // No JPEG is as short as ten bytes, so no step can fit. The error has to surface at
            // the co_await with its type kept, or the catch below misses it.
            co_await MacPhotoEncoder::encodeOffMainThread(photos, 10);
            ADD_FAILURE() << "no error";
        } catch (const EncodeError& error) {
            EXPECT_EQ(error.kind(), EncodeError::Kind::ExceedsLimit);
        }
    });
}

namespace {

// One combination the search can try, handed to jpeg() unchanged.
struct Step {
    int longSide = 0;
    double quality = 0;
};

// Whether the JPEGs fit the budget together, in bytes and as Base64.
bool fits(const QList<QByteArray>& jpegs, qint64 budget)
{
    // Each JPEG is padded to whole groups of four characters on its own: 10 bytes make (10 + 2) /
    // 3 * 4 = 16.
    qint64 base64 = 0;
    for (const QByteArray& jpeg : jpegs)
        base64 += (jpeg.size() + 2) / 3 * 4;
    return totalBytes(jpegs) <= budget && base64 <= budget / 3 * 4 + 16;
}

// An image that jpeg() refuses leaves an empty entry, so the list stays in step with the images
// and can be compared with encode()'s whole result.
QList<QByteArray> jpegsAt(const QList<QImage>& images, Step step)
{
    QList<QByteArray> jpegs;
    for (const QImage& image : images)
        jpegs.append(MacPhotoEncoder::jpeg(image, step.longSide, step.quality).value_or(QByteArray()));
    return jpegs;
}

// The order matters, since the first step that fits wins: all qualities of one side come before
// the next side.
QList<Step> ladder()
{
    QList<Step> steps;
    for (const int side : MacPhotoEncoder::LongSides) {
        for (const double quality : MacPhotoEncoder::Qualities)
            steps.append({side, quality});
    }
    return steps;
}

}  // namespace

TEST(MacPhotoEncoder, theFirstStepAtWhichAllPhotosFitTogetherWinsForAllOfThem)
{
    // Qt's JPEG sizes are its own: what holds is the rule, not a particular step.
    QImage flat(900, 700, QImage::Format_RGB32);
    flat.fill(Qt::darkGreen);  // alone it would fit at the largest step
    const QList<QImage> photos{samplePhoto({1400, 1050}, 7), flat, samplePhoto({700, 1400}, 8),
                               samplePhoto({1200, 1200}, 9)};
    const QList<QByteArray> jpegs = MacPhotoEncoder::encode(photos, MacPhotoEncoder::RelayBudget);
    ASSERT_EQ(jpegs.size(), photos.size());
    EXPECT_TRUE(fits(jpegs, MacPhotoEncoder::RelayBudget));
    for (const QByteArray& jpeg : jpegs)
        EXPECT_TRUE(isJpeg(jpeg));

    // One shared step, in order: each JPEG is the one jpeg() writes for its own photo there, and
    // no earlier step fits.
    const QList<Step> steps = ladder();
    // encode() doesn't tell which step it took, so the first photo's bytes reveal it. That photo
    // is 1400 wide and is really scaled at 1280 and below; one smaller than several sides would
    // give the same bytes at each, and the first match could be a wrong step.
    const auto chosen = std::find_if(steps.begin(), steps.end(), [&](const Step& step) {
        return MacPhotoEncoder::jpeg(photos[0], step.longSide, step.quality) == jpegs[0];
    });
    // chosen is dereferenced below, which the end iterator doesn't allow.
    ASSERT_NE(chosen, steps.end());
    EXPECT_EQ(jpegsAt(photos, *chosen), jpegs);
    EXPECT_LT(chosen->longSide, 1280);
    for (auto earlier = steps.begin(); earlier != chosen; ++earlier)
        EXPECT_FALSE(fits(jpegsAt(photos, *earlier), MacPhotoEncoder::RelayBudget)) << earlier->longSide;
}

TEST(MacPhotoEncoder, keepsOddShapesAndSmallScreenshotsAsTheyAre)
{
    // Scaled by 1280 / 5000, the width would be 0.256 and round to 0; it has to stay at one pixel.
    QImage strip(1, 5000, QImage::Format_RGB32);
    strip.fill(Qt::blue);
    const std::optional<QByteArray> thin = MacPhotoEncoder::jpeg(strip, 1280, 0.78);
    ASSERT_TRUE(thin);
    EXPECT_EQ(decoded(*thin).size(), QSize(1, 1280));

    QImage screenshot(800, 600, QImage::Format_RGB32);
    screenshot.fill(Qt::white);
    QPainter painter(&screenshot);
    // Bars of differing width stand in for lines of text. They stay inside the picture: the last
    // one ends at 20 + 29 * 19 + 9 = 580 of 600 rows.
    for (int line = 0; line < 30; ++line)
        painter.fillRect(40, 20 + line * 19, 300 + (line * 37) % 400, 9, Qt::darkGray);
    // Painting has to be finished before the image is copied and encoded.
    painter.end();
    const QList<QByteArray> jpegs = MacPhotoEncoder::encode({screenshot}, MacPhotoEncoder::RelayBudget);
    ASSERT_EQ(jpegs.size(), 1);
    EXPECT_EQ(jpegs[0], MacPhotoEncoder::jpeg(screenshot, 1280, 0.78));
    EXPECT_EQ(decoded(jpegs[0]).size(), QSize(800, 600));
}

TEST(MacPhotoEncoder, convertsTaggedColoursToSrgb)
{
    QImage wide(64, 64, QImage::Format_RGB32);
    wide.fill(qRgb(40, 160, 90));
    // This only tags the image: the numbers stay 40, 160, 90 but now mean a ProPhoto colour, which
    // the conversion below turns into the sRGB values to expect.
    wide.setColorSpace(QColorSpace(QColorSpace::ProPhotoRgb));
    const QColor expected = wide.convertedToColorSpace(QColorSpace::SRgb).pixelColor(32, 32);
    const std::optional<QByteArray> bytes = MacPhotoEncoder::jpeg(wide, 1280, 0.78);
    ASSERT_TRUE(bytes);
    const QImage image = decoded(*bytes);
    EXPECT_FALSE(image.colorSpace().isValid());  // no profile is carried: the pixels are sRGB
    const QColor written = image.pixelColor(32, 32);
    EXPECT_NEAR(written.red(), expected.red(), 4);
    EXPECT_NEAR(written.green(), expected.green(), 4);
    EXPECT_NEAR(written.blue(), expected.blue(), 4);
    // Red and green together move by more than 20, so at least one moves by more than 10. An
    // encoder that ignored the tag would therefore miss the tolerance of 4 above.
    EXPECT_GT(std::abs(expected.red() - 40) + std::abs(expected.green() - 160), 20);  // the tag matters
}
