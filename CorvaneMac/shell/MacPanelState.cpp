/*
 * Keeps the main panel's page stack, visibility and shared flags, and turns navigation requests
 * into changes of them plus calls to the installed hooks. The flag setters store a value and emit
 * its signal only when it differs; the navigation methods are built from those setters. The stack
 * moves on two paths: requests such as open, push and goBack, and talk phases, which
 * followTalkPhase turns into a talk page pushed, swapped or popped. goBack and dismiss deal with a
 * shown sheet before they touch the page or the panel.
 */
#include "shell/MacPanelState.h"

#include "platform/StringTable.h"

#include <QGuiApplication>
#include <QStyleHints>

namespace {

// Stores the value and tells whether it differed, so that a second setPin(true) in a row emits
// nothing.
template<typename T>
bool assign(T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

bool isTalkPage(MacPanelPage page)
{
    return page == MacPanelPage::capture || page == MacPanelPage::review;
}

bool isPairingPage(MacPanelPage page)
{
    return page == MacPanelPage::pairing || page == MacPanelPage::verify;
}

// No value means that the phase has no page of its own, which followTalkPhase takes as the cue to
// leave a talk page.
std::optional<MacPanelPage> talkPageOf(MacTalkPhase phase)
{
    switch (phase) {
    case MacTalkPhase::permission:
    case MacTalkPhase::opening:
    case MacTalkPhase::recording:
    case MacTalkPhase::thinking:
        return MacPanelPage::capture;
    case MacTalkPhase::choose:
    case MacTalkPhase::sending:
        return MacPanelPage::review;
    case MacTalkPhase::idle:
    case MacTalkPhase::notice:
        break;
    }
    return std::nullopt;
}

}  // namespace

QString statusMenuTitle(MacStatusMenuAction action)
{
    switch (action) {
    case MacStatusMenuAction::open:
        return localized("Open Corvane");
    case MacStatusMenuAction::playback:
        return localized("Playback\u2026");
    case MacStatusMenuAction::threads:
        return localized("Threads\u2026");
    case MacStatusMenuAction::keepOpen:
        return localized("Keep Open", "MacPolish");
    case MacStatusMenuAction::settings:
        return localized("Settings\u2026");
    case MacStatusMenuAction::health:
        return localized("Health");
    case MacStatusMenuAction::quit:
        return localized("Quit Corvane");
    }
    Q_UNREACHABLE();
    return {};
}

double systemDoubleClickInterval()
{
    // Qt reports milliseconds and callers expect seconds: 500 becomes 0.5.
    return QGuiApplication::styleHints()->mouseDoubleClickInterval() / 1000.0;
}

MacPanelState::MacPanelState(MacPanelPage page, const Clock& clock, Sleeper& sleeper, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_sleeper(sleeper)
    , m_entries{newEntry(page, std::nullopt)}
{
}

MacPanelState::~MacPanelState()
{
    m_confirmArmTask.cancel();
}

void MacPanelState::install(MacPanelStateHooks hooks)
{
    m_hooks = std::move(hooks);
}

QString MacPanelState::title(MacPanelPage page)
{
    switch (page) {
    case MacPanelPage::home:
        return localized("Corvane");
    case MacPanelPage::playback:
        return localized("Playback");
    case MacPanelPage::settings:
        return localized("Settings");
    case MacPanelPage::health:
        return localized("Health");
    case MacPanelPage::pairing:
        return localized("Pair with your hub");
    case MacPanelPage::pairPhone:
        return localized("Pair iPhone");
    case MacPanelPage::verify:
        return localized("Verify hub address");
    case MacPanelPage::capture:
        return localized("Talk");
    case MacPanelPage::review:
        return localized("Review voice message");
    case MacPanelPage::threads:
        return localized("Threads");
    case MacPanelPage::thread:
        return localized("Thread");
    case MacPanelPage::newThread:
        return localized("New Thread");
    case MacPanelPage::needs:
        return localized("Needs you");
    }
    Q_UNREACHABLE();
    return {};
}

MacPanelState::Entry MacPanelState::newEntry(MacPanelPage page, const std::optional<QString>& invoker)
{
    // The fresh id makes an entry differ from an earlier one even when page and invoker are the
    // same.
    return {QUuid::createUuid(), page, invoker};
}

// Published fields ----------------------------------------------------------------------------

void MacPanelState::setEntries(QList<Entry> entries)
{
    m_entries = std::move(entries);
    Q_EMIT entriesChanged();
}

void MacPanelState::setSheet(std::optional<MacPanelConfirmation> sheet)
{
    // Must be worked out before the move below overwrites the old sheet. Sheets are told apart by
    // id, so a new value with the same id is stored without a signal.
    const bool changed = sheet.has_value() != m_sheet.has_value() || (sheet && sheet->id != m_sheet->id);
    m_sheet = std::move(sheet);
    if (changed)
        Q_EMIT sheetChanged();
}

void MacPanelState::setSheetFocus(SheetFocus focus)
{
    if (assign(m_sheetFocus, focus))
        Q_EMIT sheetFocusChanged(focus);
}

void MacPanelState::setVisible(bool visible)
{
    if (assign(m_visible, visible))
        Q_EMIT visibleChanged(visible);
}

void MacPanelState::setOccluded(bool occluded)
{
    if (assign(m_occluded, occluded))
        Q_EMIT occludedChanged(occluded);
}

void MacPanelState::setFocused(bool focused)
{
    if (assign(m_focused, focused))
        Q_EMIT focusedChanged(focused);
}

void MacPanelState::setPairingWork(bool pairingWork)
{
    if (assign(m_pairingWork, pairingWork))
        Q_EMIT pairingWorkChanged(pairingWork);
}

void MacPanelState::setModalOpen(bool modalOpen)
{
    if (assign(m_modalOpen, modalOpen))
        Q_EMIT modalOpenChanged(modalOpen);
}

void MacPanelState::setPin(bool pin)
{
    if (assign(m_pin, pin))
        Q_EMIT pinChanged(pin);
}

void MacPanelState::setDetached(bool detached)
{
    if (assign(m_detached, detached))
        Q_EMIT detachedChanged(detached);
}

void MacPanelState::setPointerInside(bool pointerInside)
{
    if (assign(m_pointerInside, pointerInside))
        Q_EMIT pointerInsideChanged(pointerInside);
}

void MacPanelState::setSpeakerPickerOpen(bool open)
{
    if (assign(m_speakerPickerOpen, open))
        Q_EMIT speakerPickerOpenChanged(open);
}

void MacPanelState::setSpeakersExpanded(bool expanded)
{
    if (assign(m_speakersExpanded, expanded))
        Q_EMIT speakersExpandedChanged(expanded);
}

void MacPanelState::setFocusID(const std::optional<QString>& focusID)
{
    if (assign(m_focusID, focusID))
        Q_EMIT focusIDChanged(focusID);
}

void MacPanelState::setInlineNotice(const std::optional<QString>& notice)
{
    if (assign(m_inlineNotice, notice))
        Q_EMIT inlineNoticeChanged(notice);
}

void MacPanelState::setPendingNoticeDismissed(bool dismissed)
{
    if (assign(m_pendingNoticeDismissed, dismissed))
        Q_EMIT pendingNoticeDismissedChanged(dismissed);
}

void MacPanelState::setConfirmPointerArmed(bool armed)
{
    if (assign(m_confirmPointerArmed, armed))
        Q_EMIT confirmPointerArmedChanged(armed);
}

// Derived state -------------------------------------------------------------------------------

MacPanelPage MacPanelState::page() const
{
    return m_entries.isEmpty() ? MacPanelPage::home : m_entries.last().page;
}

bool MacPanelState::holdsOpen() const
{
    // Asked by show before a toggle hides the panel, and by statusMenuActions. hidePanel itself
    // does not ask, so its callers must decide.
    return m_sheet || m_pairingWork || m_modalOpen || m_hooks.talkProtected() || page() == MacPanelPage::review;
}

MacPanelState::PinPresentation MacPanelState::pinPresentation() const
{
    return {m_pin && !m_sheet, m_pointerInside};
}

QList<MacStatusMenuAction> MacPanelState::statusMenuActions(bool hubPaired) const
{
    using enum MacStatusMenuAction;
    if (!hubPaired || holdsOpen())
        return {open, quit};
    return {open, playback, threads, keepOpen, settings, health, quit};
}

// Navigation ----------------------------------------------------------------------------------

void MacPanelState::closeSpeakers()
{
    setSpeakerPickerOpen(false);
    setSpeakersExpanded(false);
}

void MacPanelState::setStopPairing(const void* owner, std::function<void()> stopPairing)
{
    m_stopPairingOwner = owner;
    m_stopPairing = std::move(stopPairing);
}

void MacPanelState::releaseStopPairing(const void* owner)
{
    // A new pairing page may register before the old one lets go. The old page's late release then
    // finds another owner and leaves the new action in place.
    if (m_stopPairingOwner != owner)
        return;
    m_stopPairingOwner = nullptr;
    m_stopPairing = nullptr;
}

void MacPanelState::stopPairing() const
{
    // A copy: the reset may release the action while it runs.
    if (const std::function<void()> stop = m_stopPairing)
        stop();
}

void MacPanelState::leavePairing()
{
    // The stop action runs while the flag is still set; clearing it afterwards lets open and
    // replaceCurrent work again.
    stopPairing();
    setPairingWork(false);
}

// Returns to a stack of one entry. Visibility, window focus and the pin stay as they are.
void MacPanelState::reset(MacPanelPage page)
{
    cancelSheet();
    setPairingWork(false);
    setDetached(false);
    closeSpeakers();
    m_shortcutOpenedHidden = false;
    setFocusID(std::nullopt);
    setInlineNotice(std::nullopt);
    // Comes last, so that a listener to entriesChanged finds the old focus and notice already
    // cleared.
    setEntries({newEntry(page, std::nullopt)});
}

void MacPanelState::show(MacPanelShowMode mode)
{
    if (mode == MacPanelShowMode::passive) {
        // Marked only if the panel was hidden. A second shortcut while it is up leaves the mark as
        // it was, so a panel opened by the user stays and one opened by the first shortcut still
        // hides after talk.
        if (!m_visible)
            m_shortcutOpenedHidden = true;
    } else {
        m_shortcutOpenedHidden = false;
        // A toggle on a panel that is held open does not hide it but falls through and raises it.
        if (mode == MacPanelShowMode::toggle && m_visible && !holdsOpen()) {
            hidePanel();
            return;
        }
    }
    setVisible(true);
    if (mode == MacPanelShowMode::passive)
        m_hooks.raisePassively();
    else
        m_hooks.raise();
}

void MacPanelState::hidePanel()
{
    // Keeps a repeated call from pausing the review and calling the hide hook again. The page
    // stack is not touched, so the next show finds the same page.
    if (!m_visible)
        return;
    m_hooks.pauseReview();
    setDetached(false);
    closeSpeakers();
    setFocused(false);
    m_shortcutOpenedHidden = false;
    // A one-off notice has been seen once the panel closes; left up, it would hide every later
    // talk notice for the rest of the session.
    setInlineNotice(std::nullopt);
    // Set before the hook runs, so that a hook that comes back into hidePanel returns at once.
    setVisible(false);
    m_hooks.hide();
}

void MacPanelState::dismiss()
{
    // With a sheet up, one call withdraws only the sheet; it takes a second call to close the
    // panel.
    if (m_sheet) {
        cancelSheet();
        return;
    }
    // Microphone work can go on while another page is shown, hence the second test. If cancelling
    // already led to a hidden panel, hidePanel below does nothing.
    if (isTalkPage(page()) || m_hooks.micFlowActive())
        m_hooks.cancelTalk();
    if (isPairingPage(page()))
        leavePairing();
    hidePanel();
}

void MacPanelState::open(MacPanelPage page, const std::optional<QString>& invoker)
{
    // Requests made under a sheet, during pairing work or on a talk page are dropped, not queued.
    // push has no such check, so its callers must make their own.
    if (m_sheet || m_pairingWork || isTalkPage(this->page()))
        return;
    closeSpeakers();
    push(page, invoker);
}

void MacPanelState::push(MacPanelPage page, const std::optional<QString>& invoker)
{
    if (this->page() == page)
        return;
    closeSpeakers();
    QList<Entry> entries = m_entries;
    // The invoker is copied into the entry before the focus is cleared below. The order matters,
    // as showTalkPage passes m_focusID itself by reference.
    entries.append(newEntry(page, invoker));
    setEntries(std::move(entries));
    setFocusID(std::nullopt);
}

void MacPanelState::replaceCurrent(MacPanelPage page)
{
    if (m_sheet || m_pairingWork)
        return;
    closeSpeakers();
    QList<Entry> entries = m_entries;
    // The new entry takes over the invoker. When review replaces capture, a later pop still
    // returns focus to the control that had it before talk began.
    if (!entries.isEmpty())
        entries.last() = newEntry(page, entries.last().invoker);
    setEntries(std::move(entries));
    setFocusID(std::nullopt);
}

void MacPanelState::pop()
{
    // The last entry is not removed; going back from it closes the panel instead.
    if (m_entries.size() < 2) {
        hidePanel();
        return;
    }
    QList<Entry> entries = m_entries;
    const Entry removed = entries.takeLast();
    setEntries(std::move(entries));
    // Follows the stack change, so the page that holds this control is current again when
    // focusIDChanged is emitted.
    setFocusID(removed.invoker);
    setPairingWork(false);
}

void MacPanelState::goBack()
{
    if (m_sheet) {
        cancelSheet();
        return;
    }
    // The page's own interceptor comes after the sheet but before talk and pairing are cancelled,
    // so a page that consumes Back keeps both running.
    if (m_interceptBack && m_interceptBack())
        return;
    if (isTalkPage(page())) {
        // The talk phase returns to idle and followTalkPhase pops the talk page.
        m_hooks.cancelTalk();
        return;
    }
    // Done before pop, since the page may release its stop action once it is off the stack.
    if (isPairingPage(page()))
        leavePairing();
    pop();
}

void MacPanelState::escape()
{
    // Each press undoes one layer. Unlike in goBack, running microphone work comes before the
    // sheet, so the first press stops the talk and the next one withdraws the sheet.
    if (m_hooks.micFlowActive()) {
        m_hooks.cancelTalk();
        return;
    }
    if (m_sheet) {
        cancelSheet();
        return;
    }
    // Only an open picker uses up the press; a merely expanded speaker list lets it go on to
    // goBack.
    if (m_speakerPickerOpen) {
        closeSpeakers();
        return;
    }
    goBack();
}

void MacPanelState::followTalkPhase(MacTalkPhase phase)
{
    // For a talk started by shortcut on a hidden panel, recording pushes capture, choose swaps it
    // for review, and idle pops it and hides the panel again.
    if (const std::optional<MacPanelPage> talkPage = talkPageOf(phase)) {
        showTalkPage(*talkPage);
        return;
    }
    if (isTalkPage(page())) {
        pop();
        if (m_shortcutOpenedHidden)
            hidePanel();
    }
    // Cleared even when no talk page was up, so the mark of one talk cannot hide the panel after a
    // later one.
    m_shortcutOpenedHidden = false;
}

void MacPanelState::showTalkPage(MacPanelPage talkPage)
{
    if (isTalkPage(page())) {
        if (page() != talkPage)
            replaceCurrent(talkPage);
        return;
    }
    // The talk page is not forced over pairing or a sheet. The next phase that has a page tries
    // again.
    if (m_pairingWork || m_sheet)
        return;
    // The focused control becomes the invoker, so pop gives focus back to it when talk ends.
    push(talkPage, m_focusID);
}

// Reads the pin as it stands, so it has to run after setPin, which does not call it.
void MacPanelState::collapseSpeakersWhenPinned()
{
    if (m_pin)
        closeSpeakers();
}
