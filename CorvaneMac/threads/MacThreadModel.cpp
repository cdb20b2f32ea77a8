#include "threads/MacThreadModel.h"

#include "hub/DisplayText.h"
#include "hub/HubError.h"
#include "live/MacHubModel.h"
#include "talk/MacTalkRecording.h"

#include <utility>

using namespace Qt::StringLiterals;

MacThreadModel::MacThreadModel(SessionCard card, MacHubModel* hub, QObject* parent)
    : QObject(parent),
      m_hub(hub),
      m_bornGeneration(hub ? hub->pairingGeneration() : 0),
      m_card(std::move(card)),
      m_isPinned(m_card.pinned)
{
}

MacThreadModel::~MacThreadModel() = default;

void MacThreadModel::install(Hooks hooks)
{
    m_hooks = std::move(hooks);
}

void MacThreadModel::announceDictationState() const
{
    if (m_hooks.onDictationStateChanged)
        m_hooks.onDictationStateChanged();
}

void MacThreadModel::setLightbox(std::optional<MacThreadLightboxItem> lightbox)
{
    if (m_lightbox == lightbox)
        return;
    m_lightbox = std::move(lightbox);
    Q_EMIT lightboxChanged();
    Q_EMIT changed();
}

void MacThreadModel::setShowingRename(bool showing)
{
    if (m_showingRename == showing)
        return;
    m_showingRename = showing;
    Q_EMIT showingRenameChanged(showing);
    Q_EMIT changed();
}

void MacThreadModel::setRenameDraft(const QString& draft)
{
    if (m_renameDraft == draft)
        return;
    m_renameDraft = draft;
    Q_EMIT renameDraftChanged(draft);
    Q_EMIT changed();
}

void MacThreadModel::setIsEditingAuxiliaryTextField(bool editing)
{
    if (m_isEditingAuxiliaryTextField == editing)
        return;
    m_isEditingAuxiliaryTextField = editing;
    Q_EMIT isEditingAuxiliaryTextFieldChanged(editing);
    Q_EMIT changed();
}

void MacThreadModel::setActionNotice(std::optional<QString> notice)
{
    if (m_actionNotice == notice)
        return;
    m_actionNotice = std::move(notice);
    Q_EMIT actionNoticeChanged();
    Q_EMIT changed();
}

void MacThreadModel::setDraft(const QString& draft)
{
    if (m_draft == draft)
        return;
    m_draft = draft;
    Q_EMIT draftChanged(draft);
    Q_EMIT changed();
}

void MacThreadModel::setRecorder(std::unique_ptr<MacTalkRecording> recorder)
{
    if (!m_recorder && !recorder)
        return;
    m_recorder = std::move(recorder);
    Q_EMIT recorderChanged();
    Q_EMIT changed();
}

void MacThreadModel::setVoice(std::optional<VoiceDraft> voice)
{
    if (m_voice == voice)
        return;
    m_voice = std::move(voice);
    Q_EMIT voiceChanged();
    Q_EMIT changed();
}

bool MacThreadModel::canReply() const
{
    return m_card.route.has_value();
}

bool MacThreadModel::canSend() const
{
    return canReply() && !m_draft.trimmed().isEmpty();
}

// Sending and staging photos come with the thread's message pipeline.
void MacThreadModel::send() {}

bool MacThreadModel::pasteImages(const QMimeData*)
{
    return false;
}

void MacThreadModel::cancelVoice()
{
    if (m_recorder)
        m_recorder->cancel();
    setRecorder(nullptr);
    setVoice(std::nullopt);
    announceDictationState();
}

// A paused countdown never resumes by itself.
void MacThreadModel::pauseVoiceCountdown()
{
    if (!m_voice || !m_voice->ends)
        return;
    VoiceDraft paused = *m_voice;
    paused.ends.reset();
    paused.countdownPaused = true;
    setVoice(std::move(paused));
    announceDictationState();
}

bool MacThreadModel::isRunning() const
{
    return m_card.status == u"running"_s;
}

std::optional<QString> MacThreadModel::restartPrompt() const
{
    const QString trimmed = m_draft.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return sanitizedDisplayText(trimmed);
}

void MacThreadModel::checkCanAct() const
{
    if (!m_hub || !m_hub->client() || m_hub->pairingGeneration() != m_bornGeneration)
        throw HubError::unauthorized();
}

// The hub calls of the thread actions come with the thread's action pipeline; until then an
// action that may act sends nothing and changes nothing.
QCoro::Task<> MacThreadModel::setPinned(bool, bool)
{
    checkCanAct();
    co_return;
}

QCoro::Task<> MacThreadModel::settle(bool)
{
    checkCanAct();
    co_return;
}

QCoro::Task<> MacThreadModel::snooze(QDateTime, bool)
{
    checkCanAct();
    co_return;
}

QCoro::Task<> MacThreadModel::performAction(QString, std::optional<QString>, bool)
{
    checkCanAct();
    co_return;
}

QCoro::Task<> MacThreadModel::restart(std::optional<QString> text, bool confirmed)
{
    co_await performAction(u"restart"_s, text ? std::move(text) : restartPrompt(), confirmed);
}

QCoro::Task<> MacThreadModel::setListen(QString)
{
    co_return;
}
