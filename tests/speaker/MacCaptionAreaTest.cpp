/*
 * Drives a caption area through its model and checks what it shows: the lines and their ink, the
 * band behind the current line, scrolling, edge fades, animations and accessibility. The fixture
 * puts the area in a window, and environment keys written on that window set the scheme, glass,
 * scale and resource mode. A caption applied to the model does not show at once: the area syncs at
 * a later frame, so the helpers wait until no sync is pending before a test reads any geometry.
 * Animations are off by default, and the tests that need them turn low-resource mode off first.
 * The last tests compare or save rendered pictures.
 */
#include "speaker/MacCaptionArea.h"

#include "design/MacEnvironmentKeys.h"
#include "design/MacGlassTextShadow.h"
#include "design/MacPanelBackdrop.h"
#include "platform/RawValue.h"
#include "speaker/MacCaptionHighlight.h"
#include "speaker/MacCaptionModel.h"
#include "support/FakeCaptionAgent.h"
#include "support/RenderScene.h"
#include "support/WaitUntil.h"

#include <QAbstractAnimation>
#include <QAccessible>
#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <thread>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using Fade = MacCaptionArea::Fade;

// Builds a caption by position, with 40 as its first field each time. Calls that leave out the
// utterance share number 5, so their pieces gather as lines of one utterance; a call with another
// number, such as 6, starts afresh.
MacCaption piece(quint32 number, const QString& text, quint64 utterance = 5)
{
    return {40, utterance, number, text};
}

// Long enough to wrap onto several rows at the widths used here, which gives a line of another
// height than a short piece does.
const QString LongPiece = u"the integration suite finished after the flaky network test was retried twice "
                          "and every other check passed on the first run"_s;

// The area over a model in a window that provides its environment: still (no animations) unless
// a test says otherwise, in the light scheme at UI scale 1.
class MacCaptionAreaTest : public ::testing::Test {
protected:
    // Low-resource mode is written before the area is built, so nothing starts to animate while
    // the fixture sets itself up. The events are processed after the window is shown so that the
    // first layout is done before a test body reads positions.
    MacCaptionAreaTest()
    {
        write<MacLowResourceKey>(true);
        area = new MacCaptionArea(&model, &window);
        area->setVoiceName(u"Ada"_s);
        area->setGutter(10);
        resize(QSize(360, 96));
        window.show();
        QCoreApplication::processEvents();
    }

    // The key alone fixes the type of the value, so a call names the key explicitly and passes
    // something that converts to its Value.
    template <typename Key>
    void write(const typename Key::Value& value)
    {
        MacEnvironment::write<Key>(&window, value);
    }

    // No layout manages the area, so the window and the area have to be given the same size by
    // hand.
    void resize(QSize size)
    {
        window.resize(size);
        area->setGeometry(QRect(QPoint(), size));
    }

    // The model's pieces 1 to `pieces`, then the area once it shows them.
    void speak(int pieces, const QString& text = u"and then the next step"_s)
    {
        // Each piece but the last is a finished sentence, and the last takes `text`. With the
        // default text speak(3) gives "step 1 is done.", "step 2 is done." and an open piece,
        // which is shown with an ellipsis. All are applied before the wait, so one sync can bring
        // them in together.
        for (int n = 1; n <= pieces; ++n)
            model.apply(piece(quint32(n), n == pieces ? text : u"step %1 is done."_s.arg(n)));
        shown();
    }

    // Applies one piece on top of what the model already holds: the same number revises a line,
    // the next number adds one, and another utterance replaces them all.
    void say(std::optional<MacCaption> caption)
    {
        model.apply(std::move(caption));
        shown();
    }

    void stop()
    {
        model.stop();
        shown();
    }

    // The area follows the model at its next frame.
    void shown() { EXPECT_TRUE(waitUntil([&] { return !area->syncPending(); })); }

    // Found by object name, since the area is asked here for its inner scroll area rather than for
    // its own geometry. The heights below are both read from it: the viewport is what can be seen,
    // the inner widget is the whole content.
    QScrollArea* scrollArea() const { return area->findChild<QScrollArea*>(u"caption-scroll"_s); }
    int viewHeight() const { return scrollArea()->viewport()->height(); }
    int contentHeight() const { return scrollArea()->widget()->height(); }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // window goes before the model and deletes the area, its child, while the model the area
    // points to still exists.
    MacCaptionModel model;
    QWidget window;
    MacCaptionArea* area = nullptr;
};

TEST_F(MacCaptionAreaTest, showsThePlaceholderWhileNothingIsSpoken)
{
    const CaptionLine* placeholder = area->placeholder();
    EXPECT_TRUE(placeholder->isVisible());
    EXPECT_EQ(placeholder->text(), u"Captions appear here while Ada speaks"_s);
    EXPECT_TRUE(area->lines().isEmpty());
    EXPECT_FALSE(area->highlight()->isVisible());
    EXPECT_EQ(placeholder->geometry().left(), 10);
    // The window is 360 wide and the gutter of 10 is taken off on both sides, which leaves 340.
    EXPECT_EQ(placeholder->width(), 340);
    const qreal h = 96;
    EXPECT_EQ(placeholder->y(), qRound(MacCaptionArea::topInset(h)));
    EXPECT_EQ(contentHeight(), qCeil(MacCaptionArea::topInset(h) + placeholder->height() + MacCaptionArea::bottomInset(h)))
        << "the bottom inset follows the placeholder";
    EXPECT_EQ(placeholder->ink(), withOpacity(MacPalette::inkSecondary.resolve(MacDrawingAppearance{}), 0.82));

    // A name of nothing but spaces counts as no name, and the text falls back to the default one.
    area->setVoiceName(u"  "_s);
    EXPECT_EQ(placeholder->text(), u"Captions appear here while Mirel speaks"_s);
}

TEST_F(MacCaptionAreaTest, thePlaceholderCannotBeScrolled)
{
    resize(QSize(360, 30));  // lower than the placeholder with its insets
    ASSERT_GT(contentHeight(), viewHeight());
    QWidget* viewport = scrollArea()->viewport();
    const auto scroll = [&] {
        // One wheel notch, 120 units, turned downwards. It is sent straight to the viewport, so it
        // takes the same path as a user's wheel.
        QWheelEvent wheel(QPointF(20, 10), viewport->mapToGlobal(QPointF(20, 10)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &wheel);
    };
    scroll();
    EXPECT_EQ(area->scrollOffset(), 0);

    // The notch goes down, so the offset can change only if the anchor leaves room below it. In a
    // view this low the last line is held by its top and not by the end of the content.
    speak(3);
    const int anchored = area->scrollOffset();
    scroll();
    EXPECT_NE(area->scrollOffset(), anchored) << "lines scroll freely";
}

TEST_F(MacCaptionAreaTest, showsOneLinePerPieceWithTheCurrentOneInkedAndLit)
{
    speak(3);
    const QList<const CaptionLine*> lines = area->lines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_FALSE(area->placeholder()->isVisible());
    // Lines show formatted text, not the raw piece: the first word gains a capital, and a piece
    // that does not end its sentence gains an ellipsis.
    EXPECT_EQ(lines[0]->text(), u"Step 1 is done."_s);
    EXPECT_EQ(lines[2]->text(), u"And then the next step…"_s);
    EXPECT_EQ(area->currentLine(), lines[2]);
    const MacDrawingAppearance light;
    EXPECT_EQ(lines[2]->ink(), MacPalette::ink.resolve(light));
    EXPECT_EQ(lines[0]->ink(), withOpacity(MacPalette::inkSecondary.resolve(light), 0.8));
    EXPECT_LT(lines[0]->y(), lines[1]->y());
    // Lines are stacked with a gap of 6 at scale 1, so the step from one top to the next is the
    // height plus 6.
    EXPECT_EQ(lines[1]->y() - lines[0]->y(), lines[0]->height() + 6);

    const MacCaptionHighlight* highlight = area->highlight();
    ASSERT_TRUE(highlight->isVisible());
    // The highlight is 18 larger than the line on each side, which is the room its blur spreads
    // into.
    EXPECT_EQ(highlight->geometry(), lines[2]->geometry().adjusted(-18, -18, 18, 18));

    // The pointer is kept to show that a revision with the same piece number changes the text of
    // the existing widget and does not build a new one.
    const CaptionLine* revised = lines[2];
    say(piece(3, u"and then the next step is to ship."_s));
    EXPECT_EQ(area->currentLine(), revised) << "a revised piece keeps its line";
    EXPECT_EQ(revised->text(), u"And then the next step is to ship."_s);

    say(piece(1, u"another utterance"_s, 6));
    ASSERT_EQ(area->lines().size(), 1);
    EXPECT_EQ(area->lines().first()->text(), u"Another utterance…"_s);

    stop();
    EXPECT_TRUE(area->lines().isEmpty());
    EXPECT_TRUE(area->placeholder()->isVisible());
    EXPECT_FALSE(highlight->isVisible());
}

TEST_F(MacCaptionAreaTest, followsTheModelOnceAFrameHoweverOftenItChanges)
{
    // A hundred utterances within one turn of the main loop: only the last ever gets a line.
    struct Births final : QObject {
        // Counts the children added to the scrolled content. The placeholder is there before the
        // filter is installed, so each birth counted is a new line.
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            count += event->type() == QEvent::ChildAdded;
            return false;
        }
    } births;
    scrollArea()->widget()->installEventFilter(&births);
    // The loop never returns to the event loop, so the area cannot sync between two pieces. All
    // hundred changes fall into the one sync that is still pending afterwards.
    for (quint64 utterance = 1; utterance <= 100; ++utterance)
        model.apply(piece(1, u"utterance %1"_s.arg(utterance), utterance));
    EXPECT_TRUE(area->syncPending());
    shown();
    ASSERT_EQ(area->lines().size(), 1);
    EXPECT_EQ(area->lines().first()->text(), u"Utterance 100…"_s);
    EXPECT_EQ(births.count, 1);

    // The band is blurred again only for a line of another size.
    const qint64 band = area->highlight()->band().cacheKey();
    // An image's cache key changes when its pixels are replaced or written to, so an equal key
    // proves that the band was not drawn again. The new text still fits one row, while the long
    // piece wraps and changes the line's size.
    say(piece(1, u"utterance 100 again"_s, 100));
    EXPECT_EQ(area->highlight()->band().cacheKey(), band);
    say(piece(1, LongPiece, 100));
    EXPECT_NE(area->highlight()->band().cacheKey(), band);
}

// An agent floods the socket with pieces of 4 KB without a break, on thin glass with the
// animations on: the area ends on the last piece, and however long the lines, what it keeps for
// drawing follows the view: lines far out of view keep only their height, a shadow covers no more
// than the view and the blur's reach, and the band is no taller than its two edges.
TEST_F(MacCaptionAreaTest, aFloodOfLongRunsWithoutBreaksEndsOnTheLastPieceKeepingLittle)
{
    write<MacLowResourceKey>(false);
    write<MacGlassKey>(MacGlassLevel::glass(0.2));
    resize(QSize(380, 140));
    QTemporaryDir root;
    QTemporaryDir folder;
    // Gives the model a reader, whose path the fake agent then connects to, so these pieces travel
    // the whole way from the socket and are not applied by hand.
    model.setSource(root.path(), folder.path());
    ASSERT_TRUE(model.reader());
    FakeCaptionAgent agent(model.reader()->path());
    ASSERT_TRUE(agent.accept());
    QByteArray flood;
    constexpr quint32 Frames = 300;
    // Eight bytes are left for the number in front, so each text is exactly MaxTextBytes long.
    // Without a space in it there is no word boundary to wrap at, and the zero-padded number tells
    // the pieces apart.
    const QByteArray run = QByteArray("w").repeated(int(MacCaptionReader::MaxTextBytes) - 8);
    for (quint32 n = 1; n <= Frames; ++n)
        flood += CaptionFrames::caption(40, 1, n, QByteArray::number(n).rightJustified(8, '0') + run);
    const QString lastText = QString::fromLatin1(QByteArray::number(Frames).rightJustified(8, '0') + run);
    // The agent writes from its own thread because send may block until the other side reads, and
    // that reading needs the main thread's event loop, which runs inside the wait below.
    std::thread writer([&agent, &flood] { agent.send(flood); });
    const bool shown = waitUntil(
        [&] { return model.current() && model.current()->text == lastText && !area->syncPending(); }, 120s);
    if (!shown)
        model.stop();  // a writer still blocked finds the connection gone
    // Joined before the assertion, since a failed ASSERT returns from the test at once and
    // destroying a thread that is still joinable ends the whole program.
    writer.join();
    ASSERT_TRUE(shown);
    // The newest line comes in from nothing, and is drawn once it shows.
    const auto drawnLines = [&] {
        // A line counts as drawn once it has a shadow area, which it gains by being painted and
        // not by being laid out.
        const QList<const CaptionLine*> lines = area->lines();
        return std::count_if(lines.cbegin(), lines.cend(),
                             [](const CaptionLine* line) { return !line->shadowArea().isEmpty(); });
    };
    // Each poll repaints, because the newest line starts fully transparent and an early paint may
    // leave it without a shadow.
    EXPECT_TRUE(waitUntil([&] {
        window.repaint();
        return drawnLines() > 0;
    })) << "the lines in view are drawn with their shadow";

    const CaptionLine* current = area->currentLine();
    ASSERT_TRUE(current);
    // The number is padded with zeros to eight places, so for 300 frames the line has to start
    // with "00000300w".
    EXPECT_TRUE(current->text().startsWith(u"%1w"_s.arg(Frames, 8, 10, QChar(u'0')))) << "the latest piece";
    EXPECT_EQ(area->lines().size(), MacCaptionModel::MaxPrevious + 1);
    const int view = viewHeight();
    // The view with one more view's height above and below it, in the content's coordinates. A
    // line that misses this strip must have let go of its layout and its shadow.
    const QRect near(0, area->scrollOffset() - view, area->width(), 3 * view);
    const int reach = int(MacGlassTextShadow::reach());
    for (const CaptionLine* line : area->lines()) {
        // Makes the next check mean something: with lines this tall, a shadow as tall as its line
        // would break the limit, so it must have been cut to the view.
        ASSERT_GT(line->height(), 3 * view) << "each line is far taller than the view";
        EXPECT_LE(line->shadowArea().height(), view + 4 * reach);
        if (!line->geometry().intersects(near)) {
            EXPECT_FALSE(line->holdsLayout());
            EXPECT_TRUE(line->shadowArea().isEmpty());
        }
    }
    // The image is counted in device pixels, so its height is divided by the pixel ratio before it
    // is compared with Edge, which is in logical ones.
    EXPECT_LE(area->highlight()->band().height() / area->highlight()->band().devicePixelRatio(),
              2 * MacCaptionHighlight::Edge + 1);
}

TEST_F(MacCaptionAreaTest, keepsTheEndInViewOrTheStartOfATallLine)
{
    speak(6);
    ASSERT_GT(contentHeight(), viewHeight());
    EXPECT_EQ(area->scrollOffset(), contentHeight() - viewHeight()) << "the end at the bottom";

    // Narrower and lower, so that the long piece wraps to more than the view can hold. Held at its
    // end, such a line would hide its own beginning.
    resize(QSize(150, 70));
    say(piece(7, LongPiece));
    const CaptionLine* current = area->currentLine();
    // A line counts as tall when it exceeds the view's height less 8, so it can be held by its top
    // even when it would just fit.
    ASSERT_GT(current->height(), viewHeight() - 8);
    EXPECT_EQ(area->scrollOffset(), current->y()) << "the tall line's top at the top";
    EXPECT_EQ(area->anchoredOffset(), area->scrollOffset());
}

TEST_F(MacCaptionAreaTest, fadesOnlyEdgesWithMoreToSee)
{
    // The top of the content is relative to the view: -50 means that 50 is scrolled out above.
    // With a content height of 200 the bottom then lies at 150, which is 50 below a view of 100.
    struct Case {
        const char* name;
        qreal contentTop;
        qreal contentHeight;
        qreal viewHeight;
        Fade fade;
    };
    // Fades are 0.18 of the view's height at the top and 0.15 at the bottom, so 100 gives 18 and
    // 15. At 300 they would be 54 and 45 but stop at 22 and 18. An overhang of 0.9 is still taken
    // as fitting, and a view of 27 has no fades while one of 28 has 5.04 and 4.2.
    const Case cases[] = {
        {"fits", 0, 80, 100, {}},
        {"fitsWithinTheSlack", 0, 100.9, 100, {}},
        {"moreBelow", 0, 200, 100, {0, 15}},
        {"moreAbove", -100, 200, 100, {18, 0}},
        {"moreOnBothSides", -50, 200, 100, {18, 15}},
        {"fadesStopGrowing", -50, 600, 300, {22, 18}},
        {"viewTooLow", -50, 200, 27, {}},
        {"lowestViewThatFades", -50, 200, 28, {0.18 * 28, 0.15 * 28}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Fade fade = MacCaptionArea::edgeFade(c.contentTop, c.contentHeight, c.viewHeight);
        EXPECT_DOUBLE_EQ(fade.top, c.fade.top);
        EXPECT_DOUBLE_EQ(fade.bottom, c.fade.bottom);
    }

    EXPECT_EQ(area->fade(), Fade{}) << "the placeholder fits";
    speak(6);
    EXPECT_GT(area->fade().top, 0);
    EXPECT_EQ(area->fade().bottom, 0) << "anchored at the end";
    // Moving the bar by hand leaves the anchor, and the fades must follow at once, without a sync:
    // at 0 nothing is hidden above, and at 4 there is a little hidden above and more below.
    scrollArea()->verticalScrollBar()->setValue(0);
    EXPECT_EQ(area->fade().top, 0);
    EXPECT_GT(area->fade().bottom, 0);
    scrollArea()->verticalScrollBar()->setValue(4);
    EXPECT_GT(area->fade().top, 0);
    EXPECT_GT(area->fade().bottom, 0);
}

TEST_F(MacCaptionAreaTest, drawsNoBandWithoutAccentColoursOrText)
{
    write<MacThemeKey>(MacTheme::make(MacThemeColour::DefaultHex, false, false, false));
    speak(2);
    EXPECT_FALSE(area->highlight()->isVisible());
    EXPECT_EQ(area->currentLine()->ink(), MacPalette::ink.resolve(MacDrawingAppearance{}));

    // Changing the theme alone brings the band back, with no new caption, so the area has to react
    // to its environment as well as to its model.
    write<MacThemeKey>(MacTheme::defaultTheme());
    EXPECT_TRUE(area->highlight()->isVisible());
    const int oneRow = area->currentLine()->height();
    // An empty piece still makes a current line, one row high, so the lines around it do not jump
    // when its text arrives.
    say(piece(3, QString()));
    EXPECT_FALSE(area->highlight()->isVisible()) << "an empty line has no band";
    EXPECT_EQ(area->currentLine()->height(), oneRow) << "and keeps its height";
}

TEST_F(MacCaptionAreaTest, theBandIsBlurredOrPlainUnderIncreasedContrastAndDimmerWhileOpening)
{
    speak(1);
    const MacCaptionHighlight* highlight = area->highlight();
    // Moves the line into the band's own coordinates. The band reaches 18 past the line, so the
    // line starts at (18, 18) there.
    const QRect line = area->currentLine()->geometry().translated(-highlight->pos());
    // Takes a point in logical pixels and scales it by the image's ratio. Without that, a dense
    // screen would have the wrong pixel read.
    const auto alphaAt = [&](QPoint point) {
        const QImage& band = highlight->band();
        const qreal ratio = band.devicePixelRatio();
        return qAlpha(band.pixel(int(point.x() * ratio), int(point.y() * ratio)));
    };
    const QPoint middle = line.center();
    // Six to the left of the line and still inside the margin of 18, so it reads the blur's spill
    // and not a point beyond the image.
    const QPoint outside(line.left() - 6, line.center().y());
    ASSERT_FALSE(highlight->band().isNull());
    EXPECT_GT(alphaAt(outside), 0) << "the blur reaches past the line";
    const int blurred = alphaAt(middle);

    write<MacIncreasedContrastKey>(true);
    EXPECT_EQ(alphaAt(middle), 255);
    EXPECT_EQ(alphaAt(outside), 0) << "a plain band";
    // Opening takes the band to three quarters: 0.75 of 255 is 191.25, and the tolerance of 1.5
    // covers rounding to whole alpha steps.
    area->setOpening(true);
    EXPECT_NEAR(alphaAt(middle), 0.75 * 255, 1.5);

    write<MacIncreasedContrastKey>(false);
    // Opening is still set here, so this compares the blurred band while opening with the one
    // measured at the start.
    EXPECT_LT(alphaAt(middle), blurred);
}

TEST(MacCaptionHighlight, layerOpacitiesFollowTheThemeColourAndScheme)
{
    using Layers = MacCaptionHighlight::Layers;
    // The opacities come from floating-point products, so they are compared within a tiny
    // tolerance and not for equality.
    const auto near = [](const Layers& a, const Layers& b) {
        return std::abs(a.glow - b.glow) < 1e-12 && std::abs(a.band - b.band) < 1e-12
            && std::abs(a.tint - b.tint) < 1e-12;
    };
    EXPECT_TRUE(near(MacCaptionHighlight::layers(0.5, ColourScheme::dark, false), {0.245, 0.78, 0.115}));
    EXPECT_TRUE(near(MacCaptionHighlight::layers(0.5, ColourScheme::light, false), {0.36, 0.82, 0.19}));
    // Both the first argument and the flag change here. The band falls from 0.82 to 0.615, three
    // quarters of it.
    EXPECT_TRUE(near(MacCaptionHighlight::layers(1, ColourScheme::light, true), {0.36, 0.615, 0.195}));
}

TEST_F(MacCaptionAreaTest, sizesFollowTheUIScale)
{
    speak(2);
    struct Case {
        const char* name;
        double scale;
        qreal font;
        qreal spacing;
        qreal padding;
        qreal leading;
    };
    // Scaled sizes land on the nearest half: at 1.1 the font goes from 13.5 to 14.85 and so to 15,
    // the spacing from 6 to 6.6 and so to 6.5, and the leading from 3.5 to 3.85 and so to 4.
    for (const Case& c : {Case{"unscaled", 1.0, 13.5, 6, 5, 3.5}, Case{"tenPercentLarger", 1.1, 15, 6.5, 5.5, 4}}) {
        SCOPED_TRACE(c.name);
        write<MacUIScaleKey>(c.scale);
        // The placeholder is hidden while lines show, yet it must take the new style too, or it
        // would come back in the old size.
        for (const CaptionLine* line : {area->placeholder(), area->lines()[0]}) {
            EXPECT_EQ(line->style().font.pointSizeF(), macFont(c.font, QFont::Medium).pointSizeF());
            EXPECT_EQ(line->style().font.weight(), QFont::Medium);
            EXPECT_EQ(line->style().padding, QMarginsF(6, c.padding, 6, c.padding));
            EXPECT_EQ(line->style().leading, c.leading);
        }
        const QList<const CaptionLine*> lines = area->lines();
        const qreal top = MacCaptionArea::topInset(96);
        EXPECT_EQ(lines[0]->y(), qRound(top));
        // The sum is rounded once, at the end. Rounding the spacing of 6.5 by itself could put the
        // line one pixel off.
        EXPECT_EQ(lines[1]->y(), qRound(top + lines[0]->height() + c.spacing));
    }
}

TEST_F(MacCaptionAreaTest, isOneAccessibleElementThatReadsTheLines)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(area);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(area->objectName(), u"home-captions"_s);
    EXPECT_EQ(accessible->text(QAccessible::Name), u"Captions"_s);
    EXPECT_GT(accessible->childCount(), 0) << "it holds the placeholder";
    EXPECT_EQ(area->focusPolicy(), Qt::NoFocus);

    speak(2);
    // While a piece is spoken the lines are read as the area's description, joined with spaces,
    // and are not offered as children as well, so that a screen reader does not meet the same
    // words twice.
    EXPECT_EQ(accessible->childCount(), 0) << "one element while a piece is spoken";
    EXPECT_EQ(accessible->text(QAccessible::Description), u"Step 1 is done. And then the next step…"_s);
    // The cast is needed because the query takes a non-const object; the line is not changed.
    QAccessibleInterface* line = QAccessible::queryAccessibleInterface(const_cast<CaptionLine*>(area->currentLine()));
    EXPECT_EQ(line->role(), QAccessible::StaticText);
    EXPECT_EQ(line->text(QAccessible::Name), u"And then the next step…"_s);
}

TEST_F(MacCaptionAreaTest, animatesOnlyOutsideLowResourceMode)
{
    // Counts the running animations anywhere below the area, whether they belong to a line, the
    // placeholder or the scrolling.
    const auto running = [&] {
        int count = 0;
        for (const QVariantAnimation* animation : area->findChildren<QVariantAnimation*>())
            count += animation->state() == QAbstractAnimation::Running;
        return count;
    };
    speak(6);
    EXPECT_EQ(running(), 0);

    write<MacLowResourceKey>(false);
    say(piece(7, u"one more"_s));
    EXPECT_GT(running(), 0) << "the line comes in and the view springs to it";
    const CaptionLine* coming = area->currentLine();
    // The bottom of a QRect is its last row, so the line's final place is bottom + 1 + 6. Anything
    // beyond bottom + 7 means that it is still on its way up.
    EXPECT_GT(coming->y(), area->lines()[5]->geometry().bottom() + 7) << "from below its place";
    ASSERT_TRUE(waitUntil([&] { return running() == 0; }));
    EXPECT_EQ(coming->y(), area->lines()[5]->geometry().bottom() + 1 + 6);
    EXPECT_EQ(area->scrollOffset(), area->anchoredOffset());
}

TEST_F(MacCaptionAreaTest, thePlaceholderAndTheLinesTakeTurnsInsteadOfFadingOverEachOther)
{
    write<MacLowResourceKey>(false);
    // Looks at direct children alone, so a fade that belongs to a nested widget is not taken for
    // this part's own.
    const auto fadeOf = [](const QWidget* part) {
        return part->findChild<QVariantAnimation*>(u"caption-fade"_s, Qt::FindDirectChildrenOnly);
    };
    // Jumps to the end of the fade, which finishes it at once. The handover can then be checked
    // step by step without depending on real time.
    const auto finish = [](QVariantAnimation* fade) { fade->setCurrentTime(fade->duration()); };
    const CaptionLine* placeholder = area->placeholder();

    speak(1);
    QVariantAnimation* going = fadeOf(placeholder);
    ASSERT_TRUE(going && going->state() == QAbstractAnimation::Running) << "the placeholder fades out";
    const CaptionLine* line = area->currentLine();
    ASSERT_TRUE(line);
    QVariantAnimation* coming = fadeOf(line);
    ASSERT_TRUE(coming);
    // The fade already exists but has not been started; it is the end of the placeholder's fade
    // that starts it.
    EXPECT_NE(coming->state(), QAbstractAnimation::Running) << "the line waits for the placeholder to go";
    EXPECT_EQ(line->opacity(), 0);
    finish(going);
    ASSERT_EQ(coming->state(), QAbstractAnimation::Running) << "then it comes in";
    finish(coming);
    EXPECT_FALSE(placeholder->isVisible());
    EXPECT_EQ(line->opacity(), 1);

    stop();
    // The line is out of the model by now but its widget lives on for the fade. The pointer is not
    // used again once that fade has finished.
    QVariantAnimation* leaving = fadeOf(line);
    ASSERT_TRUE(leaving && leaving->state() == QAbstractAnimation::Running) << "the line fades out";
    QVariantAnimation* returning = fadeOf(placeholder);
    ASSERT_TRUE(returning);
    EXPECT_TRUE(placeholder->isVisible()) << "it takes its place at once";
    EXPECT_NE(returning->state(), QAbstractAnimation::Running) << "but waits for the line to go";
    EXPECT_EQ(placeholder->opacity(), 0);
    finish(leaving);
    ASSERT_EQ(returning->state(), QAbstractAnimation::Running);
    finish(returning);
    EXPECT_EQ(placeholder->opacity(), 1);
}

TEST_F(MacCaptionAreaTest, followsASchemeSwitch)
{
    // Builds an area in one scheme, switches it to another and draws it. Called with the same
    // scheme twice it never switches, which gives the reference picture. Both share the fixture's
    // model, so they show the same three lines.
    const auto built = [&](ColourScheme builtIn, ColourScheme shown) {
        QWidget host;
        MacEnvironment::write<MacLowResourceKey>(&host, true);
        MacEnvironment::write<MacColourSchemeKey>(&host, builtIn);
        auto* shownArea = new MacCaptionArea(&model, &host);
        shownArea->setGutter(10);
        host.resize(360, 96);
        shownArea->resize(host.size());
        host.show();
        QCoreApplication::processEvents();
        MacEnvironment::write<MacColourSchemeKey>(&host, shown);
        QImage image(host.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // Draws the children without the host's own background, so the pictures hold the area on
        // transparency and nothing else.
        host.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    speak(3);
    for (const ColourScheme scheme : {ColourScheme::light, ColourScheme::dark}) {
        const QString name = scheme == ColourScheme::dark ? u"captions-dark"_s : u"captions-light"_s;
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(sameAsBuiltInScheme(built(otherScheme(scheme), scheme), built(scheme, scheme), u"speaker"_s, name));
    }
}

// The area on a panel backdrop over a busy desktop, in each scheme, glass and solid, at UI scales
// 0.8 and 1.35: the placeholder, one line, a long utterance with both fades, the opening phase and
// increased contrast. The pictures go to renders/speaker for review.
TEST_F(MacCaptionAreaTest, rendersEachStateForReview)
{
    // Each `show` runs after the environment is set, and all of them call stop() first, so that no
    // lines are carried over from the state before.
    struct State {
        const char* name;
        std::function<void()> show;
    };
    const State states[] = {
        {"placeholder", [&] { stop(); }},
        {"one-line", [&] { stop(); say(piece(1, u"the build passed on the first try."_s)); }},
        {"long-utterance",
         [&] {
             // A current line taller than the view, its start at the top: more above and below.
             stop();
             speak(7, QStringList(3, LongPiece).join(u' '));
         }},
        {"opening", [&] { stop(); say(piece(1, u"reading the reply from the agent"_s)); area->setOpening(true); }},
        {"increased-contrast",
         [&] { stop(); speak(2); write<MacIncreasedContrastKey>(true); }},
    };
    // The window is already visible, so a child added now stays hidden until it is shown, and it
    // is lowered to lie behind the area, which was created first.
    auto* backdrop = new MacPanelBackdrop(nullptr, &window);
    backdrop->lower();
    backdrop->show();
    for (const double scale : {0.8, 1.35}) {
        for (const bool glass : {true, false}) {
            for (const ColourScheme scheme : {ColourScheme::light, ColourScheme::dark}) {
                for (const State& state : states) {
                    // The scale takes an arg() of its own because the form with several arguments
                    // takes strings only. A finished name reads captions-one-line-dark-glass-0.8.
                    const QString name = u"captions-%1-%2-%3-%4"_s.arg(QString::fromLatin1(state.name),
                                                                    scheme == ColourScheme::dark ? u"dark"_s : u"light"_s,
                                                                    glass ? u"glass"_s : u"solid"_s)
                                             .arg(scale);
                    SCOPED_TRACE(name.toStdString());
                    write<MacUIScaleKey>(scale);
                    write<MacGlassKey>(glass ? MacGlassLevel::glass(0.45) : MacGlassLevel::solid());
                    write<MacGlassThemeKey>(scheme == ColourScheme::dark ? MacGlassTheme::frostedDark
                                                                         : MacGlassTheme::frostedLight);
                    // Contrast and opening are set by some of the states and would otherwise stay
                    // on for all the pictures that follow.
                    write<MacIncreasedContrastKey>(false);
                    // Starts in the opposite scheme and switches after the state is shown, so each
                    // picture also depends on the switch reaching every part.
                    write<MacColourSchemeKey>(otherScheme(scheme));
                    area->setOpening(false);
                    // The window grows with the scale, to 304 by 88 at 0.8, so the text keeps
                    // roughly the same share of it.
                    resize(QSize(qRound(380 * scale), qRound(110 * scale)));
                    backdrop->setLevel(glass ? MacGlassLevel::glass(0.45) : MacGlassLevel::solid());
                    backdrop->setGeometry(window.rect());
                    state.show();
                    write<MacColourSchemeKey>(scheme);
                    QCoreApplication::processEvents();
                    const QImage image = renderedOnDesktop(window);
                    if (QLatin1StringView(state.name) == "long-utterance"_L1) {
                        EXPECT_GT(area->fade().top, 0);
                        EXPECT_GT(area->fade().bottom, 0);
                    }
                    EXPECT_TRUE(image.save(renderFolder(u"speaker"_s) + u'/' + name + u".png"_s));
                    // A blank or nearly uniform picture has few colours, so this catches a state
                    // that drew nothing even if nobody looks at the files.
                    EXPECT_GT(distinctColours(image), 50);
                }
            }
        }
    }
}

}  // namespace
