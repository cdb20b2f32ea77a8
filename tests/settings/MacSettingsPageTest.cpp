/*
 * Checks who owns the settings page's models, when the page loads, and how a voice issue leads the
 * user from its notice to the row concerned. Pages made without a hub cover ownership; the others
 * run against a local test hub, whose refusals are set with hub.on() before runTask() sends the
 * request. Page and test share the panel state: its visibility makes the page active, its focusID
 * asks for a row to be shown, and its entries record which control opened another page. Layout and
 * visibility are read after settle() or a wait where they need a turn of the event loop.
 */
#include "SettingsPageFixture.h"

#include "design/MacEnvironmentKeys.h"
#include "settings/MacSettingsEdits.h"
#include "sound/MacSoundSettingsModel.h"
#include "voices/MacDisclosureHeader.h"

#include <QComboBox>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <tuple>

using namespace Qt::StringLiterals;

#include <gtest/gtest.h>

TEST(MacSettingsPage, ownsItsVoiceSettingsAndADefaultSoundModel)
{
    // QPointers turn null when their objects are destroyed, so after the inner scope they tell
    // whether the page took its models with it.
    QPointer<MacVoiceSettingsModel> voiceSettings;
    QPointer<MacSoundSettingsModel> sound;
    {
        MacSettingsPage page(nullptr, nullptr, true, false);
        voiceSettings = page.voiceSettings();
        sound = page.sound();
        ASSERT_TRUE(voiceSettings);
        ASSERT_TRUE(sound);
        EXPECT_EQ(voiceSettings->hub(), page.hub());
        EXPECT_TRUE(page.showsVoices());
        EXPECT_FALSE(page.showsDesign());
    }
    EXPECT_FALSE(voiceSettings);
    EXPECT_FALSE(sound);
}

// The sound model and the edits live on the stack outside the page's scope. If the page adopted
// either as a child, its destructor would delete an object it doesn't own.
TEST(MacSettingsPage, usesTheEditsHandedInWithoutOwningThem)
{
    MacSoundSettingsModel sound;
    MacSettingsEdits edits(nullptr, &sound);
    {
        MacSettingsPage page(nullptr, nullptr, false, true, &edits);
        EXPECT_EQ(page.sound(), &sound);
        EXPECT_EQ(page.voiceSettings(), edits.voiceSettings());
        EXPECT_TRUE(page.showsDesign());
    }
    // Read after the page is gone: the sound model still has no parent, and the voice settings
    // still belong to the edits.
    EXPECT_EQ(sound.parent(), nullptr);
    EXPECT_EQ(edits.voiceSettings()->parent(), &edits);
}

namespace {

// A settings page over a hub model paired with the local test hub, in a host that provides a
// panel showing settings, hidden until a test shows it.
class MacSettingsPageHostTest : public VoiceSettingsFixture {
protected:
    // Written before any page is made, so a page finds the panel state as soon as it joins the
    // host.
    MacSettingsPageHostTest() { MacEnvironment::write<MacPanelStateKey>(&host, QPointer(&panel)); }

    // Starts the hub and makes the page over the model that startHub() returns. The page has both
    // a Qt parent and a unique_ptr; that works because page is declared after host, so it is
    // destroyed first and leaves its parent's children before host deletes them.
    MacSettingsPage& makePage(bool showsVoices)
    {
        page = std::make_unique<MacSettingsPage>(&startHub(), nullptr, showsVoices, false);
        page->resize(420, 700);
        page->setParent(&host);
        return *page;
    }
    // Counts the catalog requests the hub has seen. Tests compare it with an earlier count, so
    // requests made while starting don't matter.
    qsizetype agentLoads() const { return hub.requests("GET", u"/v1/machines/mac-1/catalog"_s).size(); }

    MacPanelState panel{MacPanelPage::settings, clock, clock};
    QWidget host;
    std::unique_ptr<MacSettingsPage> page;
};

}  // namespace

TEST_F(MacSettingsPageHostTest, hostsTheVoicesSectionWithFlagsOfItsOwn)
{
    // Runs with the voices shown and not shown: their section exists either way, and the flag
    // decides whether it starts open. The agents start closed in both.
    for (const bool showsVoices : {true, false}) {
        SCOPED_TRACE(showsVoices);
        MacSettingsPage& made = makePage(showsVoices);
        ASSERT_TRUE(made.voicesSection());
        EXPECT_EQ(made.voicesOpen()->isOpen(), showsVoices);
        EXPECT_FALSE(made.agentsOpen()->isOpen());
        host.show();
        EXPECT_EQ(made.voicesSection()->content()->isVisible(), showsVoices);
        // The page goes before the hub model it was made over, and both go before the next round
        // starts the hub again.
        page.reset();
        model.reset();
    }
}

// Activity needs the host shown and the panel visible. Becoming active loads the voice settings,
// and becoming inactive ends a running cool-down.
TEST_F(MacSettingsPageHostTest, loadsWhileActiveAndWhenInactiveEndsTheCoolDown)
{
    MacSettingsPage& made = makePage(true);
    MacVoiceSettingsModel& settings = *made.voiceSettings();
    const qsizetype before = agentLoads();
    host.show();
    EXPECT_FALSE(made.isActive()) << "the panel is hidden";
    panel.setVisible(true);
    EXPECT_TRUE(made.isActive());
    // Waits for the answer as well as the request, so the first load is over before the language
    // is changed below.
    ASSERT_TRUE(waitUntil([&] { return agentLoads() == before + 1 && settings.originsLoaded().has_value(); }));
    EXPECT_TRUE(settings.settingsVisible());

    // A refusal with settings_busy is what puts the language into its cool-down.
    hub.on("PUT", u"/v1/settings/language"_s).reply(HubReply::error(409, u"settings_busy"_s, u"busy"_s));
    runTask(settings.commitLanguage(u"ja"_s));
    ASSERT_TRUE(settings.languageCoolingDown());
    // Hiding the panel must end the cool-down at once; nothing waits before the checks.
    panel.setVisible(false);
    EXPECT_FALSE(settings.settingsVisible());
    EXPECT_FALSE(settings.languageCoolingDown());

    panel.setVisible(true);
    ASSERT_TRUE(waitUntil([&] { return agentLoads() == before + 2; })) << "each activation loads again";
}

// An edit begun under one pairing must not live on after that pairing is gone.
TEST_F(MacSettingsPageHostTest, aChangedPairingResetsTheVoiceSettings)
{
    MacSettingsPage& made = makePage(true);
    host.show();
    panel.setVisible(true);
    MacVoiceSettingsModel& settings = *made.voiceSettings();
    ASSERT_TRUE(waitUntil([&] { return settings.originsLoaded().has_value(); }));
    // Selects without committing, which leaves an open edit for the reset to clear.
    settings.selectLanguage(u"ja"_s);
    ASSERT_TRUE(settings.languageEdit());
    runTask(model->forgetPairing(*model->pairing()));
    EXPECT_FALSE(model->pairing());
    EXPECT_FALSE(settings.languageEdit());
    EXPECT_FALSE(made.voicesSection()->isVisible()) << "no pairing, no Voices section";
}

namespace {

using Field = MacVoiceSettingsModel::Field;

// A notice reads as the name of the field, a dash and the message; the tests below expect the same
// form for other fields.
const QString BusyNotice = u"Speech language — The hub is busy. Retrying in 10 seconds…"_s;

using MacSettingsPageVoiceIssueTest = SettingsPageFixture;

}  // namespace

TEST_F(MacSettingsPageVoiceIssueTest, aBusyLanguageShowsTheNoticeBelowTheSectionsWithShowSetting)
{
    MacSettingsPage& shown = showPage();
    EXPECT_FALSE(notice());
    // The block is found by its object name even without an issue: it exists all the time and is
    // hidden while empty.
    EXPECT_FALSE(host.findChild<QWidget*>(u"settings-voice-issue"_s)->isVisible()) << "no issue, no notice block";

    commitLanguageRefusedWith(u"settings_busy"_s);
    ASSERT_TRUE(settings->languageCoolingDown());
    MacPageNotice* busy = notice();
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->text(), BusyNotice);
    EXPECT_EQ(accessibleName(busy), BusyNotice);
    // The notice has to be laid out before its visibility and geometry mean anything.
    settle();
    EXPECT_TRUE(busy->isVisible());
    EXPECT_FALSE(shown.scrollArea()->isAncestorOf(busy)) << "the notice stays below the scrolling sections";
    ASSERT_TRUE(action());
    EXPECT_EQ(action()->text(), u"Show setting"_s);
    EXPECT_EQ(accessibleName(action()), u"Show setting"_s);

    // Padded 12 points on either side and 6 below, scaled as the page is.
    for (const auto& [scale, side, below] : {std::tuple{1.0, 12, 6}, std::tuple{1.35, 16, 8}}) {
        // Scaled padding is rounded to whole pixels: at 1.35, 12 becomes 16.2 and then 16, and 6
        // becomes 8.1 and then 8.
        SCOPED_TRACE(scale);
        MacEnvironment::write<MacUIScaleKey>(&host, scale);
        settle();
        const QWidget* block = busy->parentWidget();
        EXPECT_EQ(busy->geometry().left(), side);
        // QRect::right() and bottom() name the last pixel inside the rectangle, so one more is
        // taken off to get the gap. In a block 400 wide, a right edge of 387 leaves 12.
        EXPECT_EQ(block->width() - busy->geometry().right() - 1, side);
        EXPECT_EQ(block->height() - busy->geometry().bottom() - 1, below);
        EXPECT_EQ(busy->geometry().top(), 0);
    }
}

// The row can't be shown until the voices are open and laid out, so the action opens them first
// and asks for the row on a later turn.
TEST_F(MacSettingsPageVoiceIssueTest, showSettingOpensTheVoicesAndScrollsToTheLanguage)
{
    MacSettingsPage& shown = showPage();
    commitLanguageRefusedWith(u"settings_busy"_s);
    ASSERT_TRUE(settings->languageCoolingDown());
    ASSERT_TRUE(action());
    EXPECT_FALSE(shown.voicesOpen()->isOpen());
    // Asked for while the voices were closed: nothing to show then.
    panel.setFocusID(u"speech-language"_s);
    // Made after the request above, so it counts just the two changes that the click brings about.
    QSignalSpy requests(&panel, &MacPanelState::focusIDChanged);

    QTest::mouseClick(action(), Qt::LeftButton);
    EXPECT_TRUE(shown.voicesOpen()->isOpen());
    EXPECT_FALSE(shown.agentsOpen()->isOpen()) << "the language leaves the agents closed";
    // The panel already holds this very ID, so asking for it again is a change only after it has
    // been cleared; hence two signals.
    ASSERT_TRUE(waitUntil([&] { return requests.size() == 2; }));
    EXPECT_EQ(requests.at(0).at(0).value<std::optional<QString>>(), std::nullopt) << "cleared first";
    EXPECT_EQ(panel.focusID(), u"speech-language"_s) << "then asked for again, on a later turn";
    QWidget* language = row(u"speech-language"_s);
    ASSERT_TRUE(language);
    EXPECT_TRUE(inSight(language));
    // Shows that the page really scrolled, and that the row wasn't in sight from the start.
    EXPECT_GT(shown.scrollArea()->verticalScrollBar()->value(), 0) << "the row was below the fold";
    EXPECT_EQ(notice()->text(), BusyNotice) << "the notice stays";
}

// Uses a refusal other than a busy hub and expects an enabled control of the row to take the
// focus.
TEST_F(MacSettingsPageVoiceIssueTest, showSettingFocusesTheFirstControlOfTheRow)
{
    MacSettingsPage& shown = showPage();
    commitLanguageRefusedWith(u"language_not_installed"_s);
    ASSERT_EQ(settings->currentIssueField(), Field::language());
    ASSERT_TRUE(action());

    QTest::mouseClick(action(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return panel.focusID() == u"speech-language"_s; }));
    // Asks the host for its focus widget, which Qt keeps even while the window is inactive, so the
    // window needn't be activated here.
    QWidget* focused = host.focusWidget();
    ASSERT_TRUE(focused);
    EXPECT_TRUE(row(u"speech-language"_s)->isAncestorOf(focused));
    EXPECT_TRUE(focused->isEnabled());
    EXPECT_TRUE(inSight(focused));
    EXPECT_TRUE(qobject_cast<QComboBox*>(focused)) << "the language picker";
    EXPECT_TRUE(shown.voicesOpen()->isOpen());
}

// An agent's voice sits one level deeper than the language, so both the voices and the agents
// within them have to open.
TEST_F(MacSettingsPageVoiceIssueTest, showSettingForAnAgentOpensTheAgentsToo)
{
    MacSettingsPage& shown = showPage();
    // Agent voices and the default voice are sent to the same address; the field of the issue
    // tells them apart.
    hub.on("POST", u"/v1/voices"_s).reply(HubReply::error(503, u"voice_unavailable"_s, u"gone"_s));
    runTask(settings->commitAgentVoice(u"codex"_s, u"wren"_s));
    ASSERT_EQ(settings->currentIssueField(), agentField(u"codex"_s));
    ASSERT_TRUE(action());
    EXPECT_EQ(action()->text(), u"Show setting"_s);

    QTest::mouseClick(action(), Qt::LeftButton);
    EXPECT_TRUE(shown.voicesOpen()->isOpen());
    EXPECT_TRUE(shown.agentsOpen()->isOpen());
    // The request names the row that holds all the agents, not one for codex.
    ASSERT_TRUE(waitUntil([&] { return panel.focusID() == u"agent-voices"_s; }));
    QWidget* agents = row(u"agent-voices"_s);
    ASSERT_TRUE(agents);
    QWidget* focused = host.focusWidget();
    ASSERT_TRUE(focused);
    EXPECT_TRUE(agents->isAncestorOf(focused));
    EXPECT_TRUE(inSight(focused));
}

// Starts with the voices open, the bar at the top and the language out of sight, so a request that
// was wrongly followed would move the bar.
TEST_F(MacSettingsPageVoiceIssueTest, focusRequestsAreFollowedOnlyOnTheSettingsPageAndForVoiceRows)
{
    MacSettingsPage& shown = showPage(true);
    settle();
    QScrollBar* bar = shown.scrollArea()->verticalScrollBar();
    ASSERT_EQ(bar->value(), 0);
    ASSERT_FALSE(inSight(row(u"speech-language"_s)));

    // An ID that belongs to no voice field must leave the page where it is.
    panel.setFocusID(u"voice-input-stt"_s);
    EXPECT_EQ(bar->value(), 0) << "not one of the fields' rows";

    panel.reset(MacPanelPage::home);
    panel.setFocusID(u"speech-language"_s);
    EXPECT_EQ(bar->value(), 0) << "another page is current";

    panel.reset(MacPanelPage::settings);
    // Cleared first, so that the request after it is a change whatever the panel held before.
    panel.setFocusID(std::nullopt);
    panel.setFocusID(u"long-replies"_s);
    EXPECT_TRUE(inSight(row(u"long-replies"_s)));
}

TEST_F(MacSettingsPageVoiceIssueTest, aRejectedPairingOffersToReplaceItInTheSameNotice)
{
    showPage();
    // Two refusals are needed: the first refuses the change, and the second confirms it when the
    // hub model asks for its state. Both are set before the commit, as that question follows by
    // itself.
    hub.on("POST", u"/v1/voices"_s).reply(HubReply::error(401, u"unauthorized"_s, {}));
    hub.on("GET", u"/v1/state"_s).reply(HubReply::error(401, u"unauthorized"_s, {}));
    runTask(settings->commitDefaultVoice(u"nova"_s));
    // Held by a QPointer, which would turn null if the notice were replaced, so the comparison
    // below shows that the same widget got the new action.
    const QPointer<MacPageNotice> refused = notice();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->text(), u"Default voice — Pair this Mac again to change voice settings."_s);

    // The hub model makes sure of the refusal before it counts the pairing as rejected.
    ASSERT_TRUE(waitUntil([&] { return settings->pairingRejected(); }));
    EXPECT_EQ(notice(), refused.data()) << "the same issue keeps its notice";
    ASSERT_TRUE(action());
    EXPECT_EQ(action()->text(), u"Replace pairing…"_s);
    EXPECT_EQ(accessibleName(action()), u"Replace pairing…"_s);
    // Replace pairing takes the place of Show setting instead of joining it.
    EXPECT_EQ(refused->findChildren<MacButton*>().size(), 1);

    QTest::mouseClick(action(), Qt::LeftButton);
    EXPECT_EQ(panel.page(), MacPanelPage::pairing);
    // The entry names the page's own pairing button as its invoker, not the button in the notice.
    EXPECT_EQ(panel.entries().constLast().invoker, u"settings-pair"_s);
}

// Issues are kept in a list and the newest is shown. The version, not the text, decides whether a
// notice is new.
TEST_F(MacSettingsPageVoiceIssueTest, aNewIssueVersionIsANewNoticeAndAClearedIssueTakesItAway)
{
    showPage();
    settings->setIssue(u"First"_s, Field::summary(), false);
    settings->setIssue(u"Older"_s, Field::defaultVoice(), false);
    settings->setIssue(u"Newest"_s, Field::language(), false);
    const QPointer<MacPageNotice> first = notice();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->text(), u"Speech language — Newest"_s);

    // Clearing an older issue changes the list but neither the version nor the message.
    const qint64 version = settings->issueVersion();
    settings->clearIssues(Field::defaultVoice());
    ASSERT_EQ(settings->issueVersion(), version);
    EXPECT_EQ(notice(), first.data());

    // The same message again is a new issue version: a new notice, announced anew.
    settings->setIssue(u"Newest"_s, Field::language(), false);
    ASSERT_GT(settings->issueVersion(), version);
    settle();
    // The old notice is gone only after settle(), so the pointer is checked here and not right
    // after setIssue().
    EXPECT_FALSE(first);
    ASSERT_TRUE(notice());
    EXPECT_EQ(notice()->text(), u"Speech language — Newest"_s);
    EXPECT_EQ(host.findChildren<MacPageNotice*>().size(), 1);

    // Clearing the newest issue shows the one before it, leading to its own field.
    settings->clearIssues(Field::language());
    // With Default voice cleared earlier and Speech language cleared now, First is the one left.
    // Its field is the summary, which the notice calls Long replies.
    ASSERT_TRUE(notice());
    EXPECT_EQ(notice()->text(), u"Long replies — First"_s);
    ASSERT_TRUE(action());
    EXPECT_EQ(action()->text(), u"Show setting"_s);

    settings->clearIssues(Field::summary());
    EXPECT_FALSE(notice());
    EXPECT_FALSE(host.findChild<QWidget*>(u"settings-voice-issue"_s)->isVisible());
}

// A view a little shorter than the sections scrolls; it never squeezes their rows together.
TEST_F(MacSettingsPageVoiceIssueTest, aViewShorterThanTheSectionsScrollsRatherThanSqueezingThem)
{
    MacSettingsPage& shown = showPage(true);
    QWidget* content = shown.scrollArea()->widget();
    const int width = content->width();
    // Rows that wrap need a height that depends on the width, so the plain size hint serves only
    // where the layout has no such rule.
    const int needed = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
    const int least = content->minimumSizeHint().height();
    // Without a gap between the two heights there would be nothing to squeeze and the test would
    // prove nothing.
    ASSERT_LT(least, needed) << "the rows could be squeezed at all";
    // A viewport between what the rows need at least and what they ask for.
    const int viewport = (least + needed) / 2;
    // Changes the host by the difference between the wanted and the present viewport: with 400 at
    // least and 600 needed, the viewport should be 500, so one of 650 makes the host 150 shorter.
    // The check after settle() makes sure that the rest of the page kept its height.
    host.resize(host.width(), host.height() + viewport - shown.scrollArea()->viewport()->height());
    settle();
    ASSERT_EQ(shown.scrollArea()->viewport()->height(), viewport);
    // The content keeps its full height although the viewport is smaller, so it has to scroll.
    EXPECT_GE(content->height(), needed);
    QWidget* language = row(u"speech-language"_s);
    ASSERT_TRUE(language);
    EXPECT_GE(language->height(), language->sizeHint().height());
}

// Opening a page from a button records that button's object name as the invoker, and going back
// uses it to return the focus.
TEST_F(MacSettingsPageVoiceIssueTest, theConnectionEntriesOpenTheirPagesAndFocusComesBack)
{
    MacSettingsPage& shown = showPage();
    MacButton* phone = shown.pairPhoneButton();
    MacButton* pair = shown.pairButton();
    ASSERT_TRUE(phone && pair);
    EXPECT_TRUE(phone->isVisible());
    EXPECT_EQ(accessibleName(phone), u"Pair iPhone…"_s);
    EXPECT_EQ(accessibleName(pair), u"Replace pairing…"_s);

    struct Case {
        const char* name;
        MacButton* button;
        MacPanelPage page;
    };
    for (const Case& c : {Case{"phone", phone, MacPanelPage::pairPhone}, Case{"pairing", pair, MacPanelPage::pairing}}) {
        SCOPED_TRACE(c.name);
        QTest::mouseClick(c.button, Qt::LeftButton);
        EXPECT_EQ(panel.page(), c.page);
        EXPECT_EQ(panel.entries().constLast().invoker, c.button->objectName());
        panel.goBack();
        EXPECT_EQ(panel.page(), MacPanelPage::settings);
        // hasFocus() is true only in an active window, so the host is activated and the focus is
        // waited for.
        host.activateWindow();
        EXPECT_TRUE(waitUntil([&] { return c.button->hasFocus(); }));
    }

    // Without a pairing the phone entry goes away, while the pairing button stays and changes its
    // name from replacing to pairing.
    runTask(model->forgetPairing(*model->pairing()));
    EXPECT_FALSE(phone->isVisible()) << "no phone pairing without a pairing";
    EXPECT_EQ(accessibleName(pair), u"Pair with your hub"_s);
}
