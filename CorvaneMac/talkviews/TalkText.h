#pragma once

#include "design/MacButton.h"
#include "design/MacTextLabel.h"

class QVBoxLayout;

// The borderless text buttons of the talk views ("Change recipient", "Edit", ...): semibold, in the
// theme's accent ink when accent colours are on, else in ink.
MacButtonStyle talkAccentTextStyle();

// A new column of a talk page's body: top-aligned, padded by 16 all round with 12 between its
// parts, at the UI scale.
QVBoxLayout* talkPageColumn(QWidget* content);
