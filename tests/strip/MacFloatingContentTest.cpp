/*
 * Checks the floating card from the state it is given to what it shows and reports: the controls
 * visible in each size, the rectangles of face and pin, accessible names, fill, glow, portrait and
 * grip dots. Most tests build a State, hand it to a card on the fixture's host and then read the
 * card's widgets, often after a second setState on the same card. Environment values are written
 * to the host and reach the card from there. Target rectangles arrive later through a callback, so
 * tests of them must let the event loop turn first. A separate group checks how a status text is
 * wrapped and cut.
 */
#include "strip/MacFloatingContent.h"

#include "design/MacButton.h"
#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"
#include "home/MacTalkLabel.h"
#include "speaker/MacAnimatedPortraitView.h"
#include "speaker/MacGlowVisualModel.h"
#include "speaker/MacPortraitFace.h"
#include "speaker/PerimeterLight.h"
#include "speaker/PerimeterLightOverlay.h"
#include "strip/MacFloatingGrip.h"
#include "strip/MacFloatingModel.h"
#include "strip/MacGripDots.h"
#include "strip/detail/FaceButton.h"
#include "support/AccessibilityAudit.h"
#include "support/HookChange.h"
#include "support/ShownToolTip.h"
#include "support/WaitUntil.h"

#include <QAccessible>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Size = MacFloatingPrefs::Size;
using State = MacFloatingContent::State;

// A card on a host that provides its environment, with every report of its targets kept.
class MacFloatingContentTest : public ::testing::Test {
protected:
    // Puts a new card on the shared host and points `card` at it. An earlier card is not removed,
    // so a test that loops has to delete its card before the next call. The state is set before
    // showing, so the card first appears with it.
    MacFloatingContent& makeCard(const State& state = {})
    {
        card = new MacFloatingContent(
            actions, [this](const MacFloatingContent::Targets& targets) { reports.append(targets); },
            [] { return 1000.0; }, &host);
        card->setState(state);
        card->show();
        host.show();
        return *card;
    }

    // An idle card with a title and a line below it. The live clock is set, so the face takes the
    // moving portrait unless a test resets it.
    static State state(Size size, bool pinned)
    {
        State s;
        s.status = {u"Corvane"_s, u"Click Ada to talk"_s, false, false};
        s.size = size;
        s.pinned = pinned;
        s.liveClockVisible = true;
        return s;
    }

    // The rectangles reported once the event loop turned.
    MacFloatingContent::Targets settledTargets()
    {
        // The first wait ends at once when the card has reported before, so after a change the
        // caller has to let the event loop turn itself or may get the old rectangles. If no report
        // comes, the expectation fails and empty targets are returned.
        EXPECT_TRUE(waitUntil([&] { return card->reportedTargets().has_value(); }));
        QCoreApplication::processEvents();
        return card->reportedTargets().value_or(MacFloatingContent::Targets{});
    }

    QWidget host;
    MacFloatingModel actions;
    MacFloatingContent* card = nullptr;
    // One entry for each call of the card's callback, so the length tells how often it reported.
    QList<MacFloatingContent::Targets> reports;
};

TEST_F(MacFloatingContentTest, everyControlHasANameAndRoleInEachSizePinnedOrNot)
{
    for (const Size size : {Size::compact, Size::large}) {
        for (const bool pinned : {false, true}) {
            SCOPED_TRACE(testing::Message() << (size == Size::large ? "large" : "compact") << (pinned ? " pinned" : ""));
            makeCard(state(size, pinned));
            QCoreApplication::processEvents();
            EXPECT_TRUE(everyControlNamed(&host));
            // Leaves the host bare, so the next audit sees the controls of one card only, and
            // clears the pointer with it.
            delete std::exchange(card, nullptr);
        }
    }
}

TEST_F(MacFloatingContentTest, pinningHidesSizeGripAndBottomRowButKeepsFaceAndPinTargets)
{
    struct Case {
        const char* name;
        Size size;
        QSize card;
        QRectF face;
        QRectF unpinnedPin;
        QRectF pinnedPin;
    };
    // In both sizes the pin ends 10 points from the right edge: 268 - 232 - 26 and 332 - 296 - 26.
    // Pinned, the compact card centres its pin: 27 + 13 = 40, half of the height of 80. The large
    // card leaves its pin in place, and the face stays put in both.
    const Case cases[] = {
        {"compact", Size::compact, {268, 80}, {18, 12, 56, 56}, {232, 12, 26, 26}, {232, 27, 26, 26}},
        {"large", Size::large, {332, 152}, {18, 12, 100, 100}, {296, 12, 26, 26}, {296, 12, 26, 26}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        MacFloatingContent& shown = makeCard(state(c.size, false));
        EXPECT_EQ(shown.size(), c.card);
        const bool large = c.size == Size::large;
        EXPECT_TRUE(shown.sizeButton()->isVisible());
        EXPECT_TRUE(shown.grip()->isVisible());
        // Only the large card has room for the bottom row, so these two follow the size even while
        // unpinned.
        EXPECT_EQ(shown.openButton()->isVisible(), large);
        EXPECT_EQ(shown.hideButton()->isVisible(), large);
        MacFloatingContent::Targets targets = settledTargets();
        EXPECT_EQ(targets.face, c.face);
        EXPECT_EQ(targets.pin, c.unpinnedPin);

        shown.setState(state(c.size, true));
        EXPECT_FALSE(shown.sizeButton()->isVisible());
        EXPECT_FALSE(shown.grip()->isVisible());
        EXPECT_FALSE(shown.openButton()->isVisible());
        EXPECT_FALSE(shown.hideButton()->isVisible());
        EXPECT_TRUE(shown.face()->isVisible());
        EXPECT_TRUE(shown.pinButton()->isVisible());
        // The card already has reported targets from before the pinning, so settledTargets() alone
        // would not wait for new ones.
        QTest::qWait(1);
        targets = settledTargets();
        EXPECT_EQ(targets.face, c.face);
        EXPECT_EQ(targets.pin, c.pinnedPin);
        delete card;
    }
}

TEST_F(MacFloatingContentTest, reportsTargetsOnlyWhenTheyChange)
{
    makeCard(state(Size::compact, false));
    settledTargets();
    // The opening layout must come as a single report; the counts below build on it.
    ASSERT_EQ(reports.size(), 1);
    State moved = state(Size::compact, false);
    moved.status.title = u"Tests pass"_s;
    card->setState(moved);
    QTest::qWait(1);
    EXPECT_EQ(reports.size(), 1) << "a new title leaves the face and pin where they were";
    card->setState(state(Size::large, false));
    // Growing to the large size widens the face from 56 to 100, which is a change worth a report.
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 2; }));
    EXPECT_EQ(reports.last().face, QRectF(18, 12, 100, 100));
}

TEST_F(MacFloatingContentTest, eachControlCallsItsAction)
{
    QStringList calls;
    // The hooks only record. The click on the pin therefore does not pin the card, and the size,
    // open and hide buttons stay visible for the clicks that follow.
    changeHooks(actions, [&](MacFloatingModelHooks& hooks) {
        hooks.face = [&] { calls << u"face"_s; };
        hooks.togglePin = [&] { calls << u"pin"_s; };
        hooks.toggleSize = [&] { calls << u"size"_s; };
        hooks.openCorvane = [&] { calls << u"open"_s; };
        hooks.close = [&] { calls << u"close"_s; };
    });
    // Large and unpinned is the form in which all five buttons can be clicked.
    makeCard(state(Size::large, false));
    // The casts give the list one common element type. Its order has to match the expected calls.
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(card->face()), static_cast<QAbstractButton*>(
                                        card->pinButton()), static_cast<QAbstractButton*>(card->sizeButton()),
                                    static_cast<QAbstractButton*>(card->openButton()),
                                    static_cast<QAbstractButton*>(card->hideButton())})
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_EQ(calls, (QStringList{u"face"_s, u"pin"_s, u"size"_s, u"open"_s, u"close"_s}));
}

TEST_F(MacFloatingContentTest, everyControlHasAnAccessibleNameAndRole)
{
    struct Case {
        const char* name;
        Size size;
        bool pinned;
        bool listening;
        QString face;
        QString pin;
        QString size_;
    };
    const Case cases[] = {
        {"compactUnpinned", Size::compact, false, false, u"Talk"_s, u"Pin on top"_s, u"Expand"_s},
        {"largeListening", Size::large, false, true, u"Stop and review"_s, u"Pin on top"_s, u"Make compact"_s},
        {"compactPinned", Size::compact, true, false, u"Talk"_s, u"Unpin"_s, u"Expand"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        State s = state(c.size, c.pinned);
        s.status.listening = c.listening;
        makeCard(s);
        const auto named = [](QWidget* widget) { return QAccessible::queryAccessibleInterface(widget); };
        QAccessibleInterface* face = named(card->face());
        EXPECT_EQ(face->role(), QAccessible::Button);
        EXPECT_EQ(face->text(QAccessible::Name), c.face);
        // The title is read as the face's value, while the line below the title becomes its
        // tooltip.
        EXPECT_EQ(face->text(QAccessible::Value), u"Corvane"_s);
        EXPECT_EQ(card->face()->toolTip(), u"Click Ada to talk"_s);
        EXPECT_EQ(named(card->pinButton())->role(), QAccessible::Button);
        EXPECT_EQ(named(card->pinButton())->text(QAccessible::Name), c.pin);
        EXPECT_EQ(card->pinButton()->toolTip(), c.pinned ? u"Unpin. Clicks reach the panel again."_s
                                                         : u"Pin on top. Clicks pass through except on the face and this pin."_s);
        EXPECT_EQ(named(card->sizeButton())->text(QAccessible::Name), c.size_);
        // These names are also checked on the compact card, where the two buttons are hidden, so
        // they must not depend on being shown.
        EXPECT_EQ(named(card->openButton())->text(QAccessible::Name), u"Open Corvane"_s);
        EXPECT_EQ(named(card->hideButton())->text(QAccessible::Name), u"Hide"_s);
        QAccessibleInterface* grip = named(card->grip());
        EXPECT_EQ(grip->role(), QAccessible::Grip);
        EXPECT_EQ(grip->text(QAccessible::Name), u"Move panel"_s);
        // The dots inside are decoration, so a screen reader meets one grip without parts.
        EXPECT_EQ(grip->childCount(), 0);
        QAccessibleInterface* status = named(card->statusText());
        // Title and line are read as one element, joined by a comma.
        EXPECT_EQ(status->text(QAccessible::Name), u"Corvane, Click Ada to talk"_s);
        EXPECT_EQ(status->childCount(), 0);
        EXPECT_EQ(status->role(), QAccessible::Heading) << "the title heads the card";
        EXPECT_EQ(bool(status->state().animated), c.listening) << "listening, it changes often";
        EXPECT_EQ(named(card)->text(QAccessible::Name), u"Corvane"_s);
        delete card;
    }
}

TEST_F(MacFloatingContentTest, theOpaqueFillFollowsTransparencyAndContrast)
{
    struct Case {
        const char* name;
        std::optional<bool> override;
        bool systemReduceTransparency;
        bool increasedContrast;
        bool opaque;
    };
    // Increased contrast makes the card opaque whatever else is set. Otherwise a given override
    // decides, and without one the system setting does. So an override of false beats a system
    // that reduces transparency, but not increased contrast.
    const Case cases[] = {
        {"glass", std::nullopt, false, false, false},
        {"systemReducesTransparency", std::nullopt, true, false, true},
        {"contrastIncreased", std::nullopt, false, true, true},
        {"overrideOn", true, false, false, true},
        {"overrideOffOverTheSystem", false, true, false, false},
        {"overrideOffUnderIncreasedContrast", false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The host is shared by all cases and keeps what the last one wrote, so both settings
        // start from off.
        MacEnvironment::write<MacReduceTransparencyKey>(&host, false);
        MacEnvironment::write<MacIncreasedContrastKey>(&host, false);
        State s = state(Size::compact, false);
        s.reduceTransparencyOverride = c.override;
        makeCard(s);
        // With both settings still off, the card may be opaque only if the case is to end up
        // opaque. The settings then change under the living card, which has to follow without
        // another setState.
        EXPECT_FALSE(card->opaqueFill() && !c.opaque);
        MacEnvironment::write<MacReduceTransparencyKey>(&host, c.systemReduceTransparency);
        MacEnvironment::write<MacIncreasedContrastKey>(&host, c.increasedContrast);
        EXPECT_EQ(card->opaqueFill(), c.opaque);
        // The card's own painting alone, over nothing.
        QImage drawn(card->size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        // Without the window background flag, places the card does not paint itself stay
        // transparent, so the alpha read below is the card's own.
        card->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
        // On the compact card this is the point (134, 72), below the face, which ends at 68.
        const QRgb middle = drawn.pixel(drawn.width() / 2, drawn.height() - 8);
        EXPECT_EQ(qAlpha(middle) == 255, c.opaque) << "the card's own fill, alpha " << qAlpha(middle);
        delete card;
    }
}

TEST_F(MacFloatingContentTest, theGlowUsesTheModelElseFixedLevels)
{
    MacGlowVisualModel visuals;
    State s = state(Size::compact, false);
    makeCard(s);
    EXPECT_EQ(card->glow(), nullptr) << "no model and dark levels";

    // One lit level among sixteen is enough to bring up the light.
    s.pools = QList<double>(16, 0.0);
    s.pools[3] = 0.6;
    s.isOpening = true;
    card->setState(s);
    auto* light = qobject_cast<PerimeterLight*>(card->glow());
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->levels(), s.pools);
    EXPECT_TRUE(light->isOpening());

    // The fixed levels are still set here, so this shows that an enabled model takes precedence
    // over them.
    s.glowVisuals = &visuals;
    s.glowEnabled = true;
    card->setState(s);
    EXPECT_NE(qobject_cast<PerimeterLightOverlay*>(card->glow()), nullptr);
    // The glow must let the mouse through, or it would take clicks meant for the controls.
    EXPECT_TRUE(card->glow()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(MacFloatingContentTest, theFaceShowsTheStillOrTheMovingPortraitWithTheCue)
{
    State s = state(Size::large, false);
    // Without a value the card shows the still portrait; the value set further down switches the
    // same face to the moving one.
    s.liveClockVisible.reset();
    s.cue.pending = true;
    // Differs from the card's clock, which says 1000, so a 42 in the portrait must come from the
    // state.
    s.now = 42;
    makeCard(s);
    auto* still = qobject_cast<MacPortraitFace*>(card->face()->label()->portrait());
    ASSERT_NE(still, nullptr);
    EXPECT_TRUE(still->moment().cue.pending);
    EXPECT_EQ(still->moment().now, 42);
    EXPECT_EQ(card->face()->size(), QSize(100, 100));

    s.liveClockVisible = true;
    s.cue.micOpen = true;
    card->setState(s);
    auto* moving = qobject_cast<MacAnimatedPortraitView*>(card->face()->label()->portrait());
    ASSERT_NE(moving, nullptr);
    EXPECT_TRUE(moving->inputs().visible);
    EXPECT_TRUE(moving->inputs().cue.micOpen);
    // Even the moving portrait is held at the state's moment here and does not run on a clock of
    // its own.
    EXPECT_EQ(moving->inputs().now, 42);
}

TEST_F(MacFloatingContentTest, theGripDotsShowWhileHoveredOrKey)
{
    State s = state(Size::compact, false);
    makeCard(s);
    // Neither hovered nor key, the dots are fully hidden.
    EXPECT_EQ(card->gripDots()->opacity(), 0);
    s.hovering = true;
    card->setState(s);
    EXPECT_EQ(card->gripDots()->opacity(), 1);
    s.hovering = false;
    // Hovering is switched off in the same step, so being key has to suffice by itself.
    s.key = true;
    card->setState(s);
    EXPECT_EQ(card->gripDots()->opacity(), 1);
    // With an inactive grip the mouse passes through it to whatever lies beneath.
    s.interactiveGrip = false;
    card->setState(s);
    EXPECT_TRUE(card->grip()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

}  // namespace

namespace {

TEST(MacFloatingStatusText, cutsATextToItsLinesWithAnEllipsis)
{
    const QFont font = macFont(13, QFont::DemiBold);
    const QFontMetrics metrics(font);
    // Measured with the font in use, so the cases do not depend on which font is installed: the
    // first three words just fit, and the fourth has to wrap.
    const int width = metrics.horizontalAdvance(u"Getting the microphone"_s) + 2;
    struct Case {
        const char* name;
        QString text;
        int lines;
        QStringList shown;  // a line ending in "…" is compared up to its ellipsis
    };
    const QString twice = u"Getting the microphone ready… Getting the microphone ready…"_s;
    const Case cases[] = {
        {"fitsOnOneLine", u"Sending…"_s, 2, {u"Sending…"_s}},
        {"wrapsWithinTheLimit", u"Getting the microphone ready…"_s, 2, {u"Getting the microphone"_s, u"ready…"_s}},
        {"cutOnTheLastLine", twice, 2, {u"Getting the microphone"_s, u"ready… Getting the…"_s}},
        {"oneLineOnly", twice, 1, {u"Getting the…"_s}},
        {"noLinesLeft", u"Sending…"_s, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MacFloatingStatusText::Fitted fit = MacFloatingStatusText::fitted(c.text, font, width, c.lines);
        // Splitting an empty text would give one empty line, so no lines at all is handled apart.
        const QStringList lines = fit.text.isEmpty() ? QStringList() : fit.text.split(u'\n');
        ASSERT_EQ(lines.size(), c.shown.size());
        // The height counts the lines really used, not the limit, and is zero when none are left.
        EXPECT_EQ(fit.height, metrics.lineSpacing() * int(lines.size()));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            EXPECT_LE(metrics.horizontalAdvance(lines[i]), width);
            // A wrap puts a line break where a space was and keeps the length, so only a shorter
            // text was cut. This also tells an added ellipsis from the one in "ready…", which
            // belongs to the text.
            const bool cut = i == lines.size() - 1 && fit.text.size() < c.text.size();
            if (!cut) {
                EXPECT_EQ(lines[i].toStdString(), c.shown[i].toStdString());
                continue;
            }
            EXPECT_TRUE(lines[i].endsWith(u'…'));
            // Only the part before the ellipsis is fixed: how many more letters fit after "Getting
            // the" depends on the font.
            EXPECT_TRUE(lines[i].startsWith(c.shown[i].chopped(1))) << lines[i].toStdString();
        }
    }
}

}  // namespace

// The hub's line is the face's tooltip: shown as the text it is, never laid out as markup.
TEST_F(MacFloatingContentTest, theFacesTooltipShowsTheHubsLineAsItIs)
{
    // The text opens with a tag, which a Qt tooltip would by default take for rich text and lay
    // out as a table.
    State s = state(Size::compact, false);
    s.status.subtitle = u"<table width=900><tr><td><h1>Now</h1> speaking"_s;
    makeCard(s);
    EXPECT_EQ(shownToolTip(card->face()), s.status.subtitle);
}
