#include "design/MacFocusRing.h"

#include <QApplication>
#include <QFocusEvent>
#include <QWidget>

namespace {

constexpr const char* KeyboardFocusProperty = "macKeyboardFocus";

// Watches the application's input to tell, for each widget taking the focus, whether the keyboard
// brought it. One per application, made as the application starts: focus can arrive before any
// control has been drawn.
class FocusOrigin final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
            m_lastInputWasKey = true;
            break;
        case QEvent::MouseButtonPress:
        case QEvent::TouchBegin:
            m_lastInputWasKey = false;
            break;
        case QEvent::FocusIn:
            if (watched->isWidgetType())
                watched->setProperty(KeyboardFocusProperty, byKeyboard(static_cast<QFocusEvent*>(event)->reason()));
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool byKeyboard(Qt::FocusReason reason) const
    {
        switch (reason) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
            return true;
        case Qt::OtherFocusReason:
            return m_lastInputWasKey;
        default:
            return false;
        }
    }

    bool m_lastInputWasKey = false;
};

void watchFocusOrigin()
{
    qApp->installEventFilter(new FocusOrigin(qApp));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(watchFocusOrigin)

namespace MacFocusRing {

bool shows(const QWidget& widget)
{
    return widget.hasFocus() && widget.property(KeyboardFocusProperty).toBool();
}

}  // namespace MacFocusRing
