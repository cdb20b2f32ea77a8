/*
 * Checks the sound mix picture at three levels: the bar heights as plain numbers, the canvas as
 * pixels, and the live widget in a shown window. The numeric and pixel tests call static functions
 * with a fixed time, so they need no widget and give the same result each run. The pixel tests
 * pass their heights from barHeights into draw and tell curve from bars by colour. The widget
 * tests write low resource into the host's environment, from where it reaches the picture, and
 * then watch its frame time and shown values.
 */
#include "settings/MacSoundMixVisualizer.h"

#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"
#include "support/WaitUntil.h"

#include <QAccessible>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using Visualizer = MacSoundMixVisualizer;

// The unmuffled bar at position g (0...1) across, still, at full level.
double stillShape(double g)
{
    // Worked values: 0.658 at the left edge (g = 0), 0.774 in the middle and 0.496 at the right
    // edge. The last term makes the right side lower than the left.
    return 0.9 * (0.55 + 0.4 * std::sin(std::numbers::pi * (0.15 + 0.7 * (1 - g))) - 0.18 * g);
}

// The picture's canvas drawn alone, on transparent pixels.
QImage drawn(double background, double muffle, QSize size = {640, 128})
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // On a transparent ground a pixel's alpha tells how much of it was painted.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Time 0 and still, so the bars do not depend on when the test runs. The first colour, a blue,
    // is for the bars and the second, a red, for the curve and its dot.
    Visualizer::draw(painter, size, Visualizer::barHeights(background, muffle, 24, 0, true), muffle,
                     {QColor(0x30, 0x60, 0xF0), QColor(0xF0, 0x40, 0x20)});
    return image;
}

// How strongly a pixel holds the line's colour, 0...255.
int lineCover(const QImage& image, int x, int y)
{
    const QColor pixel = image.pixelColor(x, y);
    // The line's red of 240 is more than twice its blue of 32, while a bar has red 48 against blue
    // 240. Bar pixels therefore count as 0 however opaque they are.
    return pixel.red() > 2 * pixel.blue() ? pixel.alpha() : 0;
}

// How many pixels of column x, within rows top...bottom, the line's colour covers strongly.
int linePixels(const QImage& image, int x, int top, int bottom)
{
    int count = 0;
    // Both end rows count. The threshold of 200 leaves out the faint pixels at a smoothed edge.
    for (int y = top; y <= bottom; ++y)
        count += lineCover(image, x, y) > 200 ? 1 : 0;
    return count;
}

}  // namespace

TEST(MacSoundMixVisualizerTest, barHeightsFollowLevelAndMuffle)
{
    // Bar i of 24 stands at i / 23, so the first is at 0 and the last at exactly 1.
    const QList<double> open = Visualizer::barHeights(100, 0, 24, 0, true);
    ASSERT_EQ(open.size(), 24);
    for (int i = 0; i < 24; ++i)
        EXPECT_NEAR(open[i], stillShape(i / 23.0), 1e-12) << "muffle 0 leaves bar " << i << " unattenuated";

    const QList<double> muffled = Visualizer::barHeights(100, 100, 24, 0, true);
    EXPECT_NEAR(muffled[0], open[0], 1e-12) << "the leftmost bar passes the filter";
    EXPECT_LT(muffled[4], open[4]);
    for (int i = 18; i < 24; ++i)
        EXPECT_EQ(muffled[i], 0.04) << "bar " << i << " falls to the minimum";

    // Level 0 gives the minimum height for each bar, whatever the muffle, and moving or not.
    EXPECT_EQ(Visualizer::barHeights(0, 40, 24, 0, true), QList<double>(24, 0.04));
    EXPECT_EQ(Visualizer::barHeights(0, 40, 24, 12345.6, false), QList<double>(24, 0.04));
    // Spreading bars by i / (count - 1) would divide 0 by 0 for a single bar, so this case needs
    // its own answer. A count of zero or less gives an empty list.
    EXPECT_EQ(Visualizer::barHeights(65, 30, 1, 0, true), QList<double>{Visualizer::barHeights(65, 30, 24, 0, true)[0]})
        << "one bar stands at the left";
    EXPECT_TRUE(Visualizer::barHeights(65, 30, 0, 0, true).isEmpty());
    EXPECT_TRUE(Visualizer::barHeights(65, 30, -3, 0, true).isEmpty());
    EXPECT_EQ(Visualizer::barHeights(400, 0, 24, 0, true), open) << "the level is at most 100";

    // Moving, each bar sways around its still shape within the range.
    for (const double t : {0.0, 1.7, 8.1e8}) {
        const QList<double> moving = Visualizer::barHeights(100, 0, 24, t, false);
        for (int i = 0; i < 24; ++i) {
            // Dividing by 0.9 takes the still picture's factor out again. A moving bar may then
            // range from 0.56 of that base up to the base itself, and never above 1.
            const double base = stillShape(i / 23.0) / 0.9;
            EXPECT_GE(moving[i], 0.56 * base - 1e-9);
            EXPECT_LE(moving[i], std::min(base, 1.0) + 1e-9);
        }
    }
    // A time step of 0.05 must already change the picture, or the movement would stutter.
    EXPECT_NE(Visualizer::barHeights(100, 0, 24, 1.7, false), Visualizer::barHeights(100, 0, 24, 1.75, false));
}

// The curve lies flat at 0.06 H + 1 without muffle (here rows 7.7 to 9.7 of 128), and with full
// muffle a dot of 6 points marks the corner, its left edge at 0.18 w - 3 (115.2 - 3 of 640).
TEST(MacSoundMixVisualizerTest, drawsTheCurveFlatWithoutMuffleAndTheDotAtTheCorner)
{
    const QImage flat = drawn(0, 0);
    for (int x = 2; x < 638; x += 7) {
        SCOPED_TRACE(x);
        // Row 8 lies wholly inside the line's 7.7 to 9.7, and rows 6 and 10 wholly outside. Rows 7
        // and 9 are partly covered, so they are not checked.
        EXPECT_GT(lineCover(flat, x, 8), 240);
        EXPECT_LT(lineCover(flat, x, 6), 16);
        EXPECT_LT(lineCover(flat, x, 10), 16);
    }
    EXPECT_EQ(linePixels(flat, 115, 30, 60), 0) << "no dot without muffle";
    // Even at level 0 a bar keeps its minimum height of 0.04, so there is blue to find near the
    // bottom.
    const QColor bar = flat.pixelColor(10, 126);
    EXPECT_GT(bar.blue(), 2 * bar.red()) << "the bars stand on the bottom edge";

    const QImage muffled = drawn(0, 100);
    // Columns 110 and 120 hold the curve alone; in between, the dot (112.2 to 118.2) widens it.
    for (const int x : {108, 110, 120, 122})
        EXPECT_LE(linePixels(muffled, x, 30, 60), 2) << "column " << x;
    for (const int x : {113, 115, 117})
        EXPECT_GE(linePixels(muffled, x, 30, 60), 4) << "column " << x;
    // Its centre column: the dot's rows run from 0.33542 H + 1 - 3 = 40.9 to 46.9.
    EXPECT_LT(lineCover(muffled, 115, 40), 200);
    // Row 41 lies at the dot's rounded top, where smoothing lowers the cover, so it is held to 100
    // and not to 200 as row 45 is.
    EXPECT_GT(lineCover(muffled, 115, 41), 100);
    EXPECT_GT(lineCover(muffled, 115, 45), 200);
    EXPECT_LT(lineCover(muffled, 115, 47), 200);
}

class MacSoundMixVisualizerWidgetTest : public ::testing::Test {
protected:
    MacSoundMixVisualizerWidgetTest()
    {
        host.resize(400, 120);
        (new QVBoxLayout(&host))->addWidget(mix);
        host.show();
    }

    QWidget host;
    Visualizer* mix = new Visualizer;
};

// Frames come only while the picture is live, its page active and low resource off.
TEST_F(MacSoundMixVisualizerWidgetTest, movesOnlyWhileLiveActiveAndNotLowResource)
{
    mix->setValues(60, 40);
    const struct {
        const char* name;
        bool live;
        bool active;
        bool lowResource;
    } rows[] = {
        {"moving", true, true, false},
        {"notLive", false, true, false},
        {"inactive", true, false, false},
        {"lowResource", true, true, true},
    };
    // The first row meets all three conditions, and each later row breaks just one of them, so a
    // failure names its cause.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        MacEnvironment::write<MacLowResourceKey>(&host, row.lowResource);
        mix->setLive(row.live);
        mix->setActive(row.active);
        const bool moves = row.live && row.active && !row.lowResource;
        EXPECT_EQ(mix->isMoving(), moves);
        const double first = mix->frameTime();
        EXPECT_EQ(first == 0, !moves) << "a still picture is drawn at time 0";
        // A later frame shows as a changed frame time. The still rows must keep the first value.
        EXPECT_EQ(holdsWhenExpected(moves, [&] { return mix->frameTime() != first; }, 300ms), moves);
    }
}

TEST_F(MacSoundMixVisualizerWidgetTest, easesToNewValuesUnlessLowResource)
{
    mix->setValues(40, 65);
    EXPECT_EQ(mix->shownBackground(), 40) << "the first values show at once";
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(mix);
    EXPECT_EQ(accessible->role(), QAccessible::Graphic);
    EXPECT_EQ(accessible->text(QAccessible::Name), u"Sound mix"_s);
    EXPECT_EQ(accessible->text(QAccessible::Value), u"40 %, 65"_s);
    EXPECT_EQ(accessible->childCount(), 0);

    mix->setValues(80, 0);
    // The accessible value gives the new target at once, while the drawn value still starts from
    // 40. A muffle of 0 is read as "Off".
    EXPECT_EQ(accessible->text(QAccessible::Value), u"80 %, Off"_s);
    EXPECT_EQ(mix->shownBackground(), 40);
    // A value strictly between 40 and 80 proves that the picture eases and does not jump.
    ASSERT_TRUE(waitUntil([&] { return mix->shownBackground() > 40 && mix->shownBackground() < 80; }));
    ASSERT_TRUE(waitUntil([&] { return mix->shownBackground() == 80 && mix->shownMuffle() == 0; }));

    MacEnvironment::write<MacLowResourceKey>(&host, true);
    mix->setValues(20, 50);
    // No wait here: with low resource on, the new values must show as soon as they are set.
    EXPECT_EQ(mix->shownBackground(), 20);
    EXPECT_EQ(mix->shownMuffle(), 50);
}
