#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLatin1StringView>
#include <QWidget>

// Installs, once per widget class, a factory that gives every Widget the accessible interface
// Interface(Widget*); a subclass that installs no factory of its own gets it too. Controls call
// it from their constructors.
template <typename Widget, typename Interface>
void registerAccessibleInterface()
{
    static const bool installed = [] {
        QAccessible::installFactory([](const QString& className, QObject* object) -> QAccessibleInterface* {
            if (className != QLatin1StringView(Widget::staticMetaObject.className()))
                return nullptr;
            auto* widget = qobject_cast<Widget*>(object);
            return widget ? new Interface(widget) : nullptr;
        });
        return true;
    }();
    Q_UNUSED(installed);
}

// A container that accessibility reads as one named group of its children.
class GroupAccessible final : public QAccessibleWidget {
public:
    explicit GroupAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Grouping) {}
};

// A list that holds the keyboard focus itself while the keys move among its items; the item the
// keys are on announces itself with a focus event of its own.
class ListAccessible final : public QAccessibleWidget {
public:
    explicit ListAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::List) {}
};

// A decorative graphic that screen readers pass over.
class HiddenAccessible final : public QAccessibleWidget {
public:
    explicit HiddenAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Graphic) {}

    QAccessible::State state() const override
    {
        QAccessible::State hidden = QAccessibleWidget::state();
        hidden.invisible = true;
        return hidden;
    }
};

// An element that assistive technologies read as one, by its accessible name: its children are
// not read apart.
class CombinedAccessible : public QAccessibleWidget {
public:
    explicit CombinedAccessible(QWidget* widget, QAccessible::Role role = QAccessible::StaticText)
        : QAccessibleWidget(widget, role)
    {
    }

    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
};

// A button that screen readers read with a value after its name (Button::accessibleValue());
// pressing it clicks the button while it is enabled.
template <typename Button>
class ValuedButtonAccessible final : public QAccessibleWidget {
public:
    explicit ValuedButtonAccessible(Button* button) : QAccessibleWidget(button, QAccessible::Button) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return button()->accessibleValue();
        return QAccessibleWidget::text(kind);
    }

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString& action) override
    {
        if (action == pressAction() && button()->isEnabled())
            button()->click();
    }

private:
    Button* button() const { return static_cast<Button*>(widget()); }
};
