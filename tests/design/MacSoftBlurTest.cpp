#include "design/MacSoftBlur.h"

#include <QImage>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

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

// Every radius the views use, in points, at scales 1 and 2: the text shadow, the edge mask, the
// glow's narrow pass, the caption highlight's three layers, the glow's wide pass and the sheet's
// shadow.
constexpr qreal ViewRadii[] = {1.6, 2, 2.4, 4.5, 5.5, 6, 7};

// The Gaussian the blur approximates, straightforwardly: full resolution, in doubles, rounded once.
QImage gaussianReference(const QImage& image, qreal sigma)
{
    const int width = image.width();
    const int height = image.height();
    const int reach = int(std::ceil(4 * sigma));
    std::vector<double> kernel(std::size_t(2 * reach + 1));
    for (int i = -reach; i <= reach; ++i)
        kernel[std::size_t(i + reach)] = std::exp(-i * i / (2 * sigma * sigma));
    const double total = std::accumulate(kernel.begin(), kernel.end(), 0.0);
    for (double& weight : kernel)
        weight /= total;
    using Pixel = std::array<double, 4>;
    std::vector<Pixel> pixels(std::size_t(width * height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = image.pixel(x, y);
            pixels[std::size_t(y * width + x)] = {double(qRed(pixel)), double(qGreen(pixel)), double(qBlue(pixel)),
                                                  double(qAlpha(pixel))};
        }
    }
    // One direction at a time; what lies beyond the image is transparent.
    const auto pass = [&](int length, int lines, auto at) {
        std::vector<Pixel> blurred(pixels.size(), Pixel{});
        for (int line = 0; line < lines; ++line) {
            for (int i = 0; i < length; ++i) {
                Pixel& sum = blurred[at(line, i)];
                for (int k = std::max(-reach, -i); k <= std::min(reach, length - 1 - i); ++k) {
                    for (std::size_t c = 0; c < 4; ++c)
                        sum[c] += kernel[std::size_t(k + reach)] * pixels[at(line, i + k)][c];
                }
            }
        }
        pixels = std::move(blurred);
    };
    pass(width, height, [&](int y, int x) { return std::size_t(y * width + x); });
    pass(height, width, [&](int x, int y) { return std::size_t(y * width + x); });
    QImage reference(image.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Pixel& pixel = pixels[std::size_t(y * width + x)];
            const auto channel = [&](std::size_t c) { return int(std::lround(pixel[c])); };
            reference.setPixel(x, y, qRgba(channel(0), channel(1), channel(2), channel(3)));
        }
    }
    return reference;
}

struct Difference {
    int max = 0;
    double mean = 0;
};

// The largest and the mean difference of any channel between two images of the same size.
Difference differenceOf(const QImage& one, const QImage& other)
{
    Difference difference;
    double total = 0;
    for (int y = 0; y < one.height(); ++y) {
        for (int x = 0; x < one.width(); ++x) {
            const QRgb a = one.pixel(x, y);
            const QRgb b = other.pixel(x, y);
            for (const int channel : {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                      std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))}) {
                difference.max = std::max(difference.max, channel);
                total += channel;
            }
        }
    }
    difference.mean = total / (4.0 * one.width() * one.height());
    return difference;
}

// Sharp edges: an opaque block, a translucent bar and one-pixel lines, as text and strokes have.
QImage sharpEdges()
{
    QImage image = filled(150, 110, 0);
    for (int y = 20; y < 70; ++y)
        for (int x = 15; x < 60; ++x)
            image.setPixel(x, y, qRgba(230, 40, 90, 255));
    for (int y = 30; y < 90; ++y)
        for (int x = 80; x < 125; ++x)
            image.setPixel(x, y, qRgba(20, 60, 100, 128));
    for (int line = 0; line < 5; ++line)
        for (int x = 10; x < 140; ++x)
            image.setPixel(x, 80 + 5 * line, qRgba(255, 255, 255, 255));
    return image;
}

// A smooth gradient of colour and alpha across the whole image, up to its edges, which are odd.
QImage gradient()
{
    QImage image(151, 109, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = 255 * x / (image.width() - 1);
            image.setPixel(x, y, qRgba(alpha * y / (image.height() - 1), alpha / 2, alpha, alpha));
        }
    }
    return image;
}

}  // namespace

TEST(MacSoftBlur, looksTheSameAsTheFullGaussianAtEveryRadiusTheViewsUse)
{
    const std::pair<const char*, QImage> images[] = {{"sharp edges", sharpEdges()}, {"gradient", gradient()}};
    for (const auto& [name, image] : images) {
        for (const qreal points : ViewRadii) {
            for (const int scale : {1, 2}) {
                const qreal radius = points * scale;
                SCOPED_TRACE(testing::Message() << name << ", radius " << radius);
                QImage blurred = image;
                MacSoftBlur::blur(blurred, radius);
                const Difference difference = differenceOf(blurred, gaussianReference(image, radius));
                // Three boxes of whole pixels already differ by up to 10 at the text shadow's
                // 1.6 pixels at full size; halving may add error but never more than that.
                EXPECT_LE(difference.max, 10);
                EXPECT_LE(difference.mean, 1.0);
            }
        }
    }
}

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

TEST(MacSoftBlur, everyLevelOfAUniformMiddleComesOutExactly)
{
    // Sums are divided with rounding, whatever the level they add up to; from half a pixel on the
    // boxes are so narrow that they divide by one.
    for (const qreal radius : {0.5, 1.5, 3.2, 4.0, 6.0, 14.0}) {
        const int side = 2 * int(MacSoftBlur::reach(radius)) + 9;
        for (int level = 0; level < 256; ++level) {
            const QRgb colour = qRgba(level, 255 - level, level / 2, 255);
            QImage image = filled(side, side, colour);
            MacSoftBlur::blur(image, radius);
            ASSERT_EQ(image.pixel(side / 2, side / 2), colour) << "radius " << radius << ", level " << level;
        }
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
                    image.setPixel(
                        x, y,
                        qRgba(random.bounded(alpha + 1), random.bounded(alpha + 1), random.bounded(alpha + 1), alpha));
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

TEST(MacSoftBlur, aLargeLayerBlursExactlyAsASmallOneWithTheSameContent)
{
    // Large layers are worked on in parts: the content of a small layer, placed well inside a large
    // one on the same pixel grid at every size, comes out the same to the last bit.
    constexpr int Margin = 64;
    const QImage content = sharpEdges();
    const auto placed = [&](QSize size, QPoint at) {
        QImage image = filled(size.width(), size.height(), 0);
        for (int y = 0; y < content.height(); ++y)
            for (int x = 0; x < content.width(); ++x)
                image.setPixel(at.x() + x, at.y() + y, content.pixel(x, y));
        return image;
    };
    const QPoint inside(8 * Margin, 4 * Margin);
    for (const qreal radius : {3.2, 4.8, 12.0, 14.0}) {
        SCOPED_TRACE(testing::Message() << "radius " << radius);
        QImage small = placed(content.size() + QSize(2 * Margin, 2 * Margin), QPoint(Margin, Margin));
        QImage large = placed(QSize(1200, 800), inside);
        MacSoftBlur::blur(small, radius);
        MacSoftBlur::blur(large, radius);
        EXPECT_EQ(large.copy(QRect(inside - QPoint(Margin, Margin), small.size())), small);
        EXPECT_EQ(large.pixel(0, 0), 0u) << "nothing reaches a far corner";
    }
}

TEST(MacSoftBlur, emptyImagesAndRadiiThatAreNoBlurLeaveTheImageAsItWas)
{
    QImage empty;
    MacSoftBlur::blur(empty, 6);
    EXPECT_TRUE(empty.isNull());
    const QImage image = sharpEdges();
    for (const qreal radius :
         {0.0, 0.4, -3.0, std::numeric_limits<qreal>::quiet_NaN(), std::numeric_limits<qreal>::infinity()}) {
        QImage blurred = image;
        MacSoftBlur::blur(blurred, radius);
        EXPECT_EQ(blurred, image) << "radius " << radius;
    }
}
