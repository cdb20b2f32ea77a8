/*
 * Makes width-capped pickers and gives widgets the menu palette of their environment.
 */
#include "voices/detail/VoicePicker.h"

#include "design/MacControlState.h"
#include "design/MacMenuPalette.h"

namespace VoicePicker {

MacPicker* make(const QString& accessibleName, int maximumWidth, QWidget* parent)
{
    auto* picker = new MacPicker(accessibleName, parent);
    picker->setMaximumWidth(maximumWidth);
    picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return picker;
}

void colour(QWidget* widget)
{
    // The environment is read once, so the palette has to be applied again after the theme or
    // appearance changes.
    const MacControlEnvironment environment = MacControlEnvironment::of(widget);
    widget->setPalette(macMenuPalette(environment.theme, environment.appearance));
}

}  // namespace VoicePicker
