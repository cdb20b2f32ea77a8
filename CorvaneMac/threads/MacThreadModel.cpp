/*
 * Keeps the state of one thread and announces its changes. The setters written out here store a
 * new value, then emit the field's own signal and changed(); the others pass the field and its
 * signal to publish(). Whether the thread runs, when the next read is due and which send modes are
 * offered are worked out on demand from those fields, so they need no updating. Two fields affect
 * others: setVoice() can move the dictation state, and reconcilePending() checks the pending
 * messages and the awaited reply against the current messages.
 */
#include "threads/MacThreadModel.h"

#include "hub/DisplayText.h"
#include "hub/HubError.h"
#include "live/MacHubModel.h"
#include "platform/RawValue.h"
#include "platform/SystemClock.h"
#include "platform/TimerSleeper.h"
#include "talk/TalkHold.h"
#include "talk/MacTalkRecording.h"
#include "threads/ThreadMessages.h"
#include "threads/detail/Publish.h"

#include <algorithm>
#include <limits>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Pairs each mode with the text rawValue() returns. A new SendMode needs an entry here, and the
// array size must grow with it.
constexpr std::array<RawCase<MacThreadModel::SendMode>, 3> SendModes{{
    {MacThreadModel::SendMode::queue, u"queue"},
    {MacThreadModel::SendMode::steer, u"steer"},
    {MacThreadModel::SendMode::restart, u"restart"},
}};

// Both intervals are in the unit of the clock's uptime, which readIsDue() measures them against.
constexpr double BusyRefreshInterval = 4;
constexpr double IdleRefreshInterval = 15;
// Uptime minus this is infinite, so a read is due whatever the uptime and the interval.
constexpr double DistantPast = -std::numeric_limits<double>::infinity();

// Built on first use and kept until the program ends, so models created without a clock can share
// it.
const Clock& systemClock()
{
    static const SystemClock clock;
    return clock;
}

Sleeper& timerSleeper()
{
    static TimerSleeper sleeper;
    return sleeper;
}

}  // namespace

QString MacThreadModel::rawValue(SendMode mode)
{
    return rawCaseOf(SendModes, mode).raw.toString();
}

// The hub may be null, and the generation is then 0. The later initialisers read m_card because
// the parameter has been moved from by then, so m_card must stay declared before the members that
// take their value from it.
MacThreadModel::MacThreadModel(SessionCard card, MacHubModel* hub, const Clock* clock, VoiceServices voice,
                               QObject* parent)
    : QObject(parent),
      m_hub(hub),
      m_clock(clock ? *clock : systemClock()),
      m_bornGeneration(hub ? hub->pairingGeneration() : 0),
      m_voicePrefs(voice.prefs),
      m_voiceSleeper(voice.sleeper ? *voice.sleeper : timerSleeper()),
      m_card(std::move(card)),
      m_status(m_card.status),
      m_loaded(!m_card.readable),  // nothing to read: no loading state to show
      m_isArchived(m_card.archived),
      m_lastRead(DistantPast),
      m_isPinned(m_card.pinned)
{
    m_voiceHooks = makeVoiceHooks(voice);
}

// Work still running finds the model gone; only the waits are cut short.
MacThreadModel::~MacThreadModel()
{
    // Goes through pointers to the slots, so the tasks themselves are cancelled and not copies; a
    // slot may be empty.
    for (const std::optional<AsyncTask>* task : {&m_dictation.task, &m_dictation.countdownTask, &m_dictation.timerTask}) {
        if (*task)
            (*task)->cancel();
    }
    if (m_recorder)
        m_recorder->cancel();
}

void MacThreadModel::install(Hooks hooks)
{
    m_hooks = std::move(hooks);
}

void MacThreadModel::install(VoiceHooks hooks)
{
    // Replaces the constructor's hooks as a whole: one left empty in the new set is not filled
    // from the old.
    m_voiceHooks = std::move(hooks);
}

void MacThreadModel::announceDictationState() const
{
    if (m_hooks.onDictationStateChanged)
        m_hooks.onDictationStateChanged();
}

void MacThreadModel::setLightbox(std::optional<MacThreadLightboxItem> lightbox)
{
    // Items compare by id alone, so opening the same image again under a fresh id is a change,
    // while a new title under the same id is not.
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
    // Stored before the signals, so a slot reading the model sees the new value, and one that sets
    // the same value again stops at the check above.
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
    // Recorders are not compared: only null to null is quiet, and swapping one recorder for
    // another is announced.
    if (!m_recorder && !recorder)
        return;
    // The previous recorder is destroyed here, so no pointer to it may be used afterwards.
    m_recorder = std::move(recorder);
    Q_EMIT recorderChanged();
    Q_EMIT changed();
}

void MacThreadModel::setVoice(std::optional<VoiceDraft> voice)
{
    // An equal draft returns before the dictation state is considered, so setting the same draft
    // again does not move that state.
    if (m_voice == voice)
        return;
    m_voice = std::move(voice);
    // Outside a recording or a microphone question, the dictation stands where its draft does,
    // whoever set it (a voice message the hub wants confirmed comes back this way).
    if (m_dictation.state != ThreadDictationState::recording && m_dictation.state != ThreadDictationState::asking)
        enterDictationState(ThreadDictation::reviewStateOf(m_voice));
    // Emitted after the state was entered, so outside a recording or microphone question listeners
    // find draft and state in agreement.
    Q_EMIT voiceChanged();
    Q_EMIT changed();
}

void MacThreadModel::setDictationNotice(std::optional<QString> notice)
{
    publish(*this, m_dictationNotice, std::move(notice), &MacThreadModel::dictationNoticeChanged);
}

void MacThreadModel::setLiveLevel(double level)
{
    publish(*this, m_liveLevel, level, &MacThreadModel::liveLevelChanged);
}

void MacThreadModel::setLivePartial(const QString& partial)
{
    publish(*this, m_livePartial, partial, &MacThreadModel::livePartialChanged);
}

void MacThreadModel::setIsContinuingDictation(bool continuing)
{
    publish(*this, m_isContinuingDictation, continuing, &MacThreadModel::isContinuingDictationChanged);
}

void MacThreadModel::setSendMode(SendMode mode)
{
    publish(*this, m_sendMode, mode, &MacThreadModel::sendModeChanged);
}

void MacThreadModel::setCard(SessionCard card)
{
    publish(*this, m_card, std::move(card), &MacThreadModel::cardChanged);
}

void MacThreadModel::setMessages(QList<ThreadMessage> messages)
{
    publish(*this, m_messages, std::move(messages), &MacThreadModel::messagesChanged);
}

void MacThreadModel::setDelegates(QList<ThreadDelegate> delegates)
{
    publish(*this, m_delegates, std::move(delegates), &MacThreadModel::delegatesChanged);
}

void MacThreadModel::setStatus(std::optional<QString> status)
{
    publish(*this, m_status, std::move(status), &MacThreadModel::statusChanged);
}

void MacThreadModel::setLoaded(bool loaded)
{
    publish(*this, m_loaded, loaded, &MacThreadModel::loadedChanged);
}

void MacThreadModel::setProblem(std::optional<Problem> problem)
{
    publish(*this, m_problem, std::move(problem), &MacThreadModel::problemChanged);
}

void MacThreadModel::setRichCards(QList<MacThreadRichCard> cards)
{
    publish(*this, m_richCards, std::move(cards), &MacThreadModel::richCardsChanged);
}

void MacThreadModel::setIsArchived(bool archived)
{
    publish(*this, m_isArchived, archived, &MacThreadModel::isArchivedChanged);
}

void MacThreadModel::setIsPinned(bool pinned)
{
    if (m_isPinned == pinned)
        return;
    m_isPinned = pinned;
    Q_EMIT isPinnedChanged(pinned);
    Q_EMIT changed();
}

void MacThreadModel::setZ5Detail(std::optional<Z5Detail> detail)
{
    publish(*this, m_z5Detail, std::move(detail), &MacThreadModel::z5DetailChanged);
}

void MacThreadModel::setZ5Questions(QList<Z5Questions::Request> questions)
{
    publish(*this, m_z5Questions, std::move(questions), &MacThreadModel::z5QuestionsChanged);
}

void MacThreadModel::setPendingAsk(std::optional<MacAttentionAsk> ask)
{
    publish(*this, m_pendingAsk, std::move(ask), &MacThreadModel::pendingAskChanged);
}

void MacThreadModel::setPendingApprovals(QList<MacApprovalRequest> approvals)
{
    publish(*this, m_pendingApprovals, std::move(approvals), &MacThreadModel::pendingApprovalsChanged);
}

void MacThreadModel::setPending(QList<PendingMessage> pending)
{
    publish(*this, m_pending, std::move(pending), &MacThreadModel::pendingChanged);
}

// Derived values.

void MacThreadModel::makeReadDue()
{
    m_lastRead = DistantPast;
}

MacHubModel* MacThreadModel::hub() const
{
    return m_hub;
}

bool MacThreadModel::readIsDue() const
{
    // With the last read at 100, a running thread is due at 104 and an idle one at 115. The
    // interval is taken afresh at each call, so an idle thread that starts running at 106 is due
    // at once.
    return m_clock.uptime() - m_lastRead >= refreshInterval();
}

double MacThreadModel::refreshInterval() const
{
    // A message still being sent counts as activity even if the thread is not running, which
    // shortens the interval from 15 to 4.
    const bool sending = std::any_of(m_pending.cbegin(), m_pending.cend(), [](const PendingMessage& entry) {
        return std::holds_alternative<PendingMessage::Sending>(entry.state);
    });
    return isRunning() || sending ? BusyRefreshInterval : IdleRefreshInterval;
}

bool MacThreadModel::canReply() const
{
    // Only a thread known to be gone blocks the reply; a problem of another kind leaves it open as
    // long as the card has a route.
    return m_card.route.has_value() && !(m_problem && m_problem->kind == Problem::Kind::gone);
}


bool MacThreadModel::isRunning() const
{
    // An awaited reply counts as running only while no status is known; once there is one, it
    // decides alone.
    return m_status == u"running"_s || (m_awaitingReply && !m_status);
}

bool MacThreadModel::offersAction(const QString& action) const
{
    // A thread that is not running offers nothing, even if its last detail still lists actions.
    // The order matters, as each optional is tested before it is read.
    return isRunning() && m_z5Detail && m_z5Detail->actions && m_z5Detail->actions->contains(action);
}

bool MacThreadModel::canInterrupt() const
{
    return offersAction(u"interrupt"_s);
}

bool MacThreadModel::canSteer() const
{
    return offersAction(u"steer"_s);
}

bool MacThreadModel::canRestart() const
{
    return offersAction(u"restart"_s);
}

QList<MacThreadModel::SendMode> MacThreadModel::availableSendModes() const
{
    // Queue is there unconditionally, so the list is never empty. A running thread whose detail
    // lists only restart gives queue, restart.
    QList<SendMode> modes{SendMode::queue};
    if (canSteer())
        modes.append(SendMode::steer);
    if (canRestart())
        modes.append(SendMode::restart);
    return modes;
}

// Pending messages.

int MacThreadModel::seenBeforeCount(const QString& text) const
{
    // The leading :: picks the free function; without it the name would find this one-parameter
    // member and the call would not compile.
    return ::seenBeforeCount(m_messages, text);
}

QString MacThreadModel::currentAssistantMark() const
{
    return assistantMark(m_messages);
}

void MacThreadModel::reconcilePending()
{
    // Works on the messages held now, so new ones must be set before this is called.
    setPending(pendingNotYetShown(m_pending, m_messages));
    // A changed assistant mark ends the wait. The flag is cleared without a signal, yet with no
    // status known it turns isRunning() false, and the refresh interval returns to 15 unless a
    // message is still being sent.
    if (m_awaitingReply && currentAssistantMark() != m_assistantMark)
        m_awaitingReply = false;
}
