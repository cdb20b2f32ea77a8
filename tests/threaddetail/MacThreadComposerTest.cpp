/*
 * Drives the composer with mouse and key events and checks both sides of it: what the widgets show
 * and what the thread model holds. A test builds the composer with compose(), or with
 * composeRunning() when it needs send modes, then changes one side and reads the other. Replies
 * come from a scripted hub and have to be registered before the load or send that asks for them.
 * Press times come from a clock that the tests move with advance(), so holds and taps are compared
 * exactly, while waitUntil() and spinUntil() cover work that finishes later.
 */
#include "ComposerFixture.h"

#include "design/MacControlState.h"
#include "design/MacFieldFrame.h"
#include "design/MacSegmented.h"
#include "design/MacTheme.h"
#include "design/MacUIScale.h"
#include "support/PhotoSamples.h"
#include "threaddetail/MacSendModePicker.h"
#include "threaddetail/MacStagedPhotoStrip.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

using SendMode = MacThreadModel::SendMode;

// Only the actions differ between callers. They decide which modes stand beside Queue: steer and
// restart give three segments, and an empty array leaves Queue alone, which hides the picker.
QJsonObject runningDetail(const QJsonArray& actions)
{
    return {
        {u"origin"_s, u"studio"_s}, {u"thread"_s, u"z5:t9"_s}, {u"status"_s, u"running"_s}, {u"actions"_s, actions}};
}

// For tests that put a photo into the model through the test peer instead of stagePhotos(). The id
// is new on each call, so two photos with the same name and seed still differ.
MacStagedPhoto photo(const QString& name, quint32 seed = 1)
{
    return MacStagedPhoto{QUuid::createUuid(), name, samplePhoto(QSize(120, 80), seed)};
}

class MacThreadComposerTest : public ComposerFixture {
protected:
    // A Z5 thread that runs and offers these actions, read once.
    MacThreadComposer& composeRunning(const QJsonArray& actions)
    {
        // Both replies are in place before load(), and the composer is built last, so it opens on
        // a thread whose actions are already known.
        hub.on("GET", u"/v1/thread"_s)
            .reply(HubReply::json(QJsonObject{{u"messages"_s, QJsonArray()}, {u"status"_s, u"running"_s}}));
        hub.on("GET", u"/v1/z5/detail"_s).reply(HubReply::json(runningDetail(actions)));
        openThread(threadCard(u"z5:t9"_s));
        runTask(thread->load());
        return composeOpened();
    }

    // Reads the running thread again with other actions on offer.
    void offer(const QJsonArray& actions)
    {
        // Takes the place of the detail reply set earlier for the same path. The composer stays
        // alive, so a test sees how it reacts when the actions change under it.
        hub.on("GET", u"/v1/z5/detail"_s).reply(HubReply::json(runningDetail(actions)));
        runTask(thread->load());
    }

    // A message can leave as a tell or as an action, so a test that expects no send has to count
    // both.
    qsizetype sends() const
    {
        return hub.requests("POST", u"/v1/tell"_s).size() + hub.requests("POST", u"/v1/z5/action"_s).size();
    }

    // Image files in a temporary folder, as a chooser would give them.
    QList<QUrl> imageFiles(int count)
    {
        QList<QUrl> urls;
        for (int index = 0; index < count; ++index) {
            // The counter runs on across calls, so names never repeat within a test: after
            // imageFiles(4), imageFiles(2) gives shot-5.png and shot-6.png. The attach test relies
            // on this to see which file was staged last.
            const QString path = files.filePath(u"shot-%1.png"_s.arg(++filesMade));
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            // QFile buffers what is written. The file closes when it goes out of scope at the end
            // of this pass, so the image is complete on disk before its URL is handed to a
            // chooser.
            file.write(encodedImage(samplePhoto(QSize(64, 48), quint32(filesMade)), "png"));
            urls.append(QUrl::fromLocalFile(path));
        }
        return urls;
    }

    MacGrowingTextEdit* field() const { return composer->field(); }

    // Deletes the folder with its images when the test object is destroyed, so it has to outlive
    // the photo loading that reads from it.
    QTemporaryDir files;
    int filesMade = 0;
};

}  // namespace

TEST_F(MacThreadComposerTest, placeholdersReadOnlyNoticeAndEnabledControls)
{
    // The first four flags set up the thread, the rest is what the composer must show. A thread
    // that is gone answers the message read with 404, while route and online are properties of the
    // card.
    struct Case {
        const char* name;
        bool route;
        bool online;
        bool gone;
        bool photoStaged;
        bool notice;
        QString placeholder;
        bool canReply;
    };
    // The notice and the placeholder do not go together: without a route both say that no message
    // can be sent, but once the thread is gone as well only the placeholder does. Being offline
    // does not block a reply as long as there is a route.
    const Case cases[] = {
        {"noRoute", false, true, false, false, true, u"This session can't take messages"_s, false},
        {"goneWithRoute", true, true, true, false, false, u"Reply to thread…"_s, false},
        {"goneWithRoutePhotoStaged", true, true, true, true, false, u"Add a caption (optional)…"_s, false},
        {"goneWithoutRoute", false, true, true, false, false, u"This session can't take messages"_s, false},
        {"offlineWithRoute", true, false, false, false, false, u"Reply to thread…"_s, true},
        {"routePhotoStaged", true, true, false, true, false, u"Add a caption (optional)…"_s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new composer on a new thread. In the first pass there is none yet, and
        // deleting a null pointer does nothing.
        delete composer;
        SessionCard card = threadCard();
        if (!c.route)
            card.route.reset();
        card.online = c.online;
        hub.on("GET", u"/v1/thread"_s)
            .reply(c.gone ? HubReply::status(404) : HubReply::json(QJsonObject{{u"messages"_s, QJsonArray()}}));
        openThread(card);
        runTask(thread->load());
        // Guards the setup: if the 404 left no problem on the thread, or a normal reply left one,
        // the expectations below would test another case than the one named.
        ASSERT_EQ(thread->problem().has_value(), c.gone);
        if (c.photoStaged)
            MacThreadModelTestPeer::addStagedPhoto(*thread, photo(u"a.png"_s));
        // Built after the photo is put in, because the peer adds it without announcing it; a
        // composer built earlier would not show it yet.
        composeOpened();

        EXPECT_EQ(composer->readOnlyNotice()->isVisible(), c.notice);
        EXPECT_EQ(field()->placeholderText(), c.placeholder);
        EXPECT_EQ(accessibleName(field()), c.placeholder);
        EXPECT_EQ(field()->isEnabled(), c.canReply);
        EXPECT_EQ(composer->attachButton()->isEnabled(), c.canReply);
        EXPECT_EQ(composer->dictationButton()->isEnabled(), c.canReply);
        // A photo without text is enough to send, but only where a reply is possible:
        // goneWithRoutePhotoStaged has a photo and still expects the button disabled.
        EXPECT_EQ(composer->sendButton()->isEnabled(), c.canReply && c.photoStaged);
        // Disabled, never hidden.
        EXPECT_TRUE(composer->attachButton()->isVisible());
        EXPECT_TRUE(composer->sendButton()->isVisible());
    }
}

TEST_F(MacThreadComposerTest, everyControlIsNamedForAssistiveTechnologies)
{
    MacThreadComposer& shown = composeRunning({u"steer"_s, u"restart"_s});
    MacThreadModelTestPeer::addStagedPhoto(*thread, photo(u"diagram.png"_s));
    thread->setSendMode(SendMode::queue);  // announces the change the peer made
    thread->setDraft(u"x"_s);

    struct Expected {
        QWidget* control;
        QString name;
        QAccessible::Role role;
    };
    // Read only after setSendMode() has announced the staged photo, since the strip has no tile
    // for it before that.
    const QList<MacStagedPhotoTile*> tiles = shown.photoStrip()->tiles();
    ASSERT_EQ(tiles.size(), 1);
    // The field takes its accessible name from its placeholder, so the staged photo makes it read
    // as the caption prompt here and not as the reply prompt.
    const Expected expected[] = {
        {control(u"thread-attach-photo"_s), u"Attach image"_s, QAccessible::Button},
        {control(u"thread-dictate"_s), u"Dictate to this thread"_s, QAccessible::Button},
        {control<QWidget>(u"thread-composer"_s), u"Add a caption (optional)…"_s, QAccessible::EditableText},
        {control(u"thread-send"_s), u"Send"_s, QAccessible::Button},
        // Segments are toggles: the chosen one reads as checked.
        {control(u"composer-mode-queue"_s), u"Queue"_s, QAccessible::CheckBox},
        {control(u"composer-mode-steer"_s), u"Steer"_s, QAccessible::CheckBox},
        {control(u"composer-mode-restart"_s), u"Restart"_s, QAccessible::CheckBox},
        {tiles[0]->removeButton(), u"Remove diagram.png"_s, QAccessible::Button},
    };
    for (const Expected& e : expected) {
        ASSERT_NE(e.control, nullptr);
        SCOPED_TRACE(qPrintable(e.name));
        EXPECT_EQ(accessibleName(e.control), e.name);
        EXPECT_EQ(accessibleRole(e.control), e.role);
    }
    EXPECT_EQ(control(u"thread-dictate"_s)->accessibleDescription(),
              u"Tap to record with auto-stop, or hold and release."_s);
    EXPECT_EQ(control(u"thread-attach-photo"_s)->toolTip(), u"Attach images (up to 4)"_s);
    EXPECT_EQ(control(u"thread-send"_s)->toolTip(), u"Send message (Ctrl+Return)"_s);
}

TEST_F(MacThreadComposerTest, segmentsSetTheSendModeAndSendNothing)
{
    MacThreadComposer& shown = composeRunning({u"steer"_s, u"restart"_s});
    thread->setDraft(u"look at the logs"_s);
    MacSendModePicker* picker = shown.modePicker();
    ASSERT_TRUE(picker->isVisible());
    // Queue is not among the actions of the detail, yet it is offered and comes first.
    EXPECT_EQ(picker->modes(), (QList<SendMode>{SendMode::queue, SendMode::steer, SendMode::restart}));
    EXPECT_EQ(picker->helpText(), u"Queues for next turn"_s);

    QTest::mouseClick(control(u"composer-mode-steer"_s), Qt::LeftButton);
    EXPECT_EQ(thread->sendMode(), SendMode::steer);
    EXPECT_TRUE(control(u"composer-mode-steer"_s)->isSelected());
    EXPECT_EQ(picker->helpText(), u"Sends mid-turn update immediately"_s);
    QTest::mouseClick(control(u"composer-mode-restart"_s), Qt::LeftButton);
    EXPECT_EQ(thread->sendMode(), SendMode::restart);
    EXPECT_EQ(picker->helpText(), u"Interrupts and restarts with this message"_s);
    // Puts the model on steer so that the next read withdraws the very mode that is chosen.
    thread->setSendMode(SendMode::steer);

    // Steer no longer offered: Queue shows as chosen, the model keeps steer until a press.
    offer({u"restart"_s});
    EXPECT_EQ(picker->modes(), (QList<SendMode>{SendMode::queue, SendMode::restart}));
    EXPECT_EQ(shown.findChild<MacButton*>(u"composer-mode-steer"_s), nullptr);
    EXPECT_TRUE(control(u"composer-mode-queue"_s)->isSelected());
    EXPECT_EQ(picker->helpText(), u"Queues for next turn"_s);
    // What is shown and what is stored differ here on purpose: the picker falls back to Queue, but
    // the model's choice is not overwritten by a read.
    EXPECT_EQ(thread->sendMode(), SendMode::steer);

    offer({});
    EXPECT_FALSE(picker->isVisible()) << "queue alone needs no choice";
    // False means that the count stayed at zero for the whole 100 ms, so neither the presses on
    // the segments nor the changed actions sent the draft.
    EXPECT_FALSE(spinUntil([&] { return sends() > 0; }, std::chrono::milliseconds(100)));
    EXPECT_EQ(thread->draft(), u"look at the logs"_s);
}

TEST_F(MacThreadComposerTest, typingALongMessageShowsEveryLineUpToFive)
{
    compose();
    field()->setFocus();
    QTest::keyClicks(field(), u"the build fails on the second step because the cache folder is missing "
                              "and the test runner cannot write its report there"_s);
    // The text has to wrap at this width, otherwise the checks below would pass with a single line
    // and show nothing about growth.
    ASSERT_GE(field()->textLines(), 2);
    // The layouts above the field make room for it as they would on screen.
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
    // With more than five lines the field would scroll, and neither the equal line counts nor the
    // scroll value of 0 below could be expected.
    ASSERT_LE(field()->textLines(), 5);
    EXPECT_EQ(field()->shownLines(), field()->textLines());
    // The visible region leaves out what parent widgets clip. It is as tall as the field only if
    // each layout above has given the field its full height.
    const QRect shown = field()->visibleRegion().boundingRect();
    EXPECT_EQ(shown.height(), field()->height()) << "no line of the field is cut off by what holds it";
    // Every line fits, so the field scrolls none away: its first line shows, not only its last.
    EXPECT_EQ(field()->verticalScrollBar()->value(), 0);
}

TEST_F(MacThreadComposerTest, theFieldFollowsTheDraftBothWaysAndGrowsFromOneToFiveLines)
{
    compose();
    // Counts what the model announces. Two keys must give two signals; a field that wrote its own
    // update back to the model could add more.
    QSignalSpy drafts(thread.get(), &MacThreadModel::draftChanged);
    field()->setFocus();
    QTest::keyClicks(field(), u"hi"_s);
    EXPECT_EQ(thread->draft(), u"hi"_s);
    EXPECT_EQ(drafts.size(), 2) << "one change per key, no echo";
    EXPECT_EQ(field()->shownLines(), 1);
    // Kept as the reference height: the field must grow beyond it for three lines and come back to
    // exactly this value when the draft is emptied.
    const int oneLine = field()->height();
    EXPECT_GE(oneLine, 28);

    // Shown as the field holds text, but not written back: the model keeps its draft as it set it.
    drafts.clear();
    thread->setDraft(u"one\r\ntwo"_s);
    EXPECT_EQ(thread->draft(), u"one\r\ntwo"_s);
    EXPECT_EQ(drafts.size(), 1);

    thread->setDraft(u"one\ntwo\nthree"_s);
    EXPECT_EQ(field()->toPlainText(), u"one\ntwo\nthree"_s);
    // The end of the text is position 13: 3 + 1 + 3 + 1 + 5, with each line break counting as one
    // character.
    EXPECT_EQ(field()->textCursor().position(), 13) << "the caret goes to the end";
    EXPECT_EQ(field()->shownLines(), 3);
    const int threeLines = field()->height();
    EXPECT_GT(threeLines, oneLine);

    thread->setDraft(u"1\n2\n3\n4\n5"_s);
    EXPECT_EQ(field()->shownLines(), 5);
    const int fiveLines = field()->height();
    thread->setDraft(u"1\n2\n3\n4\n5\n6\n7\n8"_s);
    EXPECT_EQ(field()->shownLines(), 5) << "beyond five lines it scrolls";
    EXPECT_EQ(field()->height(), fiveLines);

    // A long line wraps at the field's width and counts as the lines it takes.
    thread->setDraft(QString(400, u'w'));
    // The 400 letters contain no space, so the text has to break inside the word. However many
    // lines that gives, the field shows five at most.
    EXPECT_GT(field()->textLines(), 1);
    EXPECT_EQ(field()->shownLines(), std::min(field()->textLines(), 5));

    thread->setDraft(QString());
    EXPECT_EQ(field()->toPlainText(), QString());
    EXPECT_EQ(field()->height(), oneLine);
}

TEST_F(MacThreadComposerTest, sendSendsTheDraftOnceAndIsOnlyEnabledWithSomethingToSend)
{
    compose();
    // Registered before the click, so the send finds its answer waiting.
    hub.on("POST", u"/v1/tell"_s).reply(HubReply::json(QJsonObject{{u"ok"_s, true}}));
    MacButton* send = control(u"thread-send"_s);
    EXPECT_FALSE(send->isEnabled());
    thread->setDraft(u"   \n "_s);
    EXPECT_FALSE(send->isEnabled()) << "white space is nothing to send";
    thread->setDraft(u"ship it"_s);
    ASSERT_TRUE(send->isEnabled());
    QTest::mouseClick(send, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return hub.requests("POST", u"/v1/tell"_s).size() == 1; }));
    EXPECT_EQ(field()->toPlainText(), QString()) << "the model cleared the draft, the field followed";
    EXPECT_FALSE(send->isEnabled());
    // Keeps the event loop running for another 200 ms, so that a second request caused by the same
    // click would have time to arrive and fail the test.
    EXPECT_FALSE(
        spinUntil([&] { return hub.requests("POST", u"/v1/tell"_s).size() > 1; }, std::chrono::milliseconds(200)));
}

TEST_F(MacThreadComposerTest, pointerPressHoldAndTapOnTheModelsClock)
{
    dictationWords(u"rerun the tests"_s);
    compose();
    MacButton* dictate = control(u"thread-dictate"_s);
    const QPoint centre = dictate->rect().center();

    // Held for 0.55 s or more: the release finishes the recording.
    const double pressedAt = clock.uptime();
    QTest::mousePress(dictate, Qt::LeftButton, {}, centre);
    ASSERT_TRUE(waitUntil([&] { return thread->recorder() != nullptr; }));
    EXPECT_EQ(accessibleName(dictate), u"Stop dictation"_s);
    EXPECT_EQ(dictate->toolTip(), u"Stop dictation"_s);
    // 0.6 s is just past the 0.55 s limit, so this press counts as a hold.
    advance(0.6);
    QTest::mouseRelease(dictate, Qt::LeftButton, {}, centre);
    EXPECT_EQ(thread->recorder(), nullptr);
    // Had the click that follows the release counted as a press of its own, lastDown would now be
    // pressedAt + 0.6.
    EXPECT_EQ(thread->dictationPress().lastDown, pressedAt) << "the click after the release is no tap";
    ASSERT_TRUE(transcribed());
    EXPECT_EQ(dictations(), 1);
    EXPECT_EQ(recordersMade, 1);
    thread->cancelVoice();
    // Puts the next press a full second after the last release, clear of the 0.3 s in which a
    // repeated activation is ignored.
    advance(1);

    // A tap starts a recording that runs on after the release; the click that follows the release
    // is no second tap.
    QTest::mouseClick(dictate, Qt::LeftButton, {}, centre);
    ASSERT_TRUE(waitUntil([&] { return thread->recorder() != nullptr; }));
    EXPECT_EQ(recordersMade, 2);
    EXPECT_FALSE(thread->dictationPress().down.has_value());
    ASSERT_TRUE(thread->dictationPress().lastRelease.has_value());
    // The clock stood still during the click, so press and release share one instant. That is a
    // hold of 0 s, far below 0.55 s, and therefore a tap.
    EXPECT_EQ(thread->dictationPress().lastRelease->instant, clock.uptime());
    advance(0.2);
    EXPECT_NE(thread->recorder(), nullptr) << "a tap leaves the recording running";

    // A press that begins while recording stops it on any release.
    advance(0.5);
    QTest::mouseClick(dictate, Qt::LeftButton, {}, centre);
    EXPECT_EQ(thread->recorder(), nullptr);
    ASSERT_TRUE(transcribed());
    EXPECT_EQ(dictations(), 2);
    // Still two: the last press stopped the running recording and did not start a third.
    EXPECT_EQ(recordersMade, 2);
}

TEST_F(MacThreadComposerTest, theClickThatEndsAHoldIsNoSecondPress)
{
    // The microphone takes its time: the hold ends before anything records, and the button stays on.
    nextRecording.holdStart = true;
    compose();
    MacButton* dictate = control(u"thread-dictate"_s);
    const double pressedAt = clock.uptime();
    QTest::mousePress(dictate, Qt::LeftButton, {}, dictate->rect().center());
    advance(0.6);
    QTest::mouseRelease(dictate, Qt::LeftButton, {}, dictate->rect().center());
    ASSERT_TRUE(dictate->isEnabled());
    EXPECT_EQ(thread->dictationPress().lastDown, pressedAt);
    ASSERT_TRUE(thread->dictationPress().lastRelease.has_value());
    EXPECT_EQ(thread->dictationPress().lastRelease->instant, pressedAt + 0.6);
    // The start goes through only now, after the hold has ended, and a recorder still appears. The
    // test cancels it so that no recording is left running.
    recording->answerStart();
    ASSERT_TRUE(waitUntil([&] { return thread->recorder() != nullptr; }));
    thread->cancelVoice();
}

TEST_F(MacThreadComposerTest, keyboardActivationIsAGuardedTapThatLeavesAHeldPressAlone)
{
    dictationWords(u"hello"_s);
    compose();
    MacButton* dictate = control(u"thread-dictate"_s);
    dictate->setFocus();
    QTest::keyClick(dictate, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return thread->recorder() != nullptr; }));
    EXPECT_FALSE(thread->dictationPress().down.has_value()) << "press and release in one go";

    // 0.1 s lies inside the 0.3 s guard, so the key that follows must neither stop the recording
    // nor start another.
    advance(0.1);
    QTest::keyClick(dictate, Qt::Key_Space);
    EXPECT_NE(thread->recorder(), nullptr) << "a second activation within 0.3 s does nothing";
    // While the pointer holds the button, an activation leaves that press alone.
    advance(0.3);
    QTest::mousePress(dictate, Qt::LeftButton, {}, dictate->rect().center());
    ASSERT_TRUE(thread->dictationPress().down.has_value());
    QTest::keyClick(dictate, Qt::Key_Space);
    // A key tap handled as a full press and release would have cleared down here and ended the
    // press that the pointer still holds.
    EXPECT_TRUE(thread->dictationPress().down.has_value());
    EXPECT_NE(thread->recorder(), nullptr);
    QTest::mouseRelease(dictate, Qt::LeftButton, {}, dictate->rect().center());
    EXPECT_EQ(thread->recorder(), nullptr) << "the press that began while recording stopped it";
    ASSERT_TRUE(transcribed());
    // Three Space activations and one pointer press made a single recorder: the first key started
    // it, the next two changed nothing, and the pointer's release stopped it.
    EXPECT_EQ(recordersMade, 1);
}

TEST_F(MacThreadComposerTest, aReleaseTheButtonNeverGetsEndsThePress)
{
    // Declared outside the loop because the window has to stay open after lose() returns, while
    // the checks run. Each pass closes it at its end so that the host can become active again.
    std::unique_ptr<QWidget> elsewhere;
    const struct {
        const char* name;
        std::function<void()> lose;
    } cases[] = {
        {"composerHidden", [this] { composer->hide(); }},
        {"buttonDisabled",
         [this] {
             // The thread is gone on the next read, so replying is no longer possible and the
             // button is disabled while the pointer still holds it.
             hub.on("GET", u"/v1/thread"_s).reply(HubReply::status(404));
             runTask(thread->load());
             ASSERT_FALSE(thread->canReply());
         }},
        {"windowDeactivated",
         [&elsewhere] {
             elsewhere = std::make_unique<QWidget>();
             elsewhere->show();
             elsewhere->activateWindow();
             // A failed ASSERT in a lambda leaves only the lambda, not the test, so the checks
             // after lose() would still run.
             ASSERT_TRUE(QTest::qWaitForWindowActive(elsewhere.get()));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delete composer;
        compose();
        host.activateWindow();
        // The host must really be active before the press, or opening the other window would take
        // no activation away from it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
        MacButton* dictate = control(u"thread-dictate"_s);
        QTest::mousePress(dictate, Qt::LeftButton, {}, dictate->rect().center());
        ASSERT_TRUE(thread->dictationPress().down.has_value());
        // Separates the time of the loss from the time of the press. The check on lastRelease then
        // proves that the press ended when the button lost it and was not dated back to its start.
        advance(0.6);
        c.lose();
        EXPECT_FALSE(thread->dictationPress().down.has_value());
        ASSERT_TRUE(thread->dictationPress().lastRelease.has_value());
        EXPECT_EQ(thread->dictationPress().lastRelease->instant, clock.uptime());
        thread->cancelVoice();
        elsewhere.reset();
    }
}

TEST_F(MacThreadComposerTest, aVoiceDraftWithoutTextDisablesDictationAndOneWithTextContinuesIt)
{
    compose();
    MacButton* dictate = control(u"thread-dictate"_s);
    // The peer sets the voice draft directly, with no recorder or transcription behind it. A draft
    // that is still being transcribed has no text to add to, so the button is off and keeps its
    // ordinary name.
    MacThreadModelTestPeer::setVoice(*thread, ThreadDictation::transcribingDraft());
    EXPECT_FALSE(dictate->isEnabled());
    EXPECT_EQ(accessibleName(dictate), u"Dictate to this thread"_s);

    MacThreadModelTestPeer::setVoice(*thread, ThreadDictation::restoredDraft(u"check the build"_s));
    EXPECT_TRUE(dictate->isEnabled());
    EXPECT_EQ(accessibleName(dictate), u"Continue dictation"_s);
    EXPECT_EQ(dictate->toolTip(), u"Add more to voice draft"_s);
}

TEST_F(MacThreadComposerTest, attachRunsTheChooserWhileThePanelIsHeldOpenAndStagesUpToFour)
{
    compose();
    int raised = 0;
    MacPanelStateHooks panelHooks;
    // Only counts, so the test can tell how often the panel was brought to the front.
    panelHooks.raise = [&] { ++raised; };
    panel.install(panelHooks);
    panel.setVisible(true);
    QList<QUrl> answer = imageFiles(4);
    // Noted from inside the chooser, because that is the only moment when the panel must be held
    // open; by the time the click returns the hold is over again.
    QList<bool> heldOpen;
    MacThreadComposer::Hooks hooks;
    // Captures answer by reference, so assigning to it later changes what the next chooser returns
    // without installing the hooks again.
    hooks.chooseImageFiles = [&](QWidget*) {
        heldOpen.append(panel.modalOpen());
        return answer;
    };
    composer->install(hooks);

    QTest::mouseClick(control(u"thread-attach-photo"_s), Qt::LeftButton);
    EXPECT_EQ(heldOpen, QList<bool>{true});
    EXPECT_FALSE(panel.modalOpen());
    EXPECT_EQ(raised, 1);
    // The files are read after the click has returned, so the photos have to be waited for.
    ASSERT_TRUE(waitUntil([&] { return thread->stagedPhotos().size() == 4; }));
    EXPECT_EQ(thread->stagedPhotos()[0].name, u"shot-1.png"_s);
    EXPECT_EQ(composer->photoStrip()->tiles().size(), 4);
    EXPECT_TRUE(composer->photoStrip()->isVisible());
    EXPECT_EQ(field()->placeholderText(), u"Add a caption (optional)…"_s);
    EXPECT_FALSE(control(u"thread-attach-photo"_s)->isEnabled()) << "four are the most";

    // The limit is checked again before the chooser opens.
    composer->attach();
    EXPECT_EQ(heldOpen.size(), 1);

    // A fifth chosen with one place free: the first is staged, the model says why not the other.
    QTest::mouseClick(composer->photoStrip()->tiles()[1]->removeButton(), Qt::LeftButton);
    EXPECT_EQ(thread->stagedPhotos().size(), 3);
    EXPECT_TRUE(control(u"thread-attach-photo"_s)->isEnabled());
    answer = imageFiles(2);
    QTest::mouseClick(control(u"thread-attach-photo"_s), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return thread->stagedPhotos().size() == 4; }));
    EXPECT_EQ(thread->photoError(), u"You can attach up to 4 images at a time."_s);
    // Of the two files chosen, shot-5.png took the free place and shot-6.png was refused.
    EXPECT_EQ(thread->stagedPhotos().last().name, u"shot-5.png"_s);

    // A cancelled chooser stages nothing, and the panel comes to the front all the same.
    QTest::mouseClick(composer->photoStrip()->tiles()[0]->removeButton(), Qt::LeftButton);
    answer.clear();
    QTest::mouseClick(control(u"thread-attach-photo"_s), Qt::LeftButton);
    // Four photos less the one just removed make three, and an empty answer must leave it at that.
    EXPECT_FALSE(spinUntil([&] { return thread->stagedPhotos().size() != 3; }, std::chrono::milliseconds(100)));
    // One for each chooser that ran: four files, two files and the cancelled one. The attach()
    // call stopped by the limit adds none.
    EXPECT_EQ(raised, 3);
    EXPECT_FALSE(panel.modalOpen());
}

TEST_F(MacThreadComposerTest, removingTheLastPhotoBringsTheReplyPlaceholderBack)
{
    compose();
    // Takes images that are already decoded, so the strip and placeholder can be checked at once,
    // unlike files from the chooser.
    thread->stagePhotos({samplePhoto(QSize(40, 40))}, {u"a.jpg"_s});
    EXPECT_EQ(field()->placeholderText(), u"Add a caption (optional)…"_s);
    EXPECT_TRUE(composer->sendButton()->isEnabled()) << "photos alone can be sent";
    const QList<MacStagedPhotoTile*> tiles = composer->photoStrip()->tiles();
    ASSERT_EQ(tiles.size(), 1);
    QTest::mouseClick(tiles[0]->removeButton(), Qt::LeftButton);
    EXPECT_TRUE(thread->stagedPhotos().isEmpty());
    EXPECT_EQ(field()->placeholderText(), u"Reply to thread…"_s);
    EXPECT_FALSE(composer->photoStrip()->isVisible());
}

TEST_F(MacThreadComposerTest, metricsFollowTheUIScale)
{
    struct Case {
        const char* name;
        double scale;
        QSize attach;
        qreal textPoints;
        int spacing;
    };
    // The second row fits rounding to half points first and whole pixels after. The width is 26 ×
    // 1.1 = 28.6, then 28.5, then 29; the text is 12.5 × 1.1 = 13.75, then 14; the spacing is 5 ×
    // 1.1 = 5.5, then 6.
    const Case cases[] = {
        {"atOne", 1.0, QSize(26, 28), 12.5, 5},
        {"atOnePointOne", 1.1, QSize(29, 31), 14, 6},  // 28.5 × 31 points, 5.5 apart, on whole pixels
    };
    compose();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written on the host after the composer was built, so this also checks that a live
        // composer picks up a new scale from above it.
        MacEnvironment::write<MacUIScaleKey>(&host, c.scale);
        QCoreApplication::processEvents();
        EXPECT_EQ(control(u"thread-attach-photo"_s)->sizeHint(), c.attach);
        EXPECT_EQ(control(u"thread-dictate"_s)->parentWidget()->size(), c.attach);
        EXPECT_DOUBLE_EQ(field()->font().pointSizeF(), macFont(c.textPoints, QFont::Normal).pointSizeF());
        EXPECT_EQ(composer->inputRow()->layout()->spacing(), c.spacing);
    }
}

TEST_F(MacThreadComposerTest, focusTurnsTheBorderIntoTheFocusColourAlsoWithoutAccentColours)
{
    // A known theme, written before compose(), so that the expected focus colour can be taken from
    // the same object the composer draws with.
    const MacTheme plain = MacTheme::make(u"#E1FF42", false, false, false);
    MacEnvironment::write<MacThemeKey>(&host, plain);
    compose();
    MacFieldFrame* row = composer->inputRow();
    EXPECT_EQ(row->borderWidth(), 1.0);
    EXPECT_EQ(row->borderColour(), MacPalette::separator.resolve(row));
    // A widget gets keyboard focus only in the active window, so the host is activated first and
    // the focus is waited for.
    QApplication::setActiveWindow(&host);
    field()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return field()->hasFocus(); }));
    EXPECT_EQ(row->borderWidth(), 1.5);
    EXPECT_EQ(row->borderColour(), plain.swatches.focus.resolve(MacDrawingAppearance::of(row).scheme));
    field()->clearFocus();
    EXPECT_EQ(row->borderWidth(), 1.0);
}

TEST_F(MacThreadComposerTest, anEmptyFieldIsAsTallAsItsPlaceholder)
{
    SessionCard readOnly = threadCard();
    readOnly.route.reset();
    compose(readOnly);
    EXPECT_EQ(field()->shownLines(), 1);
    // A narrow host and a large scale together make the read-only placeholder too long for one
    // line. The field has no text, so only the placeholder can make it grow.
    host.resize(260, host.height());
    MacEnvironment::write<MacUIScaleKey>(&host, 1.35);
    ASSERT_TRUE(waitUntil([&] { return field()->shownLines() == 2; })) << "the placeholder wraps, and shows whole";
    thread->setDraft(u"x"_s);  // the model's draft, though the field takes no typing now
    // With text in the field the placeholder no longer counts, and one letter needs one line
    // although the width and scale are unchanged.
    EXPECT_EQ(field()->shownLines(), 1);
}
