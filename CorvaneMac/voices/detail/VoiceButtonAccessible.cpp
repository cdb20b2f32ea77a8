/*
 * Presents a voice button to assistive technologies from three dynamic properties kept on the
 * widget. The static setters write them, and the overrides read them afresh on each query, so the
 * interface object holds no state of its own. Changes of value and selection are also announced by
 * an event.
 */
#include "voices/detail/VoiceButtonAccessible.h"

#include <QVariant>

namespace {

constexpr const char* ValueProperty = "voiceAccessibleValue";
constexpr const char* SelectedProperty = "voiceAccessibleSelected";
constexpr const char* StaticProperty = "voiceAccessibleStatic";


}  // namespace

VoiceButtonAccessible::VoiceButtonAccessible(QWidget* widget)
    : QAccessibleWidget(widget, QAccessible::Button)
{
}

void VoiceButtonAccessible::setValue(QAbstractButton* button, const QString& value)
{
    // An unset property reads as an empty string, so giving an empty value to a fresh button
    // changes nothing and sends no event.
    if (VoiceButtonAccessible::value(button) == value)
        return;
    button->setProperty(ValueProperty, value);
    QAccessibleValueChangeEvent event(button, value);
    QAccessible::updateAccessibility(&event);
}

void VoiceButtonAccessible::setSelected(QAbstractButton* button, bool selected)
{
    if (isSelected(button) == selected)
        return;
    button->setProperty(SelectedProperty, selected);
    // The event's state names the bits that changed, not their new values, so selected is true
    // here even when the button is being deselected.
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(button, changed);
    QAccessible::updateAccessibility(&event);
}

void VoiceButtonAccessible::setStatic(QAbstractButton* button, bool isStatic)
{
    if (VoiceButtonAccessible::isStatic(button) == isStatic)
        return;
    // Read afresh on the next query; this Qt has no event for a changed role.
    button->setProperty(StaticProperty, isStatic);
}

QString VoiceButtonAccessible::value(const QWidget* widget)
{
    return widget->property(ValueProperty).toString();
}

bool VoiceButtonAccessible::isSelected(const QWidget* widget)
{
    return widget->property(SelectedProperty).toBool();
}

bool VoiceButtonAccessible::isStatic(const QWidget* widget)
{
    return widget->property(StaticProperty).toBool();
}

QAbstractButton* VoiceButtonAccessible::button() const
{
    // The cast is unchecked although the constructor takes any QWidget, so this interface may only
    // be made for a QAbstractButton.
    return static_cast<QAbstractButton*>(widget());
}

QAccessible::Role VoiceButtonAccessible::role() const
{
    return isStatic(widget()) ? QAccessible::StaticText : QAccessible::Button;
}

QAccessible::State VoiceButtonAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    if (isSelected(widget())) {
        state.selectable = true;
        state.selected = true;
    }
    return state;
}

QString VoiceButtonAccessible::text(QAccessible::Text kind) const
{
    if (kind == QAccessible::Value)
        return value(widget());
    return QAccessibleWidget::text(kind);
}

QStringList VoiceButtonAccessible::actionNames() const
{
    if (isStatic(widget()) || !widget()->isEnabled())
        return {};
    return {pressAction()};
}

void VoiceButtonAccessible::doAction(const QString& action)
{
    // Testing against actionNames() keeps a static or disabled button from being pressed through
    // accessibility, by the same rule that hides the action.
    if (action == pressAction() && actionNames().contains(action))
        button()->click();
}
