/*
 * Runs the playback page against a hub model and a scripted hub, and checks its cards, relay
 * picker, skip button, notices and wake phrase row. Tests change the model by accepting a hub
 * state, merging lines or reporting local playback, then call redraw(), because the page updates
 * its widgets on a later turn of the event loop. The rules that need no page, such as which line
 * is playing or which devices are computers, are static functions and are also checked directly.
 * Replies can be held back, so that an answer arrives after the pairing has changed or the page
 * has gone.
 */
#include "SpeakerFixture.h"

#include "design/MacButton.h"
#include "design/MacCardLabel.h"
#include "design/MacPicker.h"
#include "design/MacSymbolLabel.h"
#include "design/MacTextLabel.h"
#include "home/MacPageBody.h"
#include "home/MacPlaybackPage.h"
#include "hub/DisplayText.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>

namespace {

// An empty transport is left out of the object altogether, so the device looks like one whose hub
// never named a transport.
QJsonObject relayDevice(const QString& id, const QString& name, const QString& platform,
                        const QString& transport = {})
{
    QJsonObject device = speakerDevice(id, name, platform);
    if (!transport.isEmpty())
        device.insert(u"transport"_s, transport);
    return device;
}

// The texts of the labels below `widget`, in the order they were made.
QStringList labelTexts(const QWidget* widget)
{
    QStringList texts;
    for (const QLabel* label : widget->findChildren<QLabel*>())
        texts.append(label->text());
    return texts;
}

// The playback page over a hub model paired with the local test hub. This Linux computer is
// "desk", the hub's selected speaker; "studio" is a desktop elsewhere.
class MacPlaybackPageTest : public SpeakerFixture {
protected:
    // These replies are in place before a test pairs its model. The catalog says nothing about a
    // wake word, so the wake card stays hidden unless a test sets another reply.
    MacPlaybackPageTest()
    {
        hub.on("GET", u"/v1/state"_s).reply(HubReply::json(playbackState()));
        hub.on("GET", u"/v1/machines/desk/catalog"_s).reply(HubReply::json(QJsonObject{{u"origin"_s, u"desk"_s}}));
    }

    // Two devices share the name "Desk" so that the picker has to tell them apart by id. The
    // others are there to be left out of it: a Windows computer, a phone, an app on a Mac platform
    // and a device with an empty platform.
    static QJsonArray devices()
    {
        return QJsonArray{relayDevice(u"desk"_s, u"Desk"_s, u"linux"_s),
                          relayDevice(u"mini"_s, u"Desk"_s, u"macOS"_s),
                          relayDevice(u"studio"_s, u"Studio"_s, u"windows"_s),
                          relayDevice(u"phone"_s, u"Phone"_s, u"ios"_s),
                          relayDevice(u"applet"_s, u"Applet"_s, u"darwin"_s, u"app"_s),
                          relayDevice(u"bare"_s, u"Bare"_s, QString())};
    }

    // Without a lease the state has no "speaking" entry at all, which stands for a hub that
    // reports no speech.
    static QJsonObject playbackState(const QString& speaker = u"desk"_s, const std::optional<QJsonObject>& lease = {})
    {
        QJsonObject state = speakerState(speaker, devices());
        if (lease)
            state.insert(u"speaking"_s, *lease);
        return state;
    }

    // A lease that runs 60 seconds past the fixture's clock, so it counts as live as long as the
    // test does not move that clock on. It is worked out at the call, not when the fixture is
    // made.
    QJsonObject liveLease() const
    {
        return QJsonObject{{u"active"_s, true}, {u"until"_s, clock.wallSeconds() + 60}};
    }

    // Opens the panel on the playback page before the host shows. The host's layout owns the page,
    // and a test that builds several must delete `view` before it asks for the next.
    MacPlaybackPage& page(MacHubModel& hubModel)
    {
        view = new MacPlaybackPage(&hubModel);
        host.layout()->addWidget(view);
        panel.open(MacPanelPage::playback);
        host.show();
        return *view;
    }

    // Lets the page redraw, as it does on the turn after the model changed.
    void redraw() { QCoreApplication::processEvents(); }

    // All lines get the same time, so a test that uses several says nothing about order by time. A
    // `device` without a value makes a line that names no device.
    static Line line(const QString& id, const QString& text, std::optional<QString> device = u"desk"_s)
    {
        Line made;
        made.id = id;
        made.at = u"2026-01-01T10:00:00Z"_s;
        made.text = text;
        made.device = std::move(device);
        return made;
    }

    // The page made last. Some tests delete it themselves, which Qt allows for a child widget: it
    // takes itself out of its parent.
    MacPlaybackPage* view = nullptr;
};

TEST_F(MacPlaybackPageTest, nowPlayingTakesTheFirstRuleThatApplies)
{
    using Kind = PlaybackNowPlayingCard::Kind;
    // A `kind` without a value means that the card is hidden; a `lineID` without a value means
    // that the card shows no line summary.
    struct Case {
        const char* name;
        std::function<void(MacHubModel&)> arrange;
        std::optional<Kind> kind;
        std::optional<QString> lineID;
    };
    // A local playback reading for the speaker "desk". `drained` pairs the id of a line that has
    // played out with a clock time.
    const auto reading = [](bool playing, QMap<QString, double> drained = {}) {
        MacLocalPlayback made;
        made.playing = playing;
        made.device = u"desk"_s;
        made.drained = std::move(drained);
        return made;
    };
    // The cases overlap on purpose. "playingHere" also has a finished line and a live lease, so it
    // shows that local playback beats both; "lastPlayedHere" has the same data with `playing`
    // false and shows that the finished line beats the lease.
    const Case cases[] = {
        {"nothingPlays", [](MacHubModel&) {}, std::nullopt, std::nullopt},
        {"playingHere",
         [&](MacHubModel& m) {
             m.mergeRecent({line(u"done"_s, u"Finished."_s)});
             m.updateLocalPlayback(reading(true, {{u"done"_s, clock.wallSeconds()}}));
             acceptHubState(playbackState(u"desk"_s, liveLease()));
         },
         Kind::playingHere, std::nullopt},
        {"lastPlayedHere",
         [&](MacHubModel& m) {
             m.mergeRecent({line(u"done"_s, u"Finished."_s)});
             m.updateLocalPlayback(reading(false, {{u"done"_s, clock.wallSeconds()}}));
             acceptHubState(playbackState(u"desk"_s, liveLease()));
         },
         Kind::lastPlayedHere, u"done"_s},
        {"hubUnknown", [&](MacHubModel&) { acceptHubState(playbackState(u"studio"_s, liveLease())); }, Kind::hubReports,
         std::nullopt},
        {"hubUnknownWithItsLine",
         [&](MacHubModel& m) {
             // Speech on the speaker that no session card accounts for.
             acceptHubState(playbackState(u"studio"_s, liveLease()));
             m.applyLine(threadLine(u"studio"_s));
         },
         Kind::hubReports, std::nullopt},
        {"hubKnownElsewhere",
         [&](MacHubModel& m) {
             // The one difference from the case before is that the thread is known. That is enough
             // for the hub's report to come with its line.
             knowTheThread();
             acceptHubState(playbackState(u"studio"_s, liveLease()));
             m.applyLine(threadLine(u"studio"_s));
         },
         Kind::hubReports, u"spoken"_s},
        {"hubLineOfAnotherDevice",
         [&](MacHubModel& m) {
             // The thread is known here, but the line belongs to "phone" while the hub speaks on
             // "studio", so it must not be shown as what is playing.
             knowTheThread();
             acceptHubState(playbackState(u"studio"_s, liveLease()));
             m.applyLine(threadLine(u"phone"_s));
         },
         Kind::hubReports, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MacHubModel& hubModel = paired();
        // The local readings are for "desk", so that has to be this computer's chosen speaker for
        // them to count.
        hubModel.setSelectedMacSpeaker(u"desk"_s);
        MacPlaybackPage& shown = page(hubModel);
        c.arrange(hubModel);
        redraw();
        // Read straight from the model as well as from the card, so a failure shows whether the
        // rule or the drawing of it is wrong.
        const std::optional<MacPlaybackPage::NowPlaying> now = MacPlaybackPage::nowPlaying(hubModel);
        ASSERT_EQ(now.has_value(), c.kind.has_value());
        EXPECT_EQ(shown.nowPlayingCard()->isHidden(), !c.kind.has_value());
        if (c.kind) {
            EXPECT_EQ(now->kind, *c.kind);
            EXPECT_EQ(now->line ? std::optional(now->line->id) : std::nullopt, c.lineID);
            EXPECT_EQ(shown.nowPlayingCard()->kind(), *c.kind);
            EXPECT_EQ(shown.nowPlayingCard()->summary()->isHidden(), !c.lineID.has_value());
        }
        const auto* activity = shown.findChild<MacTextLabel*>(u"playback-hub-activity"_s);
        // This text fills in when the hub reports speech but no line can be named. With a line,
        // the summary takes its place.
        EXPECT_EQ(activity->isVisibleTo(&shown), c.kind == Kind::hubReports && !c.lineID);
        QStringList cardLabels;
        // Hidden labels are passed over, so what is compared is what the user sees: a heading on
        // the card for the last played line and none for the other kinds.
        for (const MacCardLabel* label : shown.nowPlayingCard()->findChildren<MacCardLabel*>()) {
            if (label->isVisibleTo(&shown))
                cardLabels.append(label->title());
        }
        EXPECT_EQ(cardLabels, c.kind == Kind::lastPlayedHere ? QStringList{u"Last played here"_s} : QStringList());
        // The page was built with a pointer to the model, so it goes first. The next case then
        // starts with a fresh page and model.
        delete view;
        model.reset();
    }
}

TEST_F(MacPlaybackPageTest, aKnownSpeakerLineShowsTheVoiceAndItsSummary)
{
    MacHubModel& hubModel = paired();
    MacPlaybackPage& shown = page(hubModel);
    // The thread must be known and the lease live on "studio" for the line below to be taken as
    // the one being spoken.
    knowTheThread();
    acceptHubState(playbackState(u"studio"_s, liveLease()));
    hubModel.applyLine(threadLine(u"studio"_s));
    redraw();
    const auto* voice = shown.findChild<MacTextLabel*>(u"playback-likely-voice"_s);
    EXPECT_FALSE(voice->isHidden());
    EXPECT_EQ(voice->text(), u"Likely speaking · Mirel"_s);
    PlaybackLineSummary* summary = shown.nowPlayingCard()->summary();
    // The line names its device by id, "studio"; the subtitle shows the name "Studio" found in the
    // hub's state.
    EXPECT_EQ(summary->subtitle()->text(), u"claude · corvane · Studio"_s);
    EXPECT_EQ(summary->text()->text(), u"Tests pass now."_s);
    // Tested as one bit, since the label may allow other interactions besides selecting with the
    // mouse.
    EXPECT_TRUE(summary->text()->textInteractionFlags() & Qt::TextSelectableByMouse);
}

TEST(MacPlaybackPage, subtitleJoinsWhatTheLineNames)
{
    HubState state;
    Device studio;
    studio.id = u"studio"_s;
    studio.name = u"Studio"_s;
    state.devices = {studio};
    Line named;
    named.agent = u"codex"_s;
    // Control characters are dropped, so "web", a bell and "app" become "webapp".
    named.project = u"web\u0007app"_s;
    named.device = u"studio"_s;
    Line blank;
    // A zero width space has nothing to show. With the empty project beside it no part is left,
    // and the subtitle must be empty without stray separators.
    blank.agent = u"\u200b"_s;
    blank.project = QString();
    Line unknownDevice;
    // No device has this id, so the id itself is shown after cleaning: the line separator in it
    // turns into a space and gives "gone one".
    unknownDevice.device = u"gone\u2028one"_s;
    struct Case {
        const char* name;
        Line line;
        std::optional<HubState> state;
        QString subtitle;
    };
    const Case cases[] = {
        {"allThree", named, state, u"codex · webapp · Studio"_s},
        {"withoutState", named, std::nullopt, u"codex · webapp · studio"_s},
        {"cleansToNothing", blank, state, QString()},
        {"unknownDevice", unknownDevice, state, u"gone one"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MacPlaybackPage::lineSubtitle(c.line, c.state), c.subtitle);
    }
}

TEST_F(MacPlaybackPageTest, beforeAnyStateOnlyTheWaitingCardTheNoticeAndTheRecentLinesShow)
{
    // Takes the place of the good reply from the constructor. The bell in the message is there to
    // show that hub text is cleaned before it is displayed.
    hub.on("GET", u"/v1/state"_s).reply(HubReply::error(500, u"down"_s, u"Hub \u0007down"_s));
    MacHubModel& hubModel = makeModel();
    MacPlaybackPage& shown = page(hubModel);
    // The pairing must be in the store before start(), which is to find it there and ask the hub
    // for its state.
    store.stored = hubPairing();
    runTask(hubModel.start());
    ASSERT_TRUE(waitUntil([&] { return hubModel.error().has_value(); }));
    redraw();
    EXPECT_FALSE(shown.waitingCard()->isHidden());
    EXPECT_EQ(labelTexts(shown.waitingCard()), QStringList{u"Waiting for speaker information…"_s});
    EXPECT_TRUE(shown.relayCard()->isHidden());
    EXPECT_TRUE(shown.wakeCard()->isHidden());
    EXPECT_TRUE(shown.nowPlayingCard()->isHidden());
    ASSERT_NE(shown.errorNotice(), nullptr);
    // The model keeps the error as received, and the page cleans it for display. The check after
    // this one makes sure that the bell has really gone, whatever the cleaning function does.
    EXPECT_EQ(shown.errorNotice()->text(), sanitizedDisplayText(*hubModel.error()));
    EXPECT_FALSE(shown.errorNotice()->text().contains(QChar(7)));
    EXPECT_FALSE(shown.recentCard()->emptyText()->isHidden());
    EXPECT_EQ(shown.recentCard()->emptyText()->text(), u"No recent voice lines."_s);
    EXPECT_FALSE(shown.skipButton()->isEnabled());
}

TEST_F(MacPlaybackPageTest, recentLinesLeaveOutEmptyTextAndKeepTheirRows)
{
    MacHubModel& hubModel = paired();
    MacPlaybackPage& shown = page(hubModel);
    EXPECT_FALSE(shown.recentCard()->emptyText()->isHidden());
    // Covers both gaps a line can have: "b" has no text and gets no row, while "c" names no device
    // and still gets one.
    hubModel.mergeRecent({line(u"a"_s, u"First"_s), line(u"b"_s, QString()), line(u"c"_s, u"Third"_s, std::nullopt)});
    redraw();
    EXPECT_TRUE(shown.recentCard()->emptyText()->isHidden());
    // The pointer is kept to compare after the next merge. If the list were built anew, the row
    // for "a" would be a different widget.
    QWidget* first = shown.recentCard()->row(u"a"_s);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(shown.recentCard()->row(u"b"_s), nullptr);
    ASSERT_NE(shown.recentCard()->row(u"c"_s), nullptr);
    hubModel.mergeRecent({line(u"d"_s, u"Newest"_s)});
    redraw();
    EXPECT_EQ(shown.recentCard()->row(u"a"_s), first);  // the same row, not a new one
}

TEST_F(MacPlaybackPageTest, theRelayPickerOffersThisComputersDevicesByNameAndID)
{
    MacHubModel& hubModel = paired();
    MacPlaybackPage& shown = page(hubModel);
    QComboBox* picker = shown.relayPicker();
    EXPECT_EQ(picker->objectName(), u"playback-local"_s);
    // Screen readers on Linux name a combo box by the label that points at it.
    const auto labels = QAccessible::queryAccessibleInterface(picker)->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.constFirst().first->text(QAccessible::Name), u"Local relay"_s);
    QStringList titles;
    for (int at = 0; at < picker->count(); ++at)
        titles.append(picker->itemText(at));
    // Of the six devices only the Linux and the macOS one are offered, each with its id since
    // their names are equal. Entry 0 stands for no choice, so the devices start at index 1.
    EXPECT_EQ(titles, (QStringList{u"Choose a speaker"_s, u"Desk (desk)"_s, u"Desk (mini)"_s}));
    EXPECT_EQ(picker->currentIndex(), 0);

    // A choice the hub does not list as a computer shows as none and is kept.
    hubModel.setSelectedMacSpeaker(u"phone"_s);
    redraw();
    EXPECT_EQ(picker->currentIndex(), 0);
    EXPECT_EQ(hubModel.selectedMacSpeaker(), u"phone"_s);

    // QComboBox sends activated() for a choice made by the user. Sending it by hand does not move
    // the picker's index, so the index 2 checked after redraw() must have come back from the
    // model.
    Q_EMIT picker->activated(2);
    EXPECT_EQ(hubModel.selectedMacSpeaker(), u"mini"_s);
    EXPECT_EQ(defaults.stringValue(MacHubModel::SpeakerKey).value(), u"mini"_s);
    redraw();
    EXPECT_EQ(picker->currentIndex(), 2);
    Q_EMIT picker->activated(0);
    EXPECT_EQ(hubModel.selectedMacSpeaker(), std::nullopt);
    // Choosing entry 0 removes the stored key; an empty string left there would still count as a
    // stored value.
    EXPECT_FALSE(defaults.contains(MacHubModel::SpeakerKey));
}

TEST_F(MacPlaybackPageTest, aRelayChosenAsThePairingChangesIsDropped)
{
    MacHubModel& hubModel = paired();
    hubModel.setSelectedMacSpeaker(u"desk"_s);
    MacPlaybackPage& shown = page(hubModel);
    redraw();
    // The page was drawn for the old pairing; the user's pick reaches it after the new one came.
    QObject::connect(&hubModel, &MacHubModel::pairingChanged, &host, [&] { Q_EMIT shown.relayPicker()->activated(2); });
    runTask(hubModel.pair(hubPairing(u"token-2"_s)));
    EXPECT_EQ(hubModel.pairing(), hubPairing(u"token-2"_s));
    // Still "desk": had the late pick been taken, this would be "mini".
    EXPECT_EQ(hubModel.selectedMacSpeaker(), u"desk"_s);
}

TEST_F(MacPlaybackPageTest, theWakePhraseShowsWhatThisMachinesCatalogSays)
{
    // A `wakeName` without a value means the page has nothing to say about the wake phrase and
    // hides the card, which is not the same as "Off".
    struct Case {
        const char* name;
        HubReply reply;
        std::optional<bool> wakeName;
    };
    // A catalog that names no origin is accepted, but one from another machine is not, even though
    // it says true. A refused request and a catalog without the setting both leave the value
    // unknown.
    const Case cases[] = {
        {"on", HubReply::json(QJsonObject{{u"origin"_s, u"desk"_s}, {u"wake_word"_s, true}}), true},
        {"off", HubReply::json(QJsonObject{{u"origin"_s, u"desk"_s}, {u"wake_word"_s, false}}), false},
        {"withoutOrigin", HubReply::json(QJsonObject{{u"wake_word"_s, true}}), true},
        {"anotherMachine", HubReply::json(QJsonObject{{u"origin"_s, u"studio"_s}, {u"wake_word"_s, true}}), std::nullopt},
        {"notSaid", HubReply::json(QJsonObject{{u"origin"_s, u"desk"_s}}), std::nullopt},
        {"refused", HubReply::error(500, u"oops"_s, u"No catalog"_s), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MacHubModel& hubModel = paired();
        hub.on("GET", u"/v1/machines/desk/catalog"_s).reply(c.reply);
        // Pairing may already have read the catalog. Counting the requests first lets the wait
        // below look for one that came after the page was made.
        const qsizetype before = hub.requests("GET", u"/v1/machines/desk/catalog"_s).size();
        MacPlaybackPage& shown = page(hubModel);
        ASSERT_TRUE(waitUntil([&] { return hub.requests("GET", u"/v1/machines/desk/catalog"_s).size() > before; }));
        // The request reaching the hub does not mean the answer has been handled, so this second
        // wait is needed before the value is read.
        ASSERT_TRUE(waitUntil([&] { return !shown.readingWakeName(); }));
        EXPECT_EQ(shown.wakeName(), c.wakeName);
        EXPECT_EQ(shown.wakeCard()->isHidden(), !c.wakeName.has_value());
        if (c.wakeName) {
            const QString value = *c.wakeName ? u"On"_s : u"Off"_s;
            EXPECT_EQ(shown.wakeRow()->value()->text(), value);
            // The row speaks its label and its value as one name, for example the phrase followed
            // by "On".
            EXPECT_EQ(QAccessible::queryAccessibleInterface(shown.wakeRow())->text(QAccessible::Name),
                      u"Wake phrase “Hey Mirel”, "_s + value);
            // With no children below the row, a screen reader does not read the label and the
            // value a second time.
            EXPECT_EQ(QAccessible::queryAccessibleInterface(shown.wakeRow())->childCount(), 0);
        }
        delete view;
        model.reset();
    }
}

TEST_F(MacPlaybackPageTest, aCatalogReadAcrossAPairingChangeIsDropped)
{
    MacHubModel& hubModel = paired();
    // Held back, this answer stays on its way while the pairing changes. It says true and the
    // later one false, so the two can be told apart.
    hub.on("GET", u"/v1/machines/desk/catalog"_s)
        .reply(HubReply::json(QJsonObject{{u"origin"_s, u"desk"_s}, {u"wake_word"_s, true}}).held());
    MacPlaybackPage& shown = page(hubModel);
    ASSERT_TRUE(hub.waitForHeld(1));
    // Sets the answer for the read made under the new pairing. The request already held keeps its
    // own reply.
    hub.on("GET", u"/v1/machines/desk/catalog"_s)
        .reply(HubReply::json(QJsonObject{{u"origin"_s, u"desk"_s}, {u"wake_word"_s, false}}));
    runTask(hubModel.pair(hubPairing(u"token-2"_s)));
    redraw();
    // An optional without a value does not equal false, so this waits for a real "off" and not
    // just for the old value to be cleared.
    ASSERT_TRUE(waitUntil([&] { return shown.wakeName() == false; }));
    hub.releaseHeld();
    // The condition is never true, so this runs events for the full 100 ms and gives the late
    // answer time to arrive and, if it were not dropped, to change the value.
    spinUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(shown.wakeName(), false);  // the old pairing's answer came too late
    EXPECT_EQ(shown.wakeRow()->value()->text(), u"Off"_s);
}

TEST_F(MacPlaybackPageTest, theWakeReadEndsWithThePage)
{
    MacHubModel& hubModel = paired();
    hub.on("GET", u"/v1/machines/desk/catalog"_s)
        .reply(HubReply::json(QJsonObject{{u"origin"_s, u"desk"_s}, {u"wake_word"_s, true}}).held());
    page(hubModel);
    // The request must be open at the hub before the page is deleted, or there would be nothing to
    // cancel.
    ASSERT_TRUE(hub.waitForHeld(1));
    // Other reads of the hub model may have come after it.
    const int connection = hub.requests("GET", u"/v1/machines/desk/catalog"_s).constLast().connection;
    delete view;
    // Cancelled with the page, the read gives up its request without waiting for the answer.
    EXPECT_TRUE(hub.waitForClientClose(connection));
}

TEST_F(MacPlaybackPageTest, skipAndItsNoticeFollowTheHubModel)
{
    MacHubModel& hubModel = paired();
    MacPlaybackPage& shown = page(hubModel);
    EXPECT_EQ(shown.skipButton()->objectName(), u"playback-skip"_s);
    EXPECT_FALSE(shown.skipButton()->isEnabled());
    // A live lease gives the button something to skip; before it, with nothing speaking, the
    // button was disabled.
    acceptHubState(playbackState(u"studio"_s, liveLease()));
    redraw();
    EXPECT_TRUE(shown.skipButton()->isEnabled());

    hub.on("POST", u"/v1/skip"_s).reply(HubReply::error(500, u"oops"_s, u"no"_s));
    shown.skipButton()->click();
    // The refused request is handled some time after the click. Only once the notice is in the
    // model can the page be asked to draw it.
    ASSERT_TRUE(waitUntil([&] { return hubModel.outputNotices().contains(MacHubModel::OutputControl::skip); }));
    redraw();
    ASSERT_NE(shown.footerNotice(), nullptr);
    // Compared with the model's text and not a fixed string, so the wording is free to change in
    // one place.
    EXPECT_EQ(shown.footerNotice()->text(), hubModel.outputNotices().value(MacHubModel::OutputControl::skip));
}

TEST_F(MacPlaybackPageTest, theRelayPickerTakesFocusOnlyWhenAskedOnThisPage)
{
    MacHubModel& hubModel = paired();
    MacPlaybackPage& shown = page(hubModel);
    // Keyboard focus needs an active window, so showing the host as page() does is not enough
    // here.
    showActive();
    QWidget* elsewhere = host.findChild<QWidget*>(u"elsewhere"_s);
    panel.setFocusID(u"playback-local"_s);
    EXPECT_EQ(QApplication::focusWidget(), shown.relayPicker());
    // An id that belongs to another control must not leave the focus on the picker.
    panel.setFocusID(u"playback-skip"_s);
    EXPECT_NE(QApplication::focusWidget(), shown.relayPicker());
    elsewhere->setFocus();
    // The same id as above is now asked for while another page is open. The picker still exists,
    // so it has to check the panel's page before it takes the focus.
    panel.open(MacPanelPage::settings);
    panel.setFocusID(u"playback-local"_s);
    EXPECT_EQ(QApplication::focusWidget(), elsewhere);
}

TEST(MacPlaybackPage, macSpeakersAreTheComputersOfTheHubLinuxIncluded)
{
    HubState state;
    const auto device = [](const QString& id, std::optional<QString> platform, std::optional<QString> transport = {}) {
        Device made;
        made.id = id;
        made.platform = std::move(platform);
        made.transport = std::move(transport);
        return made;
    };
    // Platforms are compared without regard to case, as "Linux", "Darwin" and "OSX" show. The
    // transport decides between equal platforms: of two macOS devices the one marked "app" is left
    // out and the one marked "relay" stays. A device without a platform is left out.
    state.devices = {device(u"linux"_s, u"Linux"_s), device(u"mac"_s, u"macos"_s), device(u"darwin"_s, u"Darwin"_s),
                     device(u"osx"_s, u"OSX"_s), device(u"m"_s, u"mac"_s),       device(u"app"_s, u"macos"_s, u"app"_s),
                     device(u"ios"_s, u"ios"_s), device(u"none"_s, std::nullopt), device(u"tv"_s, u"tvos"_s),
                     device(u"relay"_s, u"macos"_s, u"relay"_s)};
    QStringList ids;
    for (const Device& each : MacPlaybackPage::macSpeakers(state))
        ids.append(each.id);
    // The order of the hub's list is kept, which is the order a picker built from it would show.
    EXPECT_EQ(ids, (QStringList{u"linux"_s, u"mac"_s, u"darwin"_s, u"osx"_s, u"m"_s, u"relay"_s}));
}

}  // namespace
