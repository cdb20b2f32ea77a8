#include "design/MacSoftBlur.h"

#include <QImage>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Radii below the size where the blur halves the image and above it; 1.6 and 2 points at scale 2
// are the text shadow and the edge mask.
constexpr qreal Radii[] = {1.5, 3.2, 4, 6, 14};

QImage filled(int width, int height, QRgb pixel)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(pixel);
    return image;
}

struct Spread {
    double weight = 0;
    double centreX = 0;
    double deviationX = 0;
};

// The alpha of the image as a distribution along x: its total, mean and standard deviation.
Spread spreadOf(const QImage& image)
{
    Spread spread;
    double moment = 0;
    double square = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const double alpha = qAlpha(image.pixel(x, y));
            spread.weight += alpha;
            moment += alpha * x;
            square += alpha * x * x;
        }
    }
    spread.centreX = moment / spread.weight;
    spread.deviationX = std::sqrt(square / spread.weight - spread.centreX * spread.centreX);
    return spread;
}

}  // namespace

TEST(MacSoftBlur, aUniformMiddleStaysExactlyAsItWas)
{
    const QRgb colour = qRgba(40, 30, 60, 200);
    for (const qreal radius : Radii) {
        SCOPED_TRACE(testing::Message() << "radius " << radius);
        QImage image = filled(121, 97, colour);
        MacSoftBlur::blur(image, radius);
        const int margin = int(MacSoftBlur::reach(radius)) + 2;
        for (int y = margin; y < image.height() - margin; ++y) {
            for (int x = margin; x < image.width() - margin; ++x)
                ASSERT_EQ(image.pixel(x, y), colour) << "at " << x << ", " << y;
        }
        EXPECT_LT(qAlpha(image.pixel(0, 0)), qAlpha(colour)) << "beyond the image is transparent";
    }
}

TEST(MacSoftBlur, aBlockSpreadsAsAGaussianOfTheRadiusAroundItself)
{
    for (const qreal radius : Radii) {
        SCOPED_TRACE(testing::Message() << "radius " << radius);
        // A block about as wide as the radius keeps the rounding small next to the weight it spreads.
        const int block = 2 * int(std::ceil(radius));
        const int side = 2 * int(MacSoftBlur::reach(radius)) + block + 21;
        QImage image = filled(side, side, 0);
        for (int y = 0; y < block; ++y)
            for (int x = 0; x < block; ++x)
                image.setPixel(side / 2 + x, side / 2 + y, qRgba(255, 255, 255, 255));
        const Spread before = spreadOf(image);
        MacSoftBlur::blur(image, radius);
        const Spread after = spreadOf(image);
        EXPECT_NEAR(after.weight, before.weight, before.weight * 0.02) << "rounding loses little";
        EXPECT_NEAR(after.centreX, before.centreX, 0.1) << "nothing moves";
        const double added = std::sqrt(after.deviationX * after.deviationX - before.deviationX * before.deviationX);
        EXPECT_NEAR(added, radius, radius * 0.12);
    }
}

TEST(MacSoftBlur, premultipliedPixelsStayValidWhateverTheSize)
{
    QRandomGenerator random(42);
    for (const qreal radius : Radii) {
        for (const QSize size : {QSize(1, 1), QSize(3, 2), QSize(7, 5), QSize(33, 1), QSize(1, 20), QSize(64, 47)}) {
            SCOPED_TRACE(testing::Message() << "radius " << radius << ", " << size.width() << " × " << size.height());
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            for (int y = 0; y < size.height(); ++y) {
                for (int x = 0; x < size.width(); ++x) {
                    const int alpha = random.bounded(256);
                    image.setPixel(x, y, qRgba(random.bounded(alpha + 1), random.bounded(alpha + 1),
                                               random.bounded(alpha + 1), alpha));
                }
            }
            MacSoftBlur::blur(image, radius);
            ASSERT_EQ(image.size(), size);
            for (int y = 0; y < size.height(); ++y) {
                for (int x = 0; x < size.width(); ++x) {
                    const QRgb pixel = image.pixel(x, y);
                    ASSERT_LE(std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)}), qAlpha(pixel))
                        << "at " << x << ", " << y;
                }
            }
        }
    }
}
