#pragma once

#include <QAbstractButton>
#include <QAccessibleWidget>

// How assistive technologies read a painted button of the voice settings: as one element (its
// children are not read apart) with its accessible name, the value it was given, the description as
// its hint, selected when marked; a button that can be pressed, or, while marked static, a plain
// text that cannot.
class VoiceButtonAccessible final : public QAccessibleWidget {
public:
    explicit VoiceButtonAccessible(QWidget* widget);

    // What the widget tells this interface; kept on the widget as properties.
    static void setValue(QAbstractButton* button, const QString& value);
    static void setSelected(QAbstractButton* button, bool selected);
    static void setStatic(QAbstractButton* button, bool isStatic);
    static QString value(const QWidget* widget);
    static bool isSelected(const QWidget* widget);
    static bool isStatic(const QWidget* widget);

    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text kind) const override;
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QStringList actionNames() const override;
    void doAction(const QString& action) override;

private:
    QAbstractButton* button() const;
};
