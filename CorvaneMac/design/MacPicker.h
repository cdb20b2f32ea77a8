#pragma once

#include <QComboBox>
#include <QList>
#include <QString>
#include <QVariant>

// A pop-up picker: the desktop's menu button in the panel's menu colours as the appearance
// changes, showing the chosen item's label cut with an ellipsis when its width is short. Screen
// readers read it by the name of the row it stands in, with the chosen item as its value; their
// action opens and closes the list as a click does.
class MacPicker final : public QComboBox {
    Q_OBJECT

public:
    struct Item {
        QString label;
        QVariant value;

        friend bool operator==(const Item&, const Item&) = default;
    };

    explicit MacPicker(const QString& accessibleName, QWidget* parent = nullptr);

    // Shows the items, changing in place only the entries that differ, with the item whose value
    // is `current` chosen (none when no item carries it). Changes made here never emit activated().
    void setItems(const QList<Item>& items, const QVariant& current);
    QList<Item> items() const;
    // The chosen item's label as drawn at the picker's width.
    QString shownLabel() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect labelRect() const;
};
