#pragma once

#include <QList>
#include <QString>

#include <optional>

class QAction;
class QMenu;

// Keeps a menu's items in step with a list, in place: an item keeps its action while its key
// stays, so an open menu keeps its highlighted item and a screen reader the object it is on; only
// the texts, symbols and marks that differ change, new keys add items and gone keys remove
// theirs. The key of the item a user triggers is the action's data (QMenu::triggered reports it).
namespace MacMenuItems {

struct Item {
    QString key;  // empty for a separator
    QString text;
    QString symbol;  // an icon by symbol name; empty for none
    std::optional<bool> checked;  // a checkable item's mark; none for an item that is never checked

    static Item separator() { return {}; }
    friend bool operator==(const Item&, const Item&) = default;
};

void show(QMenu& menu, const QList<Item>& items);
// The key an item's action carries.
QString keyOf(const QAction& action);

}  // namespace MacMenuItems
