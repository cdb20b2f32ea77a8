// Renders the speaker section, the speaker picker, the playback page and the health page in each
// of their states, light and dark, on glass and on solid surfaces, at UI scales 0.8 and 1.35, over
// a busy desktop, and writes them to renders/home for a reviewer to look at. Each picture is of a
// view built in the other colour scheme and switched, and is checked against one built afresh.

#include "SpeakerFixture.h"

#include "design/MacPanelBackdrop.h"
#include "home/MacHealthPage.h"
#include "home/MacOutputRows.h"
#include "home/MacPlaybackPage.h"
#include "home/MacSpeakerPickerPopup.h"
#include "home/MacSpeakerSection.h"
#include "platform/RawValue.h"
#include "HomeRenderLook.h"
#include "support/RenderScene.h"

#include <QApplication>
#include <QHBoxLayout>

namespace {

using Look = HomeRenderLook;

// The first entry is the one renderAll also compares with a fresh build, so reordering the table
// moves that check to another look. The eight rows are the two schemes crossed with glass or solid
// and the two scales; each becomes part of a file name, the first one "light-glass-80".
constexpr Look Looks[] = {
    {ColourScheme::light, true, 0.8},  {ColourScheme::dark, true, 0.8},  {ColourScheme::light, false, 0.8},
    {ColourScheme::dark, false, 0.8},  {ColourScheme::light, true, 1.35}, {ColourScheme::dark, true, 1.35},
    {ColourScheme::light, false, 1.35}, {ColourScheme::dark, false, 1.35},
};

// A test brings the fixture's model and panel into a state, then calls a render helper. The helper
// passes a `Make` function rather than a widget, because a view belongs to one Scene and has to be
// built again for the next look, over the same model.
class HomePagesRenderTest : public SpeakerFixture {
protected:
    using Make = std::function<QWidget*(MacHubModel&)>;

    // One panel of `size` on a desktop, in a look, with the view `make` builds filling it.
    class Scene {
    public:
        // The environment is written before `make` runs, so the view finds its values while it is
        // being built. `builtIn` is the scheme it is built in and `look.scheme` the one it ends
        // in; for a fresh build the two are equal.
        Scene(HomePagesRenderTest& test, const Look& look, ColourScheme builtIn, QSize size, const Make& make)
            : m_size(size)
        {
            using namespace MacEnvironment;
            write<MacColourSchemeKey>(&m_desktop, builtIn);
            const MacGlassTheme theme = look.scheme == ColourScheme::dark ? MacGlassTheme::frostedDark
                                                                          : MacGlassTheme::frostedLight;
            write<MacGlassThemeKey>(&m_desktop, theme);
            const MacGlassLevel level = look.glass ? MacGlassLevel::glass(0.7) : MacGlassLevel::solid();
            write<MacGlassKey>(&m_desktop, level);
            write<MacThemeKey>(&m_desktop, test.appearance.theme());
            write<MacUIScaleKey>(&m_desktop, look.scale);
            write<MacLowResourceKey>(&m_desktop, true);
            write<MacPanelStateKey>(&m_desktop, QPointer(&test.panel));
            write<MacAppearancePreferencesKey>(&m_desktop, QPointer(&test.appearance));
            // Created before the surface, so it lies underneath it among the desktop's children.
            m_backdrop = new MacPanelBackdrop(nullptr, &m_desktop);
            m_backdrop->setLevel(level);
            m_backdrop->setCornerRadius(20);
            m_surface = new QWidget(&m_desktop);
            auto* column = new QVBoxLayout(m_surface);
            column->setContentsMargins(0, 0, 0, 0);
            column->addWidget(make(*test.model));
            // This write has to come after the view exists: it is the switch that the view must
            // follow. Moved above `make`, it would turn the picture into a fresh build and the
            // comparison in renderAll would prove nothing.
            write<MacColourSchemeKey>(&m_desktop, look.scheme);
        }

        QImage render(const std::function<void()>& afterShow)
        {
            // The desktop is 40 wider and higher than the panel, which leaves 20 of it showing on
            // each side: a 360 by 120 panel sits at (20, 20) on a 400 by 160 desktop.
            m_desktop.resize(m_size + QSize(40, 40));
            m_backdrop->setGeometry(20, 20, m_size.width(), m_size.height());
            m_surface->setGeometry(m_backdrop->geometry());
            m_desktop.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_desktop));
            // The window must be active before `afterShow` runs, since the callbacks in this class
            // find their widgets through QApplication::activeWindow() and set the focus there.
            m_desktop.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&m_desktop));
            if (afterShow)
                afterShow();
            // A view that appears asks its ancestors for room one level per turn.
            for (int turn = 0; turn < 6; ++turn)
                QApplication::processEvents();
            return m_desktop.grab().toImage();
        }

    private:
        QSize m_size;
        // Owns the surface as its parent, so the raw pointer below needs no delete. A Scene is a
        // local of renderAll and ends before the fixture's panel and appearance, which its
        // environment points to.
        RenderDesktop m_desktop;
        MacPanelBackdrop* m_backdrop = nullptr;
        QWidget* m_surface = nullptr;
    };

    // Saves the view in every look; the first look is also checked against a fresh build.
    void renderAll(const QString& name, QSize size, const Make& make, const std::function<void()>& afterShow = {})
    {
        const QString folder = renderFolder(u"home"_s);
        // Building a scene a second time is done for one look per call, which keeps a call at nine
        // scenes rather than sixteen. `afterShow` therefore runs nine times and must work again on
        // a newly built view.
        bool checked = false;
        for (const Look& look : Looks) {
            SCOPED_TRACE(qPrintable(name + u"-"_s + look.name()));
            // Declared outside the block so that the picture outlives its scene. The block closes
            // the first window before the fresh one is opened, so the active window is never in
            // doubt.
            QImage switched;
            {
                Scene scene(*this, look, otherScheme(look.scheme), size, make);
                switched = scene.render(afterShow);
            }
            // Catches a view that painted nothing or a flat area, which would otherwise be saved
            // without complaint.
            EXPECT_GT(distinctColours(switched), 50);
            const QString file = folder + u"/"_s + name + u"-"_s + look.name() + u".png"_s;
            EXPECT_TRUE(switched.save(file)) << qPrintable(file);
            if (checked)
                continue;
            // Set before the comparison, so a mismatch is reported for the first look and not
            // tried again for the following ones.
            checked = true;
            Scene fresh(*this, look, look.scheme, size, make);
            EXPECT_TRUE(sameAsBuiltInScheme(switched, fresh.render(afterShow), u"home"_s, name + u"-"_s + look.name()));
        }
    }

    // The home page's foot: the speaker section, and the picker above it while it is open.
    static QWidget* speakerFoot(MacHubModel& hubModel, bool withPicker)
    {
        // Made without a parent; the layout in Scene takes it over. The stretch added first pushes
        // the picker and the section to the bottom of the panel.
        auto* foot = new QWidget;
        auto* column = new QVBoxLayout(foot);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addStretch(1);
        if (withPicker) {
            auto* popup = new MacSpeakerPickerPopup(&hubModel);
            const QMargins room = MacSpeakerPickerPopup::shadowRoom();
            auto* place = new QHBoxLayout;
            // Takes the popup's shadow room off the 12 that the row below uses as its left margin,
            // so that the two line up. A room of 8 would leave a margin of 4; a room of 12 or more
            // gives 0, as a layout margin should not go negative.
            place->setContentsMargins(std::max(0, 12 - room.left()), 0, 0, 0);
            place->addWidget(popup);
            place->addStretch(1);
            column->addLayout(place);
        }
        auto* row = new QHBoxLayout;
        row->setContentsMargins(12, 2, 12, 10);
        row->addWidget(new MacSpeakerSection(&hubModel));
        row->addStretch(1);
        column->addLayout(row);
        return foot;
    }

    void renderSection(const QString& name)
    {
        renderAll(name, QSize(360, 120), [](MacHubModel& m) { return speakerFoot(m, false); });
    }

    // Focus rests on the section's button, as after it opened the picker, unless `afterShow`
    // moves it.
    void renderPicker(const QString& name, const std::function<void()>& afterShow = {})
    {
        // The flag lives in the fixture's panel and stays set for later renders in the same test.
        // It is set before the views are built, so they start with the picker open.
        panel.setSpeakerPickerOpen(true);
        // `afterShow` is captured by value and runs last, so that it can take the focus away from
        // the button again.
        const auto focus = [afterShow] {
            QApplication::activeWindow()->findChild<QWidget*>(u"speaker-fold"_s)->setFocus(Qt::OtherFocusReason);
            if (afterShow)
                afterShow();
        };
        renderAll(name, QSize(360, 480), [](MacHubModel& m) { return speakerFoot(m, true); }, focus);
    }

    void renderPage(const QString& name, MacPanelPage page)
    {
        // Opened before the scenes are made, so the page is built with the panel already on it.
        // The health page holds no MacPlaybackPage, so for it `settled` finds nothing and returns
        // at once.
        panel.open(page);
        // The playback page is pictured once its read of the wake phrase has ended.
        const auto settled = [] {
            if (auto* playback = QApplication::activeWindow()->findChild<MacPlaybackPage*>()) {
                EXPECT_TRUE(waitUntil([playback] { return !playback->readingWakeName(); }));
            }
        };
        renderAll(
            name, QSize(408, 560),
            [page](MacHubModel& m) -> QWidget* {
                if (page == MacPanelPage::health)
                    return new MacHealthPage(&m);
                return new MacPlaybackPage(&m);
            },
            settled);
    }

    // A hub that answers no state, with an error.
    MacHubModel& failingHub()
    {
        // The reply and the stored pairing must both be in place before start(), which reads them.
        // The wait is needed because the error is looked for after the task has been run, and the
        // returned model stays owned by the fixture.
        hub.on("GET", u"/v1/state"_s).reply(HubReply::error(500, u"down"_s, u"The hub is restarting."_s));
        store.stored = hubPairing();
        MacHubModel& started = makeModel();
        runTask(started.start());
        EXPECT_TRUE(waitUntil([&] { return started.error().has_value(); }));
        return started;
    }

    // Ends 600 seconds after the fixture's own clock, not the system's, so it stays live however
    // long the rendering takes.
    QJsonObject liveLease() const { return QJsonObject{{u"active"_s, true}, {u"until"_s, clock.wallSeconds() + 600}}; }

    void addRecentLines()
    {
        // Needs a model already made, as it merges into `model`. The id "r1" matters: the playback
        // test names it again as the line that was played last. The second line is a copy, so it
        // keeps the first one's time and project.
        Line first;
        first.id = u"r1"_s;
        first.at = u"2026-01-01T10:00:00Z"_s;
        first.text = u"The build is green again; I reran the flaky integration test twice."_s;
        first.agent = u"claude"_s;
        first.project = u"corvane"_s;
        first.device = u"desk"_s;
        Line second = first;
        second.id = u"r2"_s;
        second.text = u"Release notes are drafted.\nThey wait for your review."_s;
        second.agent = u"codex"_s;
        second.device = u"studio"_s;
        model->mergeRecent({first, second});
    }
};

TEST_F(HomePagesRenderTest, speakerSectionInEachState)
{
    // The model is made but not started, so it has no hub state to show yet.
    makeModel();
    renderSection(u"section-waiting"_s);
}

TEST_F(HomePagesRenderTest, speakerSectionWithoutASpeaker)
{
    failingHub();
    renderSection(u"section-no-speaker"_s);
}

TEST_F(HomePagesRenderTest, speakerSectionOnlineOfflineAndMuted)
{
    // One model goes through the three states in turn. The third argument of speakerState is the
    // muted flag.
    paired();
    renderSection(u"section-online"_s);
    acceptHubState(speakerState(u"phone"_s, fourDevices()));
    renderSection(u"section-offline"_s);
    acceptHubState(speakerState(u"studio"_s, fourDevices(), true));
    renderSection(u"section-muted"_s);
}

TEST_F(HomePagesRenderTest, speakerSectionWhileSwitching)
{
    MacHubModel& hubModel = paired();
    // The held reply keeps the switch in flight while both pictures are made. It must be released
    // before runTask, which would otherwise wait for an answer that cannot come.
    hub.on("POST", u"/v1/speaker"_s).reply(HubReply::json(speakerState(u"desk"_s, fourDevices())).held());
    QCoro::Task<> switching = hubModel.switchSpeaker(u"desk"_s);
    ASSERT_TRUE(hub.waitForHeld(1));
    renderSection(u"section-switching"_s);
    renderPicker(u"picker-switching"_s);
    hub.releaseHeld();
    runTask(std::move(switching));
}

TEST_F(HomePagesRenderTest, pickerFoldedExpandedAndWithItsRing)
{
    MacHubModel& hubModel = paired();
    hubModel.setSelectedMacSpeaker(u"desk"_s);
    acceptHubState(speakerState(u"studio"_s, sixDevices()));
    renderPicker(u"picker-folded"_s);
    // The keyboard moves the focus from the section's button into the rows: a Tab focus reason,
    // then a Down key handed straight to the rows.
    renderPicker(u"picker-ring"_s, [this] {
        auto* popup = QApplication::activeWindow()->findChild<MacSpeakerPickerPopup*>();
        popup->rows()->group()->setFocus(Qt::TabFocusReason);
        popup->rows()->handleKey(Qt::Key_Down);
    });
    panel.setSpeakersExpanded(true);
    renderPicker(u"picker-expanded"_s);
}

TEST_F(HomePagesRenderTest, pickerWithoutDevices)
{
    // Replaces the state reply before paired() reads it, so the model starts with an empty device
    // list.
    hub.on("GET", u"/v1/state"_s).reply(HubReply::json(speakerState(QString(), QJsonArray())));
    paired();
    renderPicker(u"picker-empty"_s);
}

TEST_F(HomePagesRenderTest, playbackPageWaitingWithANotice)
{
    failingHub();
    addRecentLines();
    renderPage(u"playback-waiting"_s, MacPanelPage::playback);
}

TEST_F(HomePagesRenderTest, playbackPageWithEachNowPlayingCard)
{
    // Registered before the model is paired, so the page's read of the wake phrase finds an answer
    // and renderPage does not wait in vain.
    hub.on("GET", u"/v1/machines/desk/catalog"_s)
        .reply(HubReply::json(QJsonObject{{u"origin"_s, u"desk"_s}, {u"wake_word"_s, true}}));
    MacHubModel& hubModel = paired();
    hubModel.setSelectedMacSpeaker(u"desk"_s);
    acceptHubState(speakerState(u"desk"_s, fourDevices()));
    addRecentLines();
    MacLocalPlayback local;
    // The playing device, the selected Mac speaker and the hub's speaker are all "desk" here,
    // which makes this the card for playback on this machine.
    local.device = u"desk"_s;
    local.playing = true;
    hubModel.updateLocalPlayback(local);
    renderPage(u"playback-playing-here"_s, MacPanelPage::playback);

    local.playing = false;
    // Playback has stopped and "r1" counts as drained. It is one of the lines from addRecentLines,
    // so the card has a text to show for it.
    local.drained = {{u"r1"_s, clock.wallSeconds()}};
    hubModel.updateLocalPlayback(local);
    renderPage(u"playback-last-played"_s, MacPanelPage::playback);

    // Local playback is cleared first, so that the card has to come from the hub's speaking lease.
    hubModel.updateLocalPlayback(std::nullopt);
    QJsonObject speaking = speakerState(u"studio"_s, fourDevices());
    speaking.insert(u"speaking"_s, liveLease());
    acceptHubState(speaking);
    renderPage(u"playback-hub-activity"_s, MacPanelPage::playback);

    knowTheThread();
    Line line = threadLine(u"studio"_s);
    line.text = u"I opened a pull request for the caption fix."_s;
    hubModel.applyLine(line);
    // The hub refuses the skip with a 409, which leaves a notice on the skip control. The picture
    // is taken after the notice has arrived, so it shows the line and the refusal together.
    hub.on("POST", u"/v1/skip"_s).reply(HubReply::error(409, u"busy"_s, u"Nothing to skip"_s));
    std::optional<std::function<void()>> skip = hubModel.skipAction();
    ASSERT_TRUE(skip);
    (*skip)();
    ASSERT_TRUE(waitUntil([&] { return hubModel.outputNotices().contains(MacHubModel::OutputControl::skip); }));
    renderPage(u"playback-hub-line"_s, MacPanelPage::playback);
}

TEST_F(HomePagesRenderTest, healthPageInEachState)
{
    makeModel();
    renderPage(u"health-unpaired"_s, MacPanelPage::health);
}

TEST_F(HomePagesRenderTest, healthPageConnected)
{
    // Both answers are set before the model starts, so its first probe finds them. The picture
    // waits for the relay to read as running, or it could still show "Checking".
    probe->answer(u"corvane-relay.service"_s, {UnitActiveState::Outcome::Answered, u"active"_s});
    probe->answer(u"corvane-speaker.service"_s, {UnitActiveState::Outcome::Answered, u"failed"_s});
    MacHubModel& hubModel = paired();
    ASSERT_TRUE(waitUntil([&] { return hubModel.localServiceStatus().relay == MacServiceStatus::State::running; }));
    renderPage(u"health-connected"_s, MacPanelPage::health);
}

TEST_F(HomePagesRenderTest, healthPageUnreachable)
{
    // Two different failures, no bus for one agent and a unit that is not loaded for the other.
    // The wait ends on whatever state replaces "checking".
    probe->answer(u"corvane-relay.service"_s, {UnitActiveState::Outcome::NoBus, {}});
    probe->answer(u"corvane-speaker.service"_s, {UnitActiveState::Outcome::NotLoaded, {}});
    MacHubModel& hubModel = failingHub();
    ASSERT_TRUE(waitUntil([&] { return hubModel.localServiceStatus().relay != MacServiceStatus::State::checking; }));
    renderPage(u"health-unreachable"_s, MacPanelPage::health);
}

}  // namespace
