#include "content/MacPhotoEncoder.h"

#include "support/PhotoSamples.h"
#include "support/TaskRunner.h"

#include <QImage>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

using EncodeError = MacPhotoEncoder::EncodeError;

bool isJpeg(const QByteArray& bytes)
{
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
    EXPECT_EQ(jpegs[0], MacPhotoEncoder::jpeg(flat, 1280, 0.78));
    EXPECT_EQ(decoded(jpegs[0]).size(), QSize(200, 100));
}

TEST(MacPhotoEncoder, scalesHalvesAwayFromZeroAndPaintsTransparencyWhite)
{
    QImage clear(2560, 1001, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    const std::optional<QByteArray> bytes = MacPhotoEncoder::jpeg(clear, 1280, 0.78);
    ASSERT_TRUE(bytes);
    const QImage image = decoded(*bytes);
    EXPECT_EQ(image.size(), QSize(1280, 501));  // 1001 × 0.5 = 500.5
    EXPECT_GE(qGray(image.pixel(640, 250)), 250);
    EXPECT_FALSE(MacPhotoEncoder::jpeg(QImage(), 1280, 0.78));
}

TEST(MacPhotoEncoder, leavesTheSourcesMetadataOut)
{
    QImage photo = samplePhoto({300, 200});
    photo.setText(u"Comment"_s, u"taken at 12 Harbour Lane"_s);
    photo.setDotsPerMeterX(11811);
    for (const QByteArray& jpeg : MacPhotoEncoder::encode({photo}, MacPhotoEncoder::RelayBudget)) {
        EXPECT_FALSE(jpeg.contains("Harbour"));
        EXPECT_TRUE(decoded(jpeg).textKeys().isEmpty());
    }
}

TEST(MacPhotoEncoder, failuresCarryTheirTextsAndLeaveNothingHalfDone)
{
    const QImage photo = samplePhoto({64, 48});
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
            ADD_FAILURE() << row.what << ": no error";
        } catch (const EncodeError& error) {
            EXPECT_EQ(error.kind(), row.kind) << row.what;
            EXPECT_EQ(error.localizedDescription(), row.text) << row.what;
        }
    }
    EXPECT_EQ(MacPhotoEncoder::bitmaps({photo, photo}).size(), 2);
}

TEST(MacPhotoEncoder, encodesOffTheMainThreadAndHandsBackTheJpegsOrTheError)
{
    const QList<QImage> photos{samplePhoto({640, 480})};
    runTask([&photos]() -> QCoro::Task<> {
        const QList<QByteArray> jpegs = co_await MacPhotoEncoder::encodeOffMainThread(photos, 20'000);
        EXPECT_EQ(jpegs, MacPhotoEncoder::encode(photos, 20'000));
        try {
            co_await MacPhotoEncoder::encodeOffMainThread(photos, 10);
            ADD_FAILURE() << "no error";
        } catch (const EncodeError& error) {
            EXPECT_EQ(error.kind(), EncodeError::Kind::ExceedsLimit);
        }
    });
}
