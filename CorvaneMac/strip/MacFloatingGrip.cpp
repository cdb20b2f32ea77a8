/*
 * Builds a drag handle whose accessible texts and tooltip come from the caller's string table, and
 * turns a left press into a system move of the whole top-level window rather than of the handle
 * itself.
 */
#include "strip/MacFloatingGrip.h"

#include "design/AccessibleFactory.h"
#include "platform/StringTable.h"

#include <QMouseEvent>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

// One element, read by its name: the mark drawn inside it is not read apart.
class GripAccessible final : public CombinedAccessible {
public:
    explicit GripAccessible(QWidget* widget) : CombinedAccessible(widget, QAccessible::Grip) {}
};

}  // namespace

MacFloatingGrip::MacFloatingGrip(const char* table, QWidget* parent) : QWidget(parent)
{
    registerAccessibleInterface<MacFloatingGrip, GripAccessible>();
    setObjectName(u"grip"_s);
    setCursor(Qt::OpenHandCursor);
    setAccessibleName(localized("Move panel", table));
    setAccessibleDescription(localized("Drag, or press Option and the arrow keys.", table));
    setToolTip(localized("Drag to move. Option–arrow keys move it too.", table));
}

void MacFloatingGrip::mousePressEvent(QMouseEvent* event)
{
    // Null until the top-level widget has a native window; such a press, like one of another
    // button, gets the plain widget handling.
    QWindow* handle = window()->windowHandle();
    if (event->button() != Qt::LeftButton || !handle) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The result is not read, so the signal means a move was asked for, not that it began.
    handle->startSystemMove();
    Q_EMIT moveRequested();
}
