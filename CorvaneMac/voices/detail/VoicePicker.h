#pragma once

#include <QList>
#include <QString>
#include <QVariant>

class QComboBox;
class QWidget;

// The pop-up pickers of the voice settings: the desktop's own menu button, its value as item data.
namespace VoicePicker {

struct Item {
    QString label;
    QVariant value;

    bool operator==(const Item&) const = default;
};

// A picker named for accessibility (its label is not drawn), at most maximumWidth wide, in the
// panel's menu colours as the appearance changes.
QComboBox* make(const QString& accessibleName, int maximumWidth, QWidget* parent = nullptr);
// Shows the items, filling the picker anew only when they changed, with the item of `current`
// chosen (none when no item carries it). Changes made here never emit activated().
void show(QComboBox* picker, const QList<Item>& items, const QVariant& current);
// The menu colours of the appearance the widget sees.
void colour(QWidget* widget);

}  // namespace VoicePicker
