#pragma once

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
