#include "talk/MacPushToTalk.h"

#include "hub/DisplayText.h"
#include "platform/StringTable.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "talk/MacHotKey.h"

#include <QPointer>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

// The talk shortcut's hot key, beside the Escape hot key.
constexpr quint32 TalkHotKeyIdentifier = 1;

bool isClean(const QString& identifier)
{
    return !identifier.isEmpty() && sanitizedDisplayText(identifier) == identifier;
}

}  // namespace

MacPushToTalk::MacPushToTalk(UserDefaults& defaults, const Clock& clock, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_clock(clock)
{
}

MacPushToTalk::~MacPushToTalk() = default;

double MacPushToTalk::monotonicNow() const
{
    return m_clock.uptime();
}

void MacPushToTalk::install(MacTalkHooks hooks)
{
    m_hooks = std::move(hooks);
}

void MacPushToTalk::setNotice(const QString& notice)
{
    if (m_notice == notice)
        return;
    m_notice = notice;
    Q_EMIT noticeChanged(notice);
    Q_EMIT changed();
}

void MacPushToTalk::setShortcutEscapeHeld(bool held)
{
    if (m_shortcutEscapeHeld == held)
        return;
    m_shortcutEscapeHeld = held;
    Q_EMIT shortcutEscapeHeldChanged(held);
    Q_EMIT changed();
}

void MacPushToTalk::setPanelIsKey(bool key)
{
    if (m_panelIsKey == key)
        return;
    m_panelIsKey = key;
    Q_EMIT panelIsKeyChanged(key);
    Q_EMIT changed();
}

void MacPushToTalk::setPhase(Phase phase)
{
    if (m_phase == phase)
        return;
    m_phase = phase;
    Q_EMIT phaseChanged(phase);
    Q_EMIT changed();
}

void MacPushToTalk::setCounting(bool counting)
{
    if (m_counting == counting)
        return;
    m_counting = counting;
    Q_EMIT countingChanged(counting);
    Q_EMIT changed();
}

void MacPushToTalk::setShortcutError(const std::optional<QString>& error)
{
    if (m_shortcutError == error)
        return;
    m_shortcutError = error;
    Q_EMIT shortcutErrorChanged();
    Q_EMIT changed();
}

void MacPushToTalk::attach(std::function<std::shared_ptr<MacTalkHub>()> clientBuilder,
                           std::function<void()> openFromShortcut)
{
    m_client = std::move(clientBuilder);
    m_openFromShortcut = std::move(openFromShortcut);
    const MacTalkShortcutKey key =
        parseTalkShortcutKey(m_defaults.stringValue(ShortcutKeyKey).valueOr(QString())).value_or(MacTalkShortcutKey::rightOption);
    const QPointer<MacPushToTalk> self(this);
    MacHotKey::Settings settings;
    settings.handle = [self](bool pressed) {
        if (!self)
            return;
        if (pressed)
            self->press(MacTalkInput::shortcut, false);
        else
            self->release(MacTalkInput::shortcut);
    };
    settings.shortcutKey = key;
    settings.keyCode = MacHotKey::SpaceKeyCode;
    settings.modifiers = MacHotKey::ControlMask | MacHotKey::OptionMask;
    settings.identifier = TalkHotKeyIdentifier;
    settings.grabber = m_hooks.makeHotKeyGrabber();
    settings.monitor = m_hooks.makeModifierKeyMonitor();
    m_hotKey = std::make_unique<MacHotKey>(std::move(settings));
    if (!m_defaults.boolValue(ShortcutEnabledKey).valueOr(true))
        return;
    const qint32 status = m_hotKey->usesHotKeyRegistration() ? m_hotKey->registerHotKey() : m_hotKey->installMonitors();
    setShortcutError(shortcutRegistrationError(key, status));
}

void MacPushToTalk::cancel()
{
    ++m_generation;
    if (m_recorder) {
        m_recorder->cancel();
        m_recorder.reset();
    }
    dismissNotice();
}

void MacPushToTalk::pauseAutoSend()
{
    setCounting(false);
}

// Captures are not wired yet: a press or release of the talk key is only kept in pressState,
// which callers read to tell a tap from a press held or just released.
void MacPushToTalk::press(MacTalkInput input, bool)
{
    if (m_pressState.down)
        return;
    const double now = monotonicNow();
    m_pressState.down = MacTalkPress::Down{input, now, false};
    m_pressState.lastDown = now;
}

void MacPushToTalk::release(MacTalkInput input)
{
    if (!m_pressState.down || m_pressState.down->input != input)
        return;
    m_pressState.lastRelease = MacTalkPress::Release{input, monotonicNow()};
    m_pressState.down.reset();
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

bool MacPushToTalk::isMicFlowPhase(Phase phase)
{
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
    return isMicFlowPhase(phase) || phase == Phase::choose || phase == Phase::sending;
}

QList<SessionCard> MacPushToTalk::eligibleRecipients() const
{
    QList<SessionCard> eligible;
    for (const SessionCard& card : m_hooks.eligibleSessions()) {
        if (card.route && card.online != false && isClean(card.origin) && isClean(card.thread))
            eligible.append(card);
    }
    return eligible;
}

bool MacPushToTalk::noticeIsDismissible(Phase phase, const QString& notice)
{
    return phase == Phase::notice && notice != unlockNotice() && notice != microphonePermissionNotice();
}

void MacPushToTalk::dismissNotice()
{
    setNotice(QString());
    setPhase(Phase::idle);
}

void MacPushToTalk::clearUnlockNotice()
{
    if (m_notice != unlockNotice())
        return;
    setNotice(QString());
    if (m_phase == Phase::notice)
        setPhase(Phase::idle);
}

QString MacPushToTalk::unlockNotice()
{
    return localized("Unlock to talk");
}

QString MacPushToTalk::microphonePermissionNotice()
{
    return localized("Allow Corvane in System Settings → Privacy & Security → Microphone.");
}
