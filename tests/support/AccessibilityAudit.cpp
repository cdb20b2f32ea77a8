/*
 * Walks the accessibility tree Qt gives for a widget and gathers a line of text for each visible
 * node that fails one of two checks: a control role with a blank name, or tab focus on a node
 * whose role is no control. audit() walks depth first and appends to one list that
 * unnamedControls() owns; everyControlNamed() turns that list into a gtest result. Roles come from
 * the accessible interfaces, while the focus check looks at the QWidget behind a node.
 */
#include "support/AccessibilityAudit.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QMetaEnum>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

bool isControl(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::EditableText:
    case QAccessible::Link:
    case QAccessible::PageTab:
    case QAccessible::MenuItem:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropGrid:
        return true;
    default:
        return false;
    }
}

// Lists and tables take the focus themselves while the keys move among their items.
bool takesFocusAsIs(QAccessible::Role role)
{
    return isControl(role) || role == QAccessible::List || role == QAccessible::Tree || role == QAccessible::Table;
}

QString placeOf(QAccessibleInterface* control)
{
    const QString role = QString::fromLatin1(QMetaEnum::fromType<QAccessible::Role>().valueToKey(control->role()));
    QString place = role + u" \""_s + control->text(QAccessible::Name) + u'"';
    // A node need not have a QObject behind it, as with an item of a view; its entry then ends
    // after the quoted name.
    if (const QObject* object = control->object())
        place += u' ' + QString::fromLatin1(object->metaObject()->className()) + u'#' + object->objectName();
    return place;
}

// A widget the keyboard can reach; scroll areas take focus only to scroll and are read as panes.
bool takesFocus(const QObject* object)
{
    const auto* widget = qobject_cast<const QWidget*>(object);
    // Qt::StrongFocus contains the TabFocus bit and passes; Qt::ClickFocus does not.
    return widget && (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled()
        && !qobject_cast<const QAbstractScrollArea*>(widget);
}

void audit(QAccessibleInterface* node, QStringList& found, int depth)
{
    // An invisible node ends the walk for its whole subtree, and the depth limit stops a tree that
    // nests without end.
    if (!node || !node->isValid() || node->state().invisible || depth > 64)
        return;
    const QAccessible::Role role = node->role();
    // The two checks exclude each other, so a node adds at most one entry.
    if (isControl(role) && node->text(QAccessible::Name).trimmed().isEmpty())
        found.append(placeOf(node) + u": no name"_s);
    else if (!takesFocusAsIs(role) && takesFocus(node->object()))
        found.append(placeOf(node) + u": takes focus but has no control role"_s);
    for (int child = 0; child < node->childCount(); ++child)
        audit(node->child(child), found, depth + 1);
}

}  // namespace

QStringList unnamedControls(QWidget* root)
{
    QStringList found;
    audit(QAccessible::queryAccessibleInterface(root), found, 0);
    return found;
}

::testing::AssertionResult everyControlNamed(QWidget* root)
{
    const QStringList found = unnamedControls(root);
    if (found.isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "controls a screen reader cannot use:\n"
                                         << found.join(u'\n').toStdString();
}
