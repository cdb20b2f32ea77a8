#pragma once

#include "threads/MacThreadModel.h"

#include "ThreadHistoryFixture.h"
#include "MacThreadModelTestPeer.h"
#include "platform/SignalWait.h"
#include "speech/MacVoiceInputPrefs.h"
#include "support/FakeTalkRecording.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

// One open thread of a hub model paired with the local test hub, dictating with fake recorders on
// the manual clock: the microphone answer, the screen lock, the panel and the screen reader are
// the test's to set, and a microphone question waits until answerMicrophone().
class ThreadDictationFixture : public ThreadHistoryFixture {
public:
    // The tables' events reach into the fixture.
    using MacHubModelFixture::advance;
    using MacHubModelFixture::clock;
    using MacHubModelFixture::hub;
    using State = ThreadDictationState;
    // One thing that happens to the open thread.
    using Event = std::function<void(ThreadDictationFixture&)>;

    ThreadDictationFixture()
    {
        hub.on("POST", QStringLiteral("/v1/listening")).reply(HubReply::json(QJsonObject{{QStringLiteral("ok"), true}}));
        voice.prefs = &prefs;
        voice.sleeper = &clock;
    }

    static SessionCard threadCard(const QString& thread = QStringLiteral("t9"))
    {
        SessionCard card;
        card.origin = QStringLiteral("studio");
        card.thread = thread;
        card.label = QStringLiteral("Fix the parser");
        card.readable = true;
        card.route = QStringLiteral("r");
        return card;
    }

    // The voice hooks of this fixture, for a model made elsewhere too.
    MacThreadModel::VoiceHooks voiceHooks()
    {
        MacThreadModel::VoiceHooks hooks;
        hooks.mic = [this] { return mic; };
        hooks.requestMicrophone = [this] { return waitForAnswer(this); };
        hooks.makeRecorder = [this] {
            ++recordersMade;
            recording = std::make_shared<FakeRecordingLog>(nextRecording);
            return std::unique_ptr<MacTalkRecording>(std::make_unique<FakeTalkRecording>(clock, recording));
        };
        hooks.voiceOver = [this] { return voiceOver; };
        hooks.waitForVoiceCooldown = [this](double seconds, CancelToken token) {
            cooldownWaits.append(seconds);
            return clock.sleep(Sleeper::Seconds(seconds), std::move(token));
        };
        hooks.now = [this] { return clock.wallTime(); };
        hooks.monotonicNow = [this] { return clock.uptime(); };
        return hooks;
    }

    MacThreadModel& openThread(const SessionCard& card = threadCard())
    {
        if (!model)
            startPaired();
        thread = std::make_unique<MacThreadModel>(card, model.get(), &clock, voice);
        thread->install(voiceHooks());
        MacThreadModel::Hooks hooks;
        hooks.captureIsAllowed = [this] { return captureAllowed; };
        hooks.panelIsVisible = [this] { return panelVisible; };
        hooks.onDictationStateChanged = [this] { ++announcements; };
        thread->install(hooks);
        return *thread;
    }

    // The hub's answer to the next thread dictations.
    void dictationReply(const QJsonObject& fields, int status = 200)
    {
        QJsonObject reply{{QStringLiteral("origin"), QStringLiteral("studio")},
                          {QStringLiteral("thread"), QStringLiteral("t9")}};
        for (auto it = fields.begin(); it != fields.end(); ++it)
            reply.insert(it.key(), it.value());
        hub.on("POST", QStringLiteral("/v1/thread/dictate")).reply(HubReply::json(reply, status));
    }
    void dictationWords(const QString& words) { dictationReply({{QStringLiteral("transcript"), words}}); }
    qsizetype dictations() const { return hub.requests("POST", QStringLiteral("/v1/thread/dictate")).size(); }
    // The "on" of every listening report so far.
    QList<bool> listeningReports() const
    {
        QList<bool> reports;
        for (const HubRequest& request : hub.requests("POST", QStringLiteral("/v1/listening")))
            reports.append(QJsonDocument::fromJson(request.body).object().value(QStringLiteral("on")).toBool());
        return reports;
    }

    // Waits until the transcription has ended one way or the other.
    bool transcribed() { return waitUntil([this] { return thread->dictationState() != State::transcribing; }); }

    // Dictates `words` by holding the button and waits for the draft.
    void dictate(const QString& words)
    {
        dictationWords(words);
        thread->dictationPressBegan();
        advance(0.6);
        thread->dictationPressEnded();
        ASSERT_TRUE(transcribed());
    }

    // Answers the microphone question once it is asked, and lets the answer be taken.
    void answerMicrophone(bool granted)
    {
        ASSERT_TRUE(waitUntil([this] { return questionsWaiting > 0; }));
        grantMicrophone = granted;
        Q_EMIT microphoneQuestion.finished();
        ASSERT_TRUE(waitUntil([this] { return questionsWaiting == 0; }));
        advance(0);
    }

    static QCoro::Task<bool> waitForAnswer(ThreadDictationFixture* fixture)
    {
        ++fixture->questionsWaiting;
        co_await SignalWait(&fixture->microphoneQuestion, &TaskNotifier::finished, CancelToken());
        --fixture->questionsWaiting;
        co_return fixture->grantMicrophone;
    }

    // Events for the tables.
    static Event press() { return [](ThreadDictationFixture& f) { f.thread->dictationPressBegan(); }; }
    static Event release() { return [](ThreadDictationFixture& f) { f.thread->dictationPressEnded(); }; }
    static Event wait(double seconds) { return [seconds](ThreadDictationFixture& f) { f.advance(seconds); }; }
    static Event autoStop()
    {
        return [](ThreadDictationFixture& f) {
            if (f.recording && f.recording->onAutoStop)
                f.recording->onAutoStop();
        };
    }
    static Event answer(bool granted)
    {
        return [granted](ThreadDictationFixture& f) { f.answerMicrophone(granted); };
    }
    static Event addMore() { return [](ThreadDictationFixture& f) { f.thread->continueVoiceDraft(); }; }
    static Event escape() { return [](ThreadDictationFixture& f) { f.thread->cancelVoice(); }; }
    // The microphone of a start held back (nextRecording.holdStart) opens at last.
    static Event microphoneOpens()
    {
        return [](ThreadDictationFixture& f) {
            f.recording->answerStart();
            f.advance(0);
        };
    }
    static Event settle()
    {
        return [](ThreadDictationFixture& f) { ASSERT_TRUE(f.transcribed()); };
    }

    void run(const QList<Event>& events)
    {
        for (const Event& event : events)
            event(*this);
    }

    MacVoiceInputPrefs prefs{defaults};
    MacThreadModel::VoiceServices voice;
    std::unique_ptr<MacThreadModel> thread;

    TalkRecorder::Mic mic = TalkRecorder::Mic::granted;
    TaskNotifier microphoneQuestion;
    bool grantMicrophone = false;
    int questionsWaiting = 0;
    // What the next recorder answers; the log of the latest one made.
    FakeRecordingLog nextRecording;
    std::shared_ptr<FakeRecordingLog> recording;
    int recordersMade = 0;
    bool captureAllowed = true;
    bool panelVisible = true;
    bool voiceOver = false;
    int announcements = 0;
    QList<double> cooldownWaits;
};
