#pragma once

#include "design/MacEnvironment.h"
#include "design/MacGlassLevel.h"
#include "design/MacGlassTheme.h"
#include "design/MacPanelLayout.h"
#include "design/MacTheme.h"
#include "platform/AppearanceSource.h"

#include <optional>

// The environment keys of the views, each with its value type and the value a view sees when
// nothing above it provides one.
#define MAC_ENVIRONMENT_KEY(KeyName, ValueType, fallback)  \
    struct KeyName {                                        \
        using Value = ValueType;                            \
        static constexpr const char* name = #KeyName;       \
        static Value defaultValue() { return fallback; }    \
    }

// Glass or solid surfaces.
MAC_ENVIRONMENT_KEY(MacGlassKey, MacGlassLevel, MacGlassLevel::solid());
// The glass theme in force; none lets the tokens follow the colour scheme.
MAC_ENVIRONMENT_KEY(MacGlassThemeKey, std::optional<MacGlassTheme>, std::nullopt);
// Theme colours.
MAC_ENVIRONMENT_KEY(MacThemeKey, MacTheme, MacTheme::defaultTheme());
// The user wants accent colours.
MAC_ENVIRONMENT_KEY(MacAccentKey, bool, false);
// The persona portrait may be shown.
MAC_ENVIRONMENT_KEY(MacShowPortraitKey, bool, true);
// The panel layout in force.
MAC_ENVIRONMENT_KEY(MacPanelLayoutKey, MacPanelLayout, MacPanelLayout::portrait);
// Keep animations, materials and effects cheap.
MAC_ENVIRONMENT_KEY(MacLowResourceKey, bool, false);
// Materials are off: the panel backdrop draws no frost.
MAC_ENVIRONMENT_KEY(MacMaterialOffKey, bool, false);
// The window cannot blend with what lies below it (no compositor runs): backdrops draw an opaque
// body, since whatever they leave clear shows black. The window provides it.
MAC_ENVIRONMENT_KEY(MacOpaqueWindowKey, bool, false);
// The window that shows the view is focused.
MAC_ENVIRONMENT_KEY(MacPanelFocusedKey, bool, true);
// The UI scale factor; controls, buttons, cards and fields multiply their metrics by it.
MAC_ENVIRONMENT_KEY(MacUIScaleKey, double, 1.0);

// What the desktop and the application's appearance say; the window roots provide them.
MAC_ENVIRONMENT_KEY(MacColourSchemeKey, ColourScheme, ColourScheme::light);
MAC_ENVIRONMENT_KEY(MacIncreasedContrastKey, bool, false);
MAC_ENVIRONMENT_KEY(MacReduceMotionKey, bool, false);
MAC_ENVIRONMENT_KEY(MacReduceTransparencyKey, bool, false);

#undef MAC_ENVIRONMENT_KEY

namespace MacEnvironment {

// Provides the four desktop values of an appearance to root and everything below it.
void writeSystemAppearance(QWidget* root, const SystemAppearance& appearance);

}  // namespace MacEnvironment
