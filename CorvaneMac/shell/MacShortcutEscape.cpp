#include "shell/MacShortcutEscape.h"

namespace {

bool micFlowPhase(MacTalkPhase phase)
{
    return phase == MacTalkPhase::opening || phase == MacTalkPhase::recording || phase == MacTalkPhase::thinking;
}

bool wanted(const MacEscapeSituation& s)
{
    if (s.startedFromShortcut)
        return micFlowPhase(s.phase) || (s.phase == MacTalkPhase::choose && s.counting);
    return s.phase == MacTalkPhase::choose && s.counting && s.panelUnobstructed;
}

bool shownWithoutFocus(const MacEscapeSituation& s)
{
    return s.panelExists && s.panelVisible && !s.panelKey;
}

}  // namespace

void MacShortcutEscape::release()
{
    if (!m_active)
        return;
    m_active = false;
    m_hooks.unregister();
}

bool MacShortcutEscape::sync(const MacEscapeSituation& situation)
{
    if (wanted(situation) && shownWithoutFocus(situation) && situation.screenKnownUnlocked) {
        if (!m_active)
            m_active = m_hooks.registerHotKey();
    } else {
        release();
    }
    return situation.startedFromShortcut && micFlowPhase(situation.phase) && shownWithoutFocus(situation)
        && !m_active && situation.screenKnownUnlocked;
}

bool MacShortcutEscape::escapeUnavailable(const MacEscapeSituation& situation) const
{
    return situation.startedFromShortcut && micFlowPhase(situation.phase) && situation.panelExists
        && !situation.panelKey && !m_active;
}

MacShortcutEscape::EscapeAction MacShortcutEscape::escapeAction(bool pressed, const MacEscapeSituation& situation) const
{
    if (!pressed || !m_active || !situation.screenKnownUnlocked)
        return EscapeAction::none;
    if (situation.phase == MacTalkPhase::choose && (!situation.counting || !situation.panelUnobstructed))
        return EscapeAction::pauseAutoSend;
    return EscapeAction::cancel;
}
