#pragma once

#include "hub/SessionCard.h"
#include "hub/ThreadMessage.h"
#include "hub/Z5Detail.h"
#include "hub/Z5Questions.h"
#include "threads/MacApprovalRequest.h"
#include "threads/MacAttentionAsk.h"
#include "threads/MacStagedPhoto.h"
#include "threads/MacThreadLightboxItem.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class MacHubModel;
class MacLocalSTTManager;
class MacTalkRecording;
class QMimeData;

// The model of one open thread: its card, composer, voice dictation, pending requests and thread
// actions. Made and cached by the threads model. Main thread only. Every published field announces
// each change (never an unchanged value) through its own signal and then changed().
class MacThreadModel final : public QObject {
    Q_OBJECT

public:
    // What the threads model installs: whether a capture may start now, whether the panel shows
    // this thread now, and who hears that dictation state changed.
    struct Hooks {
        std::function<bool()> captureIsAllowed = [] { return true; };
        std::function<bool()> panelIsVisible = [] { return true; };
        std::function<void()> onDictationStateChanged;
    };

    // The hub model must outlive the thread model or be gone before it is used.
    MacThreadModel(SessionCard card, MacHubModel* hub, QObject* parent = nullptr);
    ~MacThreadModel() override;

    void install(Hooks hooks);
    bool captureIsAllowed() const { return m_hooks.captureIsAllowed(); }
    bool panelIsVisible() const { return m_hooks.panelIsVisible(); }
    // The speech-to-text manager that transcribes this thread's dictation on the computer; none
    // leaves it to the hub. It must outlive the model.
    MacLocalSTTManager* localSTT() const { return m_localSTT; }
    void setLocalSTT(MacLocalSTTManager* manager) { m_localSTT = manager; }

    // Published fields read by the views.
    const SessionCard& card() const { return m_card; }
    // The dictation recorder while the thread's dictation records.
    MacTalkRecording* recorder() const { return m_recorder.get(); }
    const std::optional<VoiceDraft>& voice() const { return m_voice; }
    const QList<Z5Questions::Request>& z5Questions() const { return m_z5Questions; }
    const QList<MacApprovalRequest>& pendingApprovals() const { return m_pendingApprovals; }
    const std::optional<MacAttentionAsk>& pendingAsk() const { return m_pendingAsk; }
    const std::optional<Z5Detail>& z5Detail() const { return m_z5Detail; }
    // Messages sent from this Mac that the history does not show yet.
    const QList<PendingMessage>& pending() const { return m_pending; }
    // Photos staged for the next send.
    const QList<MacStagedPhoto>& stagedPhotos() const { return m_stagedPhotos; }
    // An action runs.
    bool actionBusy() const { return m_actionBusy; }
    bool isPinned() const { return m_isPinned; }

    // Published fields the views also write.
    const std::optional<MacThreadLightboxItem>& lightbox() const { return m_lightbox; }
    void setLightbox(std::optional<MacThreadLightboxItem> lightbox);
    bool showingRename() const { return m_showingRename; }
    void setShowingRename(bool showing);
    const QString& renameDraft() const { return m_renameDraft; }
    void setRenameDraft(const QString& draft);
    bool isEditingAuxiliaryTextField() const { return m_isEditingAuxiliaryTextField; }
    void setIsEditingAuxiliaryTextField(bool editing);
    const std::optional<QString>& actionNotice() const { return m_actionNotice; }
    void setActionNotice(std::optional<QString> notice);
    // The composer's text.
    const QString& draft() const { return m_draft; }
    void setDraft(const QString& draft);

    // The hub pairing generation the model was made in; its actions go nowhere after a change.
    qint64 bornGeneration() const { return m_bornGeneration; }

    // The thread can be written to: its card has a route.
    bool canReply() const;
    // canReply, and the trimmed draft is not blank.
    bool canSend() const;
    void send();
    // Answers whether the paste was handled.
    bool pasteImages(const QMimeData* data);
    // Stops dictation and drops the voice draft.
    void cancelVoice();
    // Stops the voice draft's automatic-send countdown and keeps the draft for the user.
    void pauseVoiceCountdown();
    // The agent works on the thread.
    bool isRunning() const;
    // What a restart would send: the composer's draft trimmed and cleaned, when not blank.
    std::optional<QString> restartPrompt() const;

    // Thread actions. Each throws HubError unauthorized without sending when the hub model is
    // gone, has no client or moved to another pairing since the model was made.
    QCoro::Task<> setPinned(bool pinned, bool confirmed);
    QCoro::Task<> settle(bool confirmed);
    QCoro::Task<> snooze(QDateTime until, bool confirmed);
    // "interrupt", "restart", "archive", "unarchive" or "rename".
    QCoro::Task<> performAction(QString action, std::optional<QString> text, bool confirmed);
    // With no text, restartPrompt.
    QCoro::Task<> restart(std::optional<QString> text, bool confirmed);
    // "auto", "on" or "off"; any other mode is ignored.
    QCoro::Task<> setListen(QString mode);

Q_SIGNALS:
    void cardChanged();
    void recorderChanged();
    void voiceChanged();
    void z5QuestionsChanged();
    void pendingApprovalsChanged();
    void pendingAskChanged();
    void z5DetailChanged();
    void pendingChanged();
    void stagedPhotosChanged();
    void actionBusyChanged(bool busy);
    void isPinnedChanged(bool pinned);
    void lightboxChanged();
    void showingRenameChanged(bool showing);
    void renameDraftChanged(const QString& draft);
    void isEditingAuxiliaryTextFieldChanged(bool editing);
    void actionNoticeChanged();
    void draftChanged(const QString& draft);
    // After any published field changed.
    void changed();

private:
    friend struct MacThreadModelTestPeer;

    void setRecorder(std::unique_ptr<MacTalkRecording> recorder);
    void setVoice(std::optional<VoiceDraft> voice);
    // Throws HubError unauthorized unless the hub model can still act for this thread.
    void checkCanAct() const;
    void announceDictationState() const;

    QPointer<MacHubModel> m_hub;
    qint64 m_bornGeneration = 0;
    Hooks m_hooks;
    MacLocalSTTManager* m_localSTT = nullptr;
    SessionCard m_card;
    std::unique_ptr<MacTalkRecording> m_recorder;
    std::optional<VoiceDraft> m_voice;
    QList<Z5Questions::Request> m_z5Questions;
    QList<MacApprovalRequest> m_pendingApprovals;
    std::optional<MacAttentionAsk> m_pendingAsk;
    std::optional<Z5Detail> m_z5Detail;
    QList<PendingMessage> m_pending;
    QList<MacStagedPhoto> m_stagedPhotos;
    bool m_actionBusy = false;
    bool m_isPinned = false;
    std::optional<MacThreadLightboxItem> m_lightbox;
    bool m_showingRename = false;
    QString m_renameDraft;
    bool m_isEditingAuxiliaryTextField = false;
    std::optional<QString> m_actionNotice;
    QString m_draft;
};
