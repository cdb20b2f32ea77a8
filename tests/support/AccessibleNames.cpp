/*
 * Lists the controls below a widget that lack an accessible name or a telling role, and raises a
 * test failure at the caller's line when there are some. Candidates come from the widget tree,
 * filtered by visibility, class and focus policy; only then is the accessible interface of each
 * asked for its name and role.
 */
#include "support/AccessibleNames.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>
#include <QWidget>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A user acts on it: a standard control, or a widget of our own that takes the keyboard focus.
// Scroll areas and their bars move what is shown; a reader presents them by role and value.
bool isControl(const QWidget* widget)
{
    // QTextEdit and QPlainTextEdit derive from QAbstractScrollArea but are fields a user types in,
    // so they are let through here.
    if (qobject_cast<const QAbstractScrollArea*>(widget) && !qobject_cast<const QTextEdit*>(widget)
        && !qobject_cast<const QPlainTextEdit*>(widget))
        return false;
    // A QScrollBar is also a QAbstractSlider, so it has to be turned away before the slider test
    // below accepts it.
    if (qobject_cast<const QScrollBar*>(widget))
        return false;
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget)
        || qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget)
        || qobject_cast<const QAbstractSlider*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget)
        || qobject_cast<const QComboBox*>(widget) || (widget->focusPolicy() & Qt::TabFocus) != 0;
}

}  // namespace

QStringList unnamedControls(const QWidget* root)
{
    QStringList unnamed;
    // The search goes through all levels but leaves out root itself.
    for (const QWidget* widget : root->findChildren<QWidget*>()) {
        // Visibility is judged relative to root, so a root that was never shown can be checked
        // too.
        if (!widget->isVisibleTo(root) || !isControl(widget))
            continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(const_cast<QWidget*>(widget));
        const bool named = accessible && !accessible->text(QAccessible::Name).trimmed().isEmpty();
        // Without an interface both flags are false, and the widget is listed with "(no role)".
        const bool roled = accessible && accessible->role() != QAccessible::NoRole
                        && accessible->role() != QAccessible::Client;
        if (named && roled)
            continue;
        unnamed.append(QString::fromLatin1(widget->metaObject()->className()) + u" \""_s + widget->objectName()
                       + u"\" tip \""_s + widget->toolTip() + u'"' + (roled ? QString() : u" (no role)"_s));
    }
    return unnamed;
}

void expectEveryControlNamed(const QWidget* root, std::source_location where)
{
    const QStringList unnamed = unnamedControls(root);
    if (!unnamed.isEmpty()) {
        // This failure is not fatal: the test runs on after it.
        ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
            << "controls a screen reader cannot name:\n" << unnamed.join(u'\n').toStdString();
    }
}
