/*
 * Drives the speaker picker popup and its rows against a scripted hub: which devices show when the
 * list is folded, what a row says, how keys and clicks choose a speaker, and when a choice is
 * refused. A fixture test scripts any special hub replies, pairs to get the model, then calls
 * rows(), which hosts and opens the popup; after that the rows follow the states given to
 * acceptHubState. Choices are judged by the panel's state and by the number of POSTs to
 * /v1/speaker, because the switch itself runs later on the event loop.
 */
#include "SpeakerFixture.h"

#include "design/MacSymbolLabel.h"
#include "home/MacOutputRows.h"
#include "home/MacSpeakerPickerPopup.h"
#include "home/detail/OutputRowWidgets.h"
#include "design/MacProgressGlyph.h"
#include "shell/MacInteractiveRegions.h"

#include <QAccessible>
#include <QApplication>
#include <QJsonDocument>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

#include <limits>

namespace {

// The picker popup over the hub model, as the home page hosts it.
class MacOutputRowsTest : public SpeakerFixture {
protected:
    MacOutputRows& rows(MacHubModel& hubModel)
    {
        // Set before the popup exists, so this computer is known from the first build; second
        // place in the short list and the "This computer" tooltip depend on it.
        hubModel.setSelectedMacSpeaker(u"desk"_s);  // this computer
        // A plain pointer is enough: adding the popup to the host's layout makes the host its
        // parent, and the host deletes it.
        popup = new MacSpeakerPickerPopup(&hubModel);
        host.layout()->addWidget(popup);
        showActive();  // the rows read the panel from the environment once shown
        panel.setSpeakerPickerOpen(true);
        return *popup->rows();
    }

    // For rows that must exist. A test that allows a missing row asks list.row() and checks for
    // null itself, as the fold test does for attic.
    OutputRow& row(const QString& id) const
    {
        OutputRow* found = popup->rows()->row(id);
        EXPECT_NE(found, nullptr) << qPrintable(id);
        return *found;
    }

    static QString accessible(QWidget* widget, QAccessible::Text kind)
    {
        return QAccessible::queryAccessibleInterface(widget)->text(kind);
    }

    // The key goes to the rows' group and not to a single row; the ring, not Qt's focus, tells
    // which row it acts on.
    void press(int key)
    {
        QTest::keyClick(popup->rows()->group(), Qt::Key(key));
    }

    MacSpeakerPickerPopup* popup = nullptr;
};

TEST_F(MacOutputRowsTest, foldsToThreeRowsWithTheSelectedSpeakerAndThisComputerFirst)
{
    MacHubModel& hubModel = paired();
    MacOutputRows& list = rows(hubModel);
    EXPECT_EQ(list.knownIDs(), (QStringList{u"studio"_s, u"desk"_s, u"phone"_s, u"attic"_s}));
    EXPECT_EQ(list.visibleIDs(), (QStringList{u"studio"_s, u"desk"_s, u"phone"_s}));
    // Four known devices against a short list of three leave one over, which also gives the button
    // its singular text.
    EXPECT_EQ(list.hiddenCount(), 1);
    ASSERT_FALSE(list.foldButton()->isHidden());
    EXPECT_EQ(accessible(list.foldButton(), QAccessible::Name), u"Show 1 more device"_s);
    EXPECT_EQ(accessible(list.foldButton(), QAccessible::Value), u"Collapsed"_s);
    // A folded row may have no widget yet or a hidden one; both are accepted.
    EXPECT_TRUE(!list.row(u"attic"_s) || list.row(u"attic"_s)->isHidden());

    acceptHubState(speakerState(u"garage"_s, sixDevices()));
    // The short list keeps the rows seen, with the new speaker in place of the last one.
    EXPECT_EQ(list.visibleIDs(), (QStringList{u"studio"_s, u"desk"_s, u"garage"_s}));
    // Six known devices less the three shown. Garage took phone's place, so phone now counts among
    // the hidden ones.
    EXPECT_EQ(list.hiddenCount(), 3);
    EXPECT_EQ(accessible(list.foldButton(), QAccessible::Name), u"Show 3 more devices"_s);

    list.foldButton()->click();
    EXPECT_TRUE(panel.speakersExpanded());
    EXPECT_EQ(list.visibleIDs().size(), 6);
    EXPECT_EQ(accessible(list.foldButton(), QAccessible::Name), u"Show fewer"_s);
    EXPECT_EQ(accessible(list.foldButton(), QAccessible::Value), u"Expanded"_s);
    EXPECT_TRUE(list.foldButton()->expanded());  // the up chevron
    for (const QString& id : list.visibleIDs())
        EXPECT_FALSE(row(id).isHidden()) << qPrintable(id);
    // A cap and not a fixed height: a list that needs less room may be shorter, and one that needs
    // more scrolls.
    EXPECT_LE(list.scroller()->height(), MacOutputRows::ExpandedMaximumHeight);
    EXPECT_EQ(list.scroller()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);

    list.foldButton()->click();
    EXPECT_FALSE(panel.speakersExpanded());
    // Made afresh: the selected speaker, then this computer, then the hub's first.
    EXPECT_EQ(list.visibleIDs(), (QStringList{u"garage"_s, u"desk"_s, u"studio"_s}));
    // The button keeps the focus through the fold, so a keyboard user is not left on a row that
    // has just gone.
    EXPECT_EQ(QApplication::focusWidget(), list.foldButton());
}

TEST_F(MacOutputRowsTest, threeDevicesOrFewerHaveNoFoldButton)
{
    // Scripted before paired(), so that the first state the model loads is this one. Its two
    // devices fit in the short list of three.
    hub.on("GET", u"/v1/state"_s)
        .reply(HubReply::json(speakerState(u"studio"_s, QJsonArray{speakerDevice(u"studio"_s, u"Studio"_s, u"windows"_s),
                                                                    speakerDevice(u"desk"_s, u"Desk"_s, u"linux"_s)})));
    MacHubModel& hubModel = paired();
    MacOutputRows& list = rows(hubModel);
    EXPECT_EQ(list.hiddenCount(), 0);
    EXPECT_TRUE(list.foldButton()->isHidden());
    EXPECT_FALSE(popup->rows()->isHidden());
    EXPECT_TRUE(popup->emptyNotice()->isHidden());
}

TEST_F(MacOutputRowsTest, eachRowSaysHowItsDeviceIs)
{
    hub.on("GET", u"/v1/state"_s).reply(HubReply::json(speakerState(u"studio"_s, fourDevices())));
    MacHubModel& hubModel = paired();
    MacOutputRows& list = rows(hubModel);
    // Attic lies past the fold, and row() needs a widget for all four devices.
    list.foldButton()->click();
    struct Case {
        const char* id;
        QString name;
        QString status;
        bool enabled;
        bool selected;
    };
    // Studio is online as well, but being selected wins the status text. Phone and attic, one
    // offline and one of unknown status, are both disabled.
    const Case cases[] = {
        {"studio", u"Studio"_s, u"Selected"_s, true, true},
        {"desk", u"Desk"_s, u"Online"_s, true, false},
        {"phone", u"Phone"_s, u"Offline"_s, false, false},
        {"attic", u"Attic"_s, u"Status unknown"_s, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        OutputRow& shown = row(QString::fromLatin1(c.id));
        EXPECT_EQ(shown.objectName(), u"speaker-"_s + QString::fromLatin1(c.id));
        EXPECT_EQ(shown.facts().name, c.name);
        EXPECT_EQ(shown.facts().status, c.status);
        EXPECT_EQ(accessible(&shown, QAccessible::Name), c.name);
        EXPECT_EQ(accessible(&shown, QAccessible::Value), c.status);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(&shown)->state().selected, c.selected);
        EXPECT_EQ(shown.isEnabled(), c.enabled);
    }
    EXPECT_EQ(row(u"studio"_s).toolTip(), u"Desktop"_s);
    EXPECT_EQ(row(u"desk"_s).toolTip(), u"Laptop · This computer"_s);
    EXPECT_EQ(row(u"phone"_s).toolTip(), u"Phone"_s);
}

// Selection is settled first, so a selected speaker reads "Selected" even when it is offline or
// has no device at all. After that a null device, a missing online flag and the flag's value are
// told apart.
TEST(MacOutputRows, statusOfARow)
{
    Device online;
    online.online = true;
    Device offline;
    offline.online = false;
    // Left as constructed: its online flag is unset, a third state apart from false, which would
    // give "Offline".
    const Device unknown;
    struct Case {
        const char* name;
        const Device* device;
        bool selected;
        QString status;
    };
    const Case cases[] = {
        {"selectedOffline", &offline, true, u"Selected"_s},
        {"selectedMissing", nullptr, true, u"Selected"_s},
        {"missing", nullptr, false, u"Unavailable"_s},
        {"noOnlineFlag", &unknown, false, u"Status unknown"_s},
        {"online", &online, false, u"Online"_s},
        {"offline", &offline, false, u"Offline"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MacOutputRows::status(c.device, c.selected), c.status);
    }
}

TEST_F(MacOutputRowsTest, aSelectedSpeakerTheHubNoLongerListsStillHasARow)
{
    // The id holds a zero-width space, U+200B, and the hub lists no devices, so the name has to
    // come from the id. It is shown without that character, as "lost-1", while visibleIDs() and
    // row() go on using the raw id as the key.
    hub.on("GET", u"/v1/state"_s).reply(HubReply::json(speakerState(u"lost\u200b-1"_s, QJsonArray())));
    MacHubModel& hubModel = paired();
    MacOutputRows& list = rows(hubModel);
    EXPECT_FALSE(popup->emptyNotice()->isHidden());
    EXPECT_EQ(popup->emptyNotice()->text(), u"No speakers connected"_s);
    // The notice and the list show together here: no device is listed, yet the selected speaker
    // still needs its row.
    EXPECT_FALSE(list.isHidden());
    EXPECT_EQ(list.visibleIDs(), QStringList{u"lost\u200b-1"_s});
    const OutputRow& lost = row(u"lost\u200b-1"_s);
    EXPECT_EQ(lost.facts().name, u"lost-1"_s);
    EXPECT_EQ(lost.facts().status, u"Selected"_s);
    EXPECT_FALSE(lost.facts().badge.has_value());
    EXPECT_FALSE(lost.isEnabled());
    EXPECT_EQ(lost.toolTip(), QString());
    // Secondary ink, where a selected speaker that is online gets the accent ink for its
    // checkmark.
    EXPECT_EQ(lost.checkmarkColour(), MacPalette::inkSecondary.resolve(&host));

    // With no selected id either, nothing is left to make a row from, so the list and its button
    // go and the notice stays.
    acceptHubState(speakerState(QString(), QJsonArray()));
    EXPECT_FALSE(popup->emptyNotice()->isHidden());
    EXPECT_TRUE(list.isHidden());
    EXPECT_TRUE(list.foldButton()->isHidden());
}

TEST_F(MacOutputRowsTest, offlineRowsFadeMoreOnSolidSurfaces)
{
    MacHubModel& hubModel = paired();
    rows(hubModel);
    setGlass(MacGlassLevel::solid());
    const OutputRow& phone = row(u"phone"_s);
    EXPECT_EQ(phone.iconColour(), MacPalette::inkTertiary.resolve(&host));
    EXPECT_EQ(phone.nameColour(), MacPalette::inkTertiary.resolve(&host));
    EXPECT_EQ(phone.statusColour(), MacPalette::inkTertiary.resolve(&host));
    // The reference to phone was taken before this change, so the row has to take its new colours
    // in place and not be replaced by another widget.
    setGlass(MacGlassLevel::glass(0.7));
    EXPECT_EQ(phone.iconColour(), MacPalette::inkSecondary.resolve(&host));
    EXPECT_EQ(phone.nameColour(), MacPalette::inkSecondary.resolve(&host));
    EXPECT_EQ(phone.statusColour(), MacPalette::inkSecondary.resolve(&host));
    // The selected row takes the accent on its icon and checkmark but keeps plain ink for its
    // name.
    const OutputRow& studio = row(u"studio"_s);
    const MacTheme theme = MacEnvironment::value<MacThemeKey>(&host);
    EXPECT_EQ(studio.iconColour(), theme.swatches.accentInk.resolve(ColourScheme::light));
    EXPECT_EQ(studio.checkmarkColour(), theme.swatches.accentInk.resolve(ColourScheme::light));
    EXPECT_EQ(studio.nameColour(), MacPalette::ink.resolve(&host));
}

TEST_F(MacOutputRowsTest, arrowsMoveTheRingWithoutWrapping)
{
    MacHubModel& hubModel = paired();
    MacOutputRows& list = rows(hubModel);
    list.group()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(list.groupFocused());
    // Studio is both the first row and the selected speaker, so the ring starts there.
    EXPECT_EQ(list.keyboardRow(), u"studio"_s);
    EXPECT_TRUE(row(u"studio"_s).ring());

    press(Qt::Key_Up);
    EXPECT_EQ(list.keyboardRow(), u"studio"_s);  // the first row stays
    press(Qt::Key_Down);
    EXPECT_EQ(list.keyboardRow(), u"desk"_s);
    // The ring is also given out as the panel's focus id, made of "speaker-row-" and the device's
    // id.
    EXPECT_EQ(panel.focusID(), u"speaker-row-desk"_s);
    EXPECT_TRUE(row(u"desk"_s).ring());
    EXPECT_FALSE(row(u"studio"_s).ring());
    // From desk the first press reaches phone and the second has nowhere to go, since attic is
    // folded away.
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    EXPECT_EQ(list.keyboardRow(), u"phone"_s);  // the last row stays

    // Taking the focus out of the group clears the ring altogether; it does not wait on phone for
    // the focus to return.
    list.foldButton()->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(list.groupFocused());
    EXPECT_EQ(list.keyboardRow(), std::nullopt);
    EXPECT_FALSE(row(u"phone"_s).ring());

    // Neither a ring nor a selected speaker among the rows: Down goes to the second row.
    acceptHubState(speakerState(QString(), fourDevices()));
    ASSERT_EQ(list.keyboardRow(), std::nullopt);
    // Called directly because the fold button has the focus now. With no ring the move counts from
    // index 0, so Down gives index 1. The true result says that the key was taken.
    EXPECT_TRUE(list.handleKey(Qt::Key_Down));
    EXPECT_EQ(list.keyboardRow(), list.visibleIDs().at(1));
    // False says that the key was not taken, which leaves Escape to whoever else handles it.
    EXPECT_FALSE(list.handleKey(Qt::Key_Escape));
}

TEST_F(MacOutputRowsTest, spaceChoosesTheRingedRowOnlyWhenItIsOnline)
{
    hub.on("POST", u"/v1/speaker"_s).reply(HubReply::json(speakerState(u"desk"_s, fourDevices())));
    MacHubModel& hubModel = paired();
    MacOutputRows& list = rows(hubModel);
    list.group()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    ASSERT_EQ(list.keyboardRow(), u"phone"_s);
    press(Qt::Key_Space);  // offline: nothing
    EXPECT_TRUE(panel.speakerPickerOpen());
    EXPECT_EQ(list.keyboardRow(), u"phone"_s);

    press(Qt::Key_Up);
    ASSERT_EQ(list.keyboardRow(), u"desk"_s);
    press(Qt::Key_Space);
    // These effects are checked straight after the key, with no wait: closing, folding and moving
    // the focus do not depend on the hub's answer.
    EXPECT_FALSE(panel.speakerPickerOpen());
    EXPECT_FALSE(panel.speakersExpanded());
    EXPECT_EQ(list.keyboardRow(), std::nullopt);
    EXPECT_EQ(panel.focusID(), u"speaker-fold"_s);
    EXPECT_TRUE(appearance.speakersFolded());
    // Both parts are needed: the speaker shows that the reply was taken in, and changingSpeaker()
    // shows that the switch has ended.
    ASSERT_TRUE(waitUntil([&] { return hubModel.state()->speaker == u"desk"_s && !hubModel.changingSpeaker(); }));
    EXPECT_EQ(speakerPosts(), 1);
}

TEST_F(MacOutputRowsTest, aClickSwitchesOnceAndLeavesFocusAloneWithoutAScreenReader)
{
    hub.on("POST", u"/v1/speaker"_s).reply(HubReply::json(speakerState(u"desk"_s, fourDevices())));
    MacHubModel& hubModel = paired();
    MacOutputRows& list = rows(hubModel);
    // Puts the focus on something outside the picker, so that a click that moved it would show.
    panel.setFocusID(u"home-health"_s);

    row(u"studio"_s).click();  // the selected speaker: only closes
    EXPECT_FALSE(panel.speakerPickerOpen());
    EXPECT_EQ(panel.focusID(), u"home-health"_s);
    // The switch starts on a later turn of the event loop, so the loop has to run for a while
    // before the lack of a POST means anything.
    EXPECT_FALSE(spinUntil([&] { return speakerPosts() > 0; }, std::chrono::milliseconds(100)));

    panel.setSpeakerPickerOpen(true);
    // A real press and release through Qt's event delivery, which click() above does not use.
    QTest::mouseClick(&row(u"desk"_s), Qt::LeftButton);
    EXPECT_FALSE(panel.speakerPickerOpen());
    EXPECT_EQ(panel.focusID(), u"home-health"_s);
    ASSERT_TRUE(waitUntil([&] { return hubModel.state()->speaker == u"desk"_s && !hubModel.changingSpeaker(); }));
    EXPECT_EQ(speakerPosts(), 1);
    const QJsonObject body = QJsonDocument::fromJson(hub.requests("POST", u"/v1/speaker"_s).constFirst().body).object();
    EXPECT_EQ(body.value(u"id"_s).toString(), u"desk"_s);

    // With a screen reader running, focus goes back to the section's button after a click too.
    screenReader.setRunning(true);
    panel.setSpeakerPickerOpen(true);
    // Desk is the speaker by now, so this is a true switch and not just a close as it was at the
    // start.
    row(u"studio"_s).click();
    EXPECT_EQ(panel.focusID(), u"speaker-fold"_s);
    (void)list;
}

TEST_F(MacOutputRowsTest, aPickMadeJustBeforeThePairingWasReplacedSendsNothing)
{
    // A working reply is set up although no POST should come, so that a stray switch would not be
    // stopped by a missing answer.
    hub.on("POST", u"/v1/speaker"_s).reply(HubReply::json(speakerState(u"desk"_s, fourDevices())));
    MacHubModel& hubModel = paired();
    rows(hubModel);
    // The pick lands while a new pairing is being adopted, just before the model takes it; its
    // switch starts on the next turn of the event loop, when the new pairing, connected and with
    // the same devices online, is in place.
    bool picked = false;
    QObject::connect(&hubModel, &MacHubModel::hasUnloadedPairingChanged, &host, [&] {
        // The signal may come more than once. The guard allows a single click, made while the
        // model holds a pairing.
        if (picked || !hubModel.pairing())
            return;
        picked = true;
        row(u"desk"_s).click();
    });
    runTask(hubModel.pair(hubPairing(u"token-2"_s)));
    // Without this check a signal that never came would let the test pass with no pick made.
    ASSERT_TRUE(picked);
    // The hub can be reached, so a lost connection cannot be the reason that nothing is sent.
    ASSERT_TRUE(hubModel.reachable());
    EXPECT_FALSE(panel.speakerPickerOpen());
    EXPECT_FALSE(spinUntil([&] { return speakerPosts() > 0; }, std::chrono::milliseconds(200)));
}

TEST_F(MacOutputRowsTest, nothingCanBeChosenWhileTheHubSkipsOrSwitches)
{
    // Held back so that the switch stays under way while the rows are looked at.
    hub.on("POST", u"/v1/speaker"_s).reply(HubReply::json(speakerState(u"desk"_s, fourDevices())).held());
    MacHubModel& hubModel = paired();
    MacOutputRows& list = rows(hubModel);
    // The task is kept so that it can be run to its end once the reply is released.
    QCoro::Task<> switching = hubModel.switchSpeaker(u"desk"_s);
    ASSERT_TRUE(hub.waitForHeld(1));
    EXPECT_FALSE(row(u"desk"_s).isEnabled());
    EXPECT_TRUE(row(u"desk"_s).facts().requested);
    EXPECT_TRUE(row(u"desk"_s).progress()->isVisibleTo(popup));
    EXPECT_EQ(accessible(&row(u"desk"_s), QAccessible::Value), u"Switching…"_s);
    // choose() is called past the disabled row, so it has to refuse by itself while a switch is
    // under way.
    list.choose(u"studio"_s, false);
    list.group()->setFocus();
    // Space is taken even though it chooses nothing; the open picker and the single POST counted
    // below show that.
    EXPECT_TRUE(list.handleKey(Qt::Key_Space));
    EXPECT_TRUE(panel.speakerPickerOpen());
    hub.releaseHeld();
    runTask(std::move(switching));
    EXPECT_EQ(speakerPosts(), 1);
    EXPECT_TRUE(row(u"studio"_s).isEnabled());

    // A skip on its way to the hub holds the rows as well.
    QJsonObject speaking = speakerState(u"studio"_s, fourDevices());  // a hub skip: not this computer
    // An end 60 seconds ahead of the test's clock keeps the speech current, which gives
    // skipAction() something to skip.
    speaking[u"speaking"_s] = QJsonObject{{u"active"_s, true}, {u"until"_s, clock.wallSeconds() + 60}};
    acceptHubState(speaking);
    hub.on("POST", u"/v1/skip"_s).reply(HubReply::json(QJsonObject{{u"ok"_s, true}}).held());
    const auto skip = hubModel.skipAction();
    ASSERT_TRUE(skip);
    (*skip)();
    ASSERT_TRUE(hub.waitForHeld(1));
    ASSERT_TRUE(hubModel.skipping());
    EXPECT_FALSE(row(u"desk"_s).isEnabled());
    list.choose(u"desk"_s, false);
    EXPECT_TRUE(list.handleKey(Qt::Key_Space));
    EXPECT_TRUE(panel.speakerPickerOpen());
    hub.releaseHeld();
    // The count runs over the whole test and the switch above already made it 1, so a stray POST
    // would make it 2.
    EXPECT_FALSE(spinUntil([&] { return speakerPosts() > 1; }, std::chrono::milliseconds(100)));
}

TEST_F(MacOutputRowsTest, comingBackHomeRebuildsTheShortList)
{
    MacHubModel& hubModel = paired();
    MacOutputRows& list = rows(hubModel);
    acceptHubState(speakerState(u"attic"_s, fourDevices()));
    // Attic takes phone's place at the end, because the rows already seen stay where they are.
    EXPECT_EQ(list.visibleIDs(), (QStringList{u"studio"_s, u"desk"_s, u"attic"_s}));
    // Leaving Home and coming back drops the kept order: the same three devices now start with
    // attic, the selected one, then this computer.
    panel.open(MacPanelPage::health);
    panel.pop();
    EXPECT_EQ(list.visibleIDs(), (QStringList{u"attic"_s, u"desk"_s, u"studio"_s}));
}

TEST(MacSpeakerPickerPopup, surfaceIsNearlyOpaqueOnGlass)
{
    struct Case {
        const char* name;
        MacGlassLevel glass;
        double opacity;
    };
    // The values fit 0.88 + 0.12 × level, with the level held between 0 and 1: 0.5 gives 0.94, 3
    // counts as 1 and -1 as 0. A level that is not a number counts as 0 too, so the result is
    // still a usable opacity.
    const Case cases[] = {
        {"solid", MacGlassLevel::solid(), 1},
        {"half", MacGlassLevel::glass(0.5), 0.94},
        {"capped", MacGlassLevel::glass(3), 1},
        {"negative", MacGlassLevel::glass(-1), 0.88},
        {"undefined", MacGlassLevel::glass(std::numeric_limits<double>::quiet_NaN()), 0.88},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(MacSpeakerPickerPopup::fillOpacity(c.glass), c.opacity);
    }
}

TEST_F(MacOutputRowsTest, popupIsOneNamedGroupThatStaysClickable)
{
    MacHubModel& hubModel = paired();
    rows(hubModel);
    QAccessibleInterface* group = QAccessible::queryAccessibleInterface(popup);
    EXPECT_EQ(group->role(), QAccessible::Grouping);
    EXPECT_EQ(group->text(QAccessible::Name), u"Speaker output"_s);
    EXPECT_EQ(popup->objectName(), u"speaker-picker-popup"_s);
    // The card takes the pointer; a press in the room left for its shadow is a press beside it.
    const QWidget* card = popup->findChild<QWidget*>(u"speaker-picker-card"_s);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->geometry(), popup->card());
    EXPECT_TRUE(MacInteractiveRegions::isInteractive(card));
    EXPECT_FALSE(MacInteractiveRegions::isInteractive(popup));
    EXPECT_LE(card->width(), MacSpeakerPickerPopup::MaximumWidth);
    QSignalSpy beside(popup, &MacSpeakerPickerPopup::pressedOutside);
    // (2, 2) lies inside the popup widget but above and left of the card, so the popup receives
    // the press and reports it as one outside.
    QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(beside.count(), 1);
    EXPECT_EQ(popup->card().topLeft(), QPoint(MacSpeakerPickerPopup::shadowRoom().left(),
                                               MacSpeakerPickerPopup::shadowRoom().top()));
    // A container that holds the keyboard focus while the keys move among its rows.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(popup->rows()->group());
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->text(QAccessible::Name), u"Speaker"_s);
}

}  // namespace
