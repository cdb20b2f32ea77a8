#include "design/MacPortraitPigment.h"

#include "design/MacPortraitPreview.h"
#include "design/MacTheme.h"
#include "design/MacThemeColour.h"

#include <QHash>
#include <QImage>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

using Pixel = std::array<int, 4>;

const QString DefaultColour = u"#E1FF42"_s;
const QString Blue = u"#5091F1"_s;

QImage imageOf(const QList<Pixel>& pixels)
{
    QImage image(int(pixels.size()), 1, QImage::Format_RGBA8888_Premultiplied);
    for (int x = 0; x < pixels.size(); ++x)
        std::copy_n(pixels[x].begin(), 4, image.scanLine(0) + 4 * x);
    return image;
}

Pixel pixelAt(const QImage& image, int x, int y = 0)
{
    const uchar* bytes = image.constScanLine(y) + 4 * x;
    return {bytes[0], bytes[1], bytes[2], bytes[3]};
}

Pixel recoloured(const Pixel& pixel, const MacPortraitPigment& pigment)
{
    QImage image = imageOf({pixel});
    pigment.recolour(image);
    return pixelAt(image, 0);
}

// The recolouring written out plainly in double precision, straight from its definition, for
// comparison with the fast pass.
class Reference {
public:
    explicit Reference(const MacPortraitPigment& pigment) : m_greyscale(pigment.greyscale)
    {
        const QString hair = pigment.ampedHair && !pigment.greyscale ? ampedHairColour(pigment.hex)
                                                                      : hairColour(pigment.hex);
        const MacThemeColour::Rgb to = MacThemeColour::rgb(hair);
        const MacThemeColour::Rgb from = MacThemeColour::rgb(u"#DBCCE8");
        m_shift = {std::round(to.red * 255) - std::round(from.red * 255),
                   std::round(to.green * 255) - std::round(from.green * 255),
                   std::round(to.blue * 255) - std::round(from.blue * 255)};
        const MacThemeColour::Rgb eye = MacThemeColour::rgb(
            MacThemeColour::adjustLuminance(pigment.hex, 0.46, MacThemeColour::Direction::lighten));
        m_eye = {eye.red, eye.green, eye.blue};
    }

    Pixel operator()(const Pixel& in) const
    {
        const double a = in[3];
        if (a == 0)
            return in;
        std::array<double, 3> c{};
        for (int i = 0; i < 3; ++i)
            c[i] = std::min(255.0, std::round(in[i] * 255.0 / a));
        const double w = std::clamp((std::min(c[0], c[2]) - c[1] - 7) / 15, 0.0, 1.0)
            * std::clamp((c[1] - 82) / 95, 0.0, 1.0);
        std::array<double, 3> base = c;
        std::array<double, 3> current = c;
        if (m_greyscale) {
            const double luma = double((19595 * int(c[0]) + 38470 * int(c[1]) + 7471 * int(c[2]) + 32768) >> 16);
            base = {luma - 38 * w, luma - 38 * w, luma - 38 * w};
        } else if (w > 0) {
            for (int i = 0; i < 3; ++i)
                current[i] = base[i] = std::clamp(std::nearbyint(c[i] + w * m_shift[i]), 0.0, 255.0);
        }
        const double v = std::clamp((std::min(current[0], current[1]) - current[2] - 8) / 8, 0.0, 1.0);
        const double m = *std::min_element(current.begin(), current.end());
        const double M = *std::max_element(current.begin(), current.end());
        Pixel out{0, 0, 0, in[3]};
        for (int i = 0; i < 3; ++i) {
            const double n = std::clamp(std::nearbyint(base[i] + v * (m + (M - m) * m_eye[i] - base[i])), 0.0, 255.0);
            out[i] = int(std::round(n * a / 255));
        }
        return out;
    }

private:
    bool m_greyscale;
    std::array<double, 3> m_shift{};
    std::array<double, 3> m_eye{};
};

}  // namespace

TEST(MacPortraitPigment, hairColours)
{
    EXPECT_EQ(hairColour(DefaultColour), u"#DEE5BA");
    EXPECT_EQ(ampedHairColour(DefaultColour), u"#E8F892");
    EXPECT_EQ(hairColour(Blue), u"#BACBE5");
    EXPECT_EQ(ampedHairColour(Blue), u"#94BCF6");
    // Grey has no saturation to keep; the amped colour's least saturation tints it.
    EXPECT_EQ(hairColour(u"#808080"), u"#CCCCCC");
    EXPECT_EQ(ampedHairColour(u"#808080"), u"#ED9292");
    EXPECT_EQ(hairColour(u"#000000"), u"#BFBFBF");
}

TEST(MacPortraitPigment, goldenPixels)
{
    struct Case {
        const char* name;
        Pixel in;
        MacPortraitPigment pigment;
        Pixel expected;
    };
    const Case cases[] = {
        // Weight 8/15: the source pigment moves 53 % of the way to the hair colour.
        {"sourcePigmentToDefaultHair", {219, 204, 232, 255}, {DefaultColour}, {221, 218, 208, 255}},
        {"sourcePigmentToBlueHair", {219, 204, 232, 255}, {Blue}, {201, 203, 230, 255}},
        {"sourcePigmentToAmpedHair", {219, 204, 232, 255}, {Blue, false, true}, {181, 195, 239, 255}},
        // Luma 212 less 38 × 8/15 is 191.73.
        {"sourcePigmentInGreyscale", {219, 204, 232, 255}, {DefaultColour, true}, {192, 192, 192, 255}},
        {"greyscaleIgnoresAmpedHair", {219, 204, 232, 255}, {DefaultColour, true, true}, {192, 192, 192, 255}},
        {"halfTransparentIsRepremultiplied", {110, 102, 116, 128}, {Blue}, {100, 101, 115, 128}},
        {"warmPixelTakesTheEyeColour", {230, 180, 60, 255}, {DefaultColour}, {210, 230, 104, 255}},
        {"warmPixelTakesABlueEyeColour", {230, 180, 60, 255}, {Blue}, {153, 182, 224, 255}},
        {"greyUnchanged", {200, 200, 200, 255}, {DefaultColour}, {200, 200, 200, 255}},
        {"greyIsItsOwnLuma", {200, 200, 200, 255}, {DefaultColour, true}, {200, 200, 200, 255}},
        {"greyscaleTakesLuma", {30, 120, 60, 255}, {DefaultColour, true}, {86, 86, 86, 255}},
        {"otherColoursUnchanged", {30, 120, 60, 255}, {DefaultColour}, {30, 120, 60, 255}},
        {"transparentUntouched", {10, 20, 30, 0}, {DefaultColour, true}, {10, 20, 30, 0}},
        {"drawnLeavesThePixel", {219, 204, 232, 255}, {DefaultColour, true, false, true}, {219, 204, 232, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(recoloured(c.in, c.pigment), c.expected);
    }
}

TEST(MacPortraitPigment, warmPixelSpreadsTheThemeEyesOverItsOwnRange)
{
    const QString eyes = MacTheme::defaultTheme().swatches.eyes;
    const MacThemeColour::Rgb target = MacThemeColour::rgb(eyes);
    const Pixel expected{int(std::nearbyint(60 + 170 * target.red)), int(std::nearbyint(60 + 170 * target.green)),
                         int(std::nearbyint(60 + 170 * target.blue)), 255};
    EXPECT_EQ(recoloured({230, 180, 60, 255}, {DefaultColour}), expected);
}

TEST(MacPortraitPigment, matchesDoublePrecisionReferenceOnRandomPixels)
{
    QRandomGenerator random(0x5eed);
    const auto byteFrom = [&random](int lowest, int span) { return std::min(255, lowest + int(random.bounded(span))); };
    // Most random pixels are neither hair nor eyes, so half are drawn near those two on purpose.
    const auto randomPixel = [&] {
        const int alpha = random.bounded(4) == 0 ? byteFrom(0, 256) : 255;
        const int green = byteFrom(60, 180);
        Pixel colour{byteFrom(0, 256), byteFrom(0, 256), byteFrom(0, 256), alpha};
        switch (random.bounded(4)) {
        case 0:
            colour = {byteFrom(green, 40), green, byteFrom(green, 40), alpha};  // hair-like
            break;
        case 1:
            colour = {byteFrom(150, 106), byteFrom(120, 136), byteFrom(0, 120), alpha};  // warm
            break;
        default:
            break;
        }
        // Premultiplied colours never exceed their alpha; a few that do test the clamp.
        if (random.bounded(50) != 0)
            for (int i = 0; i < 3; ++i)
                colour[i] = colour[i] * alpha / 255;
        return colour;
    };
    const MacPortraitPigment pigments[] = {
        {DefaultColour}, {Blue}, {Blue, false, true}, {u"#C81E4A"_s, true}, {u"#808080"_s, false, true},
        {u"#2B0A52"_s},
    };
    constexpr int Count = 20000;
    for (const MacPortraitPigment& pigment : pigments) {
        SCOPED_TRACE(pigment.hex.toStdString() + (pigment.greyscale ? " greyscale" : "")
                     + (pigment.ampedHair ? " amped" : ""));
        QImage image(Count, 1, QImage::Format_RGBA8888_Premultiplied);
        QList<Pixel> inputs;
        for (int x = 0; x < Count; ++x) {
            // Every third pixel repeats an earlier one, as painted bitmaps repeat their colours.
            inputs.append(x > 0 && x % 3 == 0 ? inputs[random.bounded(x)] : randomPixel());
            std::copy_n(inputs.back().begin(), 4, image.scanLine(0) + 4 * x);
        }
        pigment.recolour(image);
        const Reference reference(pigment);
        int mismatches = 0;
        for (int x = 0; x < Count && mismatches < 5; ++x) {
            const Pixel expected = reference(inputs[x]);
            if (pixelAt(image, x) != expected) {
                ++mismatches;
                ADD_FAILURE() << "pixel " << x << " in " << ::testing::PrintToString(inputs[x]) << " got "
                              << ::testing::PrintToString(pixelAt(image, x)) << " expected "
                              << ::testing::PrintToString(expected);
            }
        }
    }
}

TEST(MacPortraitPigment, recoloursEveryRowWithPaddedLines)
{
    // 3 pixels a row, 16 bytes a line: the padding stays as it was.
    QImage image(3, 4, QImage::Format_RGBA8888_Premultiplied);
    ASSERT_GE(image.bytesPerLine(), 12);
    image.fill(QColor(219, 204, 232));
    MacPortraitPigment{DefaultColour, true}.recolour(image);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            EXPECT_EQ(pixelAt(image, x, y), (Pixel{192, 192, 192, 255})) << x << "," << y;
}

TEST(MacPortraitPigment, leavesOtherFormatsAndNullImagesAlone)
{
    QImage argb(2, 2, QImage::Format_ARGB32_Premultiplied);
    argb.fill(QColor(219, 204, 232));
    const QImage before = argb;
    MacPortraitPigment{DefaultColour}.recolour(argb);
    EXPECT_EQ(argb, before);

    QImage null;
    MacPortraitPigment{DefaultColour}.recolour(null);
    EXPECT_TRUE(null.isNull());
    MacPortraitPigment{DefaultColour}.recolour(nullptr, 10, 10, 40);
}

TEST(MacPortraitPigment, equalPigmentsKeyOneCacheEntry)
{
    QHash<MacPortraitPigment, int> cache;
    cache.insert({Blue}, 1);
    cache.insert({Blue}, 2);
    cache.insert({Blue, true}, 3);
    cache.insert({Blue, false, true}, 4);
    cache.insert({Blue, false, false, true}, 5);
    cache.insert({DefaultColour}, 6);
    EXPECT_EQ(cache.size(), 5);
    EXPECT_EQ(cache.value({Blue}), 2);
    EXPECT_EQ(qHash(MacPortraitPigment{Blue}, 7), qHash(MacPortraitPigment{Blue}, 7));
}

TEST(MacPortraitPigment, previewArtworkHasHairAndEyesToRecolour)
{
    const QImage& art = MacPortraitPreview::artwork();
    ASSERT_EQ(art.format(), QImage::Format_RGBA8888_Premultiplied);
    QImage blue = art.copy();
    MacPortraitPigment{Blue}.recolour(blue);
    QImage pink = art.copy();
    MacPortraitPigment{u"#E0337A"_s}.recolour(pink);
    int changedByTheme = 0;
    for (int y = 0; y < art.height(); y += 2)
        for (int x = 0; x < art.width(); x += 2)
            changedByTheme += pixelAt(blue, x, y) != pixelAt(pink, x, y);
    // Hair and eyes cover a good part of the face, skin and outline do not.
    EXPECT_GT(changedByTheme, art.width() * art.height() / 4 / 5);
    EXPECT_LT(changedByTheme, art.width() * art.height() / 4);
}
