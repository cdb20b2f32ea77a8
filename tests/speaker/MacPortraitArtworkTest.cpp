/*
 * Writes a small folder of flat-coloured artwork, loads it, and checks finished frames pixel by
 * pixel, along with load errors and what the caches keep. Since each hair frame and eye pose has
 * its own colour, one pixel tells which frame was used and how strongly a glow lies over it. Load
 * cases change the images or the manifest before they are written, while the fixture loads the
 * unchanged set. The last test uses the shared artwork instead and compares it with a face drawn
 * at the same size.
 */
#include "speaker/MacPortraitArtwork.h"

#include "design/MacPortraitDrawing.h"
#include "hub/JsonReader.h"
#include "platform/FileSystemError.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

using Kind = MacPortraitArtwork::LoadError::Kind;
using Pose = MacPortraitEyePose;

// Every pixel of hair frame d, of the neutral face, and of the eye frames (pose number f) is one
// opaque colour, so that a finished frame can be worked out by hand.
QColor hairColour(int frame)
{
    // Frames 0 to 11 run from (20, 90, 200) to (185, 90, 90). Neighbours differ by 15 in red, so
    // an exact comparison tells them apart.
    return QColor(20 + 15 * frame, 90, 200 - 10 * frame);
}
const QColor NeutralColour(240, 240, 240);
QColor eyeColour(int frame, bool lit)
{
    // Lit colours have red 250 and green 200, while dark ones reach at most 160 and stay at 20, so
    // a mixed pixel shows how much of each it holds.
    return lit ? QColor(250, 200, 40 + 20 * frame) : QColor(10 + 30 * frame, 20, 60);
}

QJsonArray numbers(const QList<int>& values)
{
    QJsonArray array;
    for (int value : values)
        array.append(value);
    return array;
}

// A folder of tiny artwork: a hair atlas of 4 × 3 frames of 128 pixels, a 128-pixel neutral face and
// eye atlases of 3 columns of 16 × 8 frames, described by a manifest that a case may change.
struct TinyArt {
    // These three steer only how hair() paints. The manifest has its own numbers, so a case can
    // make the description and the images disagree.
    int edge = 128;
    int cols = 4;
    int rows = 3;
    // The size of the written image, apart from the cells painted into it; a smaller one simply
    // cuts the painting off.
    QSize hairSize{512, 384};
    QSize neutralSize{128, 128};
    // Both hair atlas keys name the same file, so one image serves both. The eye frames of 16 × 8
    // are stretched four times to fill the 64 × 32 region.
    QJsonObject manifest{
        {u"schemaVersion"_s, 1},
        {u"frameSize"_s, numbers({128, 128})},
        {u"fps"_s, 24},
        {u"frameCount"_s, 12},
        {u"cols"_s, 4},
        {u"rows"_s, 3},
        {u"hairAtlas"_s, u"hair.png"_s},
        {u"neutral"_s, u"neutral.png"_s},
        {u"hairAtlasNative"_s, u"hair.png"_s},
        {u"nativeFrameSize"_s, numbers({128, 128})},
        {u"eyeAtlas"_s, u"eyes.png"_s},
        {u"eyeGlowAtlas"_s, u"eyes-lit.png"_s},
        {u"eyeRect"_s, numbers({32, 48, 64, 32})},
        {u"eyeFrameSize"_s, numbers({16, 8})},
        {u"eyeCols"_s, 3},
        {u"eyePoses"_s, QJsonObject{{u"open"_s, 0}, {u"attentive"_s, 1}, {u"waiting"_s, 2}, {u"settled"_s, 3},
                                    {u"half"_s, 4}, {u"closed"_s, 5}}},
        {u"sourceSha256"_s, u"00"_s},
    };
    // Files left out, or written as text.
    QStringList missing;
    // These files exist under their image names but cannot be read as images. A name that is also
    // in `missing` is not written at all.
    QStringList text;

    static QImage filled(QSize size, const QColor& colour)
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(colour);
        return image;
    }

    QImage hair() const
    {
        QImage atlas(hairSize, QImage::Format_ARGB32);
        atlas.fill(Qt::black);
        QPainter painter(&atlas);
        // Frames fill the atlas row by row: with 4 columns, frame 5 is in column 1 of row 1 and
        // starts at (128, 128).
        for (int frame = 0; frame < cols * rows; ++frame)
            painter.fillRect(edge * (frame % cols), edge * (frame / cols), edge, edge, hairColour(frame));
        return atlas;
    }

    static QImage eyes(bool lit)
    {
        // Three columns and two rows of 16 × 8 make 48 × 16. The six cells cover every pixel, so
        // the image needs no fill first.
        QImage atlas(48, 16, QImage::Format_ARGB32);
        QPainter painter(&atlas);
        for (int frame = 0; frame < 6; ++frame)
            painter.fillRect(16 * (frame % 3), 8 * (frame / 3), 16, 8, eyeColour(frame, lit));
        return atlas;
    }

    // Returns the folder's path so that writing and loading fit in one expression. The caller
    // keeps the folder alive for as long as the files are needed.
    QString write(const QTemporaryDir& folder) const
    {
        const QDir dir(folder.path());
        const auto save = [&](const QString& name, const QImage& image) {
            if (missing.contains(name))
                return;
            if (text.contains(name)) {
                QFile file(dir.filePath(name));
                EXPECT_TRUE(file.open(QIODevice::WriteOnly));
                file.write("not an image\n");
                return;
            }
            EXPECT_TRUE(image.save(dir.filePath(name), "PNG"));
        };
        save(u"hair.png"_s, hair());
        save(u"neutral.png"_s, filled(neutralSize, NeutralColour));
        save(u"eyes.png"_s, eyes(false));
        save(u"eyes-lit.png"_s, eyes(true));
        // The manifest is written whatever images are left out, so those cases fail on an image
        // and not on the description.
        QFile file(dir.filePath(u"portrait-motion.json"_s));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(manifest).toJson());
        return folder.path();
    }
};

// The outcome of loading: "" when it loads, else the error's kind and detail.
QString loading(const TinyArt& art)
{
    // The folder goes away on return, so no files pass from one case to the next.
    const QTemporaryDir folder;
    try {
        // Only the constructor matters here. An error of a type not caught below leaves this
        // function and fails the test.
        MacPortraitArtwork loaded(art.write(folder));
        return QString();
    } catch (const MacPortraitArtwork::LoadError& error) {
        const char* kinds[] = {"missing", "unreadable", "layout"};
        // The error kind is used as the index, so the texts must stand in the order of its values.
        // A missing file gives, for example, "missing: eyes-lit.png".
        return QString::fromLatin1(kinds[int(error.kind())]) + u": "_s + error.detail();
    } catch (const DecodeError& error) {
        return u"decode: "_s + error.path();
    }
}

// With this pigment the artwork keeps its own colours, so pixels can be compared directly with
// hairColour, NeutralColour and eyeColour.
const MacPortraitPigment Drawn{u"#E1FF42"_s, false, false, true};

QRgb at(const QImage& image, int x, int y)
{
    return image.pixel(x, y);
}

// a over b at opacity, both opaque.
QColor over(const QColor& a, const QColor& b, double opacity)
{
    // At opacity 0.5, (250, 200, 60) over (40, 20, 60) gives (145, 110, 60).
    return QColor::fromRgbF(float(a.redF() * opacity + b.redF() * (1 - opacity)),
                            float(a.greenF() * opacity + b.greenF() * (1 - opacity)),
                            float(a.blueF() * opacity + b.blueF() * (1 - opacity)));
}

::testing::AssertionResult near(QRgb actual, const QColor& expected, int tolerance = 2)
{
    // Each colour channel may be off by the tolerance; alpha is not compared. Tests pass 0 where a
    // pixel is copied unchanged, and leave room for rounding where colours are mixed.
    const QColor got = QColor::fromRgba(actual);
    if (std::abs(got.red() - expected.red()) <= tolerance && std::abs(got.green() - expected.green()) <= tolerance
        && std::abs(got.blue() - expected.blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << qPrintable(got.name()) << ", expected "
                                         << qPrintable(expected.name());
}

class MacPortraitArtworkTest : public ::testing::Test {
protected:
    MacPortraitArtworkTest() : artwork(TinyArt().write(folder)) {}

    // Must stay declared before `artwork`: members are initialised in the order of declaration,
    // and the artwork is loaded from this folder.
    QTemporaryDir folder;
    MacPortraitArtwork artwork;
};

}  // namespace

TEST(MacPortraitArtworkLoading, checksTheImagesAgainstTheManifest)
{
    const QString layout = u"layout: atlas dimensions do not match portrait-motion.json"_s;
    struct Case {
        const char* name;
        std::function<void(TinyArt&)> change;
        QString outcome;
    };
    // The unchanged set comes first, to show that a later failure is due to the case's change. Its
    // 4 × 3 grid holds 12 frames, so a count of 13 is already one too many.
    const Case cases[] = {
        {"twelveFramesFit", [](TinyArt&) {}, QString()},
        {"thirteenFramesDoNot", [](TinyArt& a) { a.manifest[u"frameCount"_s] = 13; }, layout},
        {"heightBySecondEdge",
         [](TinyArt& a) {
             // Three rows of 96 make 288, so the atlas would fit if its height were counted by the
             // second edge. It must still be refused.
             a.manifest[u"nativeFrameSize"_s] = numbers({128, 96});
             a.hairSize = {512, 288};
         },
         layout},
        {"noHalfPose",
         [](TinyArt& a) {
             // toObject() gives a copy, so the shortened list of poses has to be put back into the
             // manifest.
             QJsonObject poses = a.manifest[u"eyePoses"_s].toObject();
             poses.remove(u"half"_s);
             a.manifest[u"eyePoses"_s] = poses;
         },
         layout},
        {"glowAtlasMissing", [](TinyArt& a) { a.missing = {u"eyes-lit.png"_s}; }, u"missing: eyes-lit.png"_s},
        {"glowAtlasOfText", [](TinyArt& a) { a.text = {u"eyes-lit.png"_s}; }, u"unreadable: eyes-lit.png"_s},
        {"hairAtlasMissingFirst",
         [](TinyArt& a) { a.missing = {u"hair.png"_s, u"eyes.png"_s}; },
         u"missing: hair.png"_s},
        {"zeroFrameCount", [](TinyArt& a) { a.manifest[u"frameCount"_s] = 0; }, layout},
        {"zeroCols", [](TinyArt& a) { a.manifest[u"cols"_s] = 0; }, layout},
        {"zeroEyeCols", [](TinyArt& a) { a.manifest[u"eyeCols"_s] = 0; }, layout},
        {"shortFrameSize", [](TinyArt& a) { a.manifest[u"frameSize"_s] = numbers({128}); }, layout},
        {"emptyNativeFrameSize", [](TinyArt& a) { a.manifest[u"nativeFrameSize"_s] = numbers({}); }, layout},
        {"shortEyeRect", [](TinyArt& a) { a.manifest[u"eyeRect"_s] = numbers({32, 48, 64}); }, layout},
        {"shortEyeFrameSize", [](TinyArt& a) { a.manifest[u"eyeFrameSize"_s] = numbers({16}); }, layout},
        {"faceNotSquare",
         [](TinyArt& a) {
             // The neutral image is changed along with the manifest, so the two agree in size and
             // it is the shape that is refused.
             a.manifest[u"frameSize"_s] = numbers({128, 96});
             a.neutralSize = {128, 96};
         },
         layout},
        {"neutralOfAnotherSize", [](TinyArt& a) { a.neutralSize = {120, 120}; }, layout},
        {"keyMissing", [](TinyArt& a) { a.manifest.remove(u"eyeCols"_s); }, u"decode: MacPortraitManifest.eyeCols"_s},
        {"fractionalCount", [](TinyArt& a) { a.manifest[u"cols"_s] = 4.5; }, u"decode: MacPortraitManifest.cols"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case changes its own copy, so no change reaches the next case.
        TinyArt art;
        c.change(art);
        EXPECT_EQ(loading(art), c.outcome);
    }
}

TEST(MacPortraitArtworkLoading, aFolderWithoutManifestFailsToRead)
{
    // A missing manifest is reported as a FileSystemError, unlike a missing image, which gives a
    // LoadError.
    const QTemporaryDir empty;
    EXPECT_THROW(MacPortraitArtwork{empty.path()}, FileSystemError);
}

TEST_F(MacPortraitArtworkTest, wrapsTheFrameAndHoldsTheLevel)
{
    // Open eyes without glow are the hair frame itself; index -1 is the last frame.
    EXPECT_TRUE(near(at(artwork.image(-1, Pose::open, 0, Drawn, false), 5, 5), hairColour(11), 0));
    // 13 wraps to 13 − 12 = 1. On the next line, no index at all selects the neutral face.
    EXPECT_TRUE(near(at(artwork.image(13, Pose::open, 0, Drawn, false), 5, 5), hairColour(1), 0));
    EXPECT_TRUE(near(at(artwork.image(std::nullopt, Pose::open, 0, Drawn, false), 5, 5), NeutralColour, 0));
    EXPECT_EQ(artwork.composedCount(), 0) << "open dark eyes are never composed";

    // Levels are held between 0 and 12, so 20 counts as 12 and -3 as 0. Equal cache keys mean that
    // the same bitmap came back, not just an equal one.
    const QImage twelve = artwork.image(2, Pose::waiting, 12, Drawn, false);
    EXPECT_EQ(artwork.image(2, Pose::waiting, 20, Drawn, false).cacheKey(), twelve.cacheKey());
    EXPECT_EQ(artwork.image(2, Pose::waiting, -3, Drawn, false), artwork.image(2, Pose::waiting, 0, Drawn, false));
    // Closed eyes have no glow: level 5 is level 0.
    const QImage closed = artwork.image(2, Pose::closed, 5, Drawn, true);
    // The two calls differ in level and in hair glow, yet they share one bitmap, so neither may
    // count for closed eyes.
    EXPECT_EQ(closed.cacheKey(), artwork.image(2, Pose::closed, 0, Drawn, false).cacheKey());
    EXPECT_TRUE(near(at(closed, 40, 50), eyeColour(5, false), 0));
}

// Hand-worked frames: the hair frame, the pose's eye frame stretched over the eye region (32, 48,
// 64 × 32 of the 128-pixel face), and its lit frame over that at level / 12.
TEST_F(MacPortraitArtworkTest, composesTheEyesOverTheFrame)
{
    // Level 6 of 12 lays the lit eyes over the dark ones at opacity 0.5.
    const QImage frame = artwork.image(3, Pose::attentive, 6, Drawn, false);
    ASSERT_EQ(frame.size(), QSize(128, 128));
    EXPECT_TRUE(near(at(frame, 10, 10), hairColour(3), 0));
    // The region covers x 32 to 95 and y 48 to 79, so this point and the next two each lie one
    // pixel outside it.
    EXPECT_TRUE(near(at(frame, 31, 60), hairColour(3), 0)) << "left of the region";
    EXPECT_TRUE(near(at(frame, 64, 47), hairColour(3), 0)) << "above it, measured from the top";
    EXPECT_TRUE(near(at(frame, 64, 80), hairColour(3), 0)) << "below it";
    // Red 250 over 40 and green 200 over 20 meet at 145 and 110, while blue is 60 in both. The two
    // points lie near opposite corners, which shows that the small eye frame is stretched over the
    // whole region.
    EXPECT_TRUE(near(at(frame, 40, 52), over(eyeColour(1, true), eyeColour(1, false), 0.5)));
    EXPECT_TRUE(near(at(frame, 90, 76), over(eyeColour(1, true), eyeColour(1, false), 0.5)));

    // Without an index the eyes go over the neutral face, and at level 0 only the dark eye frame
    // of the pose is seen.
    const QImage dark = artwork.image(std::nullopt, Pose::half, 0, Drawn, false);
    EXPECT_TRUE(near(at(dark, 5, 120), NeutralColour, 0));
    EXPECT_TRUE(near(at(dark, 64, 64), eyeColour(4, false), 0));
    // At level 12 the lit frame has opacity 1 and hides the dark one completely.
    const QImage full = artwork.image(std::nullopt, Pose::open, 12, Drawn, false);
    EXPECT_TRUE(near(at(full, 64, 64), eyeColour(0, true), 1));
}

// The hair glows: the frame recoloured with the brighter hair colour, laid over the hair at
// 0.65 × level / 12, only where hair is and never in greyscale or for closed eyes.
TEST_F(MacPortraitArtworkTest, theHairGlowsWithTheVoice)
{
    const MacPortraitPigment blue{u"#5091F1"_s};
    MacPortraitPigment amped = blue;
    amped.ampedHair = true;
    const QColor lilac(0xDB, 0xCC, 0xE8);  // a hair colour that recolouring finds
    // Runs the pigment's own recolouring on a single pixel, so the expected values hold whatever
    // colours it picks and the test judges only how they are mixed.
    const auto recoloured = [&](const MacPortraitPigment& pigment) {
        QImage pixel(1, 1, QImage::Format_RGBA8888_Premultiplied);
        pixel.fill(lilac);
        pigment.recolour(pixel);
        return QColor::fromRgba(pixel.pixel(0, 0));
    };
    QTemporaryDir lilacFolder;
    const QString path = TinyArt().write(lilacFolder);
    // Replaces the neutral face that write() has just saved, so it must come after that call and
    // before the artwork is loaded.
    ASSERT_TRUE(TinyArt::filled({128, 128}, lilac).save(path + u"/neutral.png"_s, "PNG"));
    MacPortraitArtwork lilacArt(path);

    const QImage glowing = lilacArt.image(std::nullopt, Pose::open, 12, blue, true);
    // Level 12 gives the full 0.65 × 12 / 12 = 0.65. The point (5, 5) lies outside the eye region,
    // so only the hair's glow can change it.
    EXPECT_TRUE(near(at(glowing, 5, 5), over(recoloured(amped), recoloured(blue), 0.65)));
    const QImage plain = lilacArt.image(std::nullopt, Pose::open, 12, blue, false);
    EXPECT_TRUE(near(at(plain, 5, 5), recoloured(blue)));
    EXPECT_TRUE(near(at(lilacArt.image(std::nullopt, Pose::closed, 12, blue, true), 5, 5), recoloured(blue)));
    MacPortraitPigment grey = blue;
    // Hair glow is asked for at full level below, but the result must equal the plain greyscale
    // recolouring.
    grey.greyscale = true;
    EXPECT_TRUE(near(at(lilacArt.image(std::nullopt, Pose::open, 12, grey, true), 5, 5), [&] {
        QImage pixel(1, 1, QImage::Format_RGBA8888_Premultiplied);
        pixel.fill(lilac);
        grey.recolour(pixel);
        return QColor::fromRgba(pixel.pixel(0, 0));
    }()));
}

TEST_F(MacPortraitArtworkTest, aFifthPigmentEvictsTheLeastRecentOne)
{
    QList<MacPortraitPigment> pigments;
    for (const QString& hex : {u"#5091F1"_s, u"#E0337A"_s, u"#33CC66"_s, u"#FFAA00"_s, u"#8844FF"_s})
        pigments.append(MacPortraitPigment{hex});
    // Each pigment composes one frame, which fills the four places in this order, the oldest
    // first.
    for (int i = 0; i < 4; ++i)
        artwork.image(0, Pose::attentive, 3, pigments[i], false);
    EXPECT_EQ(artwork.pigmentOrder(), pigments.first(4));
    // A new frame in the first pigment makes it the most recent.
    artwork.image(1, Pose::attentive, 3, pigments[0], false);
    artwork.image(0, Pose::attentive, 3, pigments[4], false);

    // The order goes from 0, 1, 2, 3 to 1, 2, 3, 0 when the first pigment is used again. The fifth
    // then pushes out pigment 1, which leaves 2, 3, 0, 4.
    EXPECT_EQ(artwork.pigmentOrder(), (QList<MacPortraitPigment>{pigments[2], pigments[3], pigments[0], pigments[4]}));
    EXPECT_FALSE(artwork.holdsPigment(pigments[1]));
    EXPECT_TRUE(artwork.holdsPigment(pigments[0]));
    // Finished frames are kept apart from the pigments' bitmaps, so losing a pigment does not lose
    // the frames already made with it.
    EXPECT_TRUE(artwork.isComposed({0, Pose::attentive, 3, pigments[1], false})) << "composed frames stay";
    EXPECT_FALSE(artwork.holdsPigment(Drawn)) << "drawn bitmaps are never recoloured nor kept";
}

TEST_F(MacPortraitArtworkTest, theFrameAfterTheLastPlaceEvictsExactlyTheLeastRecentOne)
{
    // Two poses, 12 levels and 12 hair frames give 288 different keys. Levels start at 1, and
    // neither pose is the closed one, whose levels would fall together.
    QList<MacPortraitArtwork::Key> keys;
    for (const Pose pose : {Pose::attentive, Pose::waiting})
        for (int level = 1; level <= 12; ++level)
            for (int index = 0; index < 12; ++index)
                keys.append({index, pose, level, Drawn, false});
    // The test reads the key at position FrameCacheLimit, so the list has to be longer than the
    // limit.
    ASSERT_GT(keys.size(), MacPortraitArtwork::FrameCacheLimit);
    const auto make = [&](const MacPortraitArtwork::Key& key) {
        return artwork.image(key.index, key.pose, key.level, key.pigment, key.hairAmp);
    };
    for (int i = 0; i < MacPortraitArtwork::FrameCacheLimit; ++i)
        make(keys[i]);
    EXPECT_EQ(artwork.composedCount(), MacPortraitArtwork::FrameCacheLimit);
    const qint64 first = make(keys[0]).cacheKey();  // used again: now the most recent

    // One frame more than there is room for. Key 0 has just been used again, so key 1 is now the
    // oldest and is the one to go.
    make(keys[MacPortraitArtwork::FrameCacheLimit]);
    EXPECT_EQ(artwork.composedCount(), MacPortraitArtwork::FrameCacheLimit);
    for (int i = 0; i <= MacPortraitArtwork::FrameCacheLimit; ++i)
        EXPECT_EQ(artwork.isComposed(keys[i]), i != 1) << i;
    // The same cache key shows that the first frame was kept all along and not composed a second
    // time.
    EXPECT_EQ(make(keys[0]).cacheKey(), first);
}

// The bundled artwork against the face drawn straight from its drawing: the composed frames show
// the same portrait, dark and lit.
TEST(MacPortraitArtworkShared, matchesTheFaceItWasDrawnFrom)
{
    // Stops here if there is no shared artwork, since the pointer is followed below. A second call
    // must give the same object.
    MacPortraitArtwork* shared = MacPortraitArtwork::shared();
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared, MacPortraitArtwork::shared());
    const MacPortraitManifest& manifest = shared->manifest();
    // At an edge of 256 and 4 bytes a pixel, one frame takes 256 KiB, and 256 of them take 64 MiB.
    EXPECT_LE(manifest.frameSize[0], 256) << "256 finished frames stay within 64 MiB";
    EXPECT_GT(manifest.fps, 0);

    using MacPortraitDrawing::Eyes;
    const int side = manifest.frameSize[0];
    // Here `level` sets the composed frame and `eyes` the drawn one, so they must describe the
    // same look: level 6 of 12 goes with a glow of 0.5.
    struct Case {
        const char* name;
        Pose pose;
        int level;
        Eyes eyes;
    };
    const Case cases[] = {
        {"darkOpen", Pose::open, 0, Eyes{}},
        {"litOpen", Pose::open, 12, Eyes{.glow = 1}},
        {"halfLit", Pose::open, 6, Eyes{.glow = 0.5}},
        {"closed", Pose::closed, 0, Eyes{.openness = 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage composed = shared->image(std::nullopt, c.pose, c.level, Drawn, false)
                                    .convertToFormat(QImage::Format_ARGB32);
        // Both images are brought to one format, so that their colour and alpha values can be
        // compared directly.
        const QImage drawn = MacPortraitDrawing::face(side, {}, c.eyes).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(composed.size(), drawn.size());
        double total = 0;
        int worst = 0;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const QRgb a = composed.pixel(x, y);
                const QRgb b = drawn.pixel(x, y);
                // A pixel counts by its worst channel, alpha included: 10 off in red and 3 in
                // alpha makes 10.
                const int difference = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                                 std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
                total += difference;
                worst = std::max(worst, difference);
            }
        }
        // The mean catches a slight shift over the whole face, as being off by 1 everywhere would
        // already fail. The limit on the worst pixel catches a small spot that the mean would
        // hide.
        EXPECT_LT(total / (side * side), 0.5);
        EXPECT_LT(worst, 40) << "only antialiased edges may differ";
    }
}
