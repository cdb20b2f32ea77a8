#pragma once

#include "platform/AsyncTask.h"
#include "platform/SignalWait.h"
#include "platform/UserDefaults.h"
#include "support/FakeTalkHub.h"
#include "support/FakeTalkRecording.h"
#include "support/ManualClock.h"
#include "support/TaskRunner.h"
#include "talk/MacPushToTalk.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

inline Pairing talkPairing(const QString& host = QStringLiteral("hub-a.example"),
                           const QString& token = QStringLiteral("token-a"))
{
    return Pairing(QStringLiteral("https://") + host, token);
}

inline SessionCard talkCard(const QString& origin, const QString& thread, std::optional<QString> route = QString(),
                            std::optional<bool> online = true)
{
    SessionCard card;
    card.origin = origin;
    card.thread = thread;
    card.label = thread;
    card.route = std::move(route);
    card.online = online;
    return card;
}

// A routing answer holding a card answer that waits for confirmation.
inline Suggestion heldAnswerSuggestion()
{
    Suggestion held;
    held.heldAnswer = HeldCardAnswer{QStringLiteral("c1"),  QStringLiteral("mac"),
                                     QStringLiteral("t1"),  QStringLiteral("Go on?"),
                                     QStringLiteral("yes"), 0,
                                     QDateTime(),           QStringLiteral("r1"),
                                     talkPairing()};
    return held;
}

// A talk controller wired to fakes: a hub of its own pairing, sessions, a fake recorder, the
// microphone and the screen lock, all under a manual clock. Attached, so presses reach the hub.
class TalkControllerFixture : public ::testing::Test {
protected:
    TalkControllerFixture()
    {
        talk.install(fakeHooks());
        talk.attach([this] { return hub; }, [this] { ++panelOpened; });
    }
    ~TalkControllerFixture() override
    {
        // Listening reports still waiting end when their hubs answer.
        for (const std::shared_ptr<FakeTalkHub>& made : hubs)
            made->release();
    }

    MacTalkHooks fakeHooks()
    {
        MacTalkHooks hooks;
        hooks.eligibleSessions = [this] { return sessions; };
        hooks.preferredRecipient = [this] { return preferred; };
        hooks.contextHint = [this] { return contextHint; };
        hooks.makeRecorder = [this] {
            ++recordersMade;
            return std::unique_ptr<MacTalkRecording>(std::make_unique<FakeTalkRecording>(clock, recording));
        };
        hooks.mic = [this] { return mic; };
        hooks.requestMicrophone = [this] { return permissionAnswer(); };
        hooks.canStart = [this] { return canStart; };
        hooks.hubReachable = [this] { return hubReachable; };
        hooks.captureIsAllowed = [this] { return unlocked; };
        hooks.captureIsVisible = [this] { return visible; };
        hooks.releaseUnconfirmed = [this](const Pairing& pairing) { unconfirmed.append(pairing); };
        // A finished capture waits in phase thinking, being transcribed, until it is cancelled.
        hooks.transcribe = [this](MacLocalTranscriptionRequest, CancelToken token) {
            return transcribedNever(&neverTranscribed, std::move(token));
        };
        return hooks;
    }

    // A hub for `pairing` that the fixture answers for when it ends.
    std::shared_ptr<FakeTalkHub> makeHub(const Pairing& pairing)
    {
        hubs.append(std::make_shared<FakeTalkHub>(pairing));
        return hubs.last();
    }

    // The permission request's answer, which waits while `permissionPending` is set.
    QCoro::Task<bool> permissionAnswer()
    {
        while (permissionPending)
            co_await clock.sleep(Sleeper::Seconds(0.1), CancelToken());
        co_return permissionGranted;
    }

    static QCoro::Task<std::optional<MacLocalTranscript>> transcribedNever(TaskNotifier* never, CancelToken token)
    {
        co_await SignalWait(never, &TaskNotifier::finished, token);
        throw CancellationError();
    }

    void advance(double seconds) { runTask(clock.advance(Sleeper::Seconds(seconds))); }
    // Lets tasks started just now run to their next wait.
    void settle() { advance(0); }

    // A press and release of `input` `heldFor` seconds apart, starting now.
    void tap(MacTalkInput input = MacTalkInput::primary, double heldFor = 0.1)
    {
        talk.press(input, false);
        advance(heldFor);
        talk.release(input);
    }
    // Starts a capture by a tap and opens the microphone as the talk view does: recording runs.
    void startRecording(MacTalkInput input = MacTalkInput::primary)
    {
        tap(input);
        talk.beginRecording();
        settle();
    }

    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.ini"))};
    ManualClock clock;
    QList<std::shared_ptr<FakeTalkHub>> hubs;
    std::shared_ptr<FakeTalkHub> hub = makeHub(talkPairing());
    QList<SessionCard> sessions{talkCard(QStringLiteral("mac"), QStringLiteral("t1")),
                                talkCard(QStringLiteral("mac"), QStringLiteral("t2"))};
    std::optional<SessionCard> preferred;
    std::optional<ThreadRef> contextHint;
    std::shared_ptr<FakeRecordingLog> recording = std::make_shared<FakeRecordingLog>();
    int recordersMade = 0;
    TalkRecorder::Mic mic = TalkRecorder::Mic::granted;
    bool permissionPending = false;
    bool permissionGranted = true;
    bool canStart = true;
    bool hubReachable = true;
    bool unlocked = true;
    bool visible = true;
    int panelOpened = 0;
    QList<Pairing> unconfirmed;
    TaskNotifier neverTranscribed;  // never announces
    // Last, so it goes first.
    MacPushToTalk talk{defaults, clock, clock};
};
