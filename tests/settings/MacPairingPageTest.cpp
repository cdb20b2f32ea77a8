/*
 * Tests the page that pairs this Mac with a hub, by typing and clicking in it and watching the
 * panel, the model, the store and the requests a local hub gets. Input goes from the fields or a
 * pasted link through a review that checks the address to a confirmation sheet, whose commit
 * starts the connect. Tests fill the store first, then start the model, then show the page,
 * because each step reads what the one before left. Several commit a kept copy of a sheet late, to
 * check that an outdated confirmation does nothing.
 */
#include "settings/MacPairingPage.h"

#include "design/MacButton.h"
#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"
#include "live/MacHubModelHarness.h"
#include "shell/MacPageNotice.h"
#include "shell/MacPanelEnvironmentKeys.h"
#include "shell/MacPanelState.h"
#include "support/FakePasteboard.h"
#include "support/WaitUntil.h"
#include "threadlist/ThreadViewLooks.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString StatePath = u"/v1/state"_s;
// Not this machine, so a stored pairing to it waits for confirmation; nothing listens there.
const QString FarHub = u"https://127.0.0.2:9"_s;

// The pairing page over a real hub model and the local test hub, in a window that provides the
// panel state, as the panel root shows it.
class MacPairingPageTest : public MacHubModelFixture {
protected:
    MacPairingPageTest()
    {
        host.resize(420, 640);
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        MacEnvironment::write<MacPanelStateKey>(&host, QPointer(&panel));
        // The panel has to be visible from the start, because hiding it stops the pairing and the
        // cancel test checks whether it is still visible.
        panel.show(MacPanelShowMode::show);
        panel.setVisible(true);
    }

    // Unpaired, with nothing stored.
    void startUnpaired()
    {
        // Starting the model is what looks at the store, so a test that wants store.unusableStored
        // sets it before calling this.
        makeModel();
        runTask(model->start());
    }

    // A stored pairing to another machine, waiting for the user.
    void startPending()
    {
        // Has to be in the store before the model is made and started, which turns it into
        // pairingToConfirm().
        store.stored = Pairing(FarHub, u"stored-token"_s);
        makeModel(true);
        runTask(model->start());
        ASSERT_TRUE(model->pairingToConfirm().has_value());
    }

    // Opens the page in the panel and then builds the widget, as the verify card when the
    // parameter says verify. Here `this->page` is the widget and plain `page` the parameter. A
    // second call doesn't remove the first widget, it only points the member at the newer one. The
    // window is made active so that the focus the page asks for can be read back.
    MacPairingPage& showPage(MacPanelPage page = MacPanelPage::pairing)
    {
        panel.open(page, u"settings-pair"_s);
        this->page = new MacPairingPage(model.get(), &pasteboard, page == MacPanelPage::verify);
        host.layout()->addWidget(this->page);
        host.show();
        this->page->show();
        QApplication::setActiveWindow(&host);
        return *this->page;
    }

    // Searches below the newest page only. A wrong name fails the test and still returns null.
    template<typename T = MacButton>
    T* child(const QString& name) const
    {
        auto* found = page->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << qPrintable(name);
        return found;
    }
    QLineEdit* field(const QString& name) const { return child<QLineEdit>(name); }
    // Asks whether the widget would show if the page did, so the answer doesn't depend on the
    // window being on screen.
    bool shown(const QString& name) const { return child<QWidget>(name)->isVisibleTo(page); }
    // Read from the window, which remembers its focus widget even while it isn't the active one;
    // empty when it has none.
    QString focused() const { return host.focusWidget() ? host.focusWidget()->objectName() : QString(); }

    // The keys are added to what the fields already hold, so reset the page or clear the fields
    // before typing something new.
    void type(const QString& address, const QString& token)
    {
        QTest::keyClicks(field(u"pair-url"_s), address);
        QTest::keyClicks(field(u"pair-token"_s), token);
    }
    // Review address…, then confirm the sheet it shows.
    void reviewAndConfirm()
    {
        QTest::mouseClick(child(u"pair-review"_s), Qt::LeftButton);
        // A failed assertion leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(panel.sheet().has_value());
        confirmSheet();
    }
    // Goes through the panel and names the sheet by its id, so one has to be on show. Calling
    // commit() on a kept copy bypasses the panel instead.
    void confirmSheet() { panel.commit(panel.sheet()->id, QDateTime::currentDateTimeUtc()); }
    // Nothing stored, and no model.
    void restart()
    {
        // The page goes before the model it points to. The store is emptied too, or the next case
        // would start from the pairing of the last one.
        delete page;
        model.reset();
        store.stored.reset();
        store.unusableStored = false;
        panel.reset(MacPanelPage::home);
    }

    // A request without the header gives an empty entry, so the list has one entry per state
    // request, in order of arrival.
    QList<QByteArray> stateTokens() const
    {
        QList<QByteArray> tokens;
        for (const HubRequest& request : hub.requests("GET", StatePath))
            tokens.append(request.header("authorization").value_or(QByteArray()));
        return tokens;
    }

    // Members are destroyed in reverse order: the window first, and the page with it, then the
    // panel and the pasteboard that the page uses. Keep `host` below those two.
    FakePasteboard pasteboard{clock};
    MacPanelState panel{MacPanelPage::home, clock, clock};
    QWidget host;
    QPointer<MacPairingPage> page;
};

TEST_F(MacPairingPageTest, eachStateShowsItsFooterAndFocus)
{
    struct Case {
        const char* name;
        std::function<void()> setUp;
        MacPanelPage page;
        QStringList footer;  // shown footer buttons, in order
        QString forget;
        bool pairingWork;
        QString focus;
    };
    const auto unpaired = [this] { startUnpaired(); };
    // Forget is offered for a saved pairing that the model couldn't load and for one that waits
    // for confirmation. None of the states counts as pairing work before something is typed. The
    // token field takes the focus except on the verify card, where Cancel has it and not Connect.
    const Case cases[] = {
        {"empty", unpaired, MacPanelPage::pairing, {u"pair-cancel"_s, u"pair-review"_s}, {}, false, u"pair-token"_s},
        {"unloadedPairing",
         [this] {
             store.unusableStored = true;
             startUnpaired();
         },
         MacPanelPage::pairing, {u"pair-forget"_s, u"pair-cancel"_s, u"pair-review"_s}, u"Remove saved pairing…"_s, false,
         u"pair-token"_s},
        {"verify", [this] { startPending(); }, MacPanelPage::verify,
         {u"pair-forget"_s, u"pair-cancel"_s, u"pair-connect"_s}, u"Forget…"_s, false, u"pair-cancel"_s},
        // A paired Mac replacing its pairing is offered no forget here.
        {"paired", [this] { startPaired(); }, MacPanelPage::pairing,
         {u"pair-cancel"_s, u"pair-review"_s}, {}, false, u"pair-token"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.setUp();
        showPage(c.page);
        QStringList footer;
        // The names are walked in one fixed order, and the footer lists in the cases have to
        // follow it.
        for (const QString& name : {u"pair-forget"_s, u"pair-cancel"_s, u"pair-connect"_s, u"pair-review"_s})
            if (shown(name))
                footer.append(name);
        EXPECT_EQ(footer, c.footer);
        EXPECT_EQ(page->forgetTitle(), c.forget);
        EXPECT_EQ(panel.pairingWork(), c.pairingWork);
        EXPECT_EQ(focused(), c.focus);
        EXPECT_EQ(shown(u"pair-saved-hub"_s), c.page == MacPanelPage::verify);
        EXPECT_EQ(shown(u"pair-form"_s), c.page != MacPanelPage::verify);
        restart();
    }
}

TEST_F(MacPairingPageTest, theVerifyCardShowsTheStoredAddressAndConfirmAdoptsIt)
{
    startPending();
    showPage(MacPanelPage::verify);
    EXPECT_EQ(child<QLabel>(u"pair-saved-address"_s)->text(), FarHub);
    QTest::mouseClick(child(u"pair-connect"_s), Qt::LeftButton);
    // Checked without waiting: the click itself adopts the pairing, although nothing answers at
    // that address.
    EXPECT_EQ(model->pairing(), Pairing(FarHub, u"stored-token"_s));
    EXPECT_FALSE(model->pairingToConfirm().has_value());
}

TEST_F(MacPairingPageTest, inputConnectingAndFailingFollowTheFieldsAndTheHub)
{
    startUnpaired();
    showPage();
    MacButton* review = child(u"pair-review"_s);
    QTest::keyClicks(field(u"pair-url"_s), hub.baseUrl().toString());
    EXPECT_TRUE(panel.pairingWork());
    // An address alone already counts as pairing work, but the review needs the token as well.
    EXPECT_FALSE(review->isEnabled());
    // Return without an address does nothing.
    field(u"pair-url"_s)->clear();
    EXPECT_FALSE(panel.pairingWork());
    QTest::keyClicks(field(u"pair-token"_s), u"wrong"_s);
    QTest::keyClick(field(u"pair-token"_s), Qt::Key_Return);
    EXPECT_FALSE(panel.sheet().has_value());
    QTest::keyClicks(field(u"pair-url"_s), hub.baseUrl().toString());
    EXPECT_TRUE(review->isEnabled());

    // Held, so that the page stays in its connecting state while the checks below look at it.
    hub.on("GET", StatePath).reply(HubReply::error(401, u"unauthorized"_s, u"no"_s).held());
    QTest::keyClick(field(u"pair-token"_s), Qt::Key_Return);
    ASSERT_TRUE(panel.sheet().has_value());
    confirmSheet();
    ASSERT_TRUE(hub.waitForHeld(1));
    // Connecting.
    EXPECT_TRUE(page->working());
    EXPECT_TRUE(panel.pairingWork());
    EXPECT_TRUE(shown(u"pair-progress"_s));
    EXPECT_FALSE(child<QWidget>(u"pair-form"_s)->isEnabled());
    EXPECT_FALSE(review->isEnabled());
    // The token leaves the field as soon as the connect starts and isn't put back on failure. The
    // address stays, so only the token has to be entered again.
    EXPECT_TRUE(page->token().isEmpty());
    hub.releaseHeld();
    // Failed: the notice, the token empty and focused, the address kept.
    ASSERT_TRUE(waitUntil([&] { return !page->working(); }));
    EXPECT_EQ(page->issue(), MacPairingPage::verifyFailedText());
    EXPECT_EQ(child<MacPageNotice>(u"pair-notice"_s)->text(), MacPairingPage::verifyFailedText());
    EXPECT_TRUE(page->token().isEmpty());
    EXPECT_EQ(page->address(), hub.baseUrl().toString());
    EXPECT_EQ(focused(), u"pair-token"_s);
    EXPECT_FALSE(shown(u"pair-progress"_s));
    EXPECT_TRUE(panel.pairingWork());
    EXPECT_FALSE(model->pairing().has_value());
    EXPECT_TRUE(store.saved.isEmpty());
}

TEST_F(MacPairingPageTest, aConnectThatSucceedsSendsOneStateRequestWithTheNewToken)
{
    startUnpaired();
    showPage();
    type(hub.baseUrl().toString(), u"fresh-token"_s);
    reviewAndConfirm();
    ASSERT_TRUE(waitUntil([&] { return !page->working(); }));
    EXPECT_FALSE(page->issue().has_value());
    EXPECT_TRUE(page->address().isEmpty());
    EXPECT_TRUE(page->token().isEmpty());
    EXPECT_EQ(model->pairing(), hubPairing(u"fresh-token"_s));
    EXPECT_EQ(store.saved, QList<Pairing>{hubPairing(u"fresh-token"_s)});
    ASSERT_FALSE(stateTokens().isEmpty());
    // Only the first request is compared, because more may follow once the model is paired.
    EXPECT_EQ(stateTokens().constFirst(), "Bearer fresh-token"_ba);
    EXPECT_FALSE(panel.pairingWork());
}

TEST_F(MacPairingPageTest, pastingTakesALinkOffTheClipboardUnlessSomethingNewerCame)
{
    struct Case {
        const char* name;
        QString clipboard;
        bool copyRightAfterRead;
        bool whileWorking;
        QString address;  // what the fields show after
        QString token;
        std::optional<QString> issue;
        QString clipboardAfter;
    };
    const QString link = u"corvane://pair?url=https%3A%2F%2Fhub.example.ts.net&token=abc123"_s;
    const QString typed = hub.baseUrl().toString();
    // A pasted link fills both fields and is then cleared from the clipboard, unless something was
    // copied between the read and the clear: "newer" has to stay. Text that is no link, and an
    // empty clipboard, leave the fields alone and set the issue. During a connect nothing is
    // taken; the token is empty there because the connect took it, not the paste.
    const Case cases[] = {
        {"link", link, false, false, u"https://hub.example.ts.net"_s, u"abc123"_s, std::nullopt, {}},
        {"newerCopyBetweenReadAndClear", link, true, false, u"https://hub.example.ts.net"_s, u"abc123"_s, std::nullopt,
         u"newer"_s},
        {"plainText", u"hello"_s, false, false, typed, u"kept"_s, MacPairingPage::notALinkText(), u"hello"_s},
        {"empty", QString(), false, false, typed, u"kept"_s, MacPairingPage::notALinkText(), QString()},
        {"whileWorking", link, false, true, typed, QString(), std::nullopt, link},
    };
    startUnpaired();
    showPage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page->reset();
        type(typed, u"kept"_s);
        if (c.whileWorking) {
            hub.on("GET", StatePath).reply(HubReply::json(stateJson()).held());
            // Starts the connect directly, without review and sheet. The held reply keeps it
            // running until the page is reset.
            page->startPairing(Pairing(typed, u"kept"_s));
        }
        pasteboard.copyElsewhere(c.clipboard);
        // Copies at the one moment that matters, after the page has read the link and before it
        // clears the clipboard.
        if (c.copyRightAfterRead)
            pasteboard.afterRead = [&] { pasteboard.copyElsewhere(u"newer"_s); };
        QTest::mouseClick(child(u"pair-paste"_s), Qt::LeftButton);
        if (c.whileWorking)
            page->pastePairingLink();  // the disabled button takes no click; the action refuses too
        EXPECT_EQ(page->address(), c.address);
        EXPECT_EQ(page->token(), c.token);
        EXPECT_EQ(page->issue(), c.issue);
        EXPECT_EQ(pasteboard.contents, c.clipboardAfter);
        EXPECT_TRUE(panel.pairingWork());
        EXPECT_FALSE(panel.sheet().has_value()) << "nothing is sent before review";
    }
    // The reset comes first and ends the connect, so the reply released next has nothing left to
    // finish.
    page->reset();
    hub.releaseHeld();
}

TEST_F(MacPairingPageTest, reviewChecksTheAddressAndNamesWhatItReplaces)
{
    startPaired();
    showPage();
    type(u"http://hub.example.ts.net"_s, u"t"_s);
    QTest::mouseClick(child(u"pair-review"_s), Qt::LeftButton);
    EXPECT_EQ(page->issue(), u"The server address must start with https://."_s);
    EXPECT_FALSE(panel.sheet().has_value());

    // setText() replaces the address, where keyClicks() would add to it. The token typed before is
    // still there, and the review needs it.
    field(u"pair-url"_s)->setText(u"https://other.example.ts.net"_s);
    QTest::mouseClick(child(u"pair-review"_s), Qt::LeftButton);
    EXPECT_FALSE(page->issue().has_value()) << "a new review clears the notice";
    ASSERT_TRUE(panel.sheet().has_value());
    const MacPanelConfirmation& sheet = *panel.sheet();
    EXPECT_EQ(sheet.title, u"Confirm hub address"_s);
    EXPECT_EQ(sheet.confirm, u"Confirm and connect"_s);
    EXPECT_EQ(sheet.cancel, u"Cancel"_s);
    EXPECT_FALSE(sheet.destructive);
    const QStringList lines = sheet.message.split(u'\n');
    // Guards the two lookups below; further lines may follow them in the message.
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0], u"https://other.example.ts.net"_s);
    EXPECT_EQ(lines[1], u"This replaces "_s + model->pairing()->baseURL().toString() + u"."_s);
}

TEST_F(MacPairingPageTest, aCommitAfterThePairingOrTheFieldsChangedSendsNothing)
{
    startUnpaired();
    showPage();

    type(hub.baseUrl().toString(), u"one"_s);
    QTest::mouseClick(child(u"pair-review"_s), Qt::LeftButton);
    // A copy, because cancelSheet() takes the sheet off the panel. Committing it later stands for
    // a confirmation that comes after things have changed.
    MacPanelConfirmation fieldsChanged = *panel.sheet();
    panel.cancelSheet();
    // Makes the token "onex", so the first copy, made for "one", no longer matches the fields.
    QTest::keyClicks(field(u"pair-token"_s), u"x"_s);
    fieldsChanged.commit();
    EXPECT_FALSE(page->working());

    QTest::mouseClick(child(u"pair-review"_s), Qt::LeftButton);
    MacPanelConfirmation pairingChanged = *panel.sheet();
    panel.cancelSheet();
    // This time the fields still match the copy but the pairing doesn't: the model was unpaired
    // when that review was made.
    runTask(model->pair(hubPairing(u"elsewhere"_s)));
    pairingChanged.commit();
    EXPECT_FALSE(page->working());
    QTest::qWait(50);
    // Neither typed token may have reached the hub, and the store holds just the pairing made
    // directly on the model.
    EXPECT_FALSE(stateTokens().contains("Bearer onex"_ba));
    EXPECT_FALSE(stateTokens().contains("Bearer one"_ba));
    EXPECT_EQ(store.saved, QList<Pairing>{hubPairing(u"elsewhere"_s)});
}

TEST_F(MacPairingPageTest, hidingThePanelWhileTheHubStallsCancelsTheConnect)
{
    startUnpaired();
    showPage();
    hub.on("GET", StatePath).reply(HubReply::json(stateJson()).held());
    type(hub.baseUrl().toString(), u"slow"_s);
    reviewAndConfirm();
    ASSERT_TRUE(hub.waitForHeld(1));
    ASSERT_TRUE(page->working());
    // Hiding ends the connect at once and empties both fields, unlike a failed connect, which
    // keeps the address.
    panel.hidePanel();
    EXPECT_FALSE(page->working());
    EXPECT_TRUE(page->address().isEmpty());
    EXPECT_TRUE(page->token().isEmpty());
    EXPECT_FALSE(panel.pairingWork());
    // The hub's late success must not pair the model after the user has left; the pause gives the
    // reply time to arrive.
    hub.releaseHeld();
    QTest::qWait(100);
    EXPECT_FALSE(page->issue().has_value());
    EXPECT_FALSE(model->pairing().has_value());
    EXPECT_TRUE(store.saved.isEmpty());
}

TEST_F(MacPairingPageTest, removingAnUnloadedPairingAsksFirstAndAFailureKeepsTheInput)
{
    store.unusableStored = true;
    startUnpaired();
    showPage();
    type(u"https://hub.example.ts.net"_s, u"typed"_s);
    QTest::mouseClick(child(u"pair-forget"_s), Qt::LeftButton);
    ASSERT_TRUE(panel.sheet().has_value());
    EXPECT_EQ(panel.sheet()->title, u"Forget old pairing"_s);
    EXPECT_EQ(panel.sheet()->message, u"Remove any saved pairing from this Mac."_s);
    EXPECT_EQ(panel.sheet()->confirm, u"Forget connection"_s);
    EXPECT_EQ(panel.sheet()->cancel, u"Keep connection"_s);
    EXPECT_TRUE(panel.sheet()->destructive);
    // Kept so that the same confirmation can be committed again after the first try has failed.
    const MacPanelConfirmation sheet = *panel.sheet();

    store.failClear = true;
    confirmSheet();
    ASSERT_TRUE(waitUntil([&] { return page->issue().has_value(); }));
    EXPECT_EQ(page->issue(), MacPairingPage::forgetFailedText());
    // A failed removal leaves the typed input and the saved pairing as they were, so the step can
    // be repeated. Only the removal that works empties the token.
    EXPECT_EQ(page->token(), u"typed"_s);
    EXPECT_TRUE(model->hasUnloadedPairing());

    store.failClear = false;
    sheet.commit();
    ASSERT_TRUE(waitUntil([&] { return !model->hasUnloadedPairing(); }));
    // One for the try that failed and one for the try that worked, as the store counts both.
    EXPECT_EQ(store.clears, 2);
    EXPECT_FALSE(shown(u"pair-forget"_s));
    EXPECT_TRUE(page->token().isEmpty());
}

TEST_F(MacPairingPageTest, forgettingThePendingPairingActsOnlyWhileItIsStillPending)
{
    startPending();
    showPage(MacPanelPage::verify);
    QTest::mouseClick(child(u"pair-forget"_s), Qt::LeftButton);
    ASSERT_TRUE(panel.sheet().has_value());
    EXPECT_EQ(panel.sheet()->title, u"Forget this connection?"_s);
    EXPECT_EQ(panel.sheet()->message,
              u"Disconnect this Mac from "_s + FarHub + u". You’ll need a new pairing link to reconnect."_s);
    const MacPanelConfirmation sheet = *panel.sheet();
    panel.cancelSheet();
    // Takes the place of the pending pairing, so the kept sheet now speaks of a connection that no
    // longer waits for an answer.
    runTask(model->pair(hubPairing()));
    // Counted after the new pairing is in place, so that a rise can only come from the old sheet's
    // commit.
    const int clears = store.clears;
    sheet.commit();
    QTest::qWait(50);
    EXPECT_EQ(store.clears, clears);
    EXPECT_EQ(model->pairing(), hubPairing());
    EXPECT_FALSE(page->issue().has_value());
}

TEST_F(MacPairingPageTest, cancelGoesBackWhenPairedAndElseClosesThePanel)
{
    struct Case {
        const char* name;
        bool paired;
        bool stillVisible;
    };
    for (const Case c : {Case{"paired", true, true}, Case{"unpaired", false, false}}) {
        SCOPED_TRACE(c.name);
        if (c.paired)
            startPaired();
        else
            startUnpaired();
        // Repeated for each case, since restart() resets the panel. Settings goes in under the
        // pairing page as the place to go back to when the Mac is paired.
        panel.show(MacPanelShowMode::show);
        panel.setVisible(true);
        panel.open(MacPanelPage::settings);
        showPage();
        QTest::keyClicks(field(u"pair-url"_s), u"https://x"_s);
        QTest::mouseClick(child(u"pair-cancel"_s), Qt::LeftButton);
        EXPECT_TRUE(page->address().isEmpty());
        EXPECT_FALSE(panel.pairingWork());
        EXPECT_EQ(panel.visible(), c.stillVisible);
        if (c.paired) {
            EXPECT_EQ(panel.page(), MacPanelPage::settings);
        }
        restart();
    }
}

// The panel's stop action reaches the shown page, and nothing once the page is gone.
TEST_F(MacPairingPageTest, thePanelStopsThePageWhileItIsShownAndOnlyThen)
{
    startUnpaired();
    showPage();
    QTest::keyClicks(field(u"pair-url"_s), u"https://x"_s);
    panel.stopPairing();
    EXPECT_TRUE(page->address().isEmpty());

    // Kept apart because showPage() points `page` at the newer widget, and both exist until the
    // older one is deleted.
    MacPairingPage* older = page;
    showPage();
    delete older;  // a page that is no longer the panel's own leaves the newer one's action alone
    QTest::keyClicks(field(u"pair-url"_s), u"https://y"_s);
    panel.stopPairing();
    EXPECT_TRUE(page->address().isEmpty());
    delete page;
    // With no page left the call must simply do nothing, so there is no value to check, only that
    // it returns.
    panel.stopPairing();
}

TEST_F(MacPairingPageTest, controlsAreNamedAndTheTokenStaysOutOfTheAccessibilityTree)
{
    startUnpaired();
    showPage();
    type(u"https://hub.example.ts.net"_s, u"secret-token"_s);
    const auto name = [](QWidget* widget) {
        return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
    };
    EXPECT_EQ(name(field(u"pair-url"_s)), u"Hub URL"_s);
    EXPECT_EQ(name(field(u"pair-token"_s)), u"Device token"_s);
    EXPECT_EQ(name(child(u"pair-paste"_s)), u"Paste pairing link"_s);
    EXPECT_EQ(name(child(u"pair-review"_s)), u"Review address…"_s);
    EXPECT_EQ(name(child(u"pair-cancel"_s)), u"Cancel"_s);
    EXPECT_TRUE(field(u"pair-token"_s)->inputMethodHints().testFlag(Qt::ImhSensitiveData));
    // A std::function, so that the lambda can call itself by name. It starts at the window and
    // goes down through the children, skipping null ones.
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        for (const QAccessible::Text kind : {QAccessible::Name, QAccessible::Description, QAccessible::Value})
            EXPECT_FALSE(node->text(kind).contains(u"secret-token"_s));
        for (int i = 0; i < node->childCount(); ++i)
            if (QAccessibleInterface* child = node->child(i))
                walk(child);
    };
    walk(QAccessible::queryAccessibleInterface(&host));
}

TEST_F(MacPairingPageTest, theFooterTakesTwoRowsWhenOneIsTooNarrow)
{
    // Brings up the forget button, without which the footer has nothing to put in a second row.
    store.unusableStored = true;
    startUnpaired();
    showPage();
    auto* footer = child<QWidget>(u"pair-footer"_s);
    // Forget is compared with the widget that holds Cancel, not with Cancel itself: two rows means
    // that its bottom edge lies above that widget's top.
    const auto rows = [&] {
        return child(u"pair-forget"_s)->geometry().bottom() < child(u"pair-cancel"_s)->parentWidget()->geometry().top()
                   ? 2
                   : 1;
    };
    host.resize(520, 640);
    QApplication::processEvents();
    EXPECT_EQ(rows(), 1);
    host.resize(260, 640);
    QApplication::processEvents();
    EXPECT_EQ(rows(), 2);
    // Even at the narrow width the buttons must not stick out of the footer.
    EXPECT_LE(child(u"pair-cancel"_s)->parentWidget()->geometry().right(), footer->width());
}

// The form with its help open and a failure, the saved hub awaiting confirmation, and a connect
// under way, in every look (renders/pairing) for a reviewer to look at.
TEST_F(MacPairingPageTest, rendersTheFormTheSavedHubAndAConnect)
{
    MacEnvironment::write<MacLowResourceKey>(&host, true);  // the progress glyph holds still
    host.setFixedSize(400, 640);
    store.unusableStored = true;
    startUnpaired();
    showPage();
    QTest::mouseClick(child<QWidget>(u"pair-help"_s), Qt::LeftButton);
    // An http address fails the review at once, which gives the failure notice without asking the
    // hub.
    type(u"http://hub.example.ts.net"_s, u"token"_s);
    QTest::mouseClick(child(u"pair-review"_s), Qt::LeftButton);
    ASSERT_TRUE(page->issue().has_value());
    ThreadViewLooks::renderEveryLook(host, u"pairing"_s, u"form-failed"_s, MacPalette::surface);

    hub.on("GET", StatePath).reply(HubReply::json(stateJson()).held());
    page->reset();
    type(hub.baseUrl().toString(), u"token"_s);
    reviewAndConfirm();
    ASSERT_TRUE(page->working());
    ThreadViewLooks::renderEveryLook(host, u"pairing"_s, u"connecting"_s, MacPalette::surface);
    // The reset ends the connect before its reply is released, so the reply can't change the page
    // or the pairing for the next part.
    page->reset();
    hub.releaseHeld();

    // Also clears store.unusableStored, so the last render starts from the pending pairing alone.
    restart();
    startPending();
    showPage(MacPanelPage::verify);
    ThreadViewLooks::renderEveryLook(host, u"pairing"_s, u"verify"_s, MacPalette::surface);
}

}  // namespace
