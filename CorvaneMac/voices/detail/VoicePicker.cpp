#include "voices/detail/VoicePicker.h"

#include "design/MacControlState.h"
#include "design/MacEnvironment.h"
#include "design/MacMenuPalette.h"

#include <QComboBox>

namespace VoicePicker {

QComboBox* make(const QString& accessibleName, int maximumWidth, QWidget* parent)
{
    auto* picker = new QComboBox(parent);
    picker->setAccessibleName(accessibleName);
    picker->setMaximumWidth(maximumWidth);
    picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    MacEnvironment::observe(picker, [picker] { colour(picker); });
    return picker;
}

void show(QComboBox* picker, const QList<Item>& items, const QVariant& current)
{
    bool same = picker->count() == items.size();
    for (int index = 0; same && index < items.size(); ++index)
        same = picker->itemText(index) == items[index].label && picker->itemData(index) == items[index].value;
    if (!same) {
        const QSignalBlocker quiet(picker);
        picker->clear();
        for (const Item& item : items)
            picker->addItem(item.label, item.value);
    }
    picker->setCurrentIndex(picker->findData(current));
}

void colour(QWidget* widget)
{
    const MacControlEnvironment environment = MacControlEnvironment::of(widget);
    widget->setPalette(macMenuPalette(environment.theme, environment.appearance));
}

}  // namespace VoicePicker
