#include "talk/MacHotKey.h"

#include <utility>

MacHotKey::MacHotKey(Settings settings) : m_settings(std::move(settings)) {}

MacHotKey::~MacHotKey()
{
    unregister();
}

bool MacHotKey::usesHotKeyRegistration() const
{
    return m_settings.escape || m_settings.shortcutKey == MacTalkShortcutKey::controlOptionSpace;
}

// No global key grab exists yet, so nothing is ever registered and no press is ever held.
qint32 MacHotKey::registerHotKey()
{
    return UnavailableStatus;
}

qint32 MacHotKey::installMonitors()
{
    return UnavailableStatus;
}

void MacHotKey::unregister() {}
