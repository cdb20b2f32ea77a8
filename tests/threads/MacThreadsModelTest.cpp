/*
 * Exercises the model that keeps the open threads: which one is selected, which are stacked
 * beneath it, and which thread models stay cached. Selecting, opening a subthread and going back
 * all change the selection, and with it whose voice goes on, who sees the panel and which models
 * may be dropped. The first fixture works without a hub client, for what needs no replies. The
 * second pairs with the local test hub, for the searchable rows, the check whether a thread can be
 * started, and the reset that follows a new pairing.
 */
#include "threads/MacThreadsModel.h"

#include "MacThreadModelTestPeer.h"
#include "ThreadHistoryFixture.h"
#include "hub/HubError.h"
#include "speech/MacLocalSTTManager.h"
#include "platform/UserDefaults.h"
#include "speech/MacWhisperModelStore.h"
#include "speech/MacWhisperProcessBackend.h"
#include "support/FakeTalkRecording.h"
#include "support/ManualClock.h"
#include "threads/MacThreadHistoryModel.h"
#include "threads/MacThreadModel.h"

#include <QSignalSpy>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace historyjson;

namespace {

constexpr double Now = 1'700'000'000;  // the fixture's wall clock

SessionCard card(const QString& thread, const QString& origin = u"mac"_s)
{
    SessionCard card;
    card.origin = origin;
    card.thread = thread;
    card.label = thread;
    return card;
}

// The end lies three seconds after Now and the total is three, so this is a countdown that has
// just begun. A set end is what tells a running countdown from a paused one.
VoiceDraft countingDraft()
{
    VoiceDraft draft;
    draft.text = u"hello"_s;
    draft.ends = QDateTime::fromSecsSinceEpoch(qint64(Now) + 3, Qt::UTC);
    draft.cooldownTotal = 3;
    return draft;
}

// A threads model on an unpaired hub model that never starts: it has no client.
class MacThreadsModelTest : public MacHubModelFixture {
protected:
    MacThreadsModelTest()
    {
        // The hub model must be made first, because the threads model is constructed on a
        // reference to it.
        makeModel();
        threads = std::make_unique<MacThreadsModel>(*model, MacThreadsModel::Services{.clock = &clock});
    }

    // Lists the stack from the bottom up, so the last name is the thread that going back would
    // show next.
    QStringList stackThreads() const
    {
        QStringList names;
        for (const SessionCard& entry : threads->subthreadStack())
            names.append(entry.thread);
        return names;
    }

    std::unique_ptr<MacThreadsModel> threads;
};

TEST_F(MacThreadsModelTest, subthreadsStackUpAndPopBackOneAtATime)
{
    // Going back with an empty stack reports false and selects nothing.
    EXPECT_FALSE(threads->popSubthread());
    EXPECT_EQ(threads->selectedModel(), nullptr);

    threads->openSubthread(card(u"a"_s));  // nothing selected: nothing to go back to
    EXPECT_TRUE(threads->subthreadStack().isEmpty());
    threads->select(card(u"a"_s));
    threads->openSubthread(card(u"b"_s));
    threads->openSubthread(card(u"b"_s));  // the open thread again: nothing to go back to
    threads->openSubthread(card(u"c"_s));
    // The open thread c is not on the stack itself, which holds only the threads to go back to.
    EXPECT_EQ(stackThreads(), (QStringList{u"a"_s, u"b"_s}));
    EXPECT_EQ(threads->selected()->thread, u"c"_s);
    // Comparing addresses shows that modelFor() returns the model the selection already uses and
    // does not build a second one.
    EXPECT_EQ(threads->selectedModel(), &threads->modelFor(card(u"c"_s)));

    EXPECT_TRUE(threads->popSubthread());
    EXPECT_EQ(threads->selected()->thread, u"b"_s);
    EXPECT_TRUE(threads->popSubthread());
    EXPECT_EQ(threads->selected()->thread, u"a"_s);
    EXPECT_FALSE(threads->popSubthread());
    EXPECT_EQ(threads->selected()->thread, u"a"_s);

    // This puts a on the stack again, so that the select() below has something to empty.
    threads->openSubthread(card(u"d"_s));
    SessionCard newer = card(u"d"_s);
    newer.label = u"Renamed"_s;
    threads->select(newer);  // the same thread again: the stack empties, the newer card shows
    EXPECT_TRUE(threads->subthreadStack().isEmpty());
    EXPECT_EQ(threads->selected()->label, u"Renamed"_s);
}

TEST_F(MacThreadsModelTest, leavingAThreadStopsItsRecordingAndPausesItsCountdown)
{
    threads->select(card(u"a"_s));
    MacThreadModel& a = *threads->selectedModel();
    // The log is shared with the test, so its calls can still be read once the model has let go of
    // the recorder.
    const auto recorder = std::make_shared<FakeRecordingLog>();
    MacThreadModelTestPeer::setRecorder(a, std::make_unique<FakeTalkRecording>(recorder));
    // Thread a gets both a recorder and a draft, while thread b further down gets a draft alone.
    // That difference decides whether leaving drops the draft or only pauses it.
    MacThreadModelTestPeer::setVoice(a, countingDraft());
    EXPECT_TRUE(threads->hasVoiceActivity());

    threads->select(card(u"a"_s));  // the same thread: its voice goes on
    EXPECT_EQ(recorder->calls.count(u"cancel"_s), 0);
    EXPECT_TRUE(a.voice()->ends.has_value());

    QSignalSpy changed(threads.get(), &MacThreadsModel::changed);
    threads->openSubthread(card(u"b"_s));
    EXPECT_EQ(recorder->calls.count(u"cancel"_s), 1);
    EXPECT_EQ(a.recorder(), nullptr);
    EXPECT_FALSE(a.voice().has_value());  // cancelling drops the draft
    EXPECT_FALSE(threads->hasVoiceActivity());
    EXPECT_GE(changed.count(), 1);

    MacThreadModel& b = *threads->selectedModel();
    // There is no recorder here, so going back to a must clear only the end of the countdown and
    // keep the text for later.
    MacThreadModelTestPeer::setVoice(b, countingDraft());
    EXPECT_TRUE(threads->popSubthread());
    ASSERT_TRUE(b.voice().has_value());  // only counting down: paused and kept
    EXPECT_FALSE(b.voice()->ends.has_value());
    EXPECT_TRUE(b.voice()->countdownPaused);
    EXPECT_EQ(b.voice()->text, u"hello"_s);

    MacThreadModelTestPeer::setVoice(a, countingDraft());
    // One call reaches every thread: a is selected and b is not, and both lose their drafts.
    threads->cancelAllVoice();
    EXPECT_FALSE(a.voice().has_value());
    EXPECT_FALSE(b.voice().has_value());
}

TEST_F(MacThreadsModelTest, theCacheKeepsTenIdleModelsAndNeverTheSelectedOrStackedOnes)
{
    QSignalSpy models(threads.get(), &MacThreadsModel::modelsChanged);
    threads->select(card(u"root"_s));
    threads->openSubthread(card(u"child"_s));
    for (int index = 0; index < 11; ++index)
        threads->openSubthread(card(u"t%1"_s.arg(index)));  // each stays on the stack
    // Nothing is dropped, although thirteen is more than ten: t10 is selected and the other twelve
    // are on the stack, so none is idle.
    EXPECT_EQ(threads->models().size(), 13);

    threads->select(card(u"x"_s));  // the stack empties: thirteen idle, the oldest go
    // With x there would be fourteen. Three of the thirteen idle models go, root and child among
    // them, and ten stay beside the selected x.
    EXPECT_EQ(threads->models().size(), 11);
    EXPECT_FALSE(threads->models().contains(card(u"root"_s).id()));
    EXPECT_FALSE(threads->models().contains(card(u"child"_s).id()));
    EXPECT_TRUE(threads->models().contains(card(u"x"_s).id()));

    // A draft is unsent work, and it takes t0 out of the idle models that may be dropped.
    threads->modelFor(card(u"t0"_s)).setDraft(u"x"_s);
    // Twelve more selections are enough to push out every idle model older than them, so without
    // its draft t0 could not last.
    for (int index = 0; index < 12; ++index)
        threads->select(card(u"y%1"_s.arg(index)));
    EXPECT_TRUE(threads->models().contains(card(u"t0"_s).id()));  // unsent work
    EXPECT_TRUE(threads->models().contains(card(u"y11"_s).id()));
    EXPECT_EQ(threads->models().size(), 12);  // ten idle, the selected one and t0
    EXPECT_EQ(threads->selectedModel(), &threads->modelFor(card(u"y11"_s)));
    EXPECT_GT(models.count(), 0);
}

TEST_F(MacThreadsModelTest, aThreadModelSeesThePanelOnlyWhileItIsSelected)
{
    bool panel = true;
    bool capture = false;
    // The callbacks are asked anew each time, so changing the two local flags is enough to change
    // the answers, with no second install().
    threads->install({[&] { return capture; }, [&] { return panel; }});
    threads->select(card(u"a"_s));
    MacThreadModel& a = *threads->selectedModel();
    EXPECT_TRUE(a.panelIsVisible());
    EXPECT_FALSE(a.captureIsAllowed());
    capture = true;
    EXPECT_TRUE(a.captureIsAllowed());
    panel = false;
    EXPECT_FALSE(a.panelIsVisible());
    panel = true;

    threads->openSubthread(card(u"b"_s));
    // The panel itself is still visible, but a is no longer the selected thread, and both
    // conditions have to hold.
    EXPECT_FALSE(a.panelIsVisible());
    EXPECT_TRUE(threads->selectedModel()->panelIsVisible());

    QTemporaryDir speechFolder;
    UserDefaults speechDefaults(speechFolder.filePath(u"defaults.ini"_s));
    MacVoiceInputPrefs speechPrefs(speechDefaults);
    MacWhisperModelStore models(speechPrefs, {speechFolder.filePath(u"models"_s), &MacWhisperModelStore::publishedExpectation});
    ManualClock speechClock;
    MacLocalSTTManager speech({&speechPrefs, &models, std::make_shared<MacWhisperProcessBackend>(), &speechClock, &speechClock});
    // A second threads model over the same hub model shows that the speech manager is passed on to
    // the threads it makes. It is declared after everything the manager is built from, and so is
    // destroyed first.
    MacThreadsModel withSpeech(*model, MacThreadsModel::Services{.localSTT = &speech});
    EXPECT_EQ(withSpeech.modelFor(card(u"a"_s)).localSTT(), &speech);
}

TEST_F(MacThreadsModelTest, threadActionsWithoutAClientThrowUnauthorized)
{
    MacThreadModel& thread = threads->modelFor(card(u"a"_s));
    // The error has to come out of the running task and not out of the call that creates it, since
    // that call is made outside the try block. A task that ends without an error is reported as a
    // failure.
    const auto expectUnauthorized = [](QCoro::Task<> task) {
        try {
            runTask(std::move(task));
            ADD_FAILURE() << "no error";
        } catch (const HubError& error) {
            EXPECT_EQ(error.kind(), HubError::Kind::unauthorized);
        }
    };
    expectUnauthorized(thread.setPinned(true, std::nullopt));
    expectUnauthorized(thread.settle(std::nullopt));
    expectUnauthorized(thread.snooze(QDateTime::currentDateTimeUtc(), std::nullopt));
    expectUnauthorized(thread.performAction(u"interrupt"_s, std::nullopt, std::nullopt));
    expectUnauthorized(thread.restart(u"again"_s, std::nullopt));
}

TEST_F(MacThreadsModelTest, withoutAClientNoThreadCanBeStarted)
{
    runTask(threads->checkCanStart());
    // Having no client settles the question: the check counts as done and the answer is no.
    EXPECT_TRUE(threads->capabilityChecked());
    EXPECT_FALSE(threads->canStart());
}

// A threads model on a hub model paired with the local test hub.
class PairedThreadsModelTest : public ThreadHistoryFixture {
protected:
    // Replies that the pairing or the first reads should see have to be scripted before this is
    // called.
    MacThreadsModel& pairedThreads()
    {
        startPaired();
        threads = std::make_unique<MacThreadsModel>(*model, MacThreadsModel::Services{.clock = &clock});
        return *threads;
    }

    QStringList visibleThreads() const { return threadsOf(threads->visibleRows()); }

    std::unique_ptr<MacThreadsModel> threads;
};

TEST_F(PairedThreadsModelTest, rowsAndCountsFollowTheSearchAndTheAgentFilter)
{
    serveMachines({u"studio"_s});
    // This row is set apart from the plain ones by its id alone, the next one by its parent. Both
    // must count as agent threads.
    QJsonObject subagent = row(u"z5:thread:subagent:1"_s, Now - 30, u"Résumé helper"_s);
    QJsonObject child = row(u"child"_s, Now - 40, u"Resume   checker"_s);
    child.insert(u"parent"_s, u"main"_s);
    // The times lie 10 to 40 seconds before Now, so the newest-first order is main, other, the
    // subagent, child.
    onThreads(u"studio"_s).reply(HubReply::json(
        page(u"studio"_s, {row(u"main"_s, Now - 10, u"RÉSUMÉ  Parser"_s), row(u"other"_s, Now - 20, u"Parser résumé"_s),
                           subagent, child})));
    pairedThreads();
    QSignalSpy changed(threads.get(), &MacThreadsModel::changed);
    runTask(threads->history().reload());  // one machine: the live card of another is not listed

    struct Case {
        const char* name;
        QString query;
        AgentThreadFilter filter;
        QStringList visible;
        int agents;
        int hiddenAgents;
    };
    // Case, accents and runs of blanks are ignored but word order is not: "resume parser" finds
    // main, and the swapped words find other. The agent count follows the search, so neither
    // phrase counts an agent. Hidden agents are counted only for a real search under hideAgents,
    // which is why the first two cases give 0 although two are hidden.
    const Case cases[] = {
        {"noSearch", QString(), AgentThreadFilter::hideAgents, {u"main"_s, u"other"_s}, 2, 0},
        {"onlySeparators", u" \t "_s, AgentThreadFilter::hideAgents, {u"main"_s, u"other"_s}, 2, 0},
        {"phraseInLowerCaseWithoutAccents", u"resume parser"_s, AgentThreadFilter::hideAgents, {u"main"_s}, 0, 0},
        {"wordsSwapped", u"parser  resume"_s, AgentThreadFilter::hideAgents, {u"other"_s}, 0, 0},
        {"agentsHidden", u"resume"_s, AgentThreadFilter::hideAgents, {u"main"_s, u"other"_s}, 2, 2},
        {"onlyAgents", u"resume"_s, AgentThreadFilter::onlyAgents, {u"z5:thread:subagent:1"_s, u"child"_s}, 2, 0},
        {"includeAgents", u"RESUME"_s, AgentThreadFilter::includeAgents,
         {u"main"_s, u"other"_s, u"z5:thread:subagent:1"_s, u"child"_s}, 2, 0},
    };
    // One threads model serves all the cases, so the query and the filter are both set each time
    // and nothing carries over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        threads->setQuery(c.query);
        threads->setAgentFilter(c.filter);
        EXPECT_EQ(visibleThreads(), c.visible);
        EXPECT_EQ(threads->agentThreadCount(), c.agents);
        EXPECT_EQ(threads->hiddenMatchingAgentCount(), c.hiddenAgents);
    }
    EXPECT_GE(changed.count(), 1);  // the history's changes reach the threads model's observers
}

TEST_F(PairedThreadsModelTest, aThreadCanBeStartedOnAnOnlineMachineThatRunsAgentsAndIsNotReadOnly)
{
    // Starts from the fixture's standard machine and overwrites the given fields, so each machine
    // case differs from "ready" in exactly one of them.
    const auto machinesWith = [](QJsonObject changes) {
        QJsonObject machine = historyjson::machine(u"m"_s);
        for (auto it = changes.begin(); it != changes.end(); ++it)
            machine.insert(it.key(), it.value());
        return HubReply::json(machines({machine}));
    };
    struct Case {
        const char* name;
        HubReply reply;
        bool checked;
        bool canStart;
    };
    // A 404 or 403 is an answer: the check is done and no thread can be started. A 500 or a broken
    // connection tells nothing about the machines, so the check stays open.
    const Case cases[] = {
        {"ready", machinesWith({}), true, true},
        {"offline", machinesWith({{u"online"_s, false}}), true, false},
        {"noAgents", machinesWith({{u"z5"_s, false}}), true, false},
        {"readOnly", machinesWith({{u"start"_s, false}}), true, false},
        {"notFound", HubReply::status(404), true, false},
        {"forbidden", HubReply::error(403, u"forbidden"_s, u"no"_s), true, false},
        {"serverError", HubReply::status(500), false, false},
        {"unreachable", HubReply::closeBeforeHeaders(), false, false},
    };
    startPaired();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new threads model for each case starts unchecked; with a shared one, the result of an
        // earlier case could hide that a failed check left the flag alone.
        threads = std::make_unique<MacThreadsModel>(*model, MacThreadsModel::Services{.clock = &clock});
        hub.on("GET", u"/v1/machines"_s).reply(c.reply);
        runTask(threads->checkCanStart());
        EXPECT_EQ(threads->capabilityChecked(), c.checked);
        EXPECT_EQ(threads->canStart(), c.canStart);
    }
}

TEST_F(PairedThreadsModelTest, aPairingChangeStartsEverythingOverButANetworkBlipDoesNot)
{
    serveMachines({u"m"_s});
    pairedThreads();
    runTask(threads->checkCanStart());
    threads->select(card(u"a"_s));
    threads->openSubthread(card(u"b"_s));
    threads->setQuery(u"x"_s);
    threads->setAgentFilter(AgentThreadFilter::includeAgents);
    // The pairing generation is part of the key, which ties a cached image to the pairing it was
    // loaded under.
    const MacThreadAttachmentCache::Key image{model->pairingGeneration(), u"m"_s, u"a"_s, u"ref:1"_s};
    threads->attachmentCache().insert(QImage(1, 1, QImage::Format_RGB32), image);
    const auto recorder = std::make_shared<FakeRecordingLog>();
    // The recorder sits on the selected thread b, so the new pairing has a recording to cancel.
    MacThreadModelTestPeer::setRecorder(*threads->selectedModel(), std::make_unique<FakeTalkRecording>(recorder));

    // The event stream breaks and comes back: the same pairing, nothing is lost.
    const qint64 generation = model->pairingGeneration();
    // The stream has to be live before it is cut, and seen to be down before the clock moves;
    // otherwise the step of one second could pass before the back-off has begun.
    ASSERT_TRUE(waitUntil([&] { return model->streamLive(); }));
    hub.cutStreams();
    ASSERT_TRUE(waitUntil([&] { return !model->streamLive(); }));
    advance(1);  // the stream's first back-off
    // The hub counts streams from the start of the test, so the second one is the reconnection.
    ASSERT_TRUE(hub.waitForStreams(2));
    ASSERT_TRUE(waitUntil([&] { return model->streamLive(); }));
    EXPECT_EQ(model->pairingGeneration(), generation);
    EXPECT_FALSE(threads->attachmentCache().image(image).isNull());
    EXPECT_EQ(threads->models().size(), 2);
    EXPECT_EQ(threads->selected()->thread, u"b"_s);

    // Pairing with another token begins a new generation, and nothing from the old one may
    // survive: the recording, the selection and stack, the models, the search and its filter, the
    // start check and the images.
    runTask(model->pair(hubPairing(u"token-2"_s)));
    EXPECT_EQ(recorder->calls.count(u"cancel"_s), 1);
    EXPECT_FALSE(threads->selected().has_value());
    EXPECT_TRUE(threads->subthreadStack().isEmpty());
    EXPECT_TRUE(threads->models().isEmpty());
    EXPECT_TRUE(threads->query().isEmpty());
    EXPECT_EQ(threads->agentFilter(), AgentThreadFilter::hideAgents);
    EXPECT_FALSE(threads->canStart());
    // The earlier check is forgotten and not merely answered with no, so it can be made afresh for
    // the new pairing.
    EXPECT_FALSE(threads->capabilityChecked());
    EXPECT_EQ(threads->attachmentCache().count(), 0);
    // Besides being emptied, the cache has to move to the new generation, the one that keys made
    // from now on will carry.
    EXPECT_EQ(threads->attachmentCache().generation(), model->pairingGeneration());
}

}  // namespace
