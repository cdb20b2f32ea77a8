#pragma once

#include "design/MacPalette.h"

#include <QPalette>

struct MacTheme;

// The colours of a pop-up menu, list or tooltip beside the panel: the panel's raised surface and
// ink in the same appearance, the highlighted item in the theme's accent as the panel's primary buttons draw it,
// hairlines in the separator colour.
QPalette macMenuPalette(const MacTheme& theme, MacDrawingAppearance appearance);
