#include "design/MacPicker.h"

#include "design/AccessibleFactory.h"
#include "design/MacControlState.h"
#include "design/MacEnvironment.h"
#include "design/MacMenuPalette.h"

#include <QAbstractItemView>
#include <QSignalBlocker>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace {

// The picker as screen readers read it: named by its row, its value the chosen label; its one
// child is the list it opens. (The desktop's own reading names it by the value.)
class PickerAccessible final : public QAccessibleWidget {
public:
    explicit PickerAccessible(MacPicker* picker) : QAccessibleWidget(picker, QAccessible::ComboBox) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return picker()->currentText();
        return QAccessibleWidget::text(kind);
    }

    int childCount() const override { return 1; }

    QAccessibleInterface* child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(picker()->view()) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && child->object() == picker()->view() ? 0 : -1;
    }

    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.hasPopup = true;
        state.expandable = true;
        const bool open = picker()->view()->isVisible();
        state.expanded = open;
        state.collapsed = !open;
        return state;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        if (widget()->isEnabled())
            names = {showMenuAction(), pressAction()};
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override
    {
        if (action != showMenuAction() && action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        if (!widget()->isEnabled())
            return;
        if (picker()->view()->isVisible())
            picker()->hidePopup();
        else
            picker()->showPopup();
    }

private:
    MacPicker* picker() const { return static_cast<MacPicker*>(widget()); }
};

}  // namespace

MacPicker::MacPicker(const QString& accessibleName, QWidget* parent) : QComboBox(parent)
{
    registerAccessibleInterface<MacPicker, PickerAccessible>();
    setAccessibleName(accessibleName);
    MacEnvironment::observe(this, [this] {
        const MacControlEnvironment environment = MacControlEnvironment::of(this);
        setPalette(macMenuPalette(environment.theme, environment.appearance));
    });
}

void MacPicker::setItems(const QList<Item>& items, const QVariant& current)
{
    const QSignalBlocker quiet(this);
    while (count() > items.size())
        removeItem(count() - 1);
    for (int index = 0; index < items.size(); ++index) {
        const Item& item = items[index];
        if (index == count()) {
            addItem(item.label, item.value);
            continue;
        }
        if (itemText(index) != item.label)
            setItemText(index, item.label);
        if (itemData(index) != item.value)
            setItemData(index, item.value);
    }
    setCurrentIndex(findData(current));
    update();
}

QList<MacPicker::Item> MacPicker::items() const
{
    QList<Item> shown;
    for (int index = 0; index < count(); ++index)
        shown.append({itemText(index), itemData(index)});
    return shown;
}

QRect MacPicker::labelRect() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Where the desktop's style draws the label, less the pixel it keeps clear on each side.
    return style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this).adjusted(1, 0, -1, 0);
}

QString MacPicker::shownLabel() const
{
    return fontMetrics().elidedText(currentText(), Qt::ElideRight, labelRect().width());
}

void MacPicker::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    option.currentText = shownLabel();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}
