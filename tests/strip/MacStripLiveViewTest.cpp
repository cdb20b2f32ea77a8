/*
 * Builds the strip's live view over a hub model, a talk controller and a strip model, then changes
 * one of them and checks what the view shows, reports or sends. sync() makes the view evaluate its
 * inputs now, and tests call it after changes they do not want to wait for. Tests of pure layout
 * skip the models and apply a MacStripContent straight to a MacStripContentView. A derived fixture
 * adds a speaker folder and a controlled clock to step the meter loop. The last test compares
 * pictures across a switch of colour scheme.
 */
#include "strip/MacStripLiveView.h"

#include "home/SpeakerFixture.h"

#include "design/MacMotion.h"
#include "design/MacTransition.h"
#include "home/MacGlassPillButtonStyle.h"
#include "home/MacVoiceWaveform.h"
#include "shell/MacPinButton.h"
#include "speaker/MacGlowVisualModel.h"
#include "speaker/MacPanelMeterLoop.h"
#include "speaker/PerimeterLightOverlay.h"
#include "strip/MacFloatingGrip.h"
#include "strip/MacStripContentView.h"
#include "strip/MacStripModel.h"
#include "strip/detail/FaceButton.h"
#include "strip/detail/StripParts.h"
#include "support/AccessibilityAudit.h"
#include "support/HookChange.h"
#include "support/MacPushToTalkTestPeer.h"
#include "support/PlaybackMeterFile.h"
#include "support/RenderScene.h"
#include "support/ShownToolTip.h"
#include "support/SpeakerAgentFiles.h"
#include "support/WaitUntil.h"
#include "talk/MacPushToTalk.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHelpEvent>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

using namespace Qt::StringLiterals;

namespace {

// A live view over a hub model wired to the local test hub, a talk controller, a strip model and
// a screen reader that tests turn on.
class MacStripLiveViewTest : public SpeakerFixture {
protected:
    // Builds, shows and synchronises the view, replacing any earlier one. The hub model must exist
    // already, as it is dereferenced here.
    MacStripLiveView& makeView(std::function<bool()> canTalk, std::function<std::optional<QString>()> meterRoot = {})
    {
        MacStripLiveView::Inputs inputs;
        inputs.canTalk = std::move(canTalk);
        // Without a source the view keeps the default of its inputs, which differs from a source
        // that answers with no folder.
        if (meterRoot)
            inputs.meterRoot = std::move(meterRoot);
        view = std::make_unique<MacStripLiveView>(MacStripLiveView::Models{*model, talk, strip},
                                                  MacStripLiveView::Services{clock, clock, &screenReader},
                                                  std::move(inputs), std::make_unique<MacGlowVisualModel>());
        // The hook goes in before the view is shown and synchronised, so the first report of
        // clickable regions is caught. Later reports overwrite it; regions holds the latest one.
        changeHooks(
            strip, [&](auto& hooks) { hooks.regions = [this](const QList<QRectF>& reported) { regions = reported; }; });
        view->resize(view->sizeHint());
        view->show();
        view->sync();
        return *view;
    }

    // Looks a control up by object name. A missing one fails the test but still returns null,
    // because a function with a result cannot use the fatal assertions.
    template<typename Control>
    Control* control(const QString& name) const
    {
        Control* found = view->findChild<Control*>(name);
        EXPECT_TRUE(found) << name.toStdString();
        return found;
    }

    // The rectangle of a control as the strip reports it.
    QRectF placeOf(const QWidget* widget) const { return QRectF(widget->mapTo(view.get(), QPoint()), widget->size()); }

    // The view refers to the talk controller and the strip, and its reports end up in regions.
    // Being declared last, it is destroyed first.
    MacPushToTalk talk{defaults, clock, clock};
    MacStripModel strip;
    QList<QRectF> regions;
    std::unique_ptr<MacStripLiveView> view;
};

// The face starts talk from idle or notice, stops a recording whose microphone is open, and
// otherwise opens the panel. Being unable to talk disables it in just the first two phases; a
// capture under way can still be opened.
TEST(MacStripTalk, theFaceTalksStopsOrOpensByPhase)
{
    using Action = MacStripTalk::Action;
    struct Case {
        const char* name;
        MacTalkPhase phase;
        bool micOpen;
        bool canTalk;
        MacStripTalk talk;
    };
    // The sending row has the microphone open and still opens, so an open microphone alone does
    // not mean stop: the phase must be recording as well.
    const Case cases[] = {
        {"idleCanTalk", MacTalkPhase::idle, false, true, {Action::talk, u"Tap to talk"_s, true}},
        {"noticeCanTalk", MacTalkPhase::notice, false, true, {Action::talk, u"Tap to talk"_s, true}},
        {"idleCannotTalk", MacTalkPhase::idle, false, false, {Action::open, u"Tap to talk"_s, false}},
        {"noticeCannotTalk", MacTalkPhase::notice, false, false, {Action::open, u"Tap to talk"_s, false}},
        {"recordingMicOpen", MacTalkPhase::recording, true, false, {Action::stop, u"Stop"_s, true}},
        {"recordingBeforeTheMicOpens", MacTalkPhase::recording, false, true, {Action::open, u"Open"_s, true}},
        {"permission", MacTalkPhase::permission, false, true, {Action::open, u"Open"_s, true}},
        {"opening", MacTalkPhase::opening, false, false, {Action::open, u"Open"_s, true}},
        {"thinking", MacTalkPhase::thinking, false, true, {Action::open, u"Open"_s, true}},
        {"choose", MacTalkPhase::choose, false, false, {Action::open, u"Open"_s, true}},
        {"sending", MacTalkPhase::sending, true, true, {Action::open, u"Open"_s, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MacStripTalk::make(c.phase, c.micOpen, c.canTalk), c.talk);
    }
}

TEST_F(MacStripLiveViewTest, theFaceTalksOnlyOnceTalkCanStart)
{
    store.stored = hubPairing();
    MacHubModel& hubModel = makeModel();
    int talks = 0;
    // Tying canTalk to the hub being reachable lets the test watch the face change as the
    // connection comes up.
    makeView([&] { return hubModel.reachable(); });
    changeHooks(strip, [&](auto& hooks) { hooks.talk = [&] { ++talks; }; });
    auto* face = control<QAbstractButton>(u"strip-talk"_s);

    EXPECT_FALSE(face->isEnabled());
    // A disabled button drops the click, so the hook must not have run.
    QTest::mouseClick(face, Qt::LeftButton);
    EXPECT_EQ(talks, 0);

    runTask(hubModel.start());
    ASSERT_TRUE(TestHub::spinUntil([&] { return face->isEnabled(); }));
    QTest::mouseClick(face, Qt::LeftButton);
    EXPECT_EQ(talks, 1);

    // Puts the talk controller into the phase directly, without a microphone. The microphone thus
    // counts as closed, and the face reads "Open" instead of "Stop".
    MacPushToTalkTestPeer::enter(talk, MacTalkPhase::recording);
    ASSERT_TRUE(TestHub::spinUntil([&] { return face->accessibleName() == u"Open"_s; }));
    EXPECT_TRUE(face->isEnabled()) << "a capture under way can be opened";
}

TEST_F(MacStripLiveViewTest, theTalkKeyNamesItselfInTheFacesHintAndHelp)
{
    makeModel();
    MacStripLiveView& live = makeView([] { return true; });
    auto* face = control<QAbstractButton>(u"strip-talk"_s);
    // With the shortcut off the help has no key in brackets and the spoken hint explains tapping
    // and holding instead.
    talk.setShortcutEnabled(false);
    live.sync();
    EXPECT_EQ(face->accessibleDescription(), u"Tap to record, or hold and release."_s);
    EXPECT_EQ(face->toolTip(), u"Tap to talk"_s);

    struct Case {
        const char* name;
        MacTalkShortcutKey key;
        QString help;
        QString hint;
    };
    // The help shows key symbols and the hint spells the names out, since a screen reader reads
    // the hint. The combination uses thin spaces in the help and en dashes in the hint.
    const Case cases[] = {
        {"rightOption", MacTalkShortcutKey::rightOption, u"Tap to talk (Right ⌥)"_s, u"Shortcut: Right Option"_s},
        {"fnGlobe", MacTalkShortcutKey::fnGlobe, u"Tap to talk (Fn)"_s, u"Shortcut: Fn"_s},
        {"rightCommand", MacTalkShortcutKey::rightCommand, u"Tap to talk (Right ⌘)"_s, u"Shortcut: Right Command"_s},
        {"controlOptionSpace", MacTalkShortcutKey::controlOptionSpace, u"Tap to talk (⌃\u2009⌥\u2009Space)"_s,
         u"Shortcut: Control–Option–Space"_s},
    };
    talk.setShortcutEnabled(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        talk.setShortcutKey(c.key);
        // Changing the key does not by itself guarantee that the face is up to date here; the
        // evaluation is asked for.
        live.sync();
        EXPECT_EQ(face->toolTip(), c.help);
        EXPECT_EQ(face->accessibleDescription(), c.hint);
    }
}

TEST_F(MacStripLiveViewTest, pinnedOnlyPinMuteAndSkipTakeClicksAndThePlaybackFadesUntilHovered)
{
    paired();
    MacStripLiveView& live = makeView([] { return true; });
    // In low resource mode pinning lands on its end state at once, so the checks need not wait for
    // parts to leave.
    MacEnvironment::write<MacLowResourceKey>(&live, true);
    MacStripContentView& content = live.contentView();
    const auto placesOf = [&](std::initializer_list<QWidget*> widgets) {
        QList<QRectF> places;
        for (QWidget* widget : widgets)
            places.append(placeOf(widget));
        return places;
    };
    // Sorts by x so that the comparison depends on the places reported and not on their order.
    const auto sorted = [](QList<QRectF> rects) {
        std::sort(rects.begin(), rects.end(), [](const QRectF& a, const QRectF& b) { return a.x() < b.x(); });
        return rects;
    };
    QCoreApplication::processEvents();
    EXPECT_TRUE(content.grip()->isVisible());
    EXPECT_TRUE(content.expandButton()->isVisible());
    EXPECT_TRUE(content.openButton()->isVisible());
    EXPECT_EQ(content.openButton()->geometry(), content.status()->geometry())
        << "unpinned, the status expands the strip";
    // Unpinned there are seven regions. The status is covered by the open button, and the face
    // takes clicks.
    EXPECT_EQ(sorted(regions),
              sorted(placesOf({content.grip(), content.face(), content.openButton(), content.pinButton(),
                               content.muteButton(), content.skipButton(), content.expandButton()})));
    EXPECT_EQ(content.playbackOpacity(), 1.0);

    strip.setPinned(true);
    QCoreApplication::processEvents();
    EXPECT_FALSE(content.grip()->isVisible());
    EXPECT_FALSE(content.expandButton()->isVisible());
    EXPECT_FALSE(content.openButton()->isVisible());
    // Climbs through all parents, because a button anywhere above the status would still react to
    // a click on it.
    for (QWidget* above = content.status()->parentWidget(); above; above = above->parentWidget())
        EXPECT_FALSE(qobject_cast<QAbstractButton*>(above)) << "pinned, the status is no button";
    EXPECT_TRUE(content.status()->isVisible());
    // The face stays visible when pinned but lets the mouse through, so it is missing from the
    // three regions that remain.
    EXPECT_TRUE(content.face()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(sorted(regions), sorted(placesOf({content.pinButton(), content.muteButton(), content.skipButton()})));
    EXPECT_EQ(content.playbackOpacity(), MacStripContent::FadedOpacity);
    // A button at full opacity may have no effect installed, which counts as 1.0. This reads what
    // is drawn, while playbackOpacity() is the value aimed for.
    const auto drawnOpacity = [](const QWidget* button) {
        const auto* effect = qobject_cast<QGraphicsOpacityEffect*>(button->graphicsEffect());
        return effect ? effect->opacity() : 1.0;
    };
    EXPECT_DOUBLE_EQ(drawnOpacity(content.muteButton()), MacStripContent::FadedOpacity);
    EXPECT_DOUBLE_EQ(drawnOpacity(content.skipButton()), MacStripContent::FadedOpacity);

    // Hovering restores full opacity while the strip is still pinned; unpinning later keeps it
    // there without a pointer.
    strip.setHovering(true);
    EXPECT_EQ(content.playbackOpacity(), 1.0);
    EXPECT_DOUBLE_EQ(drawnOpacity(content.muteButton()), 1.0);
    EXPECT_DOUBLE_EQ(drawnOpacity(content.skipButton()), 1.0);
    strip.setHovering(false);
    strip.setPinned(false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(content.openButton()->isVisible());
    EXPECT_EQ(content.playbackOpacity(), 1.0) << "unpinned, the playback never fades";
}

TEST_F(MacStripLiveViewTest, pinningTakesTheGripAndExpandOutOnTheSpringAndUnpinningBringsThemBack)
{
    makeModel();
    MacStripLiveView& live = makeView([] { return true; });
    // Turns low resource off so that the parts really animate; the test then moves the animations
    // by hand.
    MacEnvironment::write<MacLowResourceKey>(&live, false);
    MacStripContentView& content = live.contentView();
    const QRect expandPlace = content.expandButton()->geometry();
    const QRect pinPlace = content.pinButton()->geometry();
    const MacSpringAnimation& spring = MacMotion::spring();
    EXPECT_DOUBLE_EQ(spring.response, 0.42);
    EXPECT_DOUBLE_EQ(spring.dampingFraction, 0.92);
    // Looks among direct children only, so that a transition belonging to a nested widget is not
    // taken for the part's own.
    const auto transitionOf = [](QWidget* part) {
        auto* transition = part->findChild<MacTransition*>(QString(), Qt::FindDirectChildrenOnly);
        EXPECT_TRUE(transition);
        return transition;
    };

    strip.setPinned(true);
    struct Part {
        const char* name;
        QWidget* widget;
        qreal awayScale;
    };
    // Expand shrinks slightly to 0.94 as it fades, while the grip keeps its size.
    const Part parts[] = {{"expand", content.expandButton(), 0.94}, {"grip", content.grip(), 1.0}};
    // The spring gives seconds and the animation counts whole milliseconds.
    const int settling = int(spring.settlingTime() * 1000);
    for (const Part& part : parts) {
        SCOPED_TRACE(part.name);
        MacTransition* transition = transitionOf(part.widget);
        ASSERT_TRUE(transition);
        EXPECT_TRUE(transition->running());
        EXPECT_TRUE(part.widget->isVisible()) << "it stays while it leaves";
        EXPECT_DOUBLE_EQ(transition->away().scale, part.awayScale);
        EXPECT_EQ(transition->away().anchor, QPointF(0.5, 0.5)) << "about its centre";
        EXPECT_EQ(transition->animation().duration(), settling);
        // Jumps to 120 ms instead of waiting. The presence left is one minus the spring's progress
        // at 0.12 s, which ties the animation to the spring's own curve.
        transition->animation().setCurrentTime(120);
        EXPECT_NEAR(transition->presence(), 1 - spring.progress(0.12), 1e-9);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(content.expandButton()->geometry(), expandPlace) << "Expand keeps its place while it leaves";
    // Pin, mute and skip remain. The grip and Expand are still visible but have stopped taking
    // clicks as soon as the pinning began.
    EXPECT_EQ(regions.size(), 3) << "a leaving part takes no clicks";
    for (const Part& part : parts) {
        SCOPED_TRACE(part.name);
        MacTransition* transition = transitionOf(part.widget);
        // Moving to the end finishes the transition, which hides the part and removes its effect.
        transition->animation().setCurrentTime(settling);
        EXPECT_FALSE(part.widget->isVisible());
        EXPECT_EQ(transition->presence(), 0);
        EXPECT_FALSE(part.widget->graphicsEffect()) << "at rest it draws without an effect";
    }
    QCoreApplication::processEvents();
    // The slot is freed after the part has left, not during the animation; then skip's right edge
    // takes the place of Expand's.
    EXPECT_EQ(content.skipButton()->geometry().right(), expandPlace.right())
        << "gone, Expand leaves no empty slot: the controls close up to the edge";
    EXPECT_GT(content.pinButton()->x(), pinPlace.x());

    strip.setPinned(false);
    for (const Part& part : parts) {
        SCOPED_TRACE(part.name);
        MacTransition* transition = transitionOf(part.widget);
        EXPECT_TRUE(part.widget->isVisible()) << "it takes its place at once and comes in there";
        // A returning part takes clicks from the start of its animation, where a leaving one loses
        // them at the start of its own.
        EXPECT_FALSE(part.widget->testAttribute(Qt::WA_TransparentForMouseEvents));
        transition->animation().setCurrentTime(120);
        EXPECT_NEAR(transition->presence(), spring.progress(0.12), 1e-9);
        transition->animation().setCurrentTime(settling);
        EXPECT_EQ(transition->presence(), 1);
        EXPECT_FALSE(part.widget->graphicsEffect());
    }
    QCoreApplication::processEvents();
    // A full round of pinning and unpinning must bring back the very same geometry, with no offset
    // left from closing up.
    EXPECT_EQ(content.expandButton()->geometry(), expandPlace);
    EXPECT_EQ(content.pinButton()->geometry(), pinPlace);
    EXPECT_EQ(regions.size(), 7);
}

TEST_F(MacStripLiveViewTest, lowResourcePinningJumpsStraightToTheEnd)
{
    makeModel();
    MacStripLiveView& live = makeView([] { return true; });
    MacEnvironment::write<MacLowResourceKey>(&live, true);
    MacStripContentView& content = live.contentView();
    // Going there, back and there again covers both directions, and a second pinning after the
    // parts have been restored.
    for (const bool pinned : {true, false, true}) {
        SCOPED_TRACE(pinned ? "pinned" : "unpinned");
        strip.setPinned(pinned);
        for (QWidget* part : std::initializer_list<QWidget*>{content.expandButton(), content.grip()}) {
            auto* transition = part->findChild<MacTransition*>(QString(), Qt::FindDirectChildrenOnly);
            // Having no transition is as good as having one at rest; what counts is that nothing
            // moves and visibility has already changed.
            EXPECT_FALSE(transition && transition->running());
            EXPECT_EQ(part->isVisible(), !pinned);
            EXPECT_FALSE(part->graphicsEffect());
        }
    }
}

// Unpinning brings the grip back and makes it take clicks again. With interactiveGrip off that
// must not happen, or the grip would swallow clicks without being a handle.
TEST(MacStripContentViewGrip, aGripThatIsNoHandleTakesNoClicksAcrossPinning)
{
    QWidget window;
    // The view takes the setting from the window it lies in, so pinning below has no animation.
    MacEnvironment::write<MacLowResourceKey>(&window, true);
    MacStripContentView view([] { return 0.0; }, [](const QList<QRectF>&) {}, &window);
    window.show();
    MacStripContent content;
    content.interactiveGrip = false;
    view.apply(content);
    for (const bool pinned : {true, false}) {
        SCOPED_TRACE(pinned ? "pinned" : "unpinned");
        content.pinned = pinned;
        view.apply(content);
        EXPECT_TRUE(view.grip()->testAttribute(Qt::WA_TransparentForMouseEvents));
    }
    // The strip is unpinned after the loop, so the grip now takes the mouse as soon as it counts
    // as a handle.
    content.interactiveGrip = true;
    view.apply(content);
    EXPECT_FALSE(view.grip()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(MacStripLiveViewTest, everyControlHasANameAndRolePinnedOrNot)
{
    paired();
    MacStripLiveView& live = makeView([] { return true; });
    MacEnvironment::write<MacLowResourceKey>(&live, true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(everyControlNamed(&live));
    // The set of visible controls changes with pinning, so the audit is run again once the layout
    // has settled.
    strip.setPinned(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(everyControlNamed(&live));
}

TEST_F(MacStripLiveViewTest, pinAndExpandRunTheStripModelsActions)
{
    makeModel();
    int pins = 0;
    int expands = 0;
    // Talk is impossible here on purpose: pin, expand and open must work without it.
    MacStripLiveView& live = makeView([] { return false; });
    changeHooks(strip, [&](auto& hooks) {
        hooks.pin = [&] { ++pins; };
        hooks.expand = [&] { ++expands; };
    });
    MacEnvironment::write<MacLowResourceKey>(&live, true);
    EXPECT_TRUE(live.lowResource());
    auto* pin = control<MacPinButton>(u"strip-pin"_s);
    auto* expand = control<QAbstractButton>(u"strip-expand"_s);
    auto* open = control<QAbstractButton>(u"strip-open"_s);

    EXPECT_FALSE(pin->revealed());
    strip.setHovering(true);
    EXPECT_TRUE(pin->revealed());
    QTest::mouseClick(pin, Qt::LeftButton);
    QTest::mouseClick(expand, Qt::LeftButton);
    // The open button over the status runs the same action as Expand, hence two expands for one
    // click on each.
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_EQ(pins, 1);
    EXPECT_EQ(expands, 2);

    // The pin hook above merely counts, so the earlier click did not pin the strip; the model is
    // set by hand.
    strip.setPinned(true);
    EXPECT_TRUE(pin->pinned());
    EXPECT_FALSE(expand->isVisible()) << "a pinned strip cannot expand";
    QCoreApplication::processEvents();
    // Pinning shifts the pin as the controls close up, so its place is read after the events are
    // processed.
    const QRect pinPlace(pin->mapTo(&live, QPoint()), pin->size());
    ASSERT_EQ(live.childAt(pinPlace.center()), pin) << "the pin takes clicks where it stands";
    QTest::mouseClick(pin, Qt::LeftButton);
    EXPECT_EQ(pins, 2);
}

// The content as the strip shows it while a claude line is spoken.
MacStripContent speakingContent()
{
    // A baseline in which the model icon shows: a speaking tone, a known brand and no output
    // notice. Tests change one part of it at a time.
    MacStripContent content;
    content.status.label = u"Now speaking"_s;
    content.status.title = u"Tests pass now."_s;
    content.status.detail = u"Claude · Fix the build"_s;
    content.status.tone = MacStripStatus::Tone::speaking;
    MacHeadingIcons icons;
    icons.modelBrand = MacModelBrand::claude;
    content.icons = icons;
    return content;
}

TEST_F(MacStripLiveViewTest, theModelIconHidesForAnOutputNoticeListeningOrAProblem)
{
    using Tone = MacStripStatus::Tone;
    struct Case {
        const char* name;
        Tone tone;
        bool notice;
        bool brand;
        bool shown;
    };
    // The icon needs a brand, no output notice and a tone other than listening or problem.
    // Breaking any one of these hides it.
    const Case cases[] = {
        {"speaking", Tone::speaking, false, true, true},    {"normal", Tone::normal, false, true, true},
        {"muted", Tone::muted, false, true, true},          {"outputNotice", Tone::speaking, true, true, false},
        {"listening", Tone::listening, false, true, false}, {"problem", Tone::problem, false, true, false},
        {"noBrand", Tone::speaking, false, false, false},
    };
    // One view serves all the rows, so the icon has to be removed and brought back as well as
    // created.
    MacStripContentView shown([] { return 0.0; }, [](const QList<QRectF>&) {});
    shown.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MacStripContent content = speakingContent();
        content.status.tone = c.tone;
        content.hasOutputNotice = c.notice;
        if (!c.brand)
            content.icons->modelBrand.reset();
        // Checks the rule on the content first and then the widget, which tells a wrong decision
        // from a view that did not follow it.
        EXPECT_EQ(content.showsModelIcon(), c.shown);
        shown.apply(content);
        EXPECT_EQ(shown.status()->modelIcon() != nullptr, c.shown);
    }
}

TEST_F(MacStripLiveViewTest, aMuteOrSkipNoticeCountsAsAnOutputNoticeButASpeakerNoticeDoesNot)
{
    MacHubModel& hubModel = paired();
    MacStripLiveView& live = makeView([] { return true; });
    EXPECT_FALSE(live.content().hasOutputNotice);

    // A conflict answer makes the hub model keep a notice for the control that was refused.
    hub.on("POST", u"/v1/speaker"_s).reply(HubReply::error(409, u"busy"_s, u"in use"_s));
    runTask(hubModel.switchSpeaker(u"desk"_s));
    // Proves that the notice is there; otherwise the check below could pass merely because nothing
    // had happened.
    ASSERT_TRUE(hubModel.outputNotices().contains(MacHubModel::OutputControl::speaker));
    live.sync();
    EXPECT_FALSE(live.content().hasOutputNotice) << "a speaker notice leaves the model icon";

    hub.on("POST", u"/v1/mute"_s).reply(HubReply::error(409, u"busy"_s, u"in use"_s));
    runTask(hubModel.setMuted(true));
    ASSERT_TRUE(hubModel.outputNotices().contains(MacHubModel::OutputControl::mute));
    live.sync();
    EXPECT_TRUE(live.content().hasOutputNotice);
}

TEST_F(MacStripLiveViewTest, anEmptyTitleShowsTheLabel)
{
    MacStripContentView shown([] { return 0.0; }, [](const QList<QRectF>&) {});
    shown.resize(shown.sizeHint());
    shown.show();
    MacStripContent content = speakingContent();
    // The label stands in for a missing title and gives way as soon as there is one.
    content.status.title.clear();
    content.status.label = u"Ready"_s;
    shown.apply(content);
    EXPECT_EQ(shown.status()->text()->text(), u"Ready"_s);
    content.status.title = u"Say hello"_s;
    shown.apply(content);
    EXPECT_EQ(shown.status()->text()->text(), u"Say hello"_s);
    // The help joins title and detail with a middle dot: "Say hello" and "Claude · Fix the build"
    // become one line.
    EXPECT_EQ(shown.status()->text()->parentWidget()->toolTip(), u"Say hello · Claude · Fix the build"_s);
}

// The help a pointer resting on a part of the strip brings up, asked as the application asks:
// of the widget under the pointer, passed up to its parents until one answers.
QString helpAt(QWidget& strip, const QWidget& part)
{
    // Goes through global coordinates because the part may sit several levels below the strip.
    const QPoint point = strip.mapFromGlobal(part.mapToGlobal(part.rect().center()));
    QWidget* under = strip.childAt(point);
    if (!under)
        return {};
    QHelpEvent help(QEvent::ToolTip, under->mapFromGlobal(strip.mapToGlobal(point)), strip.mapToGlobal(point));
    // Sending through the application lets the event climb to the parents when a widget does not
    // answer.
    QApplication::sendEvent(under, &help);
    const QString shown = visibleToolTip();
    // Clears the tip so that the next question cannot read this answer.
    QToolTip::hideText();
    return shown;
}

TEST_F(MacStripLiveViewTest, theLineGivesItsHelpUnderThePointerPinnedOrNot)
{
    MacStripContentView shown([] { return 0.0; }, [](const QList<QRectF>&) {});
    shown.resize(shown.sizeHint());
    shown.show();
    MacStripContent content = speakingContent();
    content.status.title = u"Say hello"_s;
    shown.apply(content);
    QCoreApplication::processEvents();
    // The line answers with its own text even though the open button covers the status; a point
    // lower down gets the button's help.
    EXPECT_EQ(helpAt(shown, *shown.status()->text()), u"Say hello · Claude · Fix the build"_s);
    EXPECT_EQ(helpAt(shown, *shown.status()->waveform()), u"Expand to the full panel"_s)
        << "below the line, the status is the button that expands the strip";

    // Pinned, the open button is gone, and the line must still give its help.
    content.pinned = true;
    MacEnvironment::write<MacLowResourceKey>(&shown, true);
    shown.apply(content);
    QCoreApplication::processEvents();
    EXPECT_EQ(helpAt(shown, *shown.status()->text()), u"Say hello · Claude · Fix the build"_s);
}

TEST_F(MacStripLiveViewTest, aNewLabelIsAnnouncedOnceOnScreenWithAScreenReader)
{
    paired();
    MacStripLiveView& live = makeView([] { return true; });
    QStringList heard;
    // The signal is counted in place of real speech, so the test needs no screen reader.
    QObject::connect(&live, &MacStripLiveView::announced, &live, [&](const QString& text) { heard.append(text); });
    const auto enter = [&](MacTalkPhase phase) {
        MacPushToTalkTestPeer::enter(talk, phase);
        live.sync();
    };
    // Taken before any phase change, to compare with what is announced when idle returns.
    const QString idleLabel = live.content().status.label;

    screenReader.setRunning(true);
    enter(MacTalkPhase::thinking);
    EXPECT_TRUE(heard.isEmpty()) << "off screen nothing is announced";

    strip.setOnScreen(true);
    enter(MacTalkPhase::idle);
    ASSERT_EQ(heard.size(), 1);
    // An announcement is the label and the title with a full stop and a space between them.
    EXPECT_EQ(heard.first(), idleLabel + u". "_s + live.content().status.title);
    live.sync();
    enter(MacTalkPhase::idle);
    EXPECT_EQ(heard.size(), 1) << "the same label is not announced again";

    screenReader.setRunning(false);
    enter(MacTalkPhase::thinking);
    EXPECT_EQ(heard.size(), 1) << "no screen reader, no announcement";
    screenReader.setRunning(true);
    // Idle was also the last label announced, yet it is heard again: thinking came in between,
    // unheard, and still counted as a change.
    enter(MacTalkPhase::idle);
    EXPECT_EQ(heard.size(), 2);
}

TEST_F(MacStripLiveViewTest, aMutePressedAsThePairingChangesSendsNothingOtherwiseExactlyOne)
{
    // The answer reports the speaker as muted, which later turns the button's name to "Unmute".
    hub.on("POST", u"/v1/mute"_s).reply(HubReply::json(speakerState(u"studio"_s, fourDevices(), true)));
    MacHubModel& hubModel = paired();
    MacStripLiveView& live = makeView([] { return true; });
    auto* mute = control<QAbstractButton>(u"strip-mute"_s);
    ASSERT_TRUE(mute->isEnabled());
    EXPECT_EQ(mute->accessibleName(), u"Mute"_s);
    mute->click();
    ASSERT_TRUE(TestHub::spinUntil([&] { return live.muteTask().isFinished(); }));
    ASSERT_EQ(hub.requests("POST", u"/v1/mute"_s).size(), 1);
    // The body must carry the wanted state, true, as the speaker was not muted before.
    EXPECT_EQ(QJsonDocument::fromJson(hub.requests("POST", u"/v1/mute"_s).first().body).object().value(u"muted"_s),
              QJsonValue(true));
    ASSERT_TRUE(TestHub::spinUntil([&] { return mute->accessibleName() == u"Unmute"_s; }));

    // The press lands while a new pairing is being adopted; its task runs once it is in place,
    // with a state that a mute toggle would change.
    hub.on("GET", u"/v1/state"_s).reply(HubReply::json(speakerState(u"studio"_s, fourDevices(), true)));
    bool pressed = false;
    // The press happens inside the signal, in the middle of the adoption. The flag keeps it to a
    // single press should the signal come again, and the pairing check skips a moment without one.
    QObject::connect(&hubModel, &MacHubModel::hasUnloadedPairingChanged, &hubModel, [&] {
        if (!pressed && hubModel.pairing()) {
            pressed = true;
            live.content().actions.mute();
        }
    });
    runTask(hubModel.pair(hubPairing(u"token-2"_s)));
    ASSERT_TRUE(pressed);
    ASSERT_TRUE(TestHub::spinUntil([&] { return live.muteTask().isFinished(); }));
    // Still the one request from the first half: a press meant for the old pairing must not toggle
    // the mute of the new one.
    EXPECT_EQ(hub.requests("POST", u"/v1/mute"_s).size(), 1);
}

// The strip's meter loop over a meter file in a temporary speaker root: this computer ("desk")
// is the hub's speaker and its agent plays.
class MacStripMeterLoopTest : public MacStripLiveViewTest {
protected:
    // Sets up what a running agent leaves behind: a private folder, a unit that names it and a
    // heartbeat one second old by the test clock. The home folder is a member and exists before
    // this body runs.
    MacStripMeterLoopTest()
    {
        hub.on("GET", u"/v1/state"_s).reply(HubReply::json(speakerState(u"desk"_s, fourDevices())));
        makeFolder(root(), 0700);
        writeUnit(home.path(), unitRunning(root()));
        writeFile(root() + u"/heartbeat"_s, QByteArray::number(clock.wallSeconds() - 1, 'f', 3));
    }

    // One condition of the loop that stops holding.
    enum class Break { offScreen, notPlayingHere, muted, speakerOffline, nothingSpeaking };
    // Ends one condition and leaves the others holding, so that a stopped loop can be put down to
    // that one.
    void breakCondition(Break change)
    {
        switch (change) {
        case Break::offScreen:
            strip.setOnScreen(false);
            return;
        case Break::notPlayingHere:
            model->updateLocalPlayback(std::nullopt);
            return;
        case Break::muted:
            acceptHubState(speakerState(u"desk"_s, fourDevices(), true));
            return;
        case Break::speakerOffline: {
            // Works on a copy of the device list and replaces the entry at index 1, this computer,
            // with the same device marked offline.
            QJsonArray devices = fourDevices();
            devices[1] = speakerDevice(u"desk"_s, u"Desk"_s, u"linux"_s, false);
            acceptHubState(speakerState(u"desk"_s, devices));
            return;
        }
        case Break::nothingSpeaking:
            QFile::remove(root() + u"/speaking"_s);
            // Removing the file is not enough: the model knows only the playback it was last
            // given, so the folder is read again.
            readAgent();
            return;
        }
    }

    QString root() const { return home.filePath(u"agent"_s); }
    void readAgent() { model->updateLocalPlayback(MacLocalPlayback::read(home.path(), clock.wallSeconds(), {&clock})); }
    // Tells whether the loop is asked to run, which changes at once; whether it has stopped is
    // seen from the sleepers on the clock.
    bool loopRuns() const { return view->meterLoop().key().run; }

    // Starts the view with the loop running and one voiced step taken; gives the sleepers the
    // hub model keeps besides the loop.
    int startRunning()
    {
        paired();
        // The hub model's own loops sleep once it has its first state.
        EXPECT_TRUE(TestHub::spinUntil([&] { return clock.sleeping() >= 2; }));
        // Counted before the view exists, so that the loop later shows up as exactly one sleeper
        // more.
        const int hubSleepers = clock.sleeping();
        // The meter is stamped with the test clock's uptime and written before the agent is read,
        // so the first step finds a voice.
        EXPECT_TRUE(PlaybackMeterFile::write(root(), {}, clock.uptime()));
        readAgent();
        makeView([] { return true; }, [this] { return std::optional(root()); });
        strip.setOnScreen(true);
        EXPECT_TRUE(loopRuns());
        EXPECT_TRUE(waitUntil([&] { return view->glowContext().voice == u"Mirel"_s; }));
        // Waiting for the loop's pause means that its first step is complete and the next will not
        // come until the clock is advanced.
        EXPECT_TRUE(waitUntil([&] { return clock.sleeping() == hubSleepers + 1; }));
        return hubSleepers;
    }

    QTemporaryDir home;
};

TEST_F(MacStripMeterLoopTest, theLoopReadsTheMeterOnlyWhileEveryConditionHolds)
{
    struct Case {
        const char* name;
        Break change;
    };
    const Case cases[] = {
        {"offScreen", Break::offScreen},           {"notPlayingHere", Break::notPlayingHere},   {"muted", Break::muted},
        {"speakerOffline", Break::speakerOffline}, {"nothingSpeaking", Break::nothingSpeaking},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The view goes before the model it refers to. The strip outlives the rows, so it is taken
        // off the screen until startRunning() puts it back.
        view.reset();
        model.reset();
        strip.setOnScreen(false);
        const int hubSleepers = startRunning();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(view->content().glowEnabled);

        breakCondition(c.change);
        view->sync();
        EXPECT_FALSE(loopRuns());
        // The change cancels the loop's pause at once: no further step is taken.
        EXPECT_TRUE(waitUntil([&] { return clock.sleeping() == hubSleepers; }));
        // Stopping also clears: an old voice or a lit glow must not stay behind when nothing is
        // measured any more.
        EXPECT_EQ(view->glowContext(), MacGlowContext());
        EXPECT_FALSE(view->glowVisuals().hasActivePools());
        // The cleared measure reaches the status at the next evaluation.
        EXPECT_TRUE(waitUntil([&] { return !view->content().status.meterMetadata; }))
            << "the status has no measured voice";
    }
}

TEST_F(MacStripMeterLoopTest, theMeasuredVoiceReachesTheStatusAndTheGlowFollowsTheMeter)
{
    const int hubSleepers = startRunning();
    if (HasFatalFailure())
        return;
    // Each step reads a fresh block, then the loop sleeps again.
    for (int step = 0; step < 50 && !view->glowVisuals().hasActivePools(); ++step) {
        // The block is stamped anew with the current uptime, since the clock moves between steps
        // and the earlier block ages.
        ASSERT_TRUE(PlaybackMeterFile::write(root(), {"Mirel", "Fix tests", 0.9f}, clock.uptime()));
        runTask(clock.advance(std::chrono::milliseconds(40)));
        // The loop must be asleep again before the next advance, or that advance would find nobody
        // waiting and the step would be lost.
        ASSERT_TRUE(waitUntil([&] { return clock.sleeping() == hubSleepers + 1; }));
    }
    EXPECT_TRUE(view->glowVisuals().hasActivePools());
    view->sync();
    ASSERT_TRUE(view->content().status.meterMetadata);
    EXPECT_EQ(view->content().status.tone, MacStripStatus::Tone::speaking);
    EXPECT_TRUE(qobject_cast<PerimeterLightOverlay*>(view->contentView().glow()));
}

TEST_F(MacStripMeterLoopTest, noMeterFolderEndsTheRunAfterClearingTheGlow)
{
    paired();
    ASSERT_TRUE(PlaybackMeterFile::write(root(), {}, clock.uptime()));
    readAgent();
    // The source answers, but with no folder. That is another case than a folder without a meter
    // file.
    makeView([] { return true; }, [] { return std::optional<QString>(); });
    strip.setOnScreen(true);
    // All the conditions hold, so the run is still asked for; it is the run itself that ends
    // early.
    EXPECT_TRUE(loopRuns());
    // Gives the run real time to end, as there is no visible change to wait for.
    QTest::qWait(30);
    EXPECT_EQ(view->glowContext(), MacGlowContext());
    EXPECT_FALSE(view->content().status.meterMetadata);
}

// The strip in each colour scheme, switched to after it was built (as its window provides the
// appearance only once the strip exists), looks as one built in that scheme.
TEST_F(MacStripLiveViewTest, followsAColourSchemeSwitch)
{
    makeModel();
    // Builds a strip in one scheme, switches its window to another and returns the picture. With
    // both the same, it gives the reference.
    const auto picture = [&](ColourScheme builtIn, ColourScheme shown) {
        using namespace MacEnvironment;
        // Scheme and glass theme are written together, so the two never disagree in a picture.
        const auto writeScheme = [](QWidget* window, ColourScheme scheme) {
            write<MacColourSchemeKey>(window, scheme);
            write<MacGlassThemeKey>(
                window, scheme == ColourScheme::light ? MacGlassTheme::frostedLight : MacGlassTheme::frostedDark);
        };
        QWidget window;
        // Written before the strip is created, so the strip really starts out in this scheme.
        writeScheme(&window, builtIn);
        write<MacGlassKey>(&window, MacGlassLevel::glass(0.7));
        write<MacLowResourceKey>(&window, true);
        MacStripLiveView::Inputs inputs;
        inputs.canTalk = [] { return true; };
        // The window is the parent and deletes the view when it goes out of scope.
        auto* live = new MacStripLiveView(MacStripLiveView::Models{*model, talk, strip},
                                          MacStripLiveView::Services{clock, clock, nullptr}, std::move(inputs),
                                          std::make_unique<MacGlowVisualModel>(), &window);
        window.resize(live->sizeHint());
        live->resize(window.size());
        window.show();
        // Lets the first scheme take full effect; without this the switch might come before
        // anything had been set up in the old one.
        QCoreApplication::processEvents();
        writeScheme(&window, shown);
        QCoreApplication::processEvents();
        return renderedOnDesktop(window);
    };
    for (const ColourScheme scheme : {ColourScheme::light, ColourScheme::dark}) {
        const QString name = scheme == ColourScheme::light ? u"strip-light"_s : u"strip-dark"_s;
        SCOPED_TRACE(name.toStdString());
        // Starts from the opposite scheme, so any colour that was not updated differs from the
        // reference built in this one.
        const QImage switched = picture(otherScheme(scheme), scheme);
        EXPECT_TRUE(switched.save(renderFolder(u"strip"_s) + u'/' + name + u".png"_s));
        EXPECT_TRUE(sameAsBuiltInScheme(switched, picture(scheme, scheme), u"strip"_s, name));
    }
}

}  // namespace
