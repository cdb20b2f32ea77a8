// The talk controller's state: construction, its published fields, the phases and their queries,
// cancellation, the recipients, the current hub, the locked-screen refusal and the microphone.

#include "talk/MacPushToTalk.h"

#include "hub/DisplayText.h"
#include "platform/ApplicationInputMonitor.h"
#include "platform/Clock.h"
#include "platform/StringTable.h"
#include "platform/UserDefaults.h"
#include "talk/MacHotKey.h"
#include "talk/RecipientChoices.h"
#include "talk/TalkHold.h"

#include <utility>

namespace {

// An identifier that cleaning would alter is refused rather than repaired, because the cleaned
// text would no longer be the identifier it came from.
bool isClean(const QString& identifier)
{
    return !identifier.isEmpty() && sanitizedDisplayText(identifier) == identifier;
}

}  // namespace

// The stored settings go straight into the fields, not through publish, so construction announces
// nothing. The hot key is not made until attach.
MacPushToTalk::MacPushToTalk(UserDefaults& defaults, const Clock& clock, Sleeper& sleeper, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_clock(clock)
    , m_sleeper(sleeper)
    , m_shortcutEnabled(defaults.boolValue(ShortcutEnabledKey).valueOr(true))
    , m_shortcutKey(parseTalkShortcutKey(defaults.stringValue(ShortcutKeyKey).valueOr(QString()))
                        .value_or(MacTalkShortcutKey::rightOption))
{
}

MacPushToTalk::~MacPushToTalk()
{
    // The cycle's tasks end at their next step; reports of the listening beat already made go out.
    if (m_work)
        m_work->cancel();
    if (m_timer)
        m_timer->cancel();
    if (m_countdownChecks)
        m_countdownChecks->cancel();
    if (m_recovery)
        m_recovery->cancel();
    if (m_recorder)
        m_recorder->cancel();
}

double MacPushToTalk::monotonicNow() const
{
    return m_clock.uptime();
}

QDateTime MacPushToTalk::wallTime() const
{
    return m_clock.wallTime();
}

void MacPushToTalk::install(MacTalkHooks hooks)
{
    m_hooks = std::move(hooks);
}

void MacPushToTalk::setPhase(Phase phase)
{
    publish(m_phase, phase, &MacPushToTalk::phaseChanged);
}

void MacPushToTalk::setNotice(const QString& notice)
{
    publish(m_notice, notice, &MacPushToTalk::noticeChanged);
}

void MacPushToTalk::setShortcutEscapeHeld(bool held)
{
    publish(m_shortcutEscapeHeld, held, &MacPushToTalk::shortcutEscapeHeldChanged);
}

void MacPushToTalk::setPanelIsKey(bool key)
{
    publish(m_panelIsKey, key, &MacPushToTalk::panelIsKeyChanged);
}

void MacPushToTalk::attach(std::function<std::shared_ptr<MacTalkHub>()> client, std::function<void()> openFromShortcut)
{
    m_client = std::move(client);
    m_openFromShortcut = std::move(openFromShortcut);
    // A later attach replaces both callbacks but keeps the hot key made the first time.
    if (!m_hotKey)
        m_hotKey = makeHotKey();
    if (m_shortcutEnabled)
        registerShortcut();
}

void MacPushToTalk::cancel()
{
    // Moving the number on makes every step that still holds the old one stale: requestMicrophone,
    // for example, compares it after its wait and then changes nothing.
    ++m_generation;
    if (m_work)
        m_work->cancel();
    if (m_opening)
        m_opening->cancel();
    if (m_recorder) {
        m_recorder->cancel();
        m_recorder.reset();
    }
    // The phase is published last, so whoever reacts to idle finds the recorder gone, the cycle's
    // state cleared and the notice empty.
    resetTalkState();
    setNotice(QString());
    setPhase(Phase::idle);
}

void MacPushToTalk::noticeStep(const QString& text)
{
    // Unlike cancel, this leaves the generation as it is. The text is set before the phase, so a
    // listener to phaseChanged can already read it.
    resetTalkState();
    setNotice(sanitizedDisplayLines(text));
    setPhase(Phase::notice);
}

QList<SessionCard> MacPushToTalk::eligibleRecipients() const
{
    QList<SessionCard> eligible;
    for (const SessionCard& card : m_hooks.eligibleSessions()) {
        // The origin and thread together address a session, so both must pass; a route alone is
        // not enough.
        if (card.route && card.online != false && isClean(card.origin) && isClean(card.thread))
            eligible.append(card);
    }
    return eligible;
}

std::optional<SessionCard> MacPushToTalk::matchingEligibleRecipient(const SessionCard& card) const
{
    // The leading :: is needed because the member of the same name hides the free function here.
    // The eligible list is built anew on each call, so a card that has since gone offline finds no
    // match.
    return ::matchingEligibleRecipient(card, eligibleRecipients());
}

std::shared_ptr<MacTalkHub> MacPushToTalk::currentHub() const
{
    std::shared_ptr<MacTalkHub> hub = m_client();
    // The client is asked each time and its pairing compared with the one remembered for the
    // cycle. If the pairing changes in mid-capture the answer becomes null, and later steps stop
    // instead of reaching another hub.
    if (!hub || !m_pairing || hub->pairing() != *m_pairing)
        return nullptr;
    return hub;
}

void MacPushToTalk::refuseLocked()
{
    // This comes before the notice is set because cancel empties it. From recording, cancel leads
    // to idle, then the text is set and the phase becomes notice; from choose, nothing is
    // cancelled and only the text changes.
    if (isMicFlowActive())
        cancel();
    setNotice(unlockNotice());
    // Every surface that follows the phase shows the refusal; a draft under review or a send in
    // progress keeps its phase, so nothing of it is lost.
    if (m_phase == Phase::idle)
        setPhase(Phase::notice);
}

void MacPushToTalk::clearUnlockNotice()
{
    // The notice is recognised by its text, so any other message shown meanwhile stays.
    if (m_notice != unlockNotice())
        return;
    setNotice(QString());
    if (m_phase == Phase::notice)
        setPhase(Phase::idle);
}

bool MacPushToTalk::isMicFlowActive() const
{
    return isMicFlowPhase(m_phase);
}

bool MacPushToTalk::isTalkProtected() const
{
    return isProtectedPhase(m_phase);
}

bool MacPushToTalk::canDismissNotice() const
{
    return noticeIsDismissible(m_phase, m_notice);
}

void MacPushToTalk::dismissNotice()
{
    // The phase is not checked here; whether a notice may be dismissed is decided by
    // canDismissNotice.
    setNotice(QString());
    setPhase(Phase::idle);
}

bool MacPushToTalk::choiceNeedsPanel() const
{
    return m_phase == Phase::choose && m_startedFromShortcut && !m_panelIsKey && !m_counting;
}

bool MacPushToTalk::canResend() const
{
    if (!m_unresolvedDelivery)
        return false;
    // An ordinary draft can be sent again as soon as its delivery is unresolved; a held card
    // answer also needs its card to be open.
    if (!m_suggestion || !m_suggestion->heldAnswer)
        return true;
    return m_unconfirmedCardIsOpen;
}

bool MacPushToTalk::isMicFlowPhase(Phase phase)
{
    // With no default case, a compiler that checks enum switches can point out a phase added later
    // but not sorted here.
    switch (phase) {
    case Phase::permission:
    case Phase::opening:
    case Phase::recording:
    case Phase::thinking:
        return true;
    case Phase::idle:
    case Phase::choose:
    case Phase::sending:
    case Phase::notice:
        return false;
    }
    return false;
}

bool MacPushToTalk::isProtectedPhase(Phase phase)
{
    // This leaves only idle and notice unprotected.
    return isMicFlowPhase(phase) || phase == Phase::choose || phase == Phase::sending;
}

bool MacPushToTalk::noticeIsDismissible(Phase phase, const QString& notice)
{
    // Both lasting notices are told apart by exact text. The microphone one is shown through
    // noticeStep, which cleans it, so its wording must be such that cleaning leaves it unchanged.
    return phase == Phase::notice && notice != unlockNotice() && notice != microphonePermissionNotice();
}

QString MacPushToTalk::unlockNotice()
{
    return localized("Unlock to talk");
}

QString MacPushToTalk::microphonePermissionNotice()
{
    return localized("Allow Corvane in System Settings \u2192 Privacy & Security \u2192 Microphone.");
}

void MacPushToTalk::openCapture(std::optional<SessionCard> card)
{
    publish(m_lockedRecipient, std::move(card), &MacPushToTalk::lockedRecipientChanged);
    setNotice(QString());
    // Nothing is recorded yet: the phase asks the view showing it for the next step,
    // beginRecording for opening and requestMicrophoneIfNeeded for permission.
    switch (m_hooks.mic()) {
    case TalkRecorder::Mic::denied:
        noticeStep(microphonePermissionNotice());
        return;
    case TalkRecorder::Mic::granted:
        setPhase(Phase::opening);
        return;
    case TalkRecorder::Mic::undetermined:
        setPhase(Phase::permission);
        return;
    }
}

void MacPushToTalk::requestMicrophoneIfNeeded()
{
    // The view may call this repeatedly; m_work, once set, keeps a second request from starting in
    // the same cycle.
    if (m_phase != Phase::permission || m_work || !currentHub())
        return;
    if (!m_hooks.captureIsAllowed()) {
        refuseLocked();
        return;
    }
    const qint64 generation = m_generation;
    // The static coroutine takes its arguments by value, so the weak pointer and the generation
    // live in its own frame while it waits.
    m_work = AsyncTask::start("microphone permission", [self = QPointer(this), generation](CancelToken token) {
        return requestMicrophone(self, generation, std::move(token));
    });
}

QCoro::Task<> MacPushToTalk::requestMicrophone(QPointer<MacPushToTalk> self, qint64 generation, CancelToken token)
{
    if (!self)
        co_return;
    // The hook is copied because install may replace it, or the controller may go away, while the
    // request is suspended.
    const std::function<QCoro::Task<bool>()> request = self->m_hooks.requestMicrophone;
    const bool granted = co_await request();
    // The answer can come much later, so everything is checked again. The pointer comes first,
    // since the other checks read through it.
    if (!self || token.isCancelled() || self->m_generation != generation || !self->currentHub())
        co_return;
    // The capture that asked is not resumed: the user presses again.
    self->noticeStep(granted ? localized("Now tap the button to talk") : microphonePermissionNotice());
}
