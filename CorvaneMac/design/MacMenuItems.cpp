#include "design/MacMenuItems.h"

#include "design/MacSymbol.h"
#include "design/PlainText.h"

#include <QAction>
#include <QMenu>

#include <algorithm>

namespace MacMenuItems {

namespace {

constexpr const char* SymbolProperty = "macMenuSymbol";

bool isSeparator(const Item& item)
{
    return item.key.isEmpty();
}

// The action an item keeps: the unused action of its key (separators pair up in order), else a
// new one.
QAction* actionFor(QMenu& menu, const Item& item, QList<QAction*>& unused)
{
    const auto kept = std::find_if(unused.begin(), unused.end(), [&item](const QAction* action) {
        return action->isSeparator() == isSeparator(item) && keyOf(*action) == item.key;
    });
    if (kept != unused.end()) {
        QAction* action = *kept;
        unused.erase(kept);
        return action;
    }
    auto* made = new QAction(&menu);
    made->setSeparator(isSeparator(item));
    made->setData(item.key);
    return made;
}

// An item's text is shown as written: an '&' in a hub's name is no mnemonic.
void dress(QAction& action, const Item& item)
{
    const QString text = literalAmpersands(item.text);
    if (action.text() != text)
        action.setText(text);
    if (action.property(SymbolProperty).toString() != item.symbol) {
        action.setProperty(SymbolProperty, item.symbol);
        action.setIcon(item.symbol.isEmpty() ? QIcon() : macSymbol(item.symbol));
    }
    action.setCheckable(item.checked.has_value());
    action.setChecked(item.checked.value_or(false));
}

}  // namespace

void show(QMenu& menu, const QList<Item>& items)
{
    QList<QAction*> unused = menu.actions();
    QList<QAction*> wanted;
    for (const Item& item : items) {
        QAction* action = actionFor(menu, item, unused);
        if (!isSeparator(item))
            dress(*action, item);
        wanted.append(action);
    }
    for (QAction* gone : std::as_const(unused)) {
        menu.removeAction(gone);
        if (gone->parent() == &menu)
            gone->deleteLater();
    }
    // Only an item out of its place moves; the rest stay where they are.
    for (qsizetype index = 0; index < wanted.size(); ++index) {
        const QList<QAction*> present = menu.actions();
        if (present.value(index) != wanted[index])
            menu.insertAction(present.value(index), wanted[index]);
    }
}

QString keyOf(const QAction& action)
{
    return action.data().toString();
}

}  // namespace MacMenuItems
