#pragma once

#include "platform/AsyncTask.h"
#include "platform/SignalWait.h"
#include "support/HookChange.h"
#include "support/WaitUntil.h"
#include "talk/TalkReviewFixture.h"

#include <QJsonObject>

// The talk controller of the fixture, talking to the local test hub; the computer transcribes a
// capture to `localText` when it is set, once `transcriptionHeld` is cleared.
class TalkOverTestHub : public TalkReviewFixture {
protected:
    TalkOverTestHub()
    {
        localHub.on("POST", QStringLiteral("/v1/listening"))
            .reply(HubReply::json(QJsonObject{{QStringLiteral("ok"), true}}));
        changeHooks(talk, [this](MacTalkHooks& hooks) {
            hooks.transcribe = [this](MacLocalTranscriptionRequest request, CancelToken) {
                return transcription(std::move(request));
            };
        });
    }
    ~TalkOverTestHub() override { talk.cancel(); }

    QCoro::Task<std::optional<MacLocalTranscript>> transcription(MacLocalTranscriptionRequest request)
    {
        transcribed.append(request);
        if (transcriptionHeld)
            co_await SignalWait(&transcriptionGate, &TaskNotifier::finished, CancelToken());
        if (!localText)
            co_return std::nullopt;
        co_return MacLocalTranscript{*localText, false, MacLocalTranscript::WhisperEngine};
    }
    void releaseTranscription()
    {
        transcriptionHeld = false;
        Q_EMIT transcriptionGate.finished();
    }

    // Records a clip and finishes it; its processing starts.
    void record()
    {
        startRecording();
        advance(0.5);
        talk.finishRecording();
        ASSERT_EQ(talk.phase(), MacPushToTalk::Phase::thinking);
    }
    // Records a clip and waits until the hub's answer has been applied.
    void recordAndProcess()
    {
        record();
        waitUntil([this] { return talk.phase() != MacPushToTalk::Phase::thinking; });
    }
    qsizetype sent(const char* method, const QString& path) const { return localHub.requests(method, path).size(); }
    qsizetype uploads() const { return sent("POST", QStringLiteral("/v1/utterance")); }
    qsizetype routings() const { return sent("POST", QStringLiteral("/v1/route")); }
    // The delivery key the capture's upload carried.
    QString uploadKey() const
    {
        const QList<HubRequest> made = localHub.requests("POST", QStringLiteral("/v1/utterance"));
        return made.isEmpty() ? QString() : QString::fromLatin1(made.last().header("Idempotency-Key").value_or(""));
    }

    std::optional<QString> localText;
    bool transcriptionHeld = false;
    TaskNotifier transcriptionGate;
    QList<MacLocalTranscriptionRequest> transcribed;
};
