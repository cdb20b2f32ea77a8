// Renders the home page in its layouts and states (pinned, with notices, captions off, the picker
// open, the hub unreachable), light and dark, on glass and solid, at UI scales 0.8 and 1.35, over
// a busy desktop, and writes them to renders/homepage for a reviewer to look at. Each picture is
// of a page built in the other colour scheme and switched; the first look of each state is also
// checked against one built afresh.

#include "HomeFixture.h"

#include "design/MacPanelBackdrop.h"
#include "HomeRenderLook.h"
#include "support/RenderScene.h"
#include "support/WaitUntil.h"

#include <QApplication>

namespace {

using Look = HomeRenderLook;

// Each look gives the scheme, whether the panel is glass, and the UI scale. Order matters:
// renderAll checks just the first look against a fresh page, here light glass at 1.0.
constexpr Look Looks[] = {
    {ColourScheme::light, true, 1.0},  {ColourScheme::dark, true, 1.0},   {ColourScheme::light, false, 0.8},
    {ColourScheme::dark, false, 0.8},  {ColourScheme::light, true, 1.35}, {ColourScheme::dark, false, 1.35},
};

class HomePageRenderTest : public HomeFixture {
protected:
    // HomeFixture's constructor has already run, so this inbox reply is set after its empty one.
    // It must be in place before models() refreshes the attention model.
    HomePageRenderTest()
    {
        // A thread that spoke last, one that needs the user, and a live secret request.
        knownSessions();
        hub.on("GET", u"/v1/inbox"_s)
            .reply(HubReply::json(QJsonObject{{u"projects"_s, QJsonArray{QJsonObject{
                                                                   {u"project"_s, u"corvane"_s},
                                                                   {u"threads"_s, QJsonArray{needing()}}}}}}));
    }

    // The first session has the origin, thread and route of the fixture's recipient(), so the hub
    // and the talk controller agree on it; the second is pinned and on another machine.
    void knownSessions()
    {
        const QJsonObject build{{u"origin"_s, u"desk"_s}, {u"thread"_s, u"t1"_s}, {u"label"_s, u"Fix the build"_s},
                                {u"agent"_s, u"claude"_s}, {u"route"_s, u"r1"_s}, {u"online"_s, true},
                                {u"working"_s, true}};
        const QJsonObject docs{{u"origin"_s, u"studio"_s}, {u"thread"_s, u"t2"_s}, {u"label"_s, u"Write the docs"_s},
                               {u"agent"_s, u"codex"_s}, {u"route"_s, u"r2"_s}, {u"online"_s, true},
                               {u"pinned"_s, true}};
        hub.on("GET", u"/v1/sessions"_s).reply(HubReply::json(QJsonObject{{u"sessions"_s, QJsonArray{build, docs}}}));
    }

    // The time is 1,000 s before the fixture's Now, so the thread is nearly 17 minutes old by the
    // test clock.
    static QJsonObject needing()
    {
        return {{u"origin"_s, u"studio"_s},     {u"thread"_s, u"n1"_s},      {u"title"_s, u"Approve the migration"_s},
                {u"project"_s, u"corvane"_s},  {u"agent"_s, u"claude"_s},  {u"machine"_s, u"Studio"_s},
                {u"revision"_s, u"r1"_s},      {u"status"_s, u"needs"_s},   {u"at"_s, 1'699'999'000},
                {u"readable"_s, true},         {u"pinned"_s, false},        {u"settled"_s, false},
                {u"snoozed"_s, false},         {u"children"_s, QJsonArray()}};
    }

    // Borrows the test's models, panel and appearance, so the test must outlive it and models()
    // must have run first: the constructor dereferences the model pointers without a check.
    class Scene {
    public:
        Scene(HomePageRenderTest& test, const Look& look, ColourScheme builtIn, QSize size) : m_size(size)
        {
            using namespace MacEnvironment;
            // Only the colour scheme starts at the builtIn value. Theme and glass level are the
            // look's from the start, so the scheme is the one value that changes under the
            // finished page.
            write<MacColourSchemeKey>(&m_desktop, builtIn);
            const MacGlassTheme theme = look.scheme == ColourScheme::dark ? MacGlassTheme::frostedDark
                                                                          : MacGlassTheme::frostedLight;
            write<MacGlassThemeKey>(&m_desktop, theme);
            const MacGlassLevel level = look.glass ? MacGlassLevel::glass(0.7) : MacGlassLevel::solid();
            write<MacGlassKey>(&m_desktop, level);
            write<MacThemeKey>(&m_desktop, test.appearance.theme());
            write<MacUIScaleKey>(&m_desktop, look.scale);
            write<MacLowResourceKey>(&m_desktop, true);
            // Layout is read once, here, so a test has to set it before renderAll; each new scene
            // then picks up the current one.
            write<MacPanelLayoutKey>(&m_desktop, test.appearance.panelLayout());
            write<MacPanelStateKey>(&m_desktop, QPointer(&test.panel));
            write<MacAppearancePreferencesKey>(&m_desktop, QPointer(&test.appearance));
            write<MacCaptionSourceKey>(&m_desktop, MacCaptionSource());
            m_backdrop = new MacPanelBackdrop(nullptr, &m_desktop);
            m_backdrop->setLevel(level);
            m_backdrop->setCornerRadius(20);
            m_page = new MacHomePage(test.model.get(), &test.talk, test.attention.get(), test.threads.get(), &m_desktop);
            // This write does the switch, after the page exists. For the fresh scene builtIn
            // equals look.scheme, so it writes the same value again.
            write<MacColourSchemeKey>(&m_desktop, look.scheme);
        }

        // Leaves 20 pixels of desktop on each side: a 408 by 560 panel gives a 448 by 600 picture.
        // Page and backdrop share one geometry.
        QImage render()
        {
            m_desktop.resize(m_size + QSize(40, 40));
            m_backdrop->setGeometry(20, 20, m_size.width(), m_size.height());
            m_page->setGeometry(m_backdrop->geometry());
            m_desktop.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_desktop));
            // Queued events can post more events, so several turns run before sync() and again
            // after it, letting its changes settle before the grab.
            for (int turn = 0; turn < 8; ++turn)
                QApplication::processEvents();
            m_page->sync();
            for (int turn = 0; turn < 4; ++turn)
                QApplication::processEvents();
            return m_desktop.grab().toImage();
        }

    private:
        QSize m_size;
        RenderDesktop m_desktop;
        MacPanelBackdrop* m_backdrop = nullptr;
        MacHomePage* m_page = nullptr;
    };

    // Call it after setting the hub replies and before renderAll. The attention refresh is run to
    // its end so the inbox thread is there for the first picture, and the merged line makes the
    // studio session the last to have spoken.
    void models()
    {
        MacHubModel& hubModel = paired();
        attention = std::make_unique<MacAttentionModel>(hubModel, clock);
        threads = std::make_unique<MacThreadsModel>(hubModel);
        runTask(attention->refresh());
        Line routed = threadLine(u"studio"_s);
        routed.id = u"routed"_s;
        hubModel.mergeRecent({routed});
    }

    // The name starts every file name, so two calls with the same name would overwrite each
    // other's pictures. One call builds seven scenes: six switched and one fresh.
    void renderAll(const QString& name)
    {
        const QString folder = renderFolder(u"homepage"_s);
        bool checked = false;
        for (const Look& look : Looks) {
            SCOPED_TRACE(qPrintable(name + u"-"_s + look.name()));
            QImage switched;
            {
                // The block destroys the switched scene before the fresh one is built, so two
                // desktops are never up together.
                Scene scene(*this, look, otherScheme(look.scheme), QSize(408, 560));
                switched = scene.render();
            }
            // A blank or barely painted page would have few colours, so this catches a picture
            // that saved but shows nothing.
            EXPECT_GT(distinctColours(switched), 50);
            const QString file = folder + u"/"_s + name + u"-"_s + look.name() + u".png"_s;
            EXPECT_TRUE(switched.save(file)) << qPrintable(file);
            if (checked)
                continue;
            checked = true;
            Scene fresh(*this, look, look.scheme, QSize(408, 560));
            EXPECT_TRUE(sameAsBuiltInScheme(switched, fresh.render(), u"homepage"_s, name + u"-"_s + look.name()));
        }
    }
};

TEST_F(HomePageRenderTest, portrait)
{
    models();
    renderAll(u"portrait"_s);
}

TEST_F(HomePageRenderTest, textOnlyAndPill)
{
    models();
    appearance.setPanelLayout(MacPanelLayout::textOnly);
    renderAll(u"text-only"_s);
    appearance.setPanelLayout(MacPanelLayout::pill);
    renderAll(u"pill"_s);
}

TEST_F(HomePageRenderTest, pinnedAndCaptionsOff)
{
    models();
    panel.setPin(true);
    renderAll(u"pinned"_s);
    // Unpinned again so the second set differs from the plain page by its captions alone.
    panel.setPin(false);
    appearance.setFlag(MacAppearanceFlag::showCaptions, false);
    renderAll(u"captions-off"_s);
}

TEST_F(HomePageRenderTest, notices)
{
    // Expires 600 s after the fixed clock's Now, so the request is still live in every picture.
    hub.on("GET", u"/v1/secret-requests"_s)
        .reply(HubReply::json(QJsonObject{{u"pending"_s, QJsonArray{QJsonObject{{u"expiresAt"_s, Now + 600}}}}}));
    // The refused switch is what raises the speaker notice below.
    hub.on("POST", u"/v1/speaker"_s).reply(HubReply::error(500, u"down"_s, u"down"_s));
    models();
    model->refreshPending();
    // refreshPending() isn't run as a task here, so the test spins until the secret request has
    // arrived; otherwise the pictures could lack it.
    ASSERT_TRUE(spinUntil([&] { return !model->pending().secrets.isEmpty(); }));
    runTask(model->switchSpeaker(u"desk"_s));
    ASSERT_TRUE(model->outputNotices().contains(MacHubModel::OutputControl::speaker));
    renderAll(u"notices"_s);
}

TEST_F(HomePageRenderTest, pickerOpen)
{
    models();
    panel.setSpeakerPickerOpen(true);
    renderAll(u"picker"_s);
}

TEST_F(HomePageRenderTest, hubUnreachable)
{
    models();
    // Comes after models() because it refreshes the paired model, which must exist. Inbox and
    // recent lines are loaded by then, so the page is drawn with content but no reachable hub.
    hubGoesDown();
    renderAll(u"unreachable"_s);
}

}  // namespace
