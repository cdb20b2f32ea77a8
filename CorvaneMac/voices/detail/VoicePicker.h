#pragma once

#include "design/MacPicker.h"

class QWidget;

// The pop-up pickers of the voice settings.
namespace VoicePicker {

// The widest a picker grows beside its row's texts, in points at any UI scale.
inline constexpr int MaximumWidth = 165;

// A picker named for accessibility by its row (its label is not drawn), at most maximumWidth wide.
MacPicker* make(const QString& accessibleName, int maximumWidth = MaximumWidth, QWidget* parent = nullptr);
// The menu colours of the appearance the widget sees, for the voice settings' menu buttons.
void colour(QWidget* widget);

}  // namespace VoicePicker
