#include "strip/MacStripLiveView.h"

#include "design/MacEnvironmentKeys.h"
#include "live/MacHubModelHarness.h"
#include "shell/MacPinButton.h"
#include "speaker/MacGlowVisualModel.h"
#include "strip/MacStripModel.h"
#include "support/HookChange.h"
#include "support/MacPushToTalkTestPeer.h"
#include "support/RenderScene.h"
#include "talk/MacPushToTalk.h"

#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A live view over a hub model wired to the local test hub, a talk controller and a strip model.
class MacStripLiveViewTest : public MacHubModelFixture {
protected:
    MacStripLiveView& makeView(std::function<bool()> canTalk)
    {
        MacStripLiveView::Inputs inputs;
        inputs.canTalk = std::move(canTalk);
        view = std::make_unique<MacStripLiveView>(MacStripLiveView::Models{*model, talk, strip}, std::move(inputs),
                                                  std::make_unique<MacGlowVisualModel>());
        view->show();
        return *view;
    }

    template <typename Control>
    Control* control(const QString& name) const
    {
        Control* found = view->findChild<Control*>(name);
        EXPECT_TRUE(found) << name.toStdString();
        return found;
    }

    MacPushToTalk talk{defaults, clock, clock};
    MacStripModel strip;
    std::unique_ptr<MacStripLiveView> view;
};

TEST_F(MacStripLiveViewTest, theFaceTalksOnlyOnceTalkCanStart)
{
    store.stored = hubPairing();
    MacHubModel& hubModel = makeModel();
    int talks = 0;
    changeHooks(strip, [&](auto& hooks) {
        hooks.talk = [&] { ++talks; };
    });
    makeView([&] { return hubModel.reachable(); });
    auto* face = control<QAbstractButton>(u"strip-talk"_s);

    EXPECT_FALSE(face->isEnabled());
    QTest::mouseClick(face, Qt::LeftButton);
    EXPECT_EQ(talks, 0);

    runTask(hubModel.start());
    ASSERT_TRUE(TestHub::spinUntil([&] { return hubModel.reachable(); }));
    EXPECT_TRUE(face->isEnabled());
    QTest::mouseClick(face, Qt::LeftButton);
    EXPECT_EQ(talks, 1);
}

TEST_F(MacStripLiveViewTest, aCaptureUnderWayKeepsTheFaceEnabledToStopOrOpenIt)
{
    struct Case {
        const char* name;
        MacTalkPhase phase;
        bool canTalk;
        bool enabled;
    };
    const Case cases[] = {
        {"idleWithTalk", MacTalkPhase::idle, true, true},
        {"idleWithoutTalk", MacTalkPhase::idle, false, false},
        {"noticeWithoutTalk", MacTalkPhase::notice, false, false},
        {"recordingWithoutTalk", MacTalkPhase::recording, false, true},
        {"thinkingWithoutTalk", MacTalkPhase::thinking, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MacStripLiveView::faceEnabled(c.phase, c.canTalk), c.enabled);
    }

    makeModel();
    makeView([] { return false; });
    auto* face = control<QAbstractButton>(u"strip-talk"_s);
    MacPushToTalkTestPeer::enter(talk, MacTalkPhase::recording);
    EXPECT_TRUE(face->isEnabled()) << "the view follows the talk phase";
    MacPushToTalkTestPeer::enter(talk, MacTalkPhase::idle);
    EXPECT_FALSE(face->isEnabled());
}

TEST_F(MacStripLiveViewTest, pinAndExpandRunTheStripModelsActions)
{
    makeModel();
    int pins = 0;
    int expands = 0;
    changeHooks(strip, [&](auto& hooks) {
        hooks.pin = [&] { ++pins; };
        hooks.expand = [&] { ++expands; };
    });
    MacStripLiveView& live = makeView([] { return false; });
    MacEnvironment::write<MacLowResourceKey>(&live, true);
    EXPECT_TRUE(live.lowResource());
    auto* pin = control<MacPinButton>(u"strip-pin"_s);
    auto* expand = control<QAbstractButton>(u"strip-expand"_s);

    EXPECT_FALSE(pin->revealed());
    strip.setHovering(true);
    EXPECT_TRUE(pin->revealed());
    QTest::mouseClick(pin, Qt::LeftButton);
    QTest::mouseClick(expand, Qt::LeftButton);
    EXPECT_EQ(pins, 1);
    EXPECT_EQ(expands, 1);

    QCoreApplication::processEvents();
    const QRect pinPlace = pin->geometry();
    strip.setPinned(true);
    EXPECT_TRUE(pin->pinned());
    EXPECT_FALSE(expand->isVisible()) << "a pinned strip cannot expand";
    QCoreApplication::processEvents();
    EXPECT_EQ(pin->geometry(), pinPlace) << "the pin keeps still under the pointer";
    QWidget* underPointer = live.childAt(pinPlace.center());
    ASSERT_EQ(underPointer, pin) << "so a second click on the same spot unpins";
    QTest::mouseClick(underPointer, Qt::LeftButton);
    EXPECT_EQ(pins, 2);
}

// The strip in each colour scheme, switched to after it was built (as its window provides the
// appearance only once the strip exists), looks as one built in that scheme. The pictures go to
// renders/strip for review.
TEST_F(MacStripLiveViewTest, followsAColourSchemeSwitch)
{
    makeModel();
    const auto picture = [&](ColourScheme builtIn, ColourScheme shown) {
        using namespace MacEnvironment;
        const auto writeScheme = [](QWidget* window, ColourScheme scheme) {
            write<MacColourSchemeKey>(window, scheme);
            write<MacGlassThemeKey>(window, scheme == ColourScheme::light ? MacGlassTheme::frostedLight
                                                                          : MacGlassTheme::frostedDark);
        };
        QWidget window;
        writeScheme(&window, builtIn);
        write<MacGlassKey>(&window, MacGlassLevel::glass(0.7));
        write<MacLowResourceKey>(&window, true);
        MacStripLiveView::Inputs inputs;
        inputs.canTalk = [] { return true; };
        auto* live = new MacStripLiveView(MacStripLiveView::Models{*model, talk, strip}, std::move(inputs),
                                          std::make_unique<MacGlowVisualModel>(), &window);
        window.resize(live->sizeHint());
        live->resize(window.size());
        window.show();
        QCoreApplication::processEvents();
        writeScheme(&window, shown);
        QCoreApplication::processEvents();
        return renderedOnDesktop(window);
    };
    for (const ColourScheme scheme : {ColourScheme::light, ColourScheme::dark}) {
        const QString name = scheme == ColourScheme::light ? u"strip-light"_s : u"strip-dark"_s;
        SCOPED_TRACE(name.toStdString());
        const QImage switched = picture(otherScheme(scheme), scheme);
        EXPECT_TRUE(switched.save(renderFolder(u"strip"_s) + u'/' + name + u".png"_s));
        EXPECT_TRUE(sameAsBuiltInScheme(switched, picture(scheme, scheme), u"strip"_s, name));
    }
}

}  // namespace
