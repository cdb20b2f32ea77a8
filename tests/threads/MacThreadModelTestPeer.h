#pragma once

#include "threads/MacThreadModel.h"

#include "talk/MacTalkRecording.h"

// Gives a thread model the unsent work that its send, photo and dictation paths would leave.
struct MacThreadModelTestPeer {
    static void setVoice(MacThreadModel& model, std::optional<VoiceDraft> voice) { model.setVoice(std::move(voice)); }
    static void setRecorder(MacThreadModel& model, std::unique_ptr<MacTalkRecording> recorder)
    {
        model.setRecorder(std::move(recorder));
    }
    static void setPhotoError(MacThreadModel& model, std::optional<QString> error) { model.setPhotoError(std::move(error)); }
    static void setProblem(MacThreadModel& model, std::optional<ThreadProblem> problem) { model.setProblem(std::move(problem)); }
    static void addPending(MacThreadModel& model, PendingMessage message) { model.m_pending.append(std::move(message)); }
    // A delivery was confirmed: the model waits for the agent's reply.
    static void awaitReply(MacThreadModel& model)
    {
        model.m_awaitingReply = true;
        model.m_assistantMark = model.currentAssistantMark();
    }
    // A voice message was delivered or queued at `at`, monotonic seconds.
    static void voiceSent(MacThreadModel& model, double at) { model.m_lastVoiceSentAt = at; }
    static void addStagedPhoto(MacThreadModel& model, MacStagedPhoto photo)
    {
        model.m_stagedPhotos.append(std::move(photo));
    }
};
