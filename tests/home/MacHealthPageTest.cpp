/*
 * Checks the health page against a real hub model, a scripted hub and a fake systemd user manager
 * reached over the session bus. A test fills the manager with units, builds and perhaps starts the
 * model, then puts the page into the fixture's host and reads the shown values by object name. A
 * refresh asks the hub and the service probe, and the page reports it as running until both have
 * answered. Where a model is made more than once in a test, the page must be deleted before the
 * model it points to.
 */
#include "SpeakerFixture.h"

#include "design/MacButton.h"
#include "design/MacSymbolLabel.h"
#include "design/MacTextLabel.h"
#include "home/MacHealthPage.h"
#include "hub/DisplayText.h"
#include "platform/SystemdUserServiceProbe.h"
#include "support/FakeSystemdBus.h"

#include <QAccessible>
#include <QApplication>
#include <QDBusConnection>
#include <QSignalSpy>

namespace {

using State = MacServiceStatus::State;

// The health page over a hub model whose service probe asks a fake systemd user manager on the
// session bus (or, for `noBus`, a connection that never reaches a bus).
class MacHealthPageTest : public SpeakerFixture {
protected:
    // Skipping here keeps the test body from running at all when there is no session bus. The fake
    // manager is a member and so already exists by now; the assertion confirms that it could
    // register itself.
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no D-Bus session bus: run the tests through scripts/headless";
        ASSERT_TRUE(manager.isServing());
    }

    MacHubModel& modelOnBus(bool noBus = false) { return modelOnBus(manager, noBus); }

    // Builds the model without starting it, so nothing has been probed when it returns. The
    // fixture's clock serves as both clock and sleeper, so the model's waits follow the test's
    // time. Replacing `model` destroys the one before it.
    MacHubModel& modelOnBus(const FakeSystemdBus& units, bool noBus = false)
    {
        MacHubModel::Services services;
        services.store = store.operations();
        services.defaults = &defaults;
        services.clock = &clock;
        services.sleeper = &clock;
        // A connection looked up under a name that was never registered is not connected, which
        // stands for a machine without a bus.
        const QDBusConnection bus = noBus ? QDBusConnection(u"corvane-no-such-connection"_s) : QDBusConnection::sessionBus();
        services.serviceProbe =
            std::make_shared<SystemdUserServiceProbe>(bus, units.serviceName(), std::chrono::milliseconds(300));
        model = std::make_unique<MacHubModel>(std::move(services));
        return *model;
    }

    MacHubModel& pairedOnBus(bool noBus = false) { return pairedOnBus(manager, noBus); }

    // The pairing is stored before start() so that the model has a hub to read. The caller's units
    // must already be added if the first probe is to find them.
    MacHubModel& pairedOnBus(const FakeSystemdBus& units, bool noBus = false)
    {
        store.stored = hubPairing();
        MacHubModel& started = modelOnBus(units, noBus);
        runTask(started.start());
        // The first refresh has ended once the sessions are in, the service poll's first round
        // once the agents are no longer being checked.
        EXPECT_TRUE(waitUntil([&] {
            return started.reachable() && !started.sessions().isEmpty()
                && started.localServiceStatus().speaker != State::checking;
        }));
        return started;
    }

    // The host becomes the owner of the page through its layout. `view` is a plain pointer to it,
    // so after a `delete view` it may not be used until this has been called again.
    MacHealthPage& page(MacHubModel& hubModel)
    {
        view = new MacHealthPage(&hubModel);
        host.layout()->addWidget(view);
        panel.open(MacPanelPage::health);
        return *view;
    }

    // Row "health-relay" is looked up as "health-relay-value". The result is dereferenced, so the
    // row must exist in the page.
    MacSymbolLabel& value(const char* row) const
    {
        auto* found = view->findChild<MacSymbolLabel*>(QString::fromLatin1(row) + u"-value"_s);
        EXPECT_NE(found, nullptr) << row;
        return *found;
    }

    FakeSystemdBus manager;
    MacHealthPage* view = nullptr;
};

// Uses static functions alone, so it is a plain TEST and runs without a bus. Stopped and
// unavailable share symbol and colour and differ in their text.
TEST(MacHealthPage, eachStateHasItsTextSymbolAndColour)
{
    using Look = MacHealthPage::Look;
    EXPECT_EQ(MacHealthPage::hubLook(true), (Look{u"Connected"_s, u"checkmark.circle"_s, MacPalette::success}));
    EXPECT_EQ(MacHealthPage::hubLook(false), (Look{u"Hub unreachable"_s, u"minus.circle"_s, MacPalette::danger}));
    struct Case {
        const char* name;
        State state;
        Look look;
    };
    const Case cases[] = {
        {"checking", State::checking, {u"Checking"_s, u"circle.dotted"_s, MacPalette::inkSecondary}},
        {"running", State::running, {u"Running"_s, u"checkmark.circle"_s, MacPalette::success}},
        {"stopped", State::stopped, {u"Stopped"_s, u"minus.circle"_s, MacPalette::warning}},
        {"unavailable", State::unavailable, {u"Unavailable"_s, u"minus.circle"_s, MacPalette::warning}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MacHealthPage::agentLook(c.state), c.look);
    }
}

TEST_F(MacHealthPageTest, refreshShowsWhatTheServiceManagerSays)
{
    struct Case {
        const char* name;
        std::function<void(FakeSystemdBus&)> units;
        bool noBus;
        QString relay;
        QString speaker;
    };
    // A failed unit reads as "Stopped", the same as an inactive one; a unit the manager does not
    // know, like a missing bus, reads as "Unavailable".
    const Case cases[] = {
        {"activeAndInactive",
         [](FakeSystemdBus& bus) {
             bus.addUnit(u"corvane-relay.service"_s, u"loaded"_s, u"active"_s);
             bus.addUnit(u"corvane-speaker.service"_s, u"loaded"_s, u"inactive"_s);
         },
         false, u"Running"_s, u"Stopped"_s},
        {"failedAndNoSuchUnit",
         [](FakeSystemdBus& bus) { bus.addUnit(u"corvane-relay.service"_s, u"loaded"_s, u"failed"_s); }, false,
         u"Stopped"_s, u"Unavailable"_s},
        {"noBus", [](FakeSystemdBus&) {}, true, u"Unavailable"_s, u"Unavailable"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new manager for each case, so no unit is left over from the case before. Its own
        // service name goes to the probe, which keeps it apart from the fixture's manager.
        FakeSystemdBus units;
        ASSERT_TRUE(units.isServing());
        c.units(units);
        MacHubModel& hubModel = pairedOnBus(units, c.noBus);
        MacHealthPage& shown = page(hubModel);
        shown.refreshButton()->click();
        // The click returns before the answers are in, so the values are read after the refresh
        // has ended.
        ASSERT_TRUE(waitUntil([&] { return !shown.refreshing(); }));
        EXPECT_EQ(value("health-relay").text(), c.relay);
        EXPECT_EQ(value("health-speaker").text(), c.speaker);
        // The hub's row does not depend on the agents: it stays connected even in the case without
        // a bus.
        EXPECT_EQ(value("health-hub").text(), u"Connected"_s);
        EXPECT_EQ(value("health-hub").symbol(), u"checkmark.circle"_s);
        // The page goes first, since it holds a pointer to the model. Both go before `units`,
        // which the model's probe asks, leaves its scope at the end of the round.
        delete view;
        model.reset();
    }
}

TEST_F(MacHealthPageTest, withoutAPairingThereIsNoHubCardAndNoRefresh)
{
    // Neither paired nor started, so the hub reads as unreachable and the agents have not been
    // probed.
    MacHubModel& hubModel = modelOnBus();
    MacHealthPage& shown = page(hubModel);
    showActive();
    EXPECT_TRUE(shown.findChild<QWidget*>(u"health-paired-hub"_s)->isHidden());
    EXPECT_FALSE(shown.refreshButton()->isEnabled());
    EXPECT_TRUE(shown.closeButton()->isEnabled());
    EXPECT_EQ(value("health-hub").text(), u"Hub unreachable"_s);
    EXPECT_EQ(value("health-hub").shownColour(), MacPalette::danger.resolve(&host));
    // Before the first probe both agents read "Checking".
    EXPECT_EQ(value("health-relay").text(), u"Checking"_s);
    EXPECT_EQ(value("health-speaker").symbol(), u"circle.dotted"_s);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&value("health-relay"))->text(QAccessible::Name), u"Checking"_s);

    // Calls refresh() directly, because the button is disabled and a click on it would do nothing.
    shown.refresh();
    EXPECT_TRUE(shown.refreshing());  // pressed without a pairing: the agents are still asked
    ASSERT_TRUE(waitUntil([&] { return !shown.refreshing(); }));
}

TEST_F(MacHealthPageTest, closeStartsFocusedAndClosesThePanel)
{
    MacHubModel& hubModel = modelOnBus();
    // A focusable widget placed before the page. Without it the close button could get the focus
    // merely by coming first, and the test would not show that the page asks for it.
    auto* first = new QWidget;
    first->setFocusPolicy(Qt::StrongFocus);
    host.layout()->addWidget(first);
    MacHealthPage& shown = page(hubModel);
    host.show();
    host.activateWindow();
    // QApplication::focusWidget() needs an active window, so the focus is checked after this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    EXPECT_EQ(QApplication::focusWidget(), shown.closeButton());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(shown.closeButton())->text(QAccessible::Name), u"Close"_s);
    shown.closeButton()->click();
    EXPECT_FALSE(panel.visible());
}

TEST_F(MacHealthPageTest, thePairedHubCardShowsTheAddressAwaitingConfirmationFirst)
{
    // After start() this pairing is still waiting to be confirmed, as the assertion below makes
    // sure. The card must show its address already in that state.
    store.stored = Pairing(u"https://hub.example.ts.net"_s, u"token"_s);
    makeModel(true);
    runTask(model->start());
    ASSERT_TRUE(model->pairingToConfirm().has_value());
    MacHealthPage& shown = page(*model);
    EXPECT_FALSE(shown.findChild<QWidget*>(u"health-paired-hub"_s)->isHidden());
    auto* address = shown.findChild<MacTextLabel*>(u"health-hub-address"_s);
    EXPECT_EQ(address->text(), u"https://hub.example.ts.net"_s);
    EXPECT_TRUE(address->textInteractionFlags() & Qt::TextSelectableByMouse);
}

TEST_F(MacHealthPageTest, refreshingLastsUntilTheHubAndTheAgentsHaveAnswered)
{
    manager.addUnit(u"corvane-relay.service"_s, u"loaded"_s, u"active"_s);
    manager.addUnit(u"corvane-speaker.service"_s, u"loaded"_s, u"active"_s);
    MacHubModel& hubModel = pairedOnBus();
    MacHealthPage& shown = page(hubModel);
    // Set after pairedOnBus(), whose own read of the state would otherwise be held too and never
    // finish. The spy is also made here, so it leaves out what was published during the start.
    hub.on("GET", u"/v1/state"_s).reply(HubReply::json(speakerState(u"studio"_s, fourDevices())).held());
    QSignalSpy published(&hubModel, &MacHubModel::localServiceStatusChanged);

    shown.refreshButton()->click();
    EXPECT_TRUE(shown.refreshing());
    EXPECT_EQ(shown.refreshButton()->text(), u"Refreshing…"_s);
    EXPECT_FALSE(shown.refreshButton()->isEnabled());
    shown.refresh();  // a second press while it runs does nothing
    ASSERT_TRUE(hub.waitForHeld(1));
    // The agents answer at once; the page keeps refreshing while the hub is read.
    EXPECT_FALSE(spinUntil([&] { return !shown.refreshing(); }, std::chrono::milliseconds(400)));
    // Nothing is published while the hub is still being read, although the agents have long
    // answered: the refresh publishes once, when both parts are done.
    EXPECT_EQ(published.count(), 0);
    EXPECT_EQ(shown.refreshButton()->text(), u"Refreshing…"_s);

    hub.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return !shown.refreshing(); }));
    EXPECT_EQ(published.count(), 1);  // published even though it did not change
    EXPECT_EQ(shown.refreshButton()->text(), u"Refresh"_s);
    EXPECT_TRUE(shown.refreshButton()->isEnabled());
    // One read from the start and one from the refresh. A third would mean that the second press
    // had started a refresh of its own.
    EXPECT_EQ(hub.requests("GET", u"/v1/state"_s).size(), 2);
}

TEST_F(MacHealthPageTest, aRefreshWhosePageWentAwayStillPublishes)
{
    // The page goes before the refresh begins, then while the hub is being read.
    for (const bool whileReading : {false, true}) {
        SCOPED_TRACE(whileReading ? "while reading" : "before");
        // Adding a unit again replaces its state. The second round depends on this, since the
        // first one leaves both agents stopped.
        manager.addUnit(u"corvane-relay.service"_s, u"loaded"_s, u"active"_s);
        manager.addUnit(u"corvane-speaker.service"_s, u"loaded"_s, u"active"_s);
        MacHubModel& hubModel = pairedOnBus();
        // Both must be seen running first, or the wait for "stopped" below could be met by an old
        // value.
        ASSERT_EQ(hubModel.localServiceStatus(), (MacServiceStatus{State::running, State::running}));
        // Both agents stop; only a fresh probe can tell, as the service poll sleeps for a minute.
        manager.addUnit(u"corvane-relay.service"_s, u"loaded"_s, u"inactive"_s);
        manager.addUnit(u"corvane-speaker.service"_s, u"loaded"_s, u"failed"_s);
        if (whileReading)
            hub.on("GET", u"/v1/state"_s).reply(HubReply::json(speakerState(u"studio"_s, fourDevices())).held());
        MacHealthPage& shown = page(hubModel);
        shown.refresh();
        if (whileReading) {
            ASSERT_TRUE(hub.waitForHeld(1));
        }
        // Without `whileReading` no event has been handled since refresh(), so the page goes
        // before the work has got anywhere; otherwise it goes in the middle of the held read. The
        // refresh must finish in both cases without touching the page.
        delete view;
        hub.releaseHeld();
        ASSERT_TRUE(waitUntil([&] { return hubModel.localServiceStatus().relay == State::stopped; }));
        EXPECT_EQ(hubModel.localServiceStatus().speaker, State::stopped);
        // The model goes before the next round builds its own; the page that pointed to it is
        // already deleted.
        model.reset();
    }
}

TEST_F(MacHealthPageTest, theHubErrorShowsCleaned)
{
    // The message carries a control character, U+0007, which must not reach the label.
    hub.on("GET", u"/v1/state"_s).reply(HubReply::error(500, u"down"_s, u"Hub\u0007 down"_s));
    store.stored = hubPairing();
    MacHubModel& hubModel = modelOnBus();
    // The page is built before the model starts, so the notice has to appear through a change in
    // the model and not while the page is being built.
    MacHealthPage& shown = page(hubModel);
    EXPECT_EQ(shown.notice(), nullptr);
    runTask(hubModel.start());
    ASSERT_TRUE(waitUntil([&] { return hubModel.error().has_value(); }));
    ASSERT_NE(shown.notice(), nullptr);
    EXPECT_FALSE(shown.notice()->text().contains(QChar(7)));
    EXPECT_EQ(shown.notice()->text(), sanitizedDisplayText(*hubModel.error()));
}

}  // namespace
