#pragma once

#include <QAccessibleWidget>

class QAbstractButton;

// A button as screen readers use it: named by its accessible name, else by its text; one that can
// be chosen reads as a check box (a radio button among exclusive ones), checked while its owner
// marks it the chosen one; and the action a reader takes on it (press, or toggle on one that can
// be chosen) clicks it, as the pointer does.
class ButtonAccessible final : public QAccessibleWidget {
public:
    explicit ButtonAccessible(QAbstractButton* button);

    QAccessible::Role role() const override;
    QString text(QAccessible::Text kind) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString& action) override;

private:
    QAbstractButton* button() const;
};
