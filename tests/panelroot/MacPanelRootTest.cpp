/*
 * Checks a panel root built over real hub, thread, attention and talk models, from the choice of
 * page to the drawn pixels. The fixture owns the models and settings, and show() hands them to a
 * new root. The tests then change the panel state, the thread selection or the system appearance,
 * and read the outcome from the root's widgets, from the environment values its page sees, or from
 * the regions it reports. State set before show() tests how a root is built, and state set
 * afterwards tests how it follows a change. The drawing tests paint the root over a desktop
 * picture and save the result in the render folder.
 */
#include "panelroot/MacPanelRoot.h"

#include "attention/MacAttentionModel.h"
#include "design/MacAppearancePreferences.h"
#include "design/MacApplicationAppearance.h"
#include "design/MacControlState.h"
#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"
#include "live/MacHubModel.h"
#include "panelroot/MacConfirmationSheet.h"
#include "panelroot/MacPanelHeader.h"
#include "panelroot/MacPanelNoticeLine.h"
#include "panelroot/detail/PanelChrome.h"
#include "platform/UserDefaults.h"
#include "shell/MacDragArea.h"
#include "shell/MacInteractiveRegions.h"
#include "shell/MacPageNotice.h"
#include "shell/MacPanelEnvironmentKeys.h"
#include "shell/MacPinButton.h"
#include "speaker/MacGlowVisualModel.h"
#include "support/FakeAppearanceSource.h"
#include "support/FakeUserServiceProbe.h"
#include "support/HookChange.h"
#include "support/MacPushToTalkTestPeer.h"
#include "support/ManualClock.h"
#include "support/RenderScene.h"
#include "support/TaskRunner.h"
#include "support/WaitUntil.h"
#include "talk/MacPushToTalk.h"
#include "threads/MacThreadModel.h"
#include "threads/MacThreadsModel.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A panel root over real models on a manual clock, shown at the panel's default size.
class RootFixture : public ::testing::Test {
protected:
    // The hub model is made but not started, so the tests work on an unstarted hub unless they
    // replace it.
    RootFixture()
    {
        MacHubModel::Services services;
        services.defaults = &defaults;
        services.clock = &clock;
        services.sleeper = &clock;
        services.serviceProbe = std::make_shared<FakeUserServiceProbe>();
        hub = std::make_unique<MacHubModel>(std::move(services));
        threads = std::make_unique<MacThreadsModel>(*hub);
        attention = std::make_unique<MacAttentionModel>(*hub, clock);
        changeHooks(panel, [&](auto& hooks) {
            // The hook only counts. It does not end the talk or change the page, which is why a
            // talk page is still in front after Back in the routing test.
            hooks.cancelTalk = [this] { ++talkCancels; };
        });
    }

    // Builds the root from whatever the models and settings hold now. After root.reset() it can be
    // called again, and the panel state, which lives in the fixture, carries over to the new root.
    MacPanelRoot& show()
    {
        MacPanelRoot::Options options;
        // Each report replaces the one before, so "reported" holds the latest full list.
        options.interactiveRegions = [this](const QList<QRectF>& regions) { reported = regions; };
        root = std::make_unique<MacPanelRoot>(MacPanelRoot::Models{*hub, talk, panel, *threads, *attention},
                                              MacPanelRoot::Services{appearance, system, clock, clock}, glow,
                                              std::move(options));
        root->resize(408, 560);
        root->show();
        // Lets pending layout and show events run, so geometry can be read as soon as this
        // returns.
        QCoreApplication::processEvents();
        return *root;
    }

    // Empty when the root shows no page, as with the thread page before a thread is selected.
    QString pageClass() const { return root->page() ? QString::fromLatin1(root->page()->metaObject()->className()) : QString(); }

    // Cards made here differ only in their thread, so "t1" and "t2" stand for two threads of the
    // same origin.
    SessionCard card(const QString& thread) const
    {
        SessionCard made;
        made.origin = u"studio"_s;
        made.thread = thread;
        made.label = u"Fix the build"_s;
        return made;
    }

    // Members are destroyed in reverse order: the root at the end of the list goes first, and this
    // folder, which holds the defaults file, goes last.
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(u"defaults.ini"_s)};
    ManualClock clock;
    FakeAppearanceSource source{SystemAppearance{ColourScheme::dark}};
    MacApplicationAppearance system{source};
    MacAppearancePreferences appearance{defaults};
    std::unique_ptr<MacHubModel> hub;
    MacPushToTalk talk{defaults, clock, clock};
    MacPanelState panel{MacPanelPage::home, clock, clock};
    std::unique_ptr<MacThreadsModel> threads;
    std::unique_ptr<MacAttentionModel> attention;
    MacGlowVisualModel glow;
    QList<QRectF> reported;
    int talkCancels = 0;
    std::unique_ptr<MacPanelRoot> root;
};

// Pushes each page in turn on top of home, and checks the view's class, its environment and the
// way back. One root serves all the rows, so every row has to leave the panel on home for the next
// one.
TEST_F(RootFixture, routesEveryPageToItsViewAndBackReturnsToTheOneBelow)
{
    // The thread page needs a selected thread with a model, otherwise its row would find no view.
    threads->select(card(u"t1"_s));
    threads->modelFor(card(u"t1"_s));
    show();
    ASSERT_EQ(pageClass(), u"MacHomePage"_s);
    struct Case {
        MacPanelPage page;
        const char* view;
        bool backCancelsTalk;
    };
    // Two views serve two pages each: pairing and verify share the pairing view, capture and
    // review the talk view. The page key checked below is what tells such a pair apart.
    const Case cases[] = {
        {MacPanelPage::playback, "MacPlaybackPage", false},
        {MacPanelPage::settings, "MacSettingsPage", false},
        {MacPanelPage::health, "MacHealthPage", false},
        {MacPanelPage::pairing, "MacPairingPage", false},
        {MacPanelPage::pairPhone, "MacPairPhonePage", false},
        {MacPanelPage::verify, "MacPairingPage", false},
        {MacPanelPage::capture, "MacTalkView", true},
        {MacPanelPage::review, "MacTalkView", true},
        {MacPanelPage::threads, "MacThreadsPage", false},
        {MacPanelPage::thread, "MacThreadDetailView", false},
        {MacPanelPage::newThread, "MacNewThreadPage", false},
        {MacPanelPage::needs, "MacNeedsPage", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        // The second argument names the control that opened the page; the last check of the loop
        // expects it back as the focus once the page is gone.
        panel.push(c.page, u"opener"_s);
        ASSERT_EQ(pageClass(), QString::fromLatin1(c.view));
        EXPECT_TRUE(root->page()->isVisible());
        EXPECT_EQ(MacEnvironment::value<MacPanelPageKey>(root->page()), c.page);
        EXPECT_EQ(MacEnvironment::value<MacPanelStateKey>(root->page()), &panel);
        // Kept only to compare addresses: for an ordinary page the view is replaced by the next
        // call.
        const QWidget* shown = root->page();
        panel.goBack();
        if (c.backCancelsTalk) {
            // Talk pages leave through the talk phase: Back cancels talk and keeps the page.
            EXPECT_EQ(talkCancels, 1);
            EXPECT_EQ(root->page(), shown);
            // Takes the talk page off directly, since Back left it in place. The counter returns
            // to zero so that the review row again expects exactly one cancel after the capture
            // row.
            panel.pop();
            talkCancels = 0;
        }
        EXPECT_EQ(pageClass(), u"MacHomePage"_s);
        EXPECT_EQ(panel.focusID(), u"opener"_s);
    }
}

// A view belongs to one entry and, on the thread page, to one thread. The QPointers turn null when
// their widget is deleted, so they show that the old view is gone by the time the call returns,
// not merely hidden.
TEST_F(RootFixture, everyNewEntryGetsAFreshViewAndAThreadNeedsASelection)
{
    show();
    panel.push(MacPanelPage::threads);
    const QPointer<QWidget> first = root->page();
    panel.replaceCurrent(MacPanelPage::threads);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(pageClass(), u"MacThreadsPage"_s);

    panel.replaceCurrent(MacPanelPage::thread);
    // With no selection the thread page has no view at all. Selecting a thread below brings one up
    // with no further change to the panel's page.
    EXPECT_EQ(root->page(), nullptr);
    threads->modelFor(card(u"t1"_s));
    threads->select(card(u"t1"_s));
    EXPECT_EQ(pageClass(), u"MacThreadDetailView"_s);
    const QPointer<QWidget> t1 = root->page();
    threads->modelFor(card(u"t2"_s));
    // The page stays the same here and only the selection changes, yet the view for the first
    // thread must be deleted and a new one built.
    threads->select(card(u"t2"_s));
    EXPECT_TRUE(t1.isNull());
    EXPECT_EQ(pageClass(), u"MacThreadDetailView"_s);
}

// Opens everything Back can close on the thread page, a subthread with both its lightbox and its
// rename bar showing. Four Back calls are then needed to reach home, each closing one layer.
TEST_F(RootFixture, backOnTheThreadPageClosesTheLightboxThenRenameThenSubthreadThenPops)
{
    MacThreadModel& model = threads->modelFor(card(u"t1"_s));
    threads->select(card(u"t1"_s));
    show();
    panel.push(MacPanelPage::thread);
    threads->modelFor(card(u"sub"_s));
    threads->openSubthread(card(u"sub"_s));
    // After openSubthread the selected model is the subthread's, so the lightbox and rename are
    // set there and not on the parent.
    MacThreadModel& sub = *threads->selectedModel();
    sub.setLightbox(MacThreadLightboxItem{QUuid::createUuid(), QImage(), u"shot"_s});
    sub.setShowingRename(true);
    sub.setRenameDraft(u"draft"_s);

    panel.goBack();
    EXPECT_FALSE(sub.lightbox().has_value());
    EXPECT_TRUE(sub.showingRename());
    panel.goBack();
    EXPECT_FALSE(sub.showingRename());
    // Leaving the rename also throws away its draft, so the bar does not come back with old text.
    EXPECT_EQ(sub.renameDraft(), QString());
    EXPECT_EQ(panel.page(), MacPanelPage::thread);
    panel.goBack();
    // The third Back returns to the parent thread's model while the panel stays on the thread
    // page. Only the fourth pops the page itself.
    EXPECT_EQ(threads->selectedModel(), &model);
    EXPECT_EQ(panel.page(), MacPanelPage::thread);
    panel.goBack();
    EXPECT_EQ(panel.page(), MacPanelPage::home);
}

// The title and back slots are read after each change of the panel state, which shows that the
// root refills the header by itself.
TEST_F(RootFixture, theHeaderSitsInTheHeaderRowAndGetsItsInputsFromTheRoot)
{
    show();
    ASSERT_NE(root->header(), nullptr);
    EXPECT_EQ(root->header()->parentWidget(), root->headerRow());
    EXPECT_EQ(root->header()->slots().title, u"Corvane"_s);
    EXPECT_FALSE(root->header()->slots().back);
    panel.push(MacPanelPage::settings);
    EXPECT_TRUE(root->header()->slots().back);
    EXPECT_EQ(root->header()->slots().title, u"Settings"_s);
    // Pinned, the header offers no way back.
    panel.setPin(true);
    EXPECT_FALSE(root->header()->slots().back);
}

TEST_F(RootFixture, theNoticeLineShowsTheInlineNoticeAndLetsClicksThroughWhilePinned)
{
    show();
    EXPECT_EQ(root->noticeLine()->noticeView(), nullptr);
    // The text carries U+202E, the right-to-left override, which would reverse the letters after
    // it. The line must show the text without it.
    panel.setInlineNotice(u"Saved \u202Enow"_s);
    ASSERT_NE(root->noticeLine()->noticeView(), nullptr);
    EXPECT_EQ(root->noticeLine()->shown()->text, u"Saved now"_s);
    // The notice view sits outside the page, so it has to get the page key too.
    EXPECT_EQ(MacEnvironment::value<MacPanelPageKey>(root->noticeLine()->noticeView()), MacPanelPage::home);
    EXPECT_FALSE(root->noticeLine()->testAttribute(Qt::WA_TransparentForMouseEvents));
    panel.setPin(true);
    // The pin changes only how the line takes the mouse. The notice itself stays until it is
    // cleared below.
    EXPECT_TRUE(root->noticeLine()->testAttribute(Qt::WA_TransparentForMouseEvents));
    panel.setInlineNotice(std::nullopt);
    EXPECT_EQ(root->noticeLine()->noticeView(), nullptr);
}

// Without a notice the line takes no room, whether or not one was shown before: a page's content
// starts at the same height in every run.
TEST_F(RootFixture, thePageStartsAtTheSameHeightBeforeAndAfterANotice)
{
    // Opened ahead of show(), so the root is built straight on settings and the first height is
    // taken before any notice has existed.
    panel.open(MacPanelPage::settings);
    show();
    const auto pageTop = [this] {
        // The layout is redone by posted events, so these have to run before the position is read.
        QCoreApplication::processEvents();
        return root->page()->mapTo(root.get(), QPoint()).y();
    };
    const int fresh = pageTop();
    EXPECT_EQ(root->noticeLine()->height(), 0);

    panel.setInlineNotice(u"Saved now"_s);
    EXPECT_GT(pageTop(), fresh) << "a notice pushes the page down";
    panel.setInlineNotice(std::nullopt);
    EXPECT_EQ(pageTop(), fresh);
}

// Follows one notice through three steps: building a root on threads and arriving on home both
// keep it, and going from home to threads drops it.
TEST_F(RootFixture, onlyLeavingHomeDropsADismissibleTalkNotice)
{
    // The notice is put straight into the talk through its test peer, so no recording is needed to
    // reach the notice phase.
    MacPushToTalkTestPeer::showNotice(talk, u"Nothing was sent."_s);
    ASSERT_TRUE(talk.canDismissNotice());
    panel.open(MacPanelPage::threads);
    show();
    EXPECT_EQ(talk.phase(), MacPushToTalk::Phase::notice) << "a root made on another page never left home";

    panel.pop();
    EXPECT_EQ(panel.page(), MacPanelPage::home);
    EXPECT_EQ(talk.phase(), MacPushToTalk::Phase::notice);
    panel.open(MacPanelPage::threads);
    EXPECT_EQ(talk.phase(), MacPushToTalk::Phase::idle) << "leaving home for threads drops it";
}

TEST_F(RootFixture, hairlineShowsOnEveryPageButHome)
{
    show();
    const auto* hairline = root->findChild<PanelHairline*>();
    EXPECT_FALSE(hairline->shown());
    panel.push(MacPanelPage::settings);
    EXPECT_TRUE(hairline->shown());
}

// The scrim, the sheet, the hidden notice and the disabled column belong together: all are checked
// while the sheet is up, and again after it is cancelled.
TEST_F(RootFixture, aSheetCoversThePanelWithAScrimAndHidesTheNotice)
{
    show();
    panel.setInlineNotice(u"Saved."_s);
    EXPECT_TRUE(root->noticeLine()->isVisible());
    MacPanelConfirmation confirmation;
    confirmation.title = u"Archive thread?"_s;
    confirmation.confirm = u"Archive"_s;
    confirmation.cancel = u"Cancel"_s;
    panel.present(confirmation);
    ASSERT_NE(root->sheetView(), nullptr);
    EXPECT_TRUE(root->sheetView()->isVisible());
    // The sheet reaches down to the panel's bottom edge.
    EXPECT_EQ(root->sheetView()->geometry().bottom(), root->rect().bottom());
    const auto* scrim = root->findChild<PanelScrim*>();
    ASSERT_NE(scrim, nullptr);
    EXPECT_NEAR(scrim->colour().alphaF(), 0.6, 0.01);
    EXPECT_FALSE(root->noticeLine()->isVisible());
    // The column under the sheet is disabled as a whole, so its controls take neither clicks nor
    // keys while the sheet waits for an answer.
    EXPECT_FALSE(root->findChild<QWidget*>(u"panel-column"_s)->isEnabled());

    // The scheme changes while the sheet is up, so the same scrim has to go from 0.6 to 0.4
    // opacity without being built again.
    source.set(SystemAppearance{ColourScheme::light});
    EXPECT_NEAR(scrim->colour().alphaF(), 0.4, 0.01);

    panel.cancelSheet();
    EXPECT_EQ(root->sheetView(), nullptr);
    // The scrim has to be deleted, not just hidden, because findChild would still find a hidden
    // one.
    EXPECT_EQ(root->findChild<PanelScrim*>(), nullptr);
    EXPECT_TRUE(root->noticeLine()->isVisible());
    EXPECT_TRUE(root->findChild<QWidget*>(u"panel-column"_s)->isEnabled());
}

// The pin button reports its rectangle whatever the pin, so a pinned panel can always be unpinned.
TEST_F(RootFixture, aPinnedPanelReportsNoHeaderAndOnlyHomeContent)
{
    show();
    // A child added to a parent that is already visible stays hidden until show() is called, hence
    // the call below.
    auto* control = new QWidget(root->page());
    control->setGeometry(10, 10, 40, 20);
    control->show();
    MacInteractiveRegions::setInteractive(control);
    // Gives a widget's rectangle in the root's coordinates, the ones the root reports in.
    const auto rectOf = [this](const QWidget* widget) {
        return QRectF(QRect(widget->mapTo(root.get(), QPoint()), widget->size()));
    };
    QWidget* header = root->headerRow();
    const auto* pin = header->findChild<MacPinButton*>();
    const auto* close = header->findChild<QWidget*>(u"close"_s);
    ASSERT_TRUE(pin && close);

    // What the home page itself reports (its controls, then the one added here), in the root's
    // coordinates.
    const auto homeRegions = [this] {
        QList<QRectF> regions = MacInteractiveRegions::collect(*root->page());
        // collect() answers in the page's coordinates, so each region is moved by the page's place
        // in the root. If the page began at (0, 50), the control at (10, 10) would be expected at
        // (10, 60).
        const QPointF origin = root->page()->mapTo(root.get(), QPoint());
        for (QRectF& region : regions)
            region.translate(origin);
        return regions;
    };

    // Unpinned: the header row and its own controls, and the page's controls. The header lays
    // itself out again after a change, so the regions are compared until they settle.
    EXPECT_TRUE(waitUntil([&] {
        // The lists are compared in order, so this also fixes the sequence: header row, pin
        // button, close button, then the page's own regions.
        return reported == QList<QRectF>{rectOf(header), rectOf(pin), rectOf(close)} + homeRegions();
    }));
    EXPECT_EQ(reported.constLast(), rectOf(control));

    panel.setPin(true);
    // Pinning takes the header row and the close button out of the list and leaves the pin button,
    // while home's controls stay.
    EXPECT_TRUE(waitUntil([&] { return reported == QList<QRectF>{rectOf(pin)} + homeRegions(); }));
    EXPECT_EQ(reported.constLast(), rectOf(control));
    EXPECT_FALSE(header->findChild<MacDragArea*>()->isVisible());

    // Pinned on another page: the page's clicks pass through the panel.
    panel.push(MacPanelPage::settings);
    auto* other = new QWidget(root->page());
    other->setGeometry(10, 10, 40, 20);
    other->show();
    MacInteractiveRegions::setInteractive(other);
    EXPECT_TRUE(waitUntil([&] { return reported == QList<QRectF>{rectOf(pin)}; }));
    // Leaving the regions out is matched in Qt: the widget around the page lets mouse events
    // through.
    EXPECT_TRUE(root->page()->parentWidget()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

// Each row gives the system's appearance, the chosen theme and the scale, then what the page
// should see. The rows run on one root, so each also shows that a live panel follows the change.
TEST_F(RootFixture, derivesThemeSurfacesAndScaleFromTheSettings)
{
    struct Case {
        const char* name;
        SystemAppearance system;
        MacGlassTheme chosen;
        int uiScale;
        MacGlassTheme shownTheme;
        bool solid;
        double bodyPoints;
    };
    // The scheme can overrule the chosen theme: under light, clear glass becomes frosted light,
    // and under dark, frosted light becomes frosted dark. Contrast and transparency leave the
    // theme alone and only make the surface solid. In the last row 13 points at 125 percent make
    // 16.25, and 16.5 is expected, which fits rounding to half points.
    const Case cases[] = {
        {"lightMakesClearGlassFrostedLight", {ColourScheme::light}, MacGlassTheme::clearGlass, 100,
         MacGlassTheme::frostedLight, false, 13},
        {"darkMakesFrostedLightFrostedDark", {ColourScheme::dark}, MacGlassTheme::frostedLight, 100,
         MacGlassTheme::frostedDark, false, 13},
        {"increasedContrastIsSolid", {ColourScheme::dark, true}, MacGlassTheme::clearGlass, 100,
         MacGlassTheme::clearGlass, true, 13},
        {"reducedTransparencyIsSolid", {ColourScheme::dark, false, false, true}, MacGlassTheme::frostedDark, 100,
         MacGlassTheme::frostedDark, true, 13},
        {"scaledBodyFont", {ColourScheme::dark}, MacGlassTheme::frostedDark, 125, MacGlassTheme::frostedDark, false,
         16.5},
    };
    show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        source.set(c.system);
        appearance.setGlassTheme(c.chosen);
        source.set(c.system);
        appearance.setUIScalePercent(c.uiScale);
        const QWidget* page = root->page();
        EXPECT_EQ(MacEnvironment::value<MacGlassThemeKey>(page), c.shownTheme);
        // The table says "solid" where the environment value says "is glass", hence the negation.
        EXPECT_EQ(!MacEnvironment::value<MacGlassKey>(page).isGlass(), c.solid);
        EXPECT_DOUBLE_EQ(root->font().pointSizeF(), macFont(c.bodyPoints, QFont::Normal).pointSizeF());
    }
}

// A pinned panel shows unfocused glass even though setFocused(true) still stands, so the pin wins
// over focus.
TEST_F(RootFixture, pinAndFocusDecideTheGlassFocusAndLowMotionFollowsTheSettings)
{
    show();
    panel.setFocused(true);
    EXPECT_TRUE(MacEnvironment::value<MacPanelFocusedKey>(root->page()));
    panel.setPin(true);
    EXPECT_FALSE(MacEnvironment::value<MacPanelFocusedKey>(root->page()));
    EXPECT_FALSE(MacEnvironment::value<MacLowResourceKey>(root->page()));
    // Only the third value is set here, and it alone has to turn on low motion, both in the page's
    // environment and in the root's presentation.
    source.set(SystemAppearance{ColourScheme::dark, false, true});
    EXPECT_TRUE(MacEnvironment::value<MacLowResourceKey>(root->page()));
    EXPECT_TRUE(root->presentation().lowMotion);
}

// A busy desktop for the glass to sit on.
QImage desktop(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, image.width(), image.height());
    sky.setColorAt(0, QColor(0x2B, 0x5F, 0xD9));
    sky.setColorAt(1, QColor(0xF2, 0x8C, 0x38));
    painter.fillRect(image.rect(), sky);
    return image;
}

// Paints the panel over the picture instead of on a blank image, so see-through parts pick up the
// desktop's colours.
QImage renderOnDesktop(QWidget& panel)
{
    QImage image = desktop(panel.size());
    // DrawChildren without DrawWindowBackground keeps Qt from filling the widget's background
    // first, so pixels the panel does not paint still show the desktop.
    panel.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Renders the panel on home, and with a confirmation sheet, in every glass theme into the build
// folder for review. Each is built in the other colour scheme and switched to its own before it is
// drawn, and must then look as one built in that scheme.
TEST_F(RootFixture, rendersThePanelInEveryGlassTheme)
{
    // Without motion every fade has ended when the picture is taken.
    appearance.setFlag(MacAppearanceFlag::lowResource, true);
    const QString dir = QStringLiteral(CORVANE_RENDER_DIR);
    ASSERT_TRUE(QDir().mkpath(dir));
    // Builds a second root under the present settings and draws it for comparison. The notice or
    // sheet lives in the panel state and so appears again. Pointers into the old root end here,
    // and "root" means the new one from then on.
    const auto rebuilt = [this] {
        root.reset();
        show();
        return renderOnDesktop(*root);
    };
    QList<QImage> renders;
    for (const MacGlassTheme theme : {MacGlassTheme::frostedDark, MacGlassTheme::frostedLight, MacGlassTheme::clearGlass}) {
        SCOPED_TRACE(qPrintable(rawValue(theme)));
        // Each theme is drawn under a scheme that leaves it as chosen. Frosted light would turn
        // into frosted dark under a dark scheme, and clear glass into frosted light under a light
        // one.
        const ColourScheme scheme = theme == MacGlassTheme::frostedLight ? ColourScheme::light : ColourScheme::dark;
        // Starts in the opposite scheme, so that the switch below has to recolour widgets that
        // already exist. A colour fixed when a widget was built would show up as a difference.
        source.set(SystemAppearance{otherScheme(scheme)});
        appearance.setGlassTheme(theme);
        root.reset();
        show();
        // Set before the switch, so the notice view is one of the widgets that have to follow it.
        panel.setInlineNotice(u"This confirmation is no longer available."_s);
        source.set(SystemAppearance{scheme});
        QCoreApplication::processEvents();
        ASSERT_EQ(pageClass(), u"MacHomePage"_s);
        EXPECT_TRUE(root->page()->isVisible());
        EXPECT_TRUE(root->noticeLine()->noticeView()->isVisible());
        // Drawn before rebuilt() is called further down, because that call replaces the root.
        const QImage home = renderOnDesktop(*root);
        ASSERT_TRUE(home.save(dir + u"/panel-root-"_s + rawValue(theme) + u".png"_s));
        // The rounded corners show the desktop; inside, the body's tint covers it.
        const QImage bare = desktop(root->size());
        // The first point lies in the corner outside the rounding, the second well inside the 408
        // by 560 panel.
        EXPECT_EQ(home.pixel(0, 0), bare.pixel(0, 0));
        EXPECT_NE(home.pixel(200, 400), bare.pixel(200, 400));
        EXPECT_TRUE(sameAsBuiltInScheme(home, rebuilt(), u"panelroot"_s, u"panel-root-"_s + rawValue(theme)));
        renders.append(home);

        MacPanelConfirmation confirmation;
        confirmation.title = u"Archive thread?"_s;
        confirmation.message = u"The thread leaves the list; you can unarchive it later."_s;
        confirmation.target = u"Fix the build\nMachine · studio\nThread · t1"_s;
        confirmation.confirm = u"Archive"_s;
        confirmation.cancel = u"Cancel"_s;
        confirmation.destructive = true;
        // Goes back to the opposite scheme before the sheet appears, so the sheet and its scrim
        // are also built in one scheme and switched to the other.
        source.set(SystemAppearance{otherScheme(scheme)});
        panel.present(confirmation);
        QCoreApplication::processEvents();
        source.set(SystemAppearance{scheme});
        QCoreApplication::processEvents();
        ASSERT_NE(root->sheetView(), nullptr);
        EXPECT_TRUE(root->sheetView()->isVisible());
        const QImage sheet = renderOnDesktop(*root);
        ASSERT_TRUE(sheet.save(dir + u"/panel-root-sheet-"_s + rawValue(theme) + u".png"_s));
        EXPECT_NE(sheet, home);
        EXPECT_TRUE(sameAsBuiltInScheme(sheet, rebuilt(), u"panelroot"_s, u"panel-root-sheet-"_s + rawValue(theme)));
        // The panel state outlives the root, so without this the sheet would still be up on the
        // next theme's home picture.
        panel.cancelSheet();
    }
    // The pictures are in the loop's order: frosted dark, frosted light, clear glass. Frosted dark
    // is compared with the other two to show that the theme reaches the pixels.
    EXPECT_NE(renders[0], renders[1]);
    EXPECT_NE(renders[0], renders[2]);
}

// A keychain that cannot be read leaves the pairing unknown: the pairing page says so instead of
// only offering to pair, on the desktop's light and dark panels.
TEST_F(RootFixture, thePairingPageSaysWhenTheKeychainCannotBeRead)
{
    MacHubModel::Services services;
    services.defaults = &defaults;
    services.clock = &clock;
    services.sleeper = &clock;
    services.serviceProbe = std::make_shared<FakeUserServiceProbe>();
    // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
    // error therefore travels inside the task to whoever awaits it, instead of leaving the call to
    // load.
    services.store.load = []() -> QCoro::Task<std::optional<Pairing>> {
        throw KeychainError(KeychainError::notAvailable);
        co_return std::nullopt;
    };
    hub = std::make_unique<MacHubModel>(std::move(services));
    // The thread and attention models hold to the hub they were built on, so both are made again
    // over the new one.
    threads = std::make_unique<MacThreadsModel>(*hub);
    attention = std::make_unique<MacAttentionModel>(*hub, clock);
    // Starting the hub is what reads the pairing, so the failed read is known before the page is
    // built.
    runTask(hub->start());
    ASSERT_TRUE(hub->keychainUnavailable());
    // With motion off there is no fade to catch halfway in the pictures.
    appearance.setFlag(MacAppearanceFlag::lowResource, true);
    panel.reset(MacPanelPage::pairing);
    show();
    ASSERT_EQ(pageClass(), u"MacPairingPage"_s);
    const auto* notice = root->page()->findChild<MacPageNotice*>(u"pairing-keychain-unavailable"_s);
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(notice->text().startsWith(u"The keyring is unavailable"_s));

    const QString dir = QStringLiteral(CORVANE_RENDER_DIR);
    ASSERT_TRUE(QDir().mkpath(dir));
    // The same root is drawn twice, with only the system's scheme changed in between.
    for (const ColourScheme scheme : {ColourScheme::dark, ColourScheme::light}) {
        source.set(SystemAppearance{scheme});
        QCoreApplication::processEvents();
        const QString name = scheme == ColourScheme::dark ? u"dark"_s : u"light"_s;
        ASSERT_TRUE(renderOnDesktop(*root).save(dir + u"/panel-pairing-keychain-unavailable-"_s + name + u".png"_s));
    }
}

}  // namespace
