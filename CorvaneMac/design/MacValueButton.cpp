#include "design/MacValueButton.h"

#include "design/AccessibleFactory.h"
#include "design/MacFocusRing.h"

#include <QAccessibleWidget>
#include <QPainter>

namespace {

class ValueButtonAccessible final : public QAccessibleWidget {
public:
    explicit ValueButtonAccessible(MacValueButton* widget) : QAccessibleWidget(widget, QAccessible::Button) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return button()->accessibleValue();
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = button()->accessibleSelected();
        state.pressed = button()->isDown();
        return state;
    }

    // The label is read through the name and the value, not as elements of its own.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString& action) override
    {
        if (action == pressAction() && button()->isEnabled())
            button()->click();
    }

private:
    MacValueButton* button() const { return static_cast<MacValueButton*>(widget()); }
};

}  // namespace

MacValueButton::MacValueButton(MacButtonStyle style, QWidget* parent)
    : MacButton(QString(), std::move(style), parent)
{
    registerAccessibleInterface<MacValueButton, ValueButtonAccessible>();
}

void MacValueButton::setAccessibleValue(const QString& value)
{
    if (value == m_value)
        return;
    m_value = value;
    QAccessibleValueChangeEvent change(this, value);
    QAccessible::updateAccessibility(&change);
}

void MacValueButton::setAccessibleSelected(bool selected)
{
    if (selected == m_accessibleSelected)
        return;
    m_accessibleSelected = selected;
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void MacValueButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintFace(painter);
    paintContent(painter);
    if (MacFocusRing::shows(*this))
        paintFocusRing(painter, rect(), face().cornerRadius);
}
