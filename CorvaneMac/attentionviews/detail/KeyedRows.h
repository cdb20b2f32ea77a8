#pragma once

#include <QBoxLayout>
#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

// Keeps one widget per identity in a column, in the order of `items`: a widget whose identity
// stays is kept (its state with it) and given the item again, one whose identity went is deleted,
// and a new identity gets a new widget. The column holds nothing else.
template <typename Widget, typename Item, typename KeyOf, typename Make, typename Update>
void syncKeyedRows(QBoxLayout* column, QHash<QString, Widget*>& shown, const QList<Item>& items, KeyOf keyOf,
                   Make make, Update update)
{
    QHash<QString, Widget*> kept;
    int position = 0;
    for (const Item& item : items) {
        const QString key = keyOf(item);
        if (kept.contains(key))
            continue;  // one widget per identity, at its first place
        Widget* widget = shown.take(key);
        if (widget) {
            update(widget, item);
            column->removeWidget(widget);
        } else {
            widget = make(item);
        }
        column->insertWidget(position++, widget);
        kept.insert(key, widget);
    }
    for (Widget* gone : std::as_const(shown))
        delete gone;
    shown = std::move(kept);
}
