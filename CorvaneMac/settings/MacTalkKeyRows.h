#pragma once

#include "talk/MacTalkShortcutKey.h"

#include <QWidget>

class MacButton;
class MacPageNotice;
class MacPushToTalk;
class MacSegmented;
class MacSwitch;
class MacTextLabel;
class QVBoxLayout;

// The rows of the settings page's Talk key section: the Global talk shortcut switch with the key's
// badge, the picker of the talk key (off while the shortcut is off), how the key is used, the Fn
// hint while Fn is chosen, and, while the key could not be registered, the reason and "Register
// shortcut". The rows keep nothing of their own: the talk controller stores the choice, registers
// the key and publishes what came of it, and the rows follow it in place.
class MacTalkKeyRows final : public QWidget {
    Q_OBJECT

public:
    explicit MacTalkKeyRows(MacPushToTalk* talk, QWidget* parent = nullptr);

    MacSwitch* shortcutSwitch() const { return m_switch; }
    QWidget* badge() const { return m_badge; }
    MacSegmented* picker() const { return m_picker; }
    MacTextLabel* fnHint() const { return m_fnHint; }
    // None while the key is registered.
    MacPageNotice* errorNotice() const { return m_errorNotice; }
    MacButton* registerButton() const { return m_register; }

    // The picker's title of a key: its badge without the thin spaces.
    static QString segmentTitle(MacTalkShortcutKey key);

private:
    void refreshEnabled();
    void refreshKey();
    void refreshError();

    MacPushToTalk* const m_talk;
    MacSwitch* m_switch;
    QWidget* m_badge;
    MacSegmented* m_picker;
    MacTextLabel* m_fnHint;
    QWidget* m_error;
    QVBoxLayout* m_errorLayout;
    MacPageNotice* m_errorNotice = nullptr;
    MacButton* m_register;
};
