#pragma once

#include "design/MacAppearancePreferences.h"
#include "platform/ScreenReaderStatus.h"
#include "shell/MacPanelState.h"

#include <QPointer>

// The environment keys the panel root provides to the pages it hosts (see design/MacEnvironment.h).

// The panel's presentation model; none outside a panel.
struct MacPanelStateKey {
    using Value = QPointer<MacPanelState>;
    static constexpr const char* name = "MacPanelStateKey";
    static Value defaultValue() { return nullptr; }
};

// The page a view is shown on.
struct MacPanelPageKey {
    using Value = MacPanelPage;
    static constexpr const char* name = "MacPanelPageKey";
    static Value defaultValue() { return MacPanelPage::home; }
};

// The user's appearance settings, for the views that write one back; none outside a panel.
struct MacAppearancePreferencesKey {
    using Value = QPointer<MacAppearancePreferences>;
    static constexpr const char* name = "MacAppearancePreferencesKey";
    static Value defaultValue() { return nullptr; }
};

// Whether a screen reader runs, for views that announce changes; none: nothing is announced.
struct MacScreenReaderKey {
    using Value = QPointer<const ScreenReaderStatus>;
    static constexpr const char* name = "MacScreenReaderKey";
    static Value defaultValue() { return nullptr; }
};
